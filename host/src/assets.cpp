/*
 * Turns an asset's name into an absolute path, with one process-wide instance of each manager,
 * built on first use.
 */
#include "host/assets.h"

#include <filesystem>

namespace MaxSDK::AssetManagement {

// Only the folder of the normalised path has to exist; the file itself is not looked for. out is
// written on success alone.
bool AssetUser::GetFullFilePath(MSTR& out) const {
  if (name_.isNull()) return false;
  const MSTR full = IPathConfigMgr::GetPathConfigMgr()->NormalizePathAccordingToSettings(name_);
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(full.ToUTF8().str()).parent_path();
  if (!std::filesystem::is_directory(folder, ec)) return false;
  out = full;
  return true;
}

IAssetManager* IAssetManager::GetInstance() {
  static IAssetManager manager;
  return &manager;
}

AssetUser IAssetManager::GetAsset(const MSTR& fileName, AssetType type, bool) { return AssetUser(fileName, type); }

}  // namespace MaxSDK::AssetManagement

IPathConfigMgr* IPathConfigMgr::GetPathConfigMgr() {
  static IPathConfigMgr mgr;
  return &mgr;
}

// Folds dot steps textually, without following links: with /work current, maps\..\a.png gives
// /work/a.png.
MSTR IPathConfigMgr::NormalizePathAccordingToSettings(const MSTR& path) const {
  std::string s = path.ToUTF8().str();
  for (char& c : s)
    if (c == '\\') c = '/';
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(s), ec);
  if (ec) p = std::filesystem::path(s);
  return MSTR(p.lexically_normal().string().c_str());
}
