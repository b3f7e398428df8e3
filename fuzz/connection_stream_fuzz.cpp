// Connection streams from saved scenes: a stream reads whole, or is refused
// as truncated keeping only the snapshots before the damage; what is read
// writes out and reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "connectivity/connectivity.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "connection stream reader: %s\n", what);
  std::abort();
}

std::size_t StreamBytes(const Quarvex::QV_BT_Connectivity& record) {
  std::size_t bytes = 4;
  for (const auto& entry : record.snapshots)
    bytes += 12 + 36 * entry.second.connections.size() + 24 * entry.second.centers.size();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  Quarvex::QV_BT_Connectivity record;
  record.readStream(bytes, size);
  // Whatever was kept was read from the bytes: it cannot outgrow them.
  std::vector<char> written;
  record.writeStream(written);
  if (written.size() != StreamBytes(record)) Fail("the written stream has the wrong length");
  if (!record.snapshots.empty() && written.size() > size) Fail("more was kept than the bytes hold");
  Quarvex::QV_BT_Connectivity back;
  if (back.readStream(written.data(), written.size()) != Quarvex::StreamReadResult::Ok) Fail("own stream refused");
  std::vector<char> again;
  back.writeStream(again);
  if (again != written) Fail("the written stream reads back differently");
  return 0;
}
