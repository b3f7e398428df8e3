// The cache object's scene chunks: the element selection (0x100), the
// groups (0x200) and their flags (0x201), through the host's chunk reader.
// A damaged stream is refused with nothing kept; what reads saves and reads
// back alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "host/requests.h"
#include "host/scene_io.h"
#include "object/cache_chunks.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "cache object chunks: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> Save(const std::set<int>& selection, QuarvexTools::qvCacheGroupList& groups) {
  host::MemorySave save;
  if (QuarvexTools::saveCacheObjectChunks(&save, selection, -1, groups) != IO_OK) Fail("a read object does not save");
  return save.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Old group records ask for a warning each time; the record of them would grow.
  host::ClearRequests();
  std::set<int> selection{7};
  QuarvexTools::qvCacheGroupList groups;
  host::MemoryLoad load(data, size);
  if (QuarvexTools::loadCacheObjectChunks(&load, selection, groups) != IO_OK) {
    if (!selection.empty() || groups.count() != 0) Fail("a refused stream left a selection or groups");
    return 0;
  }
  const std::vector<std::uint8_t> bytes = Save(selection, groups);
  std::set<int> again;
  QuarvexTools::qvCacheGroupList groupsAgain;
  host::MemoryLoad reload(bytes);
  if (QuarvexTools::loadCacheObjectChunks(&reload, again, groupsAgain) != IO_OK || again != selection ||
      Save(again, groupsAgain) != bytes)
    Fail("saved chunks do not read back alike");
  return 0;
}
