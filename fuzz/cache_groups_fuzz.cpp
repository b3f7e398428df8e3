// The element groups' scene chunks: chunk 0x200 and the flags chunk after
// it, through the host's chunk reader. A list is read whole or left empty;
// a read list saves and reads back alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "file/element_groups.h"
#include "host/requests.h"
#include "host/scene_io.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "element groups: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> Save(const QuarvexTools::qvCacheGroupList& list) {
  host::MemorySave save;
  save.BeginChunk(QuarvexTools::kGroupChunk);
  list.save(&save);
  save.EndChunk();
  save.BeginChunk(QuarvexTools::kGroupFlagsChunk);
  list.saveFlags(&save);
  save.EndChunk();
  return save.Bytes();
}

IOResult Load(QuarvexTools::qvCacheGroupList& list, const std::uint8_t* data, std::size_t size) {
  host::MemoryLoad load(data, size);
  IOResult result = IO_OK;
  while (load.OpenChunk() == IO_OK) {
    if (load.CurChunkID() == QuarvexTools::kGroupChunk) result = list.load(&load);
    else if (load.CurChunkID() == QuarvexTools::kGroupFlagsChunk && result == IO_OK) list.loadFlags(&load);
    load.CloseChunk();
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Old records ask for a warning each time; the record of them would grow.
  host::ClearRequests();
  QuarvexTools::qvCacheGroupList list;
  if (Load(list, data, size) != IO_OK) {
    if (list.count() != 0) Fail("a refused chunk left groups");
    return 0;
  }
  for (const auto& g : list)
    if (g.getMode() < 0 || g.getMode() > 5 || g.getMatID() < 0 || g.getMatID() > 98) Fail("a value out of range");
  const std::vector<std::uint8_t> bytes = Save(list);
  QuarvexTools::qvCacheGroupList again;
  if (Load(again, bytes.data(), bytes.size()) != IO_OK || Save(again) != bytes) Fail("saved groups do not read back alike");
  return 0;
}
