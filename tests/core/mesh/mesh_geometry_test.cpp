// The mesh-level geometry helpers: the parallel box of a mesh and the box
// mapping's projections.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "base/parallel.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "mesh/box_mapping.h"
#include "mesh/calc_bbox.h"
#include "support/math_expect.h"
#include "support/qvmesh_fixtures.h"

namespace Quarvex {
namespace {

constexpr float kPi = 3.14159265358979323846f;

Point3 P(float x, float y, float z) { return Point3(x, y, z); }
Point3 P(const std::array<float, 3>& a) { return Point3(a[0], a[1], a[2]); }

using qvtest::expectNear;
using qvtest::maxDiff;

// Taking minima and maxima does not round, so the split reduction has to match the serial loop
// exactly, hence the tolerance of 0.
TEST(BBox, ParallelReductionEqualsSerial) {
  const QVMesh sphere = qvtest::makeUVSphere(64, 48, 2.0f);
  QVCalcBBox parallel(sphere);
  parallelReduce(0, sphere.getNumVerts(), kGrainCheap, parallel);
  QVBBox serial;
  for (const QVVertex& v : sphere.verts) serial.extend(v.pos);
  expectNear(parallel.box.min(), serial.min(), 0);
  expectNear(parallel.box.max(), serial.max(), 0);
  expectNear(parallel.box.max(), P(2, 2, 2), 1e-6f);
}

TEST(BoxMapping, AxisOfANormal) {
  QVMapGizmo g;
  struct Case {
    std::array<float, 3> dir;
    int axis;
  };
  // The results number the directions +x, -x, +y, -y, +z, -z as 0 to 5. On a tie x goes before y
  // and y before z, as (1, 1, 0) gives 0 and (0, 2, 2) gives 2, and the zero vector falls to 4.
  const Case cases[] = {{{1, 1, 0}, 0}, {{0, 0, -2}, 5}, {{0, 0, 0}, 4},  {{-3, 1, 1}, 1},
                        {{0, 2, 2}, 2}, {{0, -1, 0}, 3}, {{0.1f, 0, 1}, 4}};
  for (const Case& c : cases) {
    Point3 dir = P(c.dir);
    EXPECT_EQ(getBoxMapAxis(g, dir), c.axis) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
  }
  // The normal is read in the gizmo's space.
  g.tm.setRotationZ(kPi / 2);
  Point3 dir = P(0, 1, 0);
  EXPECT_EQ(getBoxMapAxis(g, dir), 0);
}

TEST(BoxMapping, SixProjectionsAreInversesOfTheFaceFrames) {
  QVMapGizmo g;
  // The gizmo doubles a point and then moves it by (1, 2, 3), so undoing it for (3, 4, 5) gives
  // (2, 2, 2) / 2 = (1, 1, 1), the value expected below.
  g.tm.setScale(P(2, 2, 2)).translate(P(1, 2, 3));
  std::vector<QVMatrix4> m(6);
  EXPECT_TRUE(makeBoxMapMatrices(g, m));
  // +Z projects the gizmo's own frame: a point maps to its gizmo coordinates.
  expectNear(m[4].transformPoint(P(3, 4, 5)), P(1, 1, 1), 1e-6f);
  const QVMatrix4 rotations[6] = {QVMatrix4().rotateY(kPi / 2).rotateX(kPi / 2),
                                  QVMatrix4().rotateY(-kPi / 2).rotateX(kPi / 2),
                                  QVMatrix4().rotateX(-kPi / 2).rotateY(kPi), QVMatrix4().rotateX(kPi / 2),
                                  QVMatrix4(), QVMatrix4().rotateY(kPi)};
  // Each matrix has to undo the face's rotation and the gizmo matrix together, so the product is
  // the identity up to rounding.
  for (int i = 0; i < 6; ++i) EXPECT_LT(maxDiff(m[i] * (rotations[i] * g.tm), QVMatrix4()), 1e-5f) << i;

  QVMapGizmo flat;
  // A z scale of 0 flattens the gizmo, so its matrix has no inverse and the call must return
  // false.
  flat.tm.setScale(P(1, 1, 0));
  std::vector<QVMatrix4> n(6);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(makeBoxMapMatrices(flat, n));
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace Quarvex
