#pragma once
// The kd-tree over the seed points: dimension 3, leaves of at most 10
// points, exact nearest-neighbour search by squared Euclidean distance. It
// reads the cloud through its ICloud slots, so it must be rebuilt whenever
// the points change, and the cloud must outlive it.
#include <cstddef>
#include <memory>

#include "clustering/point_cloud.h"

namespace Kzt::Max {

class CloudTree {
 public:
  using Cloud = Core2::P3KDTree::ICloud<Point3, float>;

  explicit CloudTree(const Cloud& cloud);
  ~CloudTree();
  CloudTree(const CloudTree&) = delete;
  CloudTree& operator=(const CloudTree&) = delete;

  // Rebuilds the index over the cloud's current points.
  void Build();
  // Built at least once and over at least one point.
  bool Searchable() const;

  struct Nearest {
    // The seed index, or -1 when the tree is not searchable.
    int index = -1;
    float distanceSq = 0.0f;
    Point3 point;
  };
  // The nearest seed point of q. A point replaces the best so far only when
  // it is strictly closer, so among points at the same distance the first
  // the search meets wins.
  Nearest FindNearest(const Point3& q) const;

 private:
  struct Index;
  const Cloud& cloud_;
  std::unique_ptr<Index> index_;
};

}  // namespace Kzt::Max
