/*
 * Keeps one context's caches consistent with each other and applies invalidation requests to them.
 * The clusterer points at the mesh copy, so both change together.
 */
#include "modifier/clusters_mod_data.h"

namespace Kzt::Max {

// cloud is declared before cloudTree, so it is already constructed when the tree receives it.
QVClusterData::QVClusterData(QVClusterMod* owner) : mod(owner), cloudTree(std::make_unique<CloudTree>(cloud)) {
  cloudTree->Build();
}

QVClusterData::~QVClusterData() = default;

LocalModData* QVClusterData::Clone() { return new QVClusterData(nullptr); }

void QVClusterData::SetMeshCopy(std::unique_ptr<Mesh> copy) {
  // The elements index the old copy: they go with it.
  clusterer.elements.clear();
  clusterer.clusters.clear();
  meshCopy_ = std::move(copy);
  clusterer.mesh = meshCopy_.get();
}

QVClusterData* ClusterData(ModContext* mc) { return mc ? dynamic_cast<QVClusterData*>(mc->localData) : nullptr; }

// TRUE even without data, since FALSE would stop the enumeration and leave later contexts stale.
BOOL InvalidateModContextsProc::proc(ModContext* mc) {
  QVClusterData* d = ClusterData(mc);
  if (!d) return TRUE;
  if (deleteMesh) d->SetMeshCopy(nullptr);
  if (setGizmoValid) d->gizmoValid = gizmoValid;
  if (clearCloud) d->cloudValid = false;
  if (clearSelRefresh) d->selRefresh = false;
  if (setInputValid) d->inputValid = inputValid;
  if (clearOrder) d->orderValid = false;
  return TRUE;
}

}  // namespace Kzt::Max
