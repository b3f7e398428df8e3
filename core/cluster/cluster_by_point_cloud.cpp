// Clustering by point cloud: seed points scattered in the clusters gizmo
// split every parent cluster into connected groups of elements that share
// their nearest seed.
#include "cluster/cluster_methods.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

bool clusterByPointCloud(ClusterSet& set, const ByPCloudParams& fresh, const MethodContext& ctx) {
  // Destroying the old clusters also unregisters their elements; otherwise the hasCluster tests
  // below would pass over them.
  set.clear();
  auto* stored = dynamic_cast<ByPCloudParams*>(set.params.get());
  if (!stored) return true;
  stored->updatePoints(fresh, true);
  const ByPCloudParams& seeds = *stored;
  bool pressed = ctx.pressed();

  const ClusterSet& parents = *set.parent;
  const int mask = set.mask;
  const int m = static_cast<int>(parents.clusters.size());
  int k = 0;
  // -2 marks an element whose nearest seed has not been looked up. An element can be asked about
  // from several neighbours, so the answer is kept by id; ids outside the table are looked up each
  // time.
  std::vector<int> nearest(static_cast<std::size_t>(std::max(ctx.elementCount, 0)), -2);
  const auto nearestOf = [&](const ShatterElement& e) {
    const auto id = static_cast<std::size_t>(e.getId());
    if (e.getId() < 0 || id >= nearest.size()) return seeds.nearestPoint(e);
    if (nearest[id] == -2) nearest[id] = seeds.nearestPoint(e);
    return nearest[id];
  };
  for (const Cluster& p : parents.clusters) {
    ctx.progress(100 * k++ / m, true);
    if (ctx.pressed()) return false;
    if (damageRuleTakes(set, p, ctx)) continue;
    if (p.hasFlags(CLUSTER_DEBRIS)) {
      copyUnchanged(set, p);
      continue;
    }
    for (ShatterElement* start : p.elements) {
      if (start->hasCluster(mask)) continue;
      const int seed = nearestOf(*start);
      Cluster* c = set.addCluster(nullptr);
      c->addElement(start);
      // The list grows while it is walked, which makes this a breadth-first flood that ends when
      // no free neighbour in p shares the seed. Two areas of one seed that do not touch within p
      // become two clusters.
      for (std::size_t i = 0; i < c->elements.size(); ++i) {
        const ShatterElement* e = c->elements[i];
        for (int n = 0; n < e->getNumNeighbours(); ++n) {
          ShatterElement* nb = e->getNeighbour(n);
          if (nb && !nb->hasCluster(mask) && nb->isInCluster(&p) && nearestOf(*nb) == seed) c->addElement(nb);
        }
      }
    }
  }
  if (pressed) return false;
  if (ctx.tetrahedral) set.smoothBorders(2);
  return true;
}

}  // namespace Quarvex::Shatter
