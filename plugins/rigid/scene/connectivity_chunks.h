#pragma once
// The connectivity object's scene chunks: chunk 0 holds the byte length L of
// chunk 1 (a little-endian int32), chunk 1 the record's snapshot stream.
#include "connectivity/connectivity.h"
#include "host/scene_io.h"

namespace Quarvex {

// Writes both chunks; the result of the first write that fails, else IO_OK.
IOResult SaveConnectivityChunks(ISave& isave, const QV_BT_Connectivity* record);

// What a load of the chunks met besides the host's own I/O result.
struct ConnectivityChunksRead {
  IOResult io = IO_OK;
  // How the stream read; Truncated also when chunk 1 holds fewer bytes than L.
  StreamReadResult stream = StreamReadResult::Ok;
};

// Reads the chunks of the current object and replaces the record's
// snapshots. Chunk 1 is read only as far as both L and the chunk's own
// length reach; the stream reader keeps the snapshots read whole. A failing
// read returns at once with the record unchanged. Never throws.
ConnectivityChunksRead LoadConnectivityChunks(ILoad& iload, QV_BT_Connectivity& record);

}  // namespace Quarvex
