// The point cloud's fillers, its gizmo test and the nearest-seed tree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "clusters_fixture.h"

namespace {

using clusterstest::PieceMesh;
using clusterstest::SetBoxGizmo;
using Kzt::Max::ClusteringOptions;
using Kzt::Max::CloudTree;
using Kzt::Max::MeshClusterer;
using Kzt::Max::PointCloud;

// The matrices apply from left to right, so the scale comes before the move. In the other order
// the move would be scaled too: centre (2, 0, 0) with radius 3 would land at (6, 0, 0).
void SetSphereGizmo(PointCloud& cloud, const Point3& centre, float radius) {
  const Matrix3 gizmo = TransMatrix(centre);
  cloud.SetSphere(ScaleMatrix(Point3(radius, radius, radius)) * gizmo, gizmo, radius);
}

TEST(PointCloud, UniformPointsFillTheShape) {
  struct Case {
    const char* name;
    bool box;
    int count;
  };
  for (const Case k : {Case{"box", true, 1000}, Case{"sphere", false, 1000}, Case{"one sphere point", false, 1},
                       Case{"no points", true, 0}, Case{"negative count", false, -4}}) {
    SCOPED_TRACE(k.name);
    PointCloud cloud;
    cloud.seed = 9;
    if (k.box) SetBoxGizmo(cloud, {-5, -5, -5}, {5, 5, 5});
    else SetSphereGizmo(cloud, {2, 0, 0}, 3.0f);
    cloud.GenerateUniform(k.count);
    // A negative count asks for no points, so -4 is raised to 0 before the cast, which would
    // otherwise make it a huge size.
    ASSERT_EQ(cloud.Size(), static_cast<std::size_t>(std::max(k.count, 0)));
    for (const Point3& p : cloud.points) {
      if (k.box) {
        for (int a = 0; a < 3; ++a) {
          EXPECT_GE(p[a], -5.0f);
          EXPECT_LE(p[a], 5.0f);
        }
      } else {
        EXPECT_LE((p - Point3(2, 0, 0)).Length(), 3.0f + 1e-5f);
      }
      EXPECT_TRUE(cloud.Contains(p));
    }
    // A copy, since the second call fills cloud.points again and a reference would compare the
    // list with itself.
    const std::vector<Point3> first = cloud.points;
    cloud.GenerateUniform(k.count);
    EXPECT_EQ(cloud.points, first) << "the same seed gives the same points";
  }
}

TEST(PointCloud, PerElementPointsComeFromTheFirstElementsInsideTheGizmo) {
  PieceMesh p;
  // Boxes one wide at x = 0, 2, ... 18 leave gaps that the 0.01 enlargement of element boxes does
  // not close, so a point lies in one box at most. Heights of 1.0 to 1.9 make the areas differ,
  // which puts the shortest box first among the elements.
  for (int i = 0; i < 10; ++i) p.AddBox(Point3(i * 2.0f, 0.0f, 0.0f), Point3(i * 2.0f + 1, 1 + i * 0.1f, 1.0f));
  MeshClusterer c;
  c.mesh = &p.mesh;
  c.BuildElements(0, ClusteringOptions{});
  struct Case {
    int count;
    float gizmoMaxX;
  };
  // With ten elements, a count of 30 is cut to m = 10 and a count of 4 takes the first four. The
  // gizmo to x = 9.5 ends before the sixth box, which starts at 10, so only the upper limit on the
  // size is checked there.
  for (const Case k : {Case{30, 100.0f}, Case{4, 100.0f}, Case{30, 9.5f}, Case{0, 100.0f}}) {
    SCOPED_TRACE(::testing::Message() << "count " << k.count << " gizmo to x " << k.gizmoMaxX);
    PointCloud cloud;
    cloud.seed = 4;
    SetBoxGizmo(cloud, {-1.0f, -1.0f, -1.0f}, {k.gizmoMaxX, 3.0f, 3.0f});
    cloud.GeneratePerElement(k.count, c.elements);
    const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(k.count), c.elements.size());
    EXPECT_LE(cloud.Size(), m);
    if (k.gizmoMaxX > 50.0f) {
      EXPECT_EQ(cloud.Size(), m) << "every random point falls in a gizmo this large";
    }
    for (const Point3& q : cloud.points) {
      EXPECT_TRUE(cloud.Contains(q));
      int owners = 0;
      for (std::size_t i = 0; i < m; ++i) {
        const auto& e = c.elements[i];
        bool in = true;
        for (int a = 0; a < 3; ++a) in = in && q[a] >= e.boxMin[a] && q[a] <= e.boxMax[a];
        owners += in;
      }
      EXPECT_EQ(owners, 1) << "one point per element, from the first elements' boxes";
    }
  }
}

TEST(PointCloud, ContainsAcceptsTheBoxFacesAndAMillionthBeyond) {
  PointCloud cloud;
  SetBoxGizmo(cloud, {0, 0, 0}, {10, 4, 2});  // centred at (5, 2, 1)
  const float justOut = std::nextafter(10.0f, 11.0f);  // 9.5e-7 beyond the face
  struct Case {
    Point3 p;
    bool inside;
  };
  // At x = 10 the next float still passes and 2e-5 beyond does not, so the tolerance at that face
  // lies between 9.5e-7 and 2e-5.
  for (const Case k : {Case{{10.0f, 2.0f, 1.0f}, true}, Case{{justOut, 2.0f, 1.0f}, true}, Case{{10.00002f, 2.0f, 1.0f}, false},
                       Case{{0.0f, 0.0f, 0.0f}, true}, Case{{5.0f, -0.001f, 1.0f}, false}, Case{{5.0f, 2.0f, 2.0f}, true}}) {
    EXPECT_EQ(cloud.Contains(k.p), k.inside) << k.p.x << " " << k.p.y << " " << k.p.z;
  }
  SetSphereGizmo(cloud, {1, 1, 1}, 2.0f);
  EXPECT_TRUE(cloud.Contains({3, 1, 1}));
  EXPECT_TRUE(cloud.Contains({1, 1, 1}));
  // This point is 2.001 from the centre but inside the box set earlier, so the refusal also shows
  // that the sphere replaced the box.
  EXPECT_FALSE(cloud.Contains({3.001f, 1.0f, 1.0f}));
}

TEST(PointCloud, CustomPointsAreKeptAsGiven) {
  PointCloud cloud;
  SetBoxGizmo(cloud, {0, 0, 0}, {1, 1, 1});
  Tab<Point3> custom;
  // Two of these positions lie outside the unit gizmo and one is given twice; all four entries
  // must stay, in this order.
  const Point3 given[] = {{100, 0, 0}, {0.5f, 0.5f, 0.5f}, {100, 0, 0}, {-7, 3, 9}};
  custom.Append(4, given);
  cloud.SetCustom(custom);
  ASSERT_EQ(cloud.Size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cloud.PointAt(static_cast<std::size_t>(i)), given[i]);
  cloud.SetCustom(Tab<Point3>());
  EXPECT_EQ(cloud.Size(), 0u);
}

TEST(CloudTree, NearestSeedMatchesABruteForceSearch) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-50.0f, 50.0f);
  for (const int count : {1, 7, 200}) {
    SCOPED_TRACE(::testing::Message() << count << " seeds");
    PointCloud cloud;
    for (int i = 0; i < count; ++i) cloud.points.emplace_back(u(rng), u(rng), u(rng));
    CloudTree tree(cloud);
    tree.Build();
    for (int q = 0; q < 1000; ++q) {
      const Point3 query(u(rng), u(rng), u(rng));
      const float qc[3] = {query.x, query.y, query.z};
      int best = -1;
      float bestD = std::numeric_limits<float>::max();
      for (std::size_t i = 0; i < cloud.Size(); ++i) {
        const float d = cloud.DistanceSq(qc, i);
        if (d < bestD) {
          bestD = d;
          best = static_cast<int>(i);
        }
      }
      const CloudTree::Nearest n = tree.FindNearest(query);
      // Compared without tolerance: the tree must arrive at the very float that DistanceSq gives.
      // The index check relies on random seeds not tying, as the loop above keeps the lowest index
      // on a tie and the tree need not.
      ASSERT_EQ(n.distanceSq, bestD);
      ASSERT_EQ(n.index, best);
      ASSERT_EQ(n.point, cloud.points[static_cast<std::size_t>(best)]);
    }
  }
}

TEST(CloudTree, EqualDistancesGiveOneOfThePoints) {
  PointCloud cloud;
  // Indices 0 and 2 are both at squared distance 1 from the origin and index 1 is at 25, so either
  // of the two is a right answer.
  cloud.points = {{-1, 0, 0}, {0, 5, 0}, {1, 0, 0}};
  CloudTree tree(cloud);
  tree.Build();
  const CloudTree::Nearest n = tree.FindNearest({0, 0, 0});
  EXPECT_TRUE(n.index == 0 || n.index == 2);
  EXPECT_EQ(n.distanceSq, 1.0f);
}

TEST(CloudTree, AnUnbuiltEmptyOrShrunkTreeFindsNothing) {
  PointCloud cloud;
  CloudTree tree(cloud);
  EXPECT_EQ(tree.FindNearest({0, 0, 0}).index, -1) << "never built";
  tree.Build();
  EXPECT_EQ(tree.FindNearest({0, 0, 0}).index, -1) << "built over no points";
  cloud.points = {{1, 1, 1}, {2, 2, 2}};
  tree.Build();
  EXPECT_EQ(tree.FindNearest({2.0f, 2.0f, 2.1f}).index, 1);
  // The tree was built over two points. Index 1 would now be past the end of the list, so the
  // search has to report -1.
  cloud.points.pop_back();
  EXPECT_EQ(tree.FindNearest({2.0f, 2.0f, 2.1f}).index, -1) << "the points changed since the build";
}

}  // namespace
