/*
 * Checks how stored cloud seeds follow new settings, and how an element finds its nearest seed.
 * The settings passed to updatePoints carry no points of their own: the stored object keeps, adds
 * or drops seeds to suit them and takes over the new count. Local positions stay within half a
 * unit of zero on each axis, and the gizmo matrix turns them into world positions.
 */
#include <gtest/gtest.h>

#include "cluster/cluster_params.h"
#include "cluster_fixture.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using qvtest::TestElement;

namespace {

// The offset moves the gizmo and the bias centre together. The inverse is taken last, since it
// must match the finished gizmo.
ByPCloudParams fresh(int count, float bias, const Point3& offset = Point3(0, 0, 0)) {
  ByPCloudParams p;
  p.count = count;
  p.seed = 11;
  p.bias = bias;
  p.center = Point3(0.2f, 0.1f, 0.0f) + offset;
  p.gizmo = QVMatrix4(true);
  p.gizmo.setScale(Point3(4, 4, 4));
  p.gizmo.translate(offset);
  p.gizmoInverse = p.gizmo;
  p.gizmoInverse.invert();
  return p;
}

// Compares only the first n seeds, so lists of different lengths can share a beginning. The match
// is exact, without tolerance. A failed ASSERT leaves just this helper, and the calling test goes
// on.
void expectSamePoints(const ByPCloudParams& a, const ByPCloudParams& b, std::size_t n) {
  ASSERT_GE(a.points.size(), n);
  ASSERT_GE(b.points.size(), n);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(a.points[i].local, b.points[i].local) << i;
    EXPECT_EQ(a.points[i].world, b.points[i].world) << i;
  }
}

}  // namespace

TEST(PCloudSeeds, CountsGrowAndShrinkWithoutMovingSeeds) {
  for (float bias : {0.0f, 0.6f, -0.6f}) {
    ByPCloudParams stored, grown, direct;
    stored.updatePoints(fresh(5, bias), true);
    grown.updatePoints(fresh(5, bias), true);
    // Growing from 5 to 6 must give the same sixth seed as asking for 6 at once, so a seed may not
    // depend on earlier updates.
    grown.updatePoints(fresh(6, bias), true);
    direct.updatePoints(fresh(6, bias), true);
    EXPECT_EQ(grown.points.size(), 6u);
    expectSamePoints(grown, direct, 6);
    expectSamePoints(grown, stored, 5);
    direct.updatePoints(fresh(5, bias), true);
    EXPECT_EQ(direct.points.size(), 5u);
    expectSamePoints(direct, stored, 5);
    for (const PCloudPoint& p : direct.points)
      for (int a = 0; a < 3; ++a) {
        EXPECT_GE(p.local[a], -0.5f);
        EXPECT_LE(p.local[a], 0.5f);
      }
    EXPECT_EQ(direct.count, 5);
  }
  ByPCloudParams reseeded;
  reseeded.updatePoints(fresh(5, 0.0f), true);
  ByPCloudParams other = fresh(5, 0.0f);
  other.seed = 12;
  // Copied by value because the next update replaces the points.
  const Point3 first = reseeded.points[0].local;
  reseeded.updatePoints(other, true);
  EXPECT_NE(reseeded.points[0].local, first);
}

TEST(PCloudSeeds, AMovedGizmoKeepsLocalPositionsWithoutBias) {
  ByPCloudParams stored;
  stored.updatePoints(fresh(6, 0.0f), true);
  const ByPCloudParams before = stored;
  const ByPCloudParams moved = fresh(4, 0.0f, Point3(10, 0, 0));
  // One update both drops two seeds and moves the gizmo, so the local positions stay while the
  // world positions are computed again.
  stored.updatePoints(moved, true);
  ASSERT_EQ(stored.points.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(stored.points[i].local, before.points[i].local);
    EXPECT_EQ(stored.points[i].world, moved.gizmo.transformPoint(before.points[i].local));
  }
  // With a bias the seeds follow the gizmo anew.
  ByPCloudParams biased;
  biased.updatePoints(fresh(6, 0.5f), true);
  const Point3 was = biased.points[0].local;
  biased.updatePoints(fresh(6, 0.5f, Point3(10, 0, 0)), true);
  EXPECT_NE(biased.points[0].local, was);
}

TEST(PCloudSeeds, NearestSeedInsideTheGizmoOnly) {
  ByPCloudParams p;
  p.updatePoints(fresh(6, 0.0f), true);
  const auto inside = TestElement::at(0, p.points[3].world + Point3(0.01f, 0.0f, 0.0f));
  EXPECT_EQ(p.nearestPoint(*inside), 3);
  // At x = 2.5 there are still seeds nearby, but a point outside the gizmo gets -1 instead of the
  // closest one.
  const auto outside = TestElement::at(1, Point3(2.5f, 0.0f, 0.0f));  // the gizmo spans [-2, 2]
  EXPECT_EQ(p.nearestPoint(*outside), -1);
  ByPCloudParams none;
  none.updatePoints(fresh(0, 0.0f), true);
  EXPECT_EQ(none.nearestPoint(*inside), -1);
}
