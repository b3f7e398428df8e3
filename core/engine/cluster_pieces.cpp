/*
 * Splits a cluster by flooding from each element not yet visited, crossing only neighbour links
 * that stay inside it; an empty cluster gives no pieces.
 */
#include "engine/cluster_pieces.h"

#include <deque>
#include <set>

#include "cluster/cluster.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

std::vector<std::vector<int>> clusterPieces(const Cluster& c) {
  std::vector<std::vector<int>> pieces;
  std::set<const ShatterElement*> visited;
  for (ShatterElement* start : c.elements) {
    if (!visited.insert(start).second) continue;
    std::vector<int> piece;
    std::deque<ShatterElement*> queue{start};
    while (!queue.empty()) {
      ShatterElement* e = queue.front();
      queue.pop_front();
      piece.push_back(e->getId());
      for (int i = 0; i < e->getNumNeighbours(); ++i) {
        ShatterElement* n = e->getNeighbour(i);
        // Marked when queued, not when popped, so an element reached from two neighbours enters
        // the queue once.
        if (n && n->isInCluster(&c) && visited.insert(n).second) queue.push_back(n);
      }
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace Quarvex::Shatter
