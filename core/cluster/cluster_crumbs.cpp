// Crumbs: neighbouring one-element debris clusters merge into crumbs of a
// random size between the minimum and the maximum.
#include <algorithm>

#include "cluster/cluster_methods.h"
#include "lattice/random_gen.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

Cluster* clusterIn(const ShatterElement& e, int mask) { return static_cast<Cluster*>(e.getCluster(mask)); }

// A debris cluster of one element that no crumb has taken or grown from.
bool freeDebris(const Cluster* c) {
  return c && c->size() == 1 && !c->hasFlags(CLUSTER_ABSORBED | CLUSTER_CRUMB_GROWN) && c->hasFlags(CLUSTER_DEBRIS);
}

void growCrumb(Cluster& crumb, int target, int mask) {
  for (std::size_t i = 0; i < crumb.elements.size() && crumb.size() < target; ++i) {
    const ShatterElement* e = crumb.elements[i];
    for (int n = 0; n < e->getNumNeighbours() && crumb.size() < target; ++n) {
      ShatterElement* nb = e->getNeighbour(n);
      Cluster* other = nb ? clusterIn(*nb, mask) : nullptr;
      if (!freeDebris(other)) continue;
      other->flags |= CLUSTER_ABSORBED;
      crumb.addElement(nb);
    }
  }
}

}  // namespace

void clusterCrumbs(ClusterSet& set, const ByCrumbParams& fresh, const MethodContext& ctx) {
  set.clear();
  for (const Cluster& p : set.parent->clusters)
    copyUnchanged(set, p).flags &= ~(CLUSTER_DAMAGED | CLUSTER_TINY_DEBRIS);
  // The settings arrive unordered; a range that is empty or reversed is drawn
  // between the two as they are meant.
  const int lo = std::min(fresh.minSize, fresh.maxSize), hi = std::max(fresh.minSize, fresh.maxSize);
  RandomGen rng(static_cast<std::uint32_t>(fresh.seed));
  ByCrumbParams record = fresh;
  record.debrisCount = 0;
  int k = 0;
  for (auto it = set.clusters.begin(); it != set.clusters.end();) {
    ctx.progress(100 * k / static_cast<int>(set.clusters.size()), false);
    if (it->hasFlags(CLUSTER_ABSORBED)) {
      it = set.clusters.erase(it);
      continue;
    }
    if (it->hasFlags(CLUSTER_DEBRIS)) {
      it->flags |= CLUSTER_CRUMB_GROWN;
      ++record.debrisCount;
      const int target = rng.nextInt(static_cast<std::int64_t>(hi) + 1, lo);
      if (target != 1) growCrumb(*it, target, set.mask);
    }
    ++it;
    ++k;
  }
  if (ctx.tetrahedral) set.smoothBorders(2);
  set.storeParams(record);
}

}  // namespace Quarvex::Shatter
