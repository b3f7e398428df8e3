// World blobs from saved scenes: a blob is read with every vector flag clear
// or refused with every setting untouched; what is read writes out and reads
// back alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "world/world.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "world blob reader: %s\n", what);
  std::abort();
}

std::vector<char> Written(const Quarvex::QV_BT_World& world) {
  std::vector<char> bytes;
  world.serialize(bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  Quarvex::QV_BT_World world;
  const std::vector<char> before = Written(world);
  if (world.deserialize(bytes, size) != Quarvex::WorldReadResult::Ok) {
    if (Written(world) != before) Fail("a refused blob changed the settings");
    return 0;
  }
  for (const auto& [key, setting] : world.vectorSettings)
    if (setting.changed) Fail("a loaded vector entry is marked changed");
  const std::vector<char> written = Written(world);
  Quarvex::QV_BT_World back;
  if (back.deserialize(written) != Quarvex::WorldReadResult::Ok) Fail("own blob refused");
  if (Written(back) != written) Fail("the written blob reads back differently");
  return 0;
}
