#pragma once
// The Clusters modifier's caches of one modifier context (one object it is
// applied to): the mesh copy with its elements and clusters, the point cloud
// with its search tree, and the flags that say what is still current. They
// are never saved; a copied context starts empty and rebuilds everything.
#include <memory>

#include "clustering/cloud_tree.h"
#include "clustering/mesh_clusterer.h"
#include "clustering/point_cloud.h"
#include "host/interval.h"
#include "host/mesh.h"
#include "host/modifier.h"

namespace Kzt::Max {

class QVClusterMod;

class QVClusterData : public LocalModData {
 public:
  explicit QVClusterData(QVClusterMod* owner);
  ~QVClusterData() override;
  QVClusterData(const QVClusterData&) = delete;
  QVClusterData& operator=(const QVClusterData&) = delete;
  // An empty data without a modifier: no cache is copied.
  LocalModData* Clone() override;

  // Replaces the mesh copy (null: none) and points the clusterer at it.
  void SetMeshCopy(std::unique_ptr<Mesh> copy);
  Mesh* MeshCopy() const { return meshCopy_.get(); }

  // The modifier that last evaluated this context.
  QVClusterMod* mod = nullptr;
  MeshClusterer clusterer;
  PointCloud cloud;
  std::unique_ptr<CloudTree> cloudTree;
  bool treeStale = true;
  Interval gizmoValid = NEVER;
  // The input's geometry, selection and sub-selection-type validity at the last pass.
  Interval inputValid = NEVER;
  bool cloudValid = false;
  bool selRefresh = false;
  bool orderValid = false;

 private:
  std::unique_ptr<Mesh> meshCopy_;
};

// The data of mc when it is the Clusters modifier's, else null.
QVClusterData* ClusterData(ModContext* mc);

// Throws caches away in every context of a modifier; each set flag applies
// to each context's data (a context without data is skipped).
class InvalidateModContextsProc : public ModContextEnumProc {
 public:
  explicit InvalidateModContextsProc(QVClusterMod* m) : mod(m) {}
  BOOL proc(ModContext* mc) override;

  QVClusterMod* mod;
  bool deleteMesh = false;
  bool setGizmoValid = false;
  Interval gizmoValid = NEVER;
  bool clearCloud = false;
  bool clearSelRefresh = false;
  bool setInputValid = false;
  Interval inputValid = NEVER;
  bool clearOrder = false;
};

}  // namespace Kzt::Max
