/*
 * Wraps a nanoflann kd-tree that reads its points straight from the cloud instead of copying them.
 * Construction only ties the index to the cloud; Build() must run before FindNearest can return a
 * seed, and again after the points change. Until then a query returns the default result with
 * index -1.
 */
#include "clustering/cloud_tree.h"

#include <cstdint>
#include <limits>

#include <nanoflann.hpp>

namespace Kzt::Max {

namespace {

// The dataset side of the index: point count and coordinates from the cloud.
struct CloudAdaptor {
  const CloudTree::Cloud& cloud;
  std::size_t kdtree_get_point_count() const { return cloud.Size(); }
  float kdtree_get_pt(std::size_t i, std::size_t d) const { return cloud.Coord(i, static_cast<int>(d)); }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    // False tells nanoflann to compute the bounding box itself from the points.
    return false;
  }
};

// The metric: whole distances from the cloud, per-axis terms for pruning.
struct CloudMetric {
  using ElementType = float;
  using DistanceType = float;
  const CloudAdaptor& data;
  explicit CloudMetric(const CloudAdaptor& d) : data(d) {}
  float evalMetric(const float* a, std::uint32_t i, std::size_t) const { return data.cloud.DistanceSq(a, i); }
  template <class U, class V>
  float accum_dist(const U a, const V b, std::size_t) const {
    // The per-axis terms are squared so that they compare with the squared distances of
    // evalMetric; plain differences would prune the wrong branches.
    return (a - b) * (a - b);
  }
};

using KdIndex = nanoflann::KDTreeSingleIndexAdaptor<CloudMetric, CloudAdaptor, 3, std::uint32_t>;

}  // namespace

struct CloudTree::Index {
  explicit Index(const Cloud& cloud)
      : adaptor{cloud},
        tree(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10, nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex)) {}
  // The adaptor is declared before the tree because the tree keeps a reference to it and members
  // are constructed in this order.
  CloudAdaptor adaptor;
  KdIndex tree;
  bool built = false;
};

CloudTree::CloudTree(const Cloud& cloud) : cloud_(cloud), index_(std::make_unique<Index>(cloud)) {}
CloudTree::~CloudTree() = default;

void CloudTree::Build() {
  index_->tree.buildIndex();
  index_->built = true;
}

// Both halves matter: construction skips the build, and a build over an empty cloud leaves nothing
// to search.
bool CloudTree::Searchable() const { return index_->built && index_->tree.size(index_->tree) > 0; }

CloudTree::Nearest CloudTree::FindNearest(const Point3& q) const {
  Nearest out;
  // A cloud that shrank since the build would let the index read past its points.
  if (!Searchable() || cloud_.Size() != index_->tree.size(index_->tree)) return out;
  std::uint32_t index = 0;
  float distanceSq = std::numeric_limits<float>::max();
  nanoflann::KNNResultSet<float, std::uint32_t> result(1);
  result.init(&index, &distanceSq);
  const float query[3] = {q.x, q.y, q.z};
  // An epsilon of 0 makes the search exact, and sorting is off because a single result needs none.
  index_->tree.findNeighbors(result, query, nanoflann::SearchParams(32, 0.0f, false));
  if (result.size() == 0) return out;
  out.index = static_cast<int>(index);
  out.distanceSq = distanceSq;
  out.point = cloud_.PointAt(index);
  return out;
}

}  // namespace Kzt::Max
