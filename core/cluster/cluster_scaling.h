// Shrinking clusters in place about the centroid of their vertices: every
// cluster by the preview scale when that is below 1, so that the pieces show
// apart, and debris lying wholly inside the object by a random factor between
// the single scale and 1 that depends only on its first element's group.
#pragma once

#include "cluster/cluster.h"
#include "lattice/lattice.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// Moves vertex positions of mesh and nothing else. Clusters of set (the set of
// setMask) without elements, with CLUSTER_TINY_DEBRIS or without faces in mesh
// stay; so do faces without an element or whose element has no cluster there.
void scaleClusters(ClusterSet& set, int setMask, Lattice& lattice, QVMesh& mesh, float singleScale,
                   float previewScale);

}  // namespace Quarvex::Shatter
