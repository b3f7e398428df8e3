/*
 * Stores a connectivity record as a length chunk followed by a stream chunk, and reads the pair
 * back. Saving builds the whole stream in memory first, since its length is written ahead of it.
 * Loading collects the bytes in a local buffer while it walks the chunks and hands them to the
 * record only after the last one.
 */
#include "scene/connectivity_chunks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Quarvex {

namespace {

constexpr USHORT kLengthChunk = 0;
constexpr USHORT kStreamChunk = 1;

// A write that reports IO_OK but stored fewer bytes than asked counts as IO_ERROR.
IOResult WriteAll(ISave& isave, const void* data, ULONG size) {
  ULONG written = 0;
  const IOResult result = isave.Write(data, size, &written);
  if (result != IO_OK) return result;
  return written == size ? IO_OK : IO_ERROR;
}

}  // namespace

IOResult SaveConnectivityChunks(ISave& isave, const QV_BT_Connectivity* record) {
  std::vector<char> stream;
  // Without a record the stream stays empty: the length is stored as 0 and chunk 1 is still
  // written, with no data.
  if (record) record->writeStream(stream);
  const std::uint32_t length = static_cast<std::uint32_t>(stream.size());
  // Splitting the length by shifts fixes the byte order whatever the machine's own is: 300 is
  // stored as 44, 1, 0, 0.
  const unsigned char bytes[4] = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
  isave.BeginChunk(kLengthChunk);
  if (const IOResult r = WriteAll(isave, bytes, 4); r != IO_OK) return r;
  isave.EndChunk();
  isave.BeginChunk(kStreamChunk);
  if (const IOResult r = WriteAll(isave, stream.data(), length); r != IO_OK) return r;
  isave.EndChunk();
  return IO_OK;
}

ConnectivityChunksRead LoadConnectivityChunks(ILoad& iload, QV_BT_Connectivity& record) {
  ConnectivityChunksRead read;
  std::uint32_t length = 0;
  std::vector<char> buffer;
  bool shortChunk = false;
  IOResult opened;
  while ((opened = iload.OpenChunk()) == IO_OK) {
    ULONG got = 0;
    IOResult result = IO_OK;
    // The length chunk has to come before the stream chunk. While length is still 0, a stream
    // chunk yields an empty buffer.
    if (iload.CurChunkID() == kLengthChunk) {
      unsigned char bytes[4] = {0, 0, 0, 0};
      result = iload.Read(bytes, 4, &got);
      if (result == IO_OK && got != 4) result = IO_ERROR;
      length = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
               std::uint32_t(bytes[3]) << 24;
    } else if (iload.CurChunkID() == kStreamChunk) {
      // L comes from the file: never read past the chunk it describes.
      const ULONG available = iload.BytesLeftInChunk();
      const ULONG take = std::min<ULONG>(length, available);
      // With a length of 100 and 60 bytes left in the chunk, 60 are read and the shortage is
      // remembered for the final result.
      shortChunk = take < length;
      buffer.assign(take, 0);
      if (take > 0) result = iload.Read(buffer.data(), take, &got);
      if (result == IO_OK && got != take) result = IO_ERROR;
    }
    if (result != IO_OK) {
      read.io = result;
      return read;
    }
    if (const IOResult closed = iload.CloseChunk(); closed != IO_OK) {
      read.io = closed;
      return read;
    }
  }
  // The loop ends on the first result other than IO_OK; IO_END is the normal end of the chunks,
  // and only IO_ERROR is passed on as a failure.
  if (opened == IO_ERROR) {
    read.io = IO_ERROR;
    return read;
  }
  read.stream = record.readStream(buffer.data(), buffer.size());
  // A failure the stream reader found itself is kept; Truncated replaces only an Ok.
  if (shortChunk && read.stream == StreamReadResult::Ok) read.stream = StreamReadResult::Truncated;
  return read;
}

}  // namespace Quarvex
