/*
 * Checks how objects in the host scene turn into the points that seed a Voronoi lattice. Each test
 * puts a mesh, shape or particle object into a node and wraps that node in a NodeHolder, which
 * sorts it by kind and offers one sampling call per kind. The early tests call the samplers
 * directly, and the last one goes through the engine: it stores holders in a parameter list,
 * builds the lattice and reads the points back in input space. The scene is shared by the whole
 * process, so the fixture resets it around every test.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "QVParamIds.h"
#include "engine/node_holder.h"
#include "engine/qvshatter.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/particles.h"
#include "host/shape.h"
#include "host/triobj.h"
#include "support/host_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

class Scene : public ::testing::Test {
protected:
  // Resets before as well as after, so a test does not depend on what earlier code left in the
  // scene.
  void SetUp() override { host::ResetScene(); }
  void TearDown() override { host::ResetScene(); }

  INode* meshNode(const Mesh& m) {
    TriObject* tri = CreateNewTriObject();
    // The mesh is copied into the object, so later changes to the caller's mesh do not reach the
    // node.
    tri->mesh = m;
    return GetCOREInterface()->CreateObjectNode(tri);
  }
  INode* circleNode(float radius) {
    auto* s = new SplineShape();
    MakeCircle(s->shape, radius);
    return GetCOREInterface()->CreateObjectNode(s);
  }
  // Hands the particle object back through the reference, because a test fills in positions and
  // ages after the node exists and the node must see them.
  INode* particleNode(SimpleParticle*& ps) {
    ps = new SimpleParticle();
    return GetCOREInterface()->CreateObjectNode(ps);
  }
};

// An object that is neither a shape, a particle system nor convertible.
class Plain : public GeomObject {};

}  // namespace

TEST_F(Scene, NodesAreClassifiedByTheirObject) {
  SimpleParticle* ps = nullptr;
  EXPECT_EQ(NodeHolder(meshNode(qvtest::MakeHostUnitCube())).kind, NodeHolder::kMesh);
  EXPECT_EQ(NodeHolder(circleNode(1.0f)).kind, NodeHolder::kShape);
  EXPECT_EQ(NodeHolder(particleNode(ps)).kind, NodeHolder::kParticles);
  const NodeHolder plain(GetCOREInterface()->CreateObjectNode(new Plain()));
  EXPECT_EQ(plain.kind, NodeHolder::kNone);
  // A node whose object fits no kind counts as unset, although the node pointer itself was valid.
  EXPECT_FALSE(plain.isSet());
}

// The share is spread evenly over the vertex list and not taken from its start: 50 percent of 8
// vertices gives 4, at indices 0, 2, 4 and 6. A share of 0 is a success without points, whereas
// asking a mesh for particles or spline points fails.
TEST_F(Scene, MeshVerticesBySharePercent) {
  Mesh box = qvtest::MakeHostUnitCube();
  const NodeHolder h(meshNode(box));
  std::vector<Point3> all, half, none;
  ASSERT_TRUE(h.addMeshVertices(0, 150.0f, all));  // clamped to 100: every vertex once
  ASSERT_EQ(all.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i], box.getVert(i));
  ASSERT_TRUE(h.addMeshVertices(0, 50.0f, half));
  ASSERT_EQ(half.size(), 4u);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(half[j], box.getVert(2 * j));
  EXPECT_TRUE(h.addMeshVertices(0, 0.0f, none));
  EXPECT_TRUE(none.empty());
  std::vector<Point3> wrong;
  EXPECT_FALSE(h.addParticles(0, 100.0f, wrong));
  EXPECT_FALSE(h.addSplinePoints(0, 1.0f, 10, wrong));
}

// A negative age marks a particle that does not exist yet. Skipping it must not disturb the
// others, so particle 2 is still the third point.
TEST_F(Scene, ParticlesSkipTheUnborn) {
  SimpleParticle* ps = nullptr;
  INode* node = particleNode(ps);
  ps->parts.SetCount(4);
  for (int i = 0; i < 4; ++i) {
    ps->parts.points[i] = Point3(float(i), 0.0f, 1.0f);
    ps->parts.ages[i] = i < 3 ? 100 : -1;
  }
  const NodeHolder h(node);
  std::vector<Point3> out;
  ASSERT_TRUE(h.addParticles(100, 100.0f, out));
  ASSERT_EQ(out.size(), 3u);  // the last one is not born yet
  EXPECT_EQ(out[2], Point3(2.0f, 0.0f, 1.0f));
}

// The step is a wish, not an exact distance. A step of 0.24 of the length fits about 4.17 times,
// which becomes four equal quarters without repeating the start on a closed curve.
TEST_F(Scene, SplinePointsAlongACircle) {
  const float r = 2.0f;
  const NodeHolder h(circleNode(r));
  std::vector<Point3> four, two;
  BezierShape probe;
  MakeCircle(probe, r);
  const float length = probe.LengthOfCurve(0);
  // A circle made of Bezier segments is only close to a true one, hence a tolerance of 0.2 percent
  // of the length.
  EXPECT_NEAR(length, 2.0f * 3.14159265f * r, 2e-3f * length);
  ASSERT_TRUE(h.addSplinePoints(0, 0.24f * length, 100, four));
  ASSERT_EQ(four.size(), 4u);
  const Point3 expected[4] = {Point3(r, 0.0f, 0.0f), Point3(0.0f, r, 0.0f), Point3(-r, 0.0f, 0.0f),
                              Point3(0.0f, -r, 0.0f)};
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(four[k][a], expected[k][a], 1e-3f) << k;
  ASSERT_TRUE(h.addSplinePoints(0, 0.24f * length, 2, two));
  ASSERT_EQ(two.size(), 2u);
  // A limit of 2 widens the spacing to half the circle, so the second point lies opposite the
  // first. Cutting the list of four short would have given (0, r) instead.
  EXPECT_NEAR(two[1].x, -r, 1e-3f);
  std::vector<Point3> none;
  // A step of zero would never advance, so it is refused and the list stays empty for the next
  // call.
  EXPECT_FALSE(h.addSplinePoints(0, 0.0f, 100, none));
  EXPECT_TRUE(h.addSplinePoints(0, 2e-7f, 3, none));  // a tiny step is bounded by the limit
  EXPECT_EQ(none.size(), 3u);
}

// Both shapes describe the same unit square, one as a polyline and one as a spline. With a
// perimeter of 4 and a step of 1, each must give exactly its four corners.
TEST_F(Scene, APolylineOnlyShapeIsSampledLikeItsBezierForm) {
  const Point3 corners[4] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)};
  auto* poly = new LinearShape();
  PolyLine* line = poly->shape.NewLine();
  for (const Point3& c : corners) line->Append({c});
  line->Close();
  auto* bez = new SplineShape();
  Spline3D* s = bez->shape.NewSpline();
  for (int i = 0; i < 4; ++i) {
    const Point3 &p = corners[i], &prev = corners[(i + 3) % 4], &next = corners[(i + 1) % 4];
    // Handles a third of the way to each neighbour make a Bezier segment a straight line travelled
    // at constant speed, so equal steps along it match those on the polyline.
    s->AddKnot({p + (prev - p) / 3.0f, p, p + (next - p) / 3.0f});
  }
  s->SetClosed(true);
  // Makes sure the polyline cannot fall back on a Bezier conversion, which would leave its own
  // sampling untested.
  ASSERT_FALSE(poly->CanMakeBezier());

  const NodeHolder fromPoly(GetCOREInterface()->CreateObjectNode(poly));
  const NodeHolder fromBezier(GetCOREInterface()->CreateObjectNode(bez));
  ASSERT_EQ(fromPoly.kind, NodeHolder::kShape);
  std::vector<Point3> a, b;
  ASSERT_TRUE(fromPoly.addSplinePoints(0, 1.0f, 100, a));
  ASSERT_TRUE(fromBezier.addSplinePoints(0, 1.0f, 100, b));
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (int k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(a[k][c], corners[k][c], 1e-4f) << k;
      EXPECT_NEAR(b[k][c], corners[k][c], 1e-4f) << k;
    }
}

// Takes three list entries through the engine: a rotated mesh, an empty holder and a circle. The
// empty one must add nothing without stopping the circle after it.
TEST_F(Scene, SceneNodePointsOfTheLattice) {
  Mesh target = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(10, 10, 10));
  QVShatter e(target, 0);
  e.setDefaultParams(true, false, false);
  // A rotated mesh node: its vertices land where the rotated mesh lies.
  INode* m = meshNode(qvtest::MakeHostBox(Point3(1, 0, 0), Point3(2, 1, 1)));
  Matrix3 tm;
  tm.RotateZ(1.5707964f);
  tm.SetTrans(Point3(5, 5, 5));
  m->SetNodeTM(0, tm);
  INode* c = circleNode(1.0f);
  // The list must be enlarged first, since setting index 1 or 2 beyond the current count is out of
  // range.
  e.setCount<INode*>(Id::voronoi_object_obj_list, 3);
  e.setParam<INode*>(Id::voronoi_object_obj_list, NodeHolder(m), FOREVER, 0);
  e.setParam<INode*>(Id::voronoi_object_obj_list, NodeHolder(nullptr), FOREVER, 1);
  e.setParam<INode*>(Id::voronoi_object_obj_list, NodeHolder(c), FOREVER, 2);
  e.setParam<int>(Id::fragment_type, 1, FOREVER, 0);
  e.setParam<int>(Id::voronoi_type, 3, FOREVER, 0);
  e.setParam<int>(Id::voronoi_object_percentage, 100, FOREVER, 0);
  e.setParam<float>(Id::voronoi_object_spline_step, 0.5f, FOREVER, 0);
  e.setParam<int>(Id::voronoi_object_spline_limit, 5, FOREVER, 0);
  e.setParam<float>(Id::voronoi_object_divergence, 0.0f, FOREVER, 0);
  Interval valid = FOREVER;
  ASSERT_TRUE(e.buildLattice(0, valid));
  const std::vector<Point3>& pts = e.fragmentState().lattice.voroData.getPoints();
  const int vertsOfBox = target.getNumVerts();
  // Eight box vertices plus five circle points; the circle would take about twelve at a step of
  // 0.5, so the limit decides.
  ASSERT_EQ(static_cast<int>(pts.size()), vertsOfBox + 5);
  // Input space is centred on the target box: world (5,5,5) is the origin.
  for (int i = 0; i < vertsOfBox; ++i) {
    // The quarter turn sends (x, y) to (-y, x), so x from 1 to 2 and y from 0 to 1 become x from
    // -1 to 0 and y from 1 to 2. The move by 5 cancels against the centre of the target.
    EXPECT_GE(pts[i].x, -1.0f - 1e-4f);
    EXPECT_LE(pts[i].x, 0.0f + 1e-4f);
    EXPECT_GE(pts[i].y, 1.0f - 1e-4f);
    EXPECT_LE(pts[i].y, 2.0f + 1e-4f);
  }
  // The circle stands at the world origin, so adding the centre back must give its radius of 1.
  // These points follow the mesh vertices, in list order.
  for (int i = vertsOfBox; i < vertsOfBox + 5; ++i) EXPECT_NEAR((pts[i] + Point3(5, 5, 5)).Length(), 1.0f, 1e-3f);

  // Divergence d moves every point by up to d per axis, the same way per seed.
  const std::vector<Point3> still = pts;
  e.setParam<float>(Id::voronoi_object_divergence, 0.25f, FOREVER, 0);
  ASSERT_TRUE(e.buildLattice(0, valid));
  const std::vector<Point3> moved = e.fragmentState().lattice.voroData.getPoints();
  ASSERT_EQ(moved.size(), still.size());
  bool any = false;
  for (std::size_t i = 0; i < moved.size(); ++i)
    for (int a = 0; a < 3; ++a) {
      EXPECT_LE(std::fabs(moved[i][a] - still[i][a]), 0.25f + 1e-5f);
      any = any || moved[i][a] != still[i][a];
    }
  EXPECT_TRUE(any);
  ASSERT_TRUE(e.buildLattice(0, valid));
  // Building again with the same settings must repeat the offsets exactly, otherwise fragments
  // would change from one pass to the next.
  EXPECT_EQ(e.fragmentState().lattice.voroData.getPoints(), moved);
}
