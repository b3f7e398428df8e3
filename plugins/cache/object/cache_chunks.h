#pragma once
// The cache object's own scene chunks, after the host's base data: 0x100
// the element selection as a BitArray, 0x200 the element groups and 0x201
// their two delete flags. Needs only the host and the cache file library,
// so that the chunk fuzzer builds it alone.
#include <set>

#include "file/element_groups.h"
#include "host/ref.h"

class ISave;
class ILoad;

namespace QuarvexTools {

inline constexpr unsigned short kSelectionChunk = 0x100;

// With the element count of a readable cache (elementCount >= 0), the
// selection goes as bits below it and every group first drops the indices
// at or beyond it; without one (-1) the selection goes as it stands and the
// groups keep every index. Returns the first chunk writer's error.
IOResult saveCacheObjectChunks(ISave* isave, const std::set<int>& selection, int elementCount,
                               qvCacheGroupList& groups);
// Reads the chunks into an empty selection and list; other chunks are
// skipped. A damaged chunk ends the reading with IO_ERROR (or the groups'
// IO_END for records too old to read) and leaves both empty.
IOResult loadCacheObjectChunks(ILoad* iload, std::set<int>& selection, qvCacheGroupList& groups);

}  // namespace QuarvexTools
