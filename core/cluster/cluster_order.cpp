/*
 * Computes the sort keys from bounding boxes and neighbour links at each comparison and stores
 * none. The two cluster orders leave ties open for sortClusters to settle by position, while the
 * element order settles its own by id, because sortElementsByNeighbours hands it straight to
 * parallelSort.
 */
#include "cluster/cluster_order.h"

namespace Quarvex::Shatter {

namespace {

float diagonal(const Cluster& c) { return (c.box.max() - c.box.min()).Length(); }

float centreDistance(const Cluster& c, const Point3& centre) {
  return ((c.box.min() + c.box.max()) * 0.5f - centre).Length();
}

}  // namespace

bool ClusterBoxGreater::operator()(const Cluster* a, const Cluster* b) const { return diagonal(*a) > diagonal(*b); }

bool ClusterCenterDistance::operator()(const Cluster* a, const Cluster* b) const {
  const float da = centreDistance(*a, params_->center);
  const float db = centreDistance(*b, params_->center);
  return params_->bias > 0.0f ? da < db : da > db;
}

int ElementNeighbourCount::count(const ShatterElement* e) const {
  int n = 0;
  for (int i = 0; i < e->getNumNeighbours(); ++i) {
    const ShatterElement* nb = e->getNeighbour(i);
    if (nb != nullptr && nb->isInCluster(cluster_)) ++n;
  }
  return n;
}

// Cluster membership must not change during the sort, since both counts are taken afresh on each
// call and a shifting count would break the ordering.
bool ElementNeighbourCount::operator()(const ShatterElement* a, const ShatterElement* b) const {
  const int ca = count(a), cb = count(b);
  if (ca != cb) return ca < cb;
  return a->getId() < b->getId();
}

void sortElementsByNeighbours(std::vector<ShatterElement*>& elements, const ElementNeighbourCount& order) {
  parallelSort(elements.begin(), elements.end(), order);
}

}  // namespace Quarvex::Shatter
