// The Cache File rollout's "New.." and "Reload": the object's file changes
// or is read again, and every cache object that played it reloads.
#include "file/reader_registry.h"
#include "host/assets.h"
#include "host/interface.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

namespace {

// The file's reader goes; every object that played it rebuilds next time
// (skip is left alone).
void detachAndMark(const MSTR& file, const qvCache_obj* skip) {
  for (qvCachePlayback* player : qvCacheRegistry::detachFile(file)) {
    if (!player || !player->owner || player->owner == skip) continue;
    player->owner->triggersDirty = true;
    player->owner->invalidateAll();
  }
}

}  // namespace

bool qvCache_obj::newCacheFile() {
  using namespace MaxSDK::AssetManagement;
  MSTR current;
  const bool named = cacheFilePath(0, current);
  const bool registered = named && qvCacheRegistry::contains(current);
  WStr name;
  bool makeDefault = false;
  if (named) {
    name = current;
  } else {
    INode* first = getFirstNode(this);
    name = WStr(first ? first->GetName() : L"QV_Cache") + L"_";
    makeDefault = true;
  }
  AssetUser asset;
  if (!getSaveCacheFileName(asset, rolloutWindows[kMapCacheFile], name, makeDefault) || name.isNull()) return false;
  if (registered) detachAndMark(current, this);
  const bool began = !theHold.Holding();
  if (began) theHold.Begin();
  pblock2->SetValue(kFileName, 0, asset.GetFileName().data());
  theHold.Accept(loadString(146));
  NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  return true;
}

void qvCache_obj::reloadCache() {
  MSTR current;
  if (!cacheFilePath(0, current) || !qvCacheRegistry::contains(current)) return;
  detachAndMark(current, nullptr);
  NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  updateControls();
}

}  // namespace QuarvexTools
