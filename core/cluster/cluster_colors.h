// Preview colours of clusters: each cluster of a set gets a random light
// colour once, and the colour of each face's cluster is written into the
// mesh's vertex-colour channel (colour map 0).
#pragma once

#include "cluster/cluster.h"
#include "lattice/lattice.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

inline constexpr const char* kClusterColorChannelName = "clusters_color_0";

// Colour map 0 of mesh mirrors the mesh one to one afterwards; clusters of
// set (null: none) whose red is below 0.1 get (r, g, b, 1) drawn from a
// generator seeded with seed, three draws per listed cluster. Faces without an
// element or whose element has no cluster for setMask keep their colours.
// Sets the mesh's colour-maps-valid flag.
void colorClusters(ClusterSet* set, int setMask, Lattice& lattice, QVMesh& mesh, int seed);

}  // namespace Quarvex::Shatter
