/*
 * Builds lattices over simple boxes and checks their size, nodes and points against values worked
 * out by hand. A helper makes an engine with default parameters, a test overrides the ones it
 * needs, build() runs the lattice step alone at time 0, and the result is read from the engine's
 * fragmentState(). Parameters and earlier results stay in the engine between builds, so the order
 * of the set and build calls is part of what is tested. The last test instead runs a whole pass
 * through the exported interface and compares an outline query with the stored lattice.
 */
#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "lattice/point_inside.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "support/host_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// The defaults go in before the engine is handed out, so whatever a test sets afterwards overrides
// them.
std::unique_ptr<QVShatter> engineFor(Mesh mesh) {
  auto e = std::make_unique<QVShatter>(mesh, 0);
  e->setDefaultParams(true, false, false);
  return e;
}

std::unique_ptr<QVShatter> cubeEngine() { return engineFor(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(2, 2, 2))); }

template <class T>
void set(QVShatter& e, int id, const T& v, int index = 0) {
  // The index picks the element of a list parameter and stays 0 for single values.
  e.setParam<T>(id, v, FOREVER, index);
}

void setMatrix(QVShatter& e, int id, const QVMatrix4& m) { e.setParam<Matrix3>(id, m, FOREVER, 0); }

// Each build starts from an unlimited interval and drops the narrowed one; tests that look at the
// interval or expect a failure call buildLattice themselves.
bool build(QVShatter& e) {
  Interval valid = FOREVER;
  return e.buildLattice(0, valid);
}

// Returns a copy, so a test can hold on to one cloud while the next build changes the engine's
// own.
std::vector<Point3> points(QVShatter& e) { return e.fragmentState().lattice.voroData.getPoints(); }

}  // namespace

TEST(LatticeBuild, FrameSizeOffsetAndStretch) {
  auto e = engineFor(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(10, 20, 40)));
  set<int>(*e, Id::fragment_type, 2);
  ASSERT_TRUE(build(*e));
  EXPECT_EQ(e->fragmentState().latticeSize, Point3(10, 20, 40));
  // Input space is centred on the box, so a side of 10 runs from -5 to 5.
  EXPECT_EQ(e->fragmentState().vertBox.min(), Point3(-5, -10, -20));

  struct Case {
    int type;
    int offset;
    Point3 stretch;
    Point3 size;
    Point3 factors;
  };
  // A stretch s gives the factor 1 - s/100: 50 gives 0.5, -50 gives 1.5, and 100 gives 0.01
  // instead of 0, which could not be divided by. Type 0 divides the size by it (10 / 0.5 = 20),
  // type 1 multiplies (10 * 0.5 = 5) and type 2 leaves the size alone. The offset of 5 adds the
  // same 2 to each axis, 5 percent of the longest side, 40.
  const Case cases[] = {
      {0, 5, Point3(0, 0, 0), Point3(12, 22, 42), Point3(1, 1, 1)},
      {0, 0, Point3(50, 0, 0), Point3(20, 20, 40), Point3(0.5f, 1.0f, 1.0f)},
      {1, 0, Point3(50, 0, 0), Point3(5, 20, 40), Point3(0.5f, 1.0f, 1.0f)},
      {2, 0, Point3(50, 0, 0), Point3(10, 20, 40), Point3(0.5f, 1.0f, 1.0f)},
      {2, 0, Point3(100, 100, 100), Point3(10, 20, 40), Point3(0.01f, 0.01f, 0.01f)},
      {2, 0, Point3(-50, 0, 0), Point3(10, 20, 40), Point3(1.5f, 1.0f, 1.0f)},
  };
  for (const Case& c : cases) {
    // One engine serves all the cases, so each sets all three parameters; a value left out would
    // carry over from the case before.
    set<int>(*e, Id::fragment_type, c.type);
    set<int>(*e, Id::offset, c.offset);
    set<Point3>(*e, Id::fragment_stretching, c.stretch);
    ASSERT_TRUE(build(*e)) << c.type;
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(e->fragmentState().latticeSize[a], c.size[a], 1e-3f) << c.type << " axis " << a;
      EXPECT_NEAR(e->fragmentState().lattice.stretch[a], c.factors[a], 1e-6f);
    }
  }
}

TEST(LatticeBuild, DegenerateBoxFailsAndLeavesTheLatticeInvalid) {
  auto e = engineFor(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 0)));
  // A limited interval, so that a failed build that touched the caller's validity would show.
  Interval valid(0, 100);
  EXPECT_FALSE(e->buildLattice(0, valid));
  EXPECT_EQ(valid, Interval(0, 100));
  EXPECT_TRUE(e->fragmentState().vertsValid.Empty());
}

TEST(LatticeBuild, TetrahedralGridFromTheParameters) {
  auto e = engineFor(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(3, 3, 3)));
  set<int>(*e, Id::fragment_type, 0);
  set<int>(*e, Id::tetra_type, 0);
  set<int>(*e, Id::offset, 0);
  set<Point3>(*e, Id::num_cubes, Point3(3.7f, 3.2f, 3.9f));  // truncated to 3
  set<int>(*e, Id::noise_scale, 0);
  ASSERT_TRUE(build(*e));
  // Three cubes per axis give a grid of four cells per axis, 4 * 4 * 4 = 64, with five nodes per
  // axis, 5 * 5 * 5 = 125.
  EXPECT_EQ(e->fragmentState().lattice.cellOrder.size(), 64u);
  EXPECT_EQ(e->fragmentState().lattice.vertices.size(), 125u);
  // Nodes are looked up by their exact coordinates, so a node that drifts by even one rounding
  // step counts as missing later on.
  std::set<std::tuple<float, float, float>> unmoved;
  for (const LatticeNode& n : e->fragmentState().lattice.vertices) unmoved.insert({n.position.x, n.position.y, n.position.z});
  // A gizmo scaled up keeps the grid as it is.
  QVMatrix4 up(true);
  up.setScale(Point3(2, 3, 4));
  setMatrix(*e, Id::lattice_gizmo_tm, up);
  ASSERT_TRUE(build(*e));
  EXPECT_EQ(e->fragmentState().lattice.vertices.size(), 125u);
  // A gizmo moved off the mesh keeps the grid's nodes where they were, the
  // one at the origin first, and walks on until the grid reaches the mesh:
  // (-1.5..1.5) mapped back through the gizmo's translation and scale.
  QVMatrix4 g(true);
  g.setScale(Point3(2, 3, 4));
  g.translate(Point3(5, 6, 7));
  setMatrix(*e, Id::lattice_gizmo_tm, g);
  ASSERT_TRUE(build(*e));
  EXPECT_EQ(e->fragmentState().lattice.vertices[0].position, Point3(0, 0, 0));
  QVBBox nodes;
  std::set<std::tuple<float, float, float>> moved;
  for (const LatticeNode& n : e->fragmentState().lattice.vertices) {
    nodes.extend(n.position);
    moved.insert({n.position.x, n.position.y, n.position.z});
  }
  for (const auto& p : unmoved) EXPECT_TRUE(moved.count(p));
  // Each bound is 1.5 divided by the scale, then less the translation: in x, -1.5 / 2 - 5 = -5.75
  // and 1.5 / 2 - 5 = -4.25.
  const Point3 meshLo(-5.75f, -6.5f, -7.375f), meshHi(-4.25f, -5.5f, -6.625f);
  for (int a = 0; a < 3; ++a) {
    // The grid grows in whole cells and may overshoot the mesh, so it has to cover these bounds,
    // not meet them.
    EXPECT_LE(nodes.min()[a], meshLo[a]) << a;
    EXPECT_GE(nodes.max()[a], meshHi[a]) << a;
  }

  // No cubes along one axis makes the build fail, and the lattice that was valid until now must
  // lose its validity.
  set<Point3>(*e, Id::num_cubes, Point3(0, 3, 3));
  Interval valid = FOREVER;
  EXPECT_FALSE(e->buildLattice(0, valid));
  EXPECT_TRUE(e->fragmentState().vertsValid.Empty());
}

TEST(PointCloudLattice, RandomPointsGrowShrinkAndRegrowTheSameWay) {
  for (int subtype : {0, 4}) {
    auto e = cubeEngine();
    const int countId = subtype == 0 ? Id::voronoi_irr_num : Id::voronoi_uni_num;
    set<int>(*e, Id::fragment_type, 1);
    set<int>(*e, Id::voronoi_type, subtype);
    set<int>(*e, Id::voronoi_irr_noise_type, 0);
    set<float>(*e, Id::voronoi_irr_bias, 0.0f);
    set<int>(*e, Id::fragment_seed, 12345);
    set<int>(*e, countId, 100);
    ASSERT_TRUE(build(*e));
    const std::vector<Point3> p100 = points(*e);
    ASSERT_EQ(p100.size(), 100u);
    set<int>(*e, countId, 150);
    ASSERT_TRUE(build(*e));
    const std::vector<Point3> p150 = points(*e);
    ASSERT_EQ(p150.size(), 150u);
    // Growing appends: the first 100 points stay as they were, to the bit and in order.
    EXPECT_TRUE(std::equal(p100.begin(), p100.end(), p150.begin()));
    set<int>(*e, countId, 100);
    ASSERT_TRUE(build(*e));
    EXPECT_EQ(points(*e), p100);
    set<int>(*e, countId, 150);
    ASSERT_TRUE(build(*e));
    // Points 100 to 149 were dropped and drawn again, so they must depend on the seed and their
    // index, not on the counts the engine went through.
    EXPECT_EQ(points(*e), p150);

    // Every point lies inside the cube (input space is centred on the box).
    for (const Point3& p : p150)
      for (int a = 0; a < 3; ++a) ASSERT_LE(std::fabs(p[a]), 1.0f);

    // Another lattice type in between gives back the same cloud.
    set<int>(*e, Id::fragment_type, 0);
    ASSERT_TRUE(build(*e));
    // A tetrahedral build empties the point cloud, so the next Voronoi build cannot simply find
    // the old points still there.
    EXPECT_EQ(e->fragmentState().lattice.voroData.getNumPoints(), 0);
    set<int>(*e, Id::fragment_type, 1);
    ASSERT_TRUE(build(*e));
    EXPECT_EQ(points(*e), p150);

    // A fresh engine with the same parameters agrees; another seed does not.
    auto f = cubeEngine();
    set<int>(*f, Id::fragment_type, 1);
    set<int>(*f, Id::voronoi_type, subtype);
    set<int>(*f, Id::voronoi_irr_noise_type, 0);
    set<float>(*f, Id::voronoi_irr_bias, 0.0f);
    set<int>(*f, Id::fragment_seed, 12345);
    set<int>(*f, countId, 150);
    ASSERT_TRUE(build(*f));
    EXPECT_EQ(points(*f), p150);
    // Only the seed changes on an engine that already has its points; keeping the cloud because
    // the count still matches would fail here.
    set<int>(*f, Id::fragment_seed, 54321);
    ASSERT_TRUE(build(*f));
    EXPECT_NE(points(*f), p150);
  }
}

TEST(PointCloudLattice, BiasPullsPointsTowardsTheCentre) {
  double plain = 0.0, biased = 0.0;
  for (float bias : {0.0f, 0.5f}) {
    auto e = cubeEngine();
    set<int>(*e, Id::fragment_type, 1);
    set<int>(*e, Id::voronoi_type, 0);
    set<int>(*e, Id::voronoi_irr_noise_type, 0);
    set<float>(*e, Id::voronoi_irr_bias, bias);
    // Both engines use the same default seed, and 400 points keep the mean distance steady enough
    // for the 10 percent margin below.
    set<int>(*e, Id::voronoi_irr_num, 400);
    ASSERT_TRUE(build(*e));
    double sum = 0.0;
    // The cube's centre is the origin of input space, so a point's length is its distance from the
    // centre.
    for (const Point3& p : points(*e)) sum += p.Length();
    (bias == 0.0f ? plain : biased) = sum / e->fragmentState().lattice.voroData.getNumPoints();
  }
  EXPECT_LT(biased, plain * 0.9);
}

TEST(PointCloudLattice, NoiseFilterThatAcceptsNothingDropsThePoints) {
  // low > high: no attempt and no candidate face passes, so points are dropped
  // rather than drawn from an empty face list.
  auto e = cubeEngine();
  set<int>(*e, Id::fragment_type, 1);
  set<int>(*e, Id::voronoi_type, 0);
  set<int>(*e, Id::voronoi_irr_noise_type, 1);
  set<float>(*e, Id::voronoi_irr_noise_low, 1.9f);
  set<float>(*e, Id::voronoi_irr_noise_high, 0.1f);
  set<float>(*e, Id::voronoi_irr_bias, 0.0f);
  set<int>(*e, Id::voronoi_irr_num, 20);
  // Dropping every point is not a failure: the build succeeds with an empty cloud.
  ASSERT_TRUE(build(*e));
  EXPECT_TRUE(e->fragmentState().lattice.voroData.faceList.empty());
  EXPECT_EQ(e->fragmentState().lattice.voroData.getNumPoints(), 0);
  // A window that accepts every value keeps every face as a candidate.
  set<float>(*e, Id::voronoi_irr_noise_low, -10.0f);
  set<float>(*e, Id::voronoi_irr_noise_high, 10.0f);
  ASSERT_TRUE(build(*e));
  // Six sides of two triangles each make the 12 candidate faces.
  EXPECT_EQ(e->fragmentState().lattice.voroData.faceList.size(), 12u);
  EXPECT_EQ(e->fragmentState().lattice.voroData.getNumPoints(), 20);
}

TEST(PointCloudLattice, UserPointsKeepTheirPlaceAndGrowTheBox) {
  auto e = cubeEngine();
  set<int>(*e, Id::fragment_type, 1);
  set<int>(*e, Id::voronoi_type, 1);
  set<float>(*e, Id::voronoi_custom_bias, 0.0f);
  e->setCount<Point3>(Id::voronoi_custom_points, 2);
  set<Point3>(*e, Id::voronoi_custom_points, Point3(1, 1, 1), 0);
  set<Point3>(*e, Id::voronoi_custom_points, Point3(5, 1, 1), 1);
  ASSERT_TRUE(build(*e));
  ASSERT_EQ(e->fragmentState().lattice.voroData.getNumPoints(), 2);
  // World (1,1,1) is the cube's centre: the origin of input space.
  EXPECT_EQ(points(*e)[0], Point3(0, 0, 0));
  // (5, 1, 1) less the centre (1, 1, 1) is (4, 0, 0), well outside the cube's half size of 1; the
  // point is kept and the bounds stretch to reach it.
  EXPECT_EQ(points(*e)[1], Point3(4, 0, 0));
  EXPECT_EQ(e->fragmentState().lattice.voroData.getBounds().max().x, 4.0f);
}

TEST(PointCloudLattice, RadialRingsAndRays) {
  auto e = cubeEngine();
  set<int>(*e, Id::fragment_type, 1);
  set<int>(*e, Id::voronoi_type, 2);
  set<float>(*e, Id::voronoi_rad_radius, 10.0f);
  set<float>(*e, Id::voronoi_rad_divergence, 0.0f);
  // A count of 1 is raised to 2 for rings and rays alike, as the four points below show.
  set<int>(*e, Id::voronoi_rad_rings_count, 1);
  set<int>(*e, Id::voronoi_rad_rays_count, 1);
  set<float>(*e, Id::voronoi_rad_rings_random, 0.0f);
  set<float>(*e, Id::voronoi_rad_rays_random, 0.0f);
  set<float>(*e, Id::voronoi_rad_rays_twist, 0.0f);
  set<float>(*e, Id::voronoi_rad_rings_focus, 0.0f);
  set<float>(*e, Id::voronoi_rad_rings_streght, 0.0f);
  ASSERT_TRUE(build(*e));
  EXPECT_EQ(e->fragmentState().lattice.voroData.getNumPoints(), 4);  // 2 rings x 2 rays

  set<int>(*e, Id::voronoi_rad_rings_count, 4);
  set<int>(*e, Id::voronoi_rad_rays_count, 3);
  ASSERT_TRUE(build(*e));
  // Strength 0: evenly spaced rings j R / nR; ray a at angle a / nA turns.
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) {
      // Points are stored ring by ring, the innermost first, with all rays of a ring together: ray
      // a of ring k is at a + k * 3.
      const Point3 p = points(*e)[a + k * 3];
      EXPECT_NEAR(p.Length(), (k + 1) * 2.5f, 1e-4f);
      // The remainder folds the angle into the range of atan2: ray 2 at 4.189 is expected at
      // -2.094.
      EXPECT_NEAR(std::atan2(p.y, p.x), std::remainder(a * 6.2831855f / 3, 6.2831855f), 1e-4f);
      EXPECT_EQ(p.z, 0.0f);
    }
  // At strength 100 the rings crowd towards the centre: the first moves from 2.5 in to 11^(1/4) -
  // 1, about 0.82, while the last stays at 11 - 1 = 10.
  set<float>(*e, Id::voronoi_rad_rings_streght, 100.0f);
  ASSERT_TRUE(build(*e));
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(points(*e)[k * 3].Length(), std::pow(11.0f, (k + 1) / 4.0f) - 1.0f, 1e-3f);

  // Ray randomness does not change the divergence offsets: one draw per ray either way.
  set<float>(*e, Id::voronoi_rad_divergence, 1.0f);
  set<int>(*e, Id::voronoi_rad_restrict_to_plane, 0);
  ASSERT_TRUE(build(*e));
  const std::vector<Point3> calm = points(*e);
  set<float>(*e, Id::voronoi_rad_rays_random, 50.0f);
  ASSERT_TRUE(build(*e));
  const std::vector<Point3> wild = points(*e);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(calm[k * 3].z, wild[k * 3].z, 1e-6f);
  // Guards the comparison above: if divergence moved nothing, all the z values would be 0 and
  // agree for no reason.
  bool moved = false;
  for (std::size_t i = 0; i < calm.size(); ++i) moved = moved || std::fabs(calm[i].z) > 0.0f;
  EXPECT_TRUE(moved);
}

// The outline query names the sheared grid's corners by the outward direction
// of each outer face: a face looking up +y runs through corners 2, 3, 9, 8.
TEST(LatticeBuild, OutlineOfAnUpwardFaceOfTheShearedGrid) {
  Mesh cube = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(2, 2, 2));
  IQVShatter::Handle h = IQVShatter::New(cube, 0, true);
  set<int>(*h, Id::fragment_type, 0);
  set<int>(*h, Id::tetra_type, 1);
  set<int>(*h, Id::noise_scale, 0);
  set<Point3>(*h, Id::fragment_stretching, Point3(0, 20, 0));
  Interval valid = FOREVER;
  ASSERT_TRUE(IQVShatter::Modify(h, 0, valid));
  const Lattice& l = h->fragmentState().lattice;
  int checked = 0;
  for (std::size_t r = 0; r < l.boundaryFaces.size(); ++r) {
    const BoundaryFace& f = l.boundaryFaces[r];
    if (f.dy != 1) continue;
    const Lattice::CellList* corners = l.findCell(f.i, f.j, f.k);
    ASSERT_NE(corners, nullptr);
    std::vector<Point3> pts;
    ASSERT_TRUE(IQVShatter::IQVLattice::GetTetracellPoints(h, static_cast<int>(r), pts));
    // Four corners with the first repeated at the end, as the outline comes back closed.
    const int expected[5] = {2, 3, 9, 8, 2};
    ASSERT_EQ(pts.size(), 5u);
    for (int k = 0; k < 5; ++k) {
      const Point3 p = l.vertices[static_cast<std::size_t>((*corners)[expected[k]])].position;
      // Stored nodes are unstretched, while the query returns them with the stretch applied, so
      // the expected point is multiplied axis by axis.
      EXPECT_EQ(pts[k], Point3(p.x * l.stretch.x, p.y * l.stretch.y, p.z * l.stretch.z)) << k;
    }
    ++checked;
  }
  // Without this the test would pass when no boundary face looks up +y.
  EXPECT_GT(checked, 0);
  // 1 - 20/100 = 0.8: the tetrahedral grid reports its factor as it is, not the reciprocal.
  EXPECT_FLOAT_EQ(IQVShatter::IQVLattice::GetStretch(h).y, 0.8f);
}
