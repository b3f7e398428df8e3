#include "object/record_files.h"

#include <unistd.h>

#include <filesystem>

namespace QuarvexTools {

namespace {

std::filesystem::path pathOf(const MSTR& name) { return std::filesystem::path(name.ToUTF8().str()); }
MSTR nameOf(const std::filesystem::path& p) { return MSTR(p.string().c_str()); }

// A new folder beside file; empty when none can be made.
MSTR makeTemporaryFolder(const MSTR& file) {
  const std::filesystem::path target = pathOf(file);
  std::error_code ec;
  for (int n = 0; n < 1000; ++n) {
    const std::string leaf = "." + target.filename().string() + host::format_narrow(".%d-%d.tmp", static_cast<int>(getpid()), n);
    const std::filesystem::path candidate = target.parent_path() / leaf;
    if (std::filesystem::create_directory(candidate, ec)) return nameOf(candidate);
    if (ec) return MSTR();
  }
  return MSTR();
}

}  // namespace

MSTR materialLibraryName(const MSTR& cacheFile) {
  if (cacheFile.Length() < 3) return cacheFile + L"mat";
  return cacheFile.Substr(0, cacheFile.Length() - 3) + L"mat";
}

qvCacheRecordFiles::qvCacheRecordFiles(const MSTR& cacheFile)
    : cache_(cacheFile), material_(materialLibraryName(cacheFile)), folder_(makeTemporaryFolder(cacheFile)) {
  // Without a folder the temporaries stay unnamed, and opening one fails.
  if (folder_.isNull()) return;
  cacheTemp_ = nameOf(pathOf(folder_) / pathOf(cache_).filename());
  materialTemp_ = nameOf(pathOf(folder_) / pathOf(material_).filename());
}

qvCacheRecordFiles::~qvCacheRecordFiles() { discard(); }

bool qvCacheRecordFiles::commit(bool withMaterial) {
  std::error_code ec;
  std::filesystem::rename(pathOf(cacheTemp_), pathOf(cache_), ec);
  if (ec) return false;
  // The cache is the new one now: a library that does not follow it is
  // not worth failing the recording for, but the old one must not stay.
  if (withMaterial) std::filesystem::rename(pathOf(materialTemp_), pathOf(material_), ec);
  if (!withMaterial || ec) std::filesystem::remove(pathOf(material_), ec);
  discard();
  return true;
}

void qvCacheRecordFiles::discard() {
  if (folder_.isNull()) return;
  std::error_code ec;
  std::filesystem::remove_all(pathOf(folder_), ec);
  folder_ = MSTR();
}

}  // namespace QuarvexTools
