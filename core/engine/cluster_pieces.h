// The connected pieces of a cluster in the lattice's adjacency: what glue
// welds as one and what explode by elements hands out as one group.
#pragma once

#include <vector>

namespace Quarvex::Shatter {

class Cluster;

// Element ids per piece, pieces in order of their first element, each piece
// in breadth-first order from it.
std::vector<std::vector<int>> clusterPieces(const Cluster& c);

}  // namespace Quarvex::Shatter
