#pragma once
// The process-wide registry of cache readers: one reader per cache file,
// shared by every playback state (one per cache object) that plays the file.
// The registry owns the readers; a reader lives while one user plays its
// file. Main thread only, no locks.
#include <map>
#include <memory>
#include <vector>

#include "file/cache_reader.h"

namespace QuarvexTools {

class qvCacheRegistryEntry {
 public:
  int userCount() const { return static_cast<int>(users.size()); }
  qvCachePlayback* user(int i) const { return users[static_cast<std::size_t>(i)]; }
  // The entry's reader, re-opened first when it reports an error.
  qvCacheReader* reader();

  std::vector<qvCachePlayback*> users;
  std::unique_ptr<qvCacheReader> fileReader;
  WStr fileName;
};

class qvCacheRegistry {
 public:
  // The file's reader (created and opened when the file has none), with the
  // user listed; added tells whether the user was new to the entry.
  static qvCacheReader* acquire(qvCachePlayback* user, const WStr& fileName, bool& added);
  // The user leaves every entry; entries left without users go with their readers.
  static void release(qvCachePlayback* user);
  // Drops the file's entry and reader; returns its users.
  static std::vector<qvCachePlayback*> detachFile(const WStr& fileName);
  static bool contains(const WStr& fileName);
  static qvCacheRegistryEntry* findEntryOf(const qvCachePlayback* user);
  static qvCacheReader* readerOf(const qvCachePlayback* user);
  static int entryCount();
  // Every entry, in the registry's order (by file name).
  static std::vector<qvCacheRegistryEntry*> entries();
};

}  // namespace QuarvexTools
