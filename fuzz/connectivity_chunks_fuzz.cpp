// The connectivity object's scene chunks: whatever the bytes, a load never
// reads past a chunk, and the snapshots it keeps save and load back alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "scene/connectivity_chunks.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "connectivity chunks: %s\n", what);
  std::abort();
}

// Two records count as alike when the streams they write are the same bytes.
std::vector<char> Stream(const Quarvex::QV_BT_Connectivity& record) {
  std::vector<char> bytes;
  record.writeStream(bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quarvex::QV_BT_Connectivity record;
  host::MemoryLoad load(data, size);
  const Quarvex::ConnectivityChunksRead read = Quarvex::LoadConnectivityChunks(load, record);
  // Only the io result decides here. A stream result other than Ok still goes on to the round trip
  // with whatever snapshots were kept. The record starts empty, so any snapshot found after a
  // failed load was put there by it.
  if (read.io != IO_OK) {
    if (!record.snapshots.empty()) Fail("a failed load changed the snapshots");
    return 0;
  }
  host::MemorySave save;
  // This outer chunk encloses the saved ones; OpenChunk below must enter it before they are
  // loaded.
  save.BeginChunk(0x100);
  if (Quarvex::SaveConnectivityChunks(save, &record) != IO_OK) Fail("saving failed");
  save.EndChunk();
  host::MemoryLoad again(save.Bytes());
  if (again.OpenChunk() != IO_OK) Fail("own chunks unreadable");
  Quarvex::QV_BT_Connectivity back;
  const Quarvex::ConnectivityChunksRead reread = Quarvex::LoadConnectivityChunks(again, back);
  // Stricter than the first load: these bytes come from the save above, so the stream result must
  // be Ok too.
  if (reread.io != IO_OK || reread.stream != Quarvex::StreamReadResult::Ok) Fail("own chunks refused");
  if (Stream(back) != Stream(record)) Fail("the saved snapshots read back differently");
  return 0;
}
