#pragma once
// The files one recording writes: the cache and the material library beside
// it are written under their own names into a temporary folder in the
// cache's folder (what is named after the file comes out right) and moved
// over the old ones only once the whole recording succeeded, so that a
// failed, cancelled or empty run leaves the old cache and library as they
// were. The temporary folder goes with the object.
#include "host/strings.h"

namespace QuarvexTools {

// The material library of a cache file: its name with the last three
// characters replaced by "mat" (a.qvc, a.mat).
MSTR materialLibraryName(const MSTR& cacheFile);

class qvCacheRecordFiles {
 public:
  explicit qvCacheRecordFiles(const MSTR& cacheFile);
  ~qvCacheRecordFiles();
  qvCacheRecordFiles(const qvCacheRecordFiles&) = delete;
  qvCacheRecordFiles& operator=(const qvCacheRecordFiles&) = delete;

  const MSTR& cacheFile() const { return cache_; }
  const MSTR& materialFile() const { return material_; }
  // Where the writer and the appender write, and where the library is
  // saved; empty (nothing opens) when no temporary folder could be made.
  const MSTR& cacheTemp() const { return cacheTemp_; }
  const MSTR& materialTemp() const { return materialTemp_; }

  // The written cache replaces the old one; the saved library replaces the
  // old library when withMaterial, else the old library goes (it belonged
  // to the old cache). False, with the old files kept, when the cache
  // cannot be moved.
  bool commit(bool withMaterial);
  // Removes the temporaries and their folder.
  void discard();

 private:
  MSTR cache_;
  MSTR material_;
  MSTR cacheTemp_;
  MSTR materialTemp_;
  MSTR folder_;
};

}  // namespace QuarvexTools
