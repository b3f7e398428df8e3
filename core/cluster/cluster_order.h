// Orders in which the clustering methods visit clusters and elements: largest
// box first, by distance from the method's centre, and border elements with
// the fewest neighbours inside their cluster first.
//
// Equal keys are ordered by a fixed second key (a cluster's position before
// the sort, an element's id), so the serial and the parallel sort give one
// order and the same seeds give the same clusters on any number of threads.
#pragma once

#include <utility>
#include <vector>

#include "base/parallel.h"
#include "cluster/cluster.h"
#include "cluster/cluster_params.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

// a before b when a's box diagonal is longer.
struct ClusterBoxGreater {
  bool operator()(const Cluster* a, const Cluster* b) const;
};

// Distance of a box centre from the parameters' centre: nearest first when
// their bias is above 0, farthest first otherwise. Reads bias and centre at
// every comparison.
class ClusterCenterDistance {
public:
  explicit ClusterCenterDistance(const ClusterParams* params) : params_(params) {}
  bool operator()(const Cluster* a, const Cluster* b) const;

private:
  const ClusterParams* params_;
};

// a before b when a has fewer neighbours inside the cluster; equal counts by
// element id.
class ElementNeighbourCount {
public:
  explicit ElementNeighbourCount(const Cluster* cluster) : cluster_(cluster) {}
  int count(const ShatterElement* e) const;
  bool operator()(const ShatterElement* a, const ShatterElement* b) const;

private:
  const Cluster* cluster_;
};

void sortElementsByNeighbours(std::vector<ShatterElement*>& elements, const ElementNeighbourCount& order);

// Sorts clusters by order; clusters that order finds equal keep the order
// they had before the sort. Returns whether the parallel sort ran.
template <class Order>
bool sortClusters(std::vector<Cluster*>& clusters, const Order& order) {
  std::vector<std::pair<Cluster*, std::size_t>> keyed;
  keyed.reserve(clusters.size());
  for (std::size_t i = 0; i < clusters.size(); ++i) keyed.emplace_back(clusters[i], i);
  const bool parallel = parallelSort(keyed.begin(), keyed.end(), [&order](const auto& a, const auto& b) {
    if (order(a.first, b.first)) return true;
    if (order(b.first, a.first)) return false;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) clusters[i] = keyed[i].first;
  return parallel;
}

}  // namespace Quarvex::Shatter
