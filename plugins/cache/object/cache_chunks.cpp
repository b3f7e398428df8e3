/*
 * Writes and reads the selection, the groups and their delete flags as three chunks. The flags
 * follow the groups because loading applies them to the list just read. Saving with a known
 * element count also trims the live groups, not just the saved data.
 */
#include "object/cache_chunks.h"

#include <algorithm>

#include "host/bitarray.h"
#include "host/scene_io.h"

namespace QuarvexTools {

IOResult saveCacheObjectChunks(ISave* isave, const std::set<int>& selection, int elementCount,
                               qvCacheGroupList& groups) {
  BitArray bits;
  if (elementCount >= 0) {
    bits.SetSize(elementCount);
    for (int i : selection)
      if (i >= 0 && i < elementCount) bits.Set(i);
    groups.removeElementsFrom(elementCount);
  } else if (!selection.empty() && *selection.begin() >= 0) {
    // No cache to measure against: the selection as it stands.
    bits.SetSize(*selection.rbegin() + 1);
    // The set is ordered, so a lowest index of 0 or more rules out negative ones. A selection of 2
    // and 5 gives six bits.
    for (int i : selection) bits.Set(i);
  }
  IOResult result = IO_OK;
  const auto chunk = [&](unsigned short id, auto&& write) {
    isave->BeginChunk(id);
    const IOResult r = write();
    isave->EndChunk();
    // Later chunks are still written after a failure, but the first error is the one returned.
    if (result == IO_OK) result = r;
  };
  chunk(kSelectionChunk, [&] { return bits.Save(isave); });
  chunk(kGroupChunk, [&] { return groups.save(isave); });
  chunk(kGroupFlagsChunk, [&] { return groups.saveFlags(isave); });
  return result;
}

IOResult loadCacheObjectChunks(ILoad* iload, std::set<int>& selection, qvCacheGroupList& groups) {
  selection.clear();
  groups.clear();
  BitArray bits;
  IOResult result = IO_OK;
  bool groupsRead = false;
  while (result == IO_OK) {
    const IOResult opened = iload->OpenChunk();
    if (opened == IO_END) break;
    if (opened != IO_OK) {
      result = IO_ERROR;
      break;
    }
    switch (iload->CurChunkID()) {
      case kSelectionChunk: result = bits.Load(iload); break;
      case kGroupChunk:
        result = groups.load(iload);
        groupsRead = result == IO_OK;
        break;
      case kGroupFlagsChunk:
        // Flags belong to the groups read just before.
        if (groupsRead) result = groups.loadFlags(iload);
        break;
      default: break;
    }
    iload->CloseChunk();
  }
  // The selection needs no clearing here: it was emptied at the start and is filled only after
  // this check.
  if (result != IO_OK) {
    groups.clear();
    return result;
  }
  for (int i = 0; i < bits.GetSize(); ++i)
    if (bits[i]) selection.insert(i);
  return IO_OK;
}

}  // namespace QuarvexTools
