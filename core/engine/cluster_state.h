// State of the clustering stage: its meshes, the cluster-set tree and the
// validity of each clustering result.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "cluster/cluster.h"
#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// The clustering results an exported invalidation names.
enum class ClusterResult { All, Color, Material, STR };

// The glued mesh of the last full clustering run, kept so that a run in which
// only some clusters changed (new crumb sizes, say) glues only those again.
// With gluing on, the mesh holds one block of faces per cluster of the final
// set, in the set's order, and the faces of elements outside every cluster
// last; with gluing off it is the fragment mesh without the removed clusters.
// Its inner faces are marked.
struct GluedClusters {
  // What the mesh was built from besides the clusters.
  struct Source {
    std::uint64_t fragmentRevision = 0;
    int maxPrecision = 0;
    float absError = 0.0f, weldThreshold = 0.0f;
    bool glue = false;
    std::vector<int> removed;  // sorted element ids of the removed clusters
    bool operator==(const Source&) const = default;
  };
  bool valid = false;
  Source source;
  QVMesh mesh;
  // Sorted element ids of a glued cluster -> its faces [first, last).
  std::map<std::vector<int>, std::pair<int, int>> blocks;
  // The elements in no cluster and not removed, and their faces.
  std::vector<int> looseIds;
  std::pair<int, int> loose{0, 0};
};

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
  GluedClusters glued;  // not copied: a copy glues afresh
};

}  // namespace Quarvex::Shatter
