// The display mesh a bomb builds for its boxes, display, picking and snapping.
#include <cmath>
#include <numbers>

#include "bomb_fixture.h"
#include "bomb_icon.h"
#include "bomb_param_ids.h"
#include "host/control.h"
#include "host/render_view.h"
#include "host/triobj.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The expected corners are written to four decimals, so the tolerance has to be wider than their
// rounding.
constexpr float kTol = 2e-3f;

Point3 P(float x, float y, float z) { return Point3(x, y, z); }

void ExpectBox(const Box3& box, const Point3& lo, const Point3& hi, float tol = kTol) {
  EXPECT_NEAR(box.pmin.x, lo.x, tol);
  EXPECT_NEAR(box.pmin.y, lo.y, tol);
  EXPECT_NEAR(box.pmin.z, lo.z, tol);
  EXPECT_NEAR(box.pmax.x, hi.x, tol);
  EXPECT_NEAR(box.pmax.y, hi.y, tol);
  EXPECT_NEAR(box.pmax.z, hi.z, tol);
}

// The default icon at half size spans this box.
const Point3 kIconLo(-12.3184f, -23.6828f, -3.2640f), kIconHi(13.3423f, 11.6692f, 3.2640f);

TEST(BombArcFan, ArcOfAFractionOfAHalfTurn) {
  for (float f : {1.0f, 0.25f}) {
    Mesh m;
    BuildArcFan(m, 15, f);
    ASSERT_EQ(m.getNumVerts(), 16);
    ASSERT_EQ(m.getNumFaces(), 14);
    EXPECT_EQ(m.verts[0], Point3(0, 0, 0));
    EXPECT_EQ(m.verts[1], Point3(0, 0, 20));
    for (int i = 1; i <= 15; ++i) {
      // Point i lies (i - 1) / 14 of the way along the arc. With f = 0.25 the arc covers 45
      // degrees, so point 8 is at 22.5 degrees and point 15 at 45; with f = 1 point 15 is at the
      // opposite pole.
      const float a = f * kPi * static_cast<float>(i - 1) / 14.0f;
      EXPECT_NEAR(m.verts[i].x, 0.0f, 1e-5f);
      // The absolute value leaves open to which side of the z axis the arc bends.
      EXPECT_NEAR(std::fabs(m.verts[i].y), 20.0f * std::sin(a), 1e-3f) << i;
      EXPECT_NEAR(m.verts[i].z, 20.0f * std::cos(a), 1e-3f) << i;
    }
    for (int i = 0; i < 14; ++i) {
      const Face& fc = m.faces[i];
      EXPECT_EQ(fc.v[0], 0u);
      EXPECT_EQ(fc.v[1], static_cast<DWORD>(i + 1));
      EXPECT_EQ(fc.v[2], static_cast<DWORD>(i + 2));
      // The flags are read as bits, so 2 means that edge 1 alone shows. That is the chord between
      // two arc points; the spokes to the centre stay hidden.
      EXPECT_EQ(fc.getEdgeVis(0) + 2 * fc.getEdgeVis(1) + 4 * fc.getEdgeVis(2), 2);
      EXPECT_EQ(fc.smGroup, 2u);
    }
  }
}

// Visible edges of a mesh as point pairs.
std::vector<std::pair<Point3, Point3>> VisibleEdges(const Mesh& m) {
  // Edge k runs from corner k to the next one, wrapping from 2 to 0. An edge that shows on two
  // faces is listed twice, which the counts in the tests below rely on.
  std::vector<std::pair<Point3, Point3>> out;
  for (const Face& f : m.faces)
    for (int k = 0; k < 3; ++k)
      if (f.getEdgeVis(k)) out.emplace_back(m.verts[f.v[k]], m.verts[f.v[(k + 1) % 3]]);
  return out;
}

// The sphere is made of six half circle fans of 16 vertices and 14 faces. Two fans make one
// circle, so each plane gets 2 * 14 = 28 chords.
TEST(BombRangeGizmo, FullSphereIsThreeGreatCircles) {
  const Mesh g = BuildRangeGizmo(kBombSpherical, 2.0f * kPi);
  EXPECT_EQ(g.getNumVerts(), 6 * 16);
  EXPECT_EQ(g.getNumFaces(), 6 * 14);
  // Every visible edge is a chord of radius 20 in one of the three planes.
  int xy = 0, yz = 0, zx = 0;
  for (auto [a, b] : VisibleEdges(g)) {
    EXPECT_NEAR(Length(a), 20.0f, 1e-3f);
    EXPECT_NEAR(Length(b), 20.0f, 1e-3f);
    if (std::fabs(a.z) < 1e-3f && std::fabs(b.z) < 1e-3f) ++xy;
    else if (std::fabs(a.x) < 1e-3f && std::fabs(b.x) < 1e-3f) ++yz;
    else if (std::fabs(a.y) < 1e-3f && std::fabs(b.y) < 1e-3f) ++zx;
  }
  EXPECT_EQ(xy, 28);
  EXPECT_EQ(yz, 28);
  EXPECT_EQ(zx, 28);
}

struct ConeCase {
  float degrees;
};

class BombCone : public ::testing::TestWithParam<float> {};

// Meridians end at half the angle; the rim circle has radius 20 sin(a/2) at
// height 20 cos(a/2), the other circle half of both.
TEST_P(BombCone, RimAndHalfHeightCircles) {
  const float angle = GetParam() * kPi / 180.0f;
  // D is the height of the rim and 20 E its radius. At 90 degrees both are about 14.14; at 180 the
  // rim lies at height 0 with radius 20; at 270 D is about -14.14, so the rim drops below the
  // origin.
  const float D = 20.0f * std::cos(angle / 2), E = std::sin(angle / 2);
  const Mesh g = BuildRangeGizmo(kBombSpherical, angle);
  // Four meridian fans come first, then four triangles with three vertices of their own, then four
  // half circle fans. The triangles therefore start at vertex 64 and face 56, and the circles at
  // vertex 64 + 12 = 76, the offsets used below.
  EXPECT_EQ(g.getNumVerts(), 4 * 16 + 4 * 3 + 4 * 16);
  EXPECT_EQ(g.getNumFaces(), 4 * 14 + 4 + 4 * 14);
  // Meridian arcs: from the pole down to the rim.
  for (int m = 0; m < 4; ++m) {
    // A fan's vertex 0 is its centre, so entry 15 is the far end of the arc.
    const Point3 last = g.verts[m * 16 + 15];
    EXPECT_NEAR(last.z, D, 1e-3f);
    EXPECT_NEAR(std::hypot(last.x, last.y), 20.0f * E, 1e-3f);
  }
  // Slant triangles: origin, axis point at D, rim point.
  for (int s = 0; s < 4; ++s) {
    const int base = 64 + 3 * s;
    EXPECT_EQ(g.verts[base], Point3(0, 0, 0));
    EXPECT_NEAR(g.verts[base + 1].z, D, 1e-4f);
    EXPECT_NEAR(std::hypot(g.verts[base + 2].x, g.verts[base + 2].y), 20.0f * E, 1e-3f);
    EXPECT_EQ(g.faces[56 + s].getEdgeVis(0) + g.faces[56 + s].getEdgeVis(1) + g.faces[56 + s].getEdgeVis(2), 3);
  }
  // Circle fans: two halves at the rim, two at half height.
  for (int c = 0; c < 4; ++c) {
    // Fans 0 and 1 form the rim and fans 2 and 3 the smaller circle. At 90 degrees that is radius
    // and height 14.14 for the rim and 7.07 for the other.
    const float height = c < 2 ? D : D / 2, radius = c < 2 ? 20.0f * E : 10.0f * E;
    const int base = 76 + 16 * c;
    EXPECT_NEAR(g.verts[base].z, height, 1e-4f);
    for (int i = 1; i <= 15; ++i) {
      const Point3 p = g.verts[base + i];
      EXPECT_NEAR(p.z, height, 1e-3f);
      EXPECT_NEAR(std::hypot(p.x, p.y), radius, 1e-3f);
    }
  }
}

// The angles cover a rim above the origin, level with it and below it, and a sliver whose rim
// radius is just 20 sin(2.5 degrees), about 0.87.
INSTANTIATE_TEST_SUITE_P(Angles, BombCone, ::testing::Values(90.0f, 180.0f, 270.0f, 5.0f));

TEST(BombRangeGizmo, CylinderShowsRingsAndVerticals) {
  // The angle of 0 must not matter for a cylinder. Its 34 vertices are the two cap centres, first
  // and last, and two rings of 16 between them.
  const Mesh g = BuildRangeGizmo(kBombCylindrical, 0.0f);
  ASSERT_EQ(g.getNumVerts(), 34);
  ASSERT_EQ(g.getNumFaces(), 64);
  EXPECT_EQ(g.verts[0], Point3(0, 0, -10));
  EXPECT_EQ(g.verts[33], Point3(0, 0, 10));
  int rings = 0, verticals = 0;
  for (auto [a, b] : VisibleEdges(g)) {
    // Both ends of a visible edge must lie on the wall, so a visible spoke to a cap centre at
    // radius 0 would fail here.
    EXPECT_NEAR(std::hypot(a.x, a.y), 20.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(b.x, b.y), 20.0f, 1e-3f);
    // This compares z exactly, so both ends of a ring segment must carry the very same height.
    if (a.z == b.z) ++rings;
    else ++verticals;
  }
  // Each ring and vertical segment shows on both faces that share it.
  EXPECT_EQ(rings, 2 * 32);
  EXPECT_EQ(verticals, 2 * 16);
  EXPECT_EQ(BuildRangeGizmo(kBombPlanar, 1.0f).getNumVerts(), 0);
}

class BombBoxes : public BombScene {};

struct BoxCase {
  const char* name;
  int iconType, rangeType;
  float range, iconSize, angleDegrees;
  Point3 lo, hi;
};

// The box joins the icon, at half scale for size 20, with the gizmo scaled by range / 20. In the
// default case the icon's lettering sets the low y of -23.6828 and the gizmo the rest. Range type
// 0 ignores the range of 50 and keeps the gizmo at 20. A range of 0 with the other types leaves
// just the icon, and a planar bomb with icon size 0 shrinks to a point at the origin.
TEST_F(BombBoxes, LocalBoxFollowsTypeRangeAndSize) {
  const float r45 = 20.0f * std::sin(kPi / 4);
  const BoxCase cases[] = {
      {"default", 0, 1, 20, 20, 360, P(-20, -23.6828f, -20), P(20, 20, 20)},
      {"planar", 1, 1, 80, 20, 360, kIconLo, kIconHi},
      {"cylinder linear", 2, 1, 50, 20, 360, P(-50, -50, -25), P(50, 50, 25)},
      {"cylinder unlimited", 2, 0, 50, 20, 360, P(-20, -23.6828f, -10), P(20, 20, 10)},
      {"cone 90", 0, 1, 20, 20, 90, P(-r45, -23.6828f, -3.2640f), P(r45, r45, 20)},
      {"cone 180", 0, 1, 20, 20, 180, P(-20, -23.6828f, -3.2640f), P(20, 20, 20)},
      {"range 0 linear", 0, 1, 0, 20, 360, kIconLo, kIconHi},
      {"range 0 exponential", 2, 2, 0, 20, 360, kIconLo, kIconHi},
      {"icon size 0", 1, 0, 20, 0, 360, P(0, 0, 0), P(0, 0, 0)},
      {"icon size 0, cylinder", 2, 1, 20, 0, 360, P(-20, -20, -10), P(20, 20, 10)},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    qvBomb_obj* bomb = nullptr;
    INode* node = AddBombNode(&bomb);
    IParamBlock2* pb = bomb->pblock;
    pb->SetValue(kBombIconType, 0, c.iconType);
    pb->SetValue(kBombRangeType, 0, c.rangeType);
    pb->SetValue(kBombRange, 0, c.range);
    pb->SetValue(kBombIconSize, 0, c.iconSize);
    // The parameter holds radians, while the table is written in degrees.
    pb->SetValue(kBombAngle, 0, c.angleDegrees * kPi / 180.0f);
    ExpectBox(LocalBox(bomb, node), c.lo, c.hi);
    // The deform box is asked for without a node and must still agree with the local one.
    Box3 deform;
    bomb->GetDeformBBox(0, deform);
    ExpectBox(deform, c.lo, c.hi);
  }
}

TEST_F(BombBoxes, DefaultDisplayMeshIsTheIconThenTheGizmo) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  // Called for its side effect: asking for the box builds iconMesh, which is read next.
  LocalBox(bomb, node);
  const Mesh& m = bomb->iconMesh;
  // The 363 icon vertices come first, then the full sphere's 6 * 16 = 96, with 6 * 14 = 84 faces
  // after the icon's.
  ASSERT_EQ(m.getNumVerts(), 363 + 96);
  ASSERT_EQ(m.getNumFaces(), BombIconShape().getNumFaces() + 84);
  // Halving a float of this size is exact, so the vertices can be compared without a tolerance.
  for (int v = 0; v < 363; ++v) EXPECT_EQ(m.verts[v], BombIconShape().verts[v] * 0.5f);
  for (int f = 0; f < m.getNumFaces(); ++f) {
    EXPECT_EQ(m.faces[f].getMatID(), 0);
    EXPECT_EQ(m.faces[f].smGroup, 2u);
  }
  // The gizmo shares no vertex with the icon.
  for (int f = BombIconShape().getNumFaces(); f < m.getNumFaces(); ++f)
    for (DWORD v : m.faces[f].v) EXPECT_GE(v, 363u);
}

TEST_F(BombBoxes, AnimatedRangeIsBoxedAtTheAskedTime) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  const TimeValue f10 = KeyRange(bomb, 60.0f);
  ExpectBox(LocalBox(bomb, node, 0), P(-20, -23.6828f, -20), P(20, 20, 20));
  // Frame 5 lies halfway between the keys 20 and 60, which gives 40. From there on the gizmo
  // reaches past the icon on every side, so the box becomes symmetric.
  ExpectBox(LocalBox(bomb, node, f10 / 2), P(-40, -40, -40), P(40, 40, 40));
  ExpectBox(LocalBox(bomb, node, f10), P(-60, -60, -60), P(60, 60, 60));
  // The current time plays no part.
  GetCOREInterface()->SetTime(f10);
  ExpectBox(LocalBox(bomb, node, 0), P(-20, -23.6828f, -20), P(20, 20, 20));
}

TEST_F(BombBoxes, WorldBoxFollowsTheNodeAndNeedsOne) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 5)));
  Box3 box;
  bomb->GetWorldBoundBox(0, node, nullptr, box);
  // The default local box moved by (100, 0, 5): x from -20..20 to 80..120 and z from -20..20 to
  // -15..25, with y unchanged.
  ExpectBox(box, P(80, -23.6828f, -15), P(120, 20, 25));
  // Recognisable values show that neither box method writes to its output when there is no node.
  const Box3 untouched(Point3(1, 2, 3), Point3(4, 5, 6));
  box = untouched;
  bomb->GetWorldBoundBox(0, nullptr, nullptr, box);
  EXPECT_EQ(box, untouched);
  bomb->GetLocalBoundBox(0, nullptr, nullptr, box);
  EXPECT_EQ(box, untouched);
}

TEST_F(BombBoxes, ConvertingOrRenderingABombGivesNoFaces) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  // Builds the display mesh first, so the zero counts below show that it reaches neither the
  // converted object nor the render mesh.
  LocalBox(bomb, node);
  const ObjectState& os = node->EvalWorldState(0);
  ASSERT_EQ(os.obj, bomb);
  ASSERT_TRUE(os.obj->CanConvertToType(triObjectClassID));
  Object* converted = os.obj->ConvertToType(0, triObjectClassID);
  auto* tri = dynamic_cast<TriObject*>(converted);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->GetMesh().getNumFaces(), 0);
  EXPECT_EQ(tri->GetMesh().getNumVerts(), 0);
  EXPECT_EQ(bomb->mesh.getNumFaces(), 0);
  // The conversion produced a separate object, which the test has to delete itself.
  tri->DeleteThis();

  struct Camera : View {
    Point2 ViewToScreen(Point3 p) override { return Point2(p.x, p.y); }
  } camera;
  // Starts as TRUE so that a FALSE afterwards must come from GetRenderMesh; the caller then must
  // not delete the returned mesh.
  BOOL needDelete = TRUE;
  Mesh* rendered = bomb->GetRenderMesh(0, node, camera, needDelete);
  ASSERT_NE(rendered, nullptr);
  EXPECT_EQ(rendered->getNumFaces(), 0);
  EXPECT_FALSE(needDelete);
}

}  // namespace
