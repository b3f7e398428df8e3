// The kd-tree built on all workers is the one nanoflann's own build makes:
// the same point order and the same search results, in the same order.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <nanoflann.hpp>

#include "pass/parallel_kdtree.h"

namespace {

// Dataset adaptor through which nanoflann reads the points by index and axis. Both trees in the
// test share one const Cloud, so a difference between them can't come from the data.
struct Cloud {
  std::vector<std::array<float, 3>> pts;
  std::size_t kdtree_get_point_count() const { return pts.size(); }
  float kdtree_get_pt(std::size_t i, std::size_t d) const { return pts[i][d]; }
  // Returning false tells nanoflann that no box is supplied, so it works out the bounds from the
  // points themselves.
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, std::size_t>;

// Points in a cube, a share of them repeated exactly or sitting on a few
// planes, so that splits meet equal coordinates.
Cloud MakeCloud(int n, unsigned seed, bool flat) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  std::uniform_int_distribution<int> plane(-3, 3);
  Cloud c;
  for (int i = 0; i < n; ++i) {
    std::array<float, 3> p = {u(rng), u(rng), u(rng)};
    // Snaps one axis, chosen in turn by i % 3, to one of the seven multiples of 10 from -30 to 30.
    if (flat) p[static_cast<std::size_t>(i % 3)] = 10.0f * static_cast<float>(plane(rng));
    // Point 4 copies point 2, and point 9 copies point 4, so chains of copies form. The index i /
    // 2 is below i here, so the source is already in the vector. This runs after the snapping so
    // that a copy stays exact.
    if (i % 5 == 4) p = c.pts[static_cast<std::size_t>(i / 2)];
    c.pts.push_back(p);
  }
  return c;
}

TEST(CandidateTree, TheParallelBuildMatchesNanoflannsOwn) {
  struct Case {
    const char* name;
    int points;
    bool flat;
  };
  const Case cases[] = {{"one", 1, false},          {"one leaf", 10, false},     {"below the serial size", 3000, true},
                        {"scattered", 40000, false}, {"on planes", 40000, true}};
  // Skipping the initial build leaves the tree empty for BuildTreeInParallel. The leaf size of 10
  // must equal the one given to the other tree, or the two would stop splitting at different
  // sizes.
  const nanoflann::KDTreeSingleIndexAdaptorParams skip(10,
                                                       nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cloud cloud = MakeCloud(c.points, 5u + static_cast<unsigned>(c.points), c.flat);
    Tree own(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    Tree parallel(3, cloud, skip);
    const auto nodes = QVCracks::BuildTreeInParallel(parallel);
    ASSERT_EQ(parallel.vAcc, own.vAcc);
    for (int d = 0; d < 3; ++d) {
      EXPECT_EQ(parallel.root_bbox[d].low, own.root_bbox[d].low);
      EXPECT_EQ(parallel.root_bbox[d].high, own.root_bbox[d].high);
    }
    // Sorting is by distance alone, so copies of a point tie. Comparing the whole vectors
    // therefore also compares the order in which the trees yield those ties.
    nanoflann::SearchParams sorted;
    sorted.sorted = true;
    std::vector<std::pair<std::size_t, float>> a, b;
    for (std::size_t i = 0; i < cloud.pts.size(); i += 7) {
      // The L2 adaptor takes squared radii: 4.0 reaches a distance of 2, while 1e-6 finds little
      // beyond the point itself and its copies.
      for (const float r2 : {1e-6f, 4.0f, 60.0f}) {
        a.clear();
        b.clear();
        own.radiusSearch(cloud.pts[i].data(), r2, a, sorted);
        parallel.radiusSearch(cloud.pts[i].data(), r2, b, sorted);
        ASSERT_EQ(a, b) << "point " << i << ", radius squared " << r2;
      }
    }
  }
}

}  // namespace
