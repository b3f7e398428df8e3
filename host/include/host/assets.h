#pragma once
// The host's asset system as far as file parameters need it: an asset user
// names a file; its full path is the name made absolute against the current
// folder and normalised. Rule of the stand-in: a name resolves when its
// folder exists, whether or not the file itself does, so that a file that is
// written or appears later keeps the path it was given (a missing file then
// reads as "not found" by whoever opens it). An empty name, or one whose
// folder does not exist, does not resolve.
#include "host/strings.h"

namespace MaxSDK::AssetManagement {

enum AssetType { kOtherAsset = 0, kBitmapAsset = 1, kXRefAsset = 2, kPhotometricAsset = 3, kAnimationAsset = 4 };

class AssetUser {
 public:
  AssetUser() = default;
  AssetUser(const MSTR& name, AssetType type) : name_(name), type_(type) {}
  const MSTR& GetFileName() const { return name_; }
  AssetType GetType() const { return type_; }
  bool IsNull() const { return name_.isNull(); }
  // The resolved full path (see the rule above); false when it does not resolve.
  bool GetFullFilePath(MSTR& out) const;
  bool operator==(const AssetUser& o) const { return name_ == o.name_ && type_ == o.type_; }

 private:
  MSTR name_;
  AssetType type_ = kOtherAsset;
};

class IAssetManager {
 public:
  static IAssetManager* GetInstance();
  AssetUser GetAsset(const MSTR& fileName, AssetType type, bool autoAcquire = true);
};

}  // namespace MaxSDK::AssetManagement

// Path normalisation of the host's path configuration.
class IPathConfigMgr {
 public:
  static IPathConfigMgr* GetPathConfigMgr();
  // The path made absolute against the current folder, with "." and ".."
  // taken out and '\\' read as a separator.
  MSTR NormalizePathAccordingToSettings(const MSTR& path) const;
};
