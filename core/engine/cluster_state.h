// State of the clustering stage: its meshes, the cluster-set tree and the
// validity of each clustering result.
#pragma once

#include "cluster/cluster.h"
#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// The clustering results an exported invalidation names.
enum class ClusterResult { All, Color, Material, STR };

struct ClusterState {
  ClusterState() = default;
  // Copies all but the cluster-set tree: the engine copies that once the
  // lattice whose elements it names is in place.
  ClusterState(const ClusterState& o)
      : clusterMesh(o.clusterMesh),
        clusterBaseMesh(o.clusterBaseMesh),
        savedClusterMesh(o.savedClusterMesh),
        clusterBits(o.clusterBits),
        clAllValid(o.clAllValid),
        clColorValid(o.clColorValid),
        clMaterialValid(o.clMaterialValid),
        clSTRValid(o.clSTRValid) {}
  ClusterState& operator=(const ClusterState&) = delete;

  QVMesh clusterMesh;
  QVMesh clusterBaseMesh;
  QVMesh savedClusterMesh;  // the base mesh before debris was removed
  int clusterBits = 0;
  ClusterSet rootClusters;
  Interval clAllValid, clColorValid, clMaterialValid, clSTRValid;
};

}  // namespace Quarvex::Shatter
