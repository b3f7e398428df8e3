// The world object's scene chunks from saved scenes: a load never throws,
// a failed read or a refused blob leaves the settings as they were, and what
// loads saves and loads again alike, with every changed flag clear.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/scene_io.h"
#include "scene/world_chunks.h"
#include "world/world.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "world chunks reader: %s\n", what);
  std::abort();
}

std::vector<char> Written(const Quarvex::QV_BT_World& world) {
  std::vector<char> bytes;
  world.serialize(bytes);
  return bytes;
}

bool AnyFlag(const Quarvex::QV_BT_World& world) {
  for (const auto& [key, setting] : world.vectorSettings)
    if (setting.changed) return true;
  return world.intSettings.anyChanged() || world.floatSettings.anyChanged();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quarvex::QV_BT_World world;
  const std::vector<char> before = Written(world);
  host::MemoryLoad load(data, size);
  const IOResult r = LoadWorldChunks(&load, world);
  const std::vector<char> after = Written(world);
  if (after == before) return 0;
  if (r != IO_OK) Fail("a failed read changed the settings");
  if (AnyFlag(world)) Fail("a loaded setting is marked changed");
  host::MemorySave save;
  if (SaveWorldChunks(&save, world) != IO_OK) Fail("the loaded world does not save");
  Quarvex::QV_BT_World back;
  host::MemoryLoad again(save.Bytes());
  if (LoadWorldChunks(&again, back) != IO_OK) Fail("own chunks refused");
  if (Written(back) != after) Fail("the saved chunks read back differently");
  return 0;
}
