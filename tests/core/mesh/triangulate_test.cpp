#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mesh/triangulate.h"

namespace Quarvex {
namespace {

using Pt = std::pair<float, float>;

// Corners whose mesh vertex is their own index, unless a vertex list is given.
std::vector<QVPolygon2DPoint> makePolygon(const std::vector<Pt>& pts, std::vector<int> verts = {}) {
  std::vector<QVPolygon2DPoint> poly;
  for (size_t i = 0; i < pts.size(); ++i) {
    QVPolygon2DPoint p;
    p.x = pts[i].first;
    p.y = pts[i].second;
    p.vertex = verts.empty() ? static_cast<int>(i) : verts[i];
    poly.push_back(p);
  }
  return poly;
}

// Signed area of a triangle of polygon corners, positive counter-clockwise.
double signedArea(const std::vector<QVPolygon2DPoint>& poly, const QVCornerTriple& t) {
  auto at = [&](int v) -> const QVPolygon2DPoint& {
    for (const auto& p : poly)
      if (p.vertex == v) return p;
    ADD_FAILURE() << "unknown vertex " << v;
    return poly.front();
  };
  const auto &a = at(t[0]), &b = at(t[1]), &c = at(t[2]);
  return 0.5 * ((double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x));
}

double polygonArea(const std::vector<Pt>& pts) {
  double s = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt& p = pts[i];
    const Pt& q = pts[(i + 1) % pts.size()];
    s += double(p.first) * q.second - double(q.first) * p.second;
  }
  return 0.5 * s;
}

struct Outcome {
  bool finished;
  std::vector<QVCornerTriple> tris;
  double area = 0;       // sum of signed areas of the non-degenerate triples
  int inverted = 0;      // triples wound against the polygon
  int degenerate = 0;    // triples repeating a mesh vertex
};

Outcome clip(std::vector<QVPolygon2DPoint> poly, float tolAngle = 0.0f, float tolLen = 0.0f) {
  Outcome o;
  const std::vector<QVPolygon2DPoint> original = poly;
  o.finished = earClipPolygon(poly, tolAngle, tolLen, o.tris);
  double polySign = 0;
  for (size_t i = 0; i < original.size(); ++i) {
    const auto& p = original[i];
    const auto& q = original[(i + 1) % original.size()];
    polySign += double(p.x) * q.y - double(q.x) * p.y;
  }
  for (const auto& t : o.tris) {
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) {
      ++o.degenerate;
      continue;
    }
    const double a = signedArea(original, t);
    o.area += a;
    if (a * polySign < 0) ++o.inverted;
  }
  return o;
}

TEST(EarClip, TriangleIsOneClipStartingBeforeTheSharpestCorner) {
  // Corner 0 (about 14 degrees) is the sharpest; the triple starts at its
  // predecessor.
  const auto o = clip(makePolygon({{0, 0}, {4, 0}, {4, 1}}));
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.tris.size(), 1u);
  EXPECT_EQ(o.tris[0], (QVCornerTriple{2, 0, 1}));
}

TEST(EarClip, SimplePolygonsConserveAreaWithoutInvertedFaces) {
  struct Case {
    const char* name;
    std::vector<Pt> pts;
    size_t triangles;
  };
  const std::vector<Case> cases = {
      {"ccw square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2},
      {"cw square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 2},
      {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 4},
      {"cw L hexagon", {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}, {0, 0}}, 4},
      {"comb", {{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
       10},
      {"square with collinear midpoints", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto o = clip(makePolygon(c.pts));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.tris.size(), c.triangles);
    EXPECT_EQ(o.inverted, 0);
    EXPECT_NEAR(o.area, polygonArea(c.pts), 1e-5);
  }
}

TEST(EarClip, ClockwiseFacesKeepThePolygonsOrder) {
  const auto o = clip(makePolygon({{0, 0}, {0, 1}, {1, 1}, {1, 0}}));
  ASSERT_EQ(o.tris.size(), 2u);
  EXPECT_NEAR(o.area, -1.0, 1e-6);  // both triangles clockwise
}

TEST(EarClip, ReflexCornerOfAnLIsNeverClipped) {
  const auto o = clip(makePolygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}));
  ASSERT_TRUE(o.finished);
  // Corner 3 at (1, 1) is reflex: it never is the tip of a clipped ear
  // while its neighbours 2 and 4 are still there.
  for (const auto& t : o.tris) EXPECT_FALSE(t[1] == 3 && t[0] == 2 && t[2] == 4);
}

TEST(EarClip, DiagonalThroughAReflexCornerIsNotTaken) {
  // In an L the diagonal from (0, 2) to (2, 0) runs through the reflex corner
  // (1, 1); clipping across it would leave a zero-area triangle behind.
  // Every start corner and both windings.
  const std::vector<Pt> l = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  for (int reversed = 0; reversed < 2; ++reversed) {
    for (size_t start = 0; start < l.size(); ++start) {
      SCOPED_TRACE(testing::Message() << "start " << start << " reversed " << reversed);
      std::vector<Pt> pts;
      for (size_t i = 0; i < l.size(); ++i) pts.push_back(l[(start + i) % l.size()]);
      if (reversed) std::reverse(pts.begin(), pts.end());
      auto poly = makePolygon(pts);
      const auto o = clip(poly);
      EXPECT_TRUE(o.finished);
      EXPECT_EQ(o.tris.size(), 4u);
      for (const auto& t : o.tris) EXPECT_GT(std::fabs(signedArea(poly, t)), 1e-6);
    }
  }
}

TEST(EarClip, CollinearAndEmptyPolygonsGiveNothing) {
  std::vector<QVCornerTriple> tris;
  auto line = makePolygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  EXPECT_FALSE(earClipPolygon(line, 0, 0, tris));
  std::vector<QVPolygon2DPoint> empty;
  EXPECT_FALSE(earClipPolygon(empty, 0, 0, tris));
  auto pair = makePolygon({{0, 0}, {1, 1}});
  EXPECT_FALSE(earClipPolygon(pair, 0, 0, tris));
  EXPECT_TRUE(tris.empty());
}

TEST(EarClip, ZeroLengthEdgeGivesOneDegenerateTriple) {
  // Corners 2 and 3 lie on one point and name one mesh vertex, as the two
  // copies of a bridge point do.
  const auto o = clip(makePolygon({{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}}, {0, 1, 2, 2, 3}));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.degenerate, 1);
  EXPECT_EQ(o.inverted, 0);
  EXPECT_NEAR(o.area, 1.0, 1e-6);
}

TEST(EarClip, BridgedSquareWithHoleLeavesTheHoleOpen) {
  // Outer 4 x 4 square (CCW) and a 2 x 2 hole (CW) walked through a bridge
  // from outer corner 2 to hole corner 0, as hole bridging lays it out.
  const std::vector<Pt> pts = {{0, 0}, {4, 0}, {4, 4}, {3, 3}, {3, 1}, {1, 1}, {1, 3}, {3, 3}, {4, 4}, {0, 4}};
  const auto o = clip(makePolygon(pts, {0, 1, 2, 4, 5, 6, 7, 4, 2, 3}));
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.inverted, 0);
  EXPECT_NEAR(o.area, 12.0, 1e-5);
}

TEST(EarClip, RegularPolygonsOfManyCornersConserveArea) {
  for (int n : {5, 17, 64, 500}) {
    SCOPED_TRACE(n);
    std::vector<Pt> pts;
    for (int i = 0; i < n; ++i) {
      // A star: every other corner pulled in, so half the corners are reflex.
      const double r = (i % 2) ? 0.6 : 1.0;
      const double a = 2 * M_PI * i / n;
      pts.emplace_back(float(r * std::cos(a)), float(r * std::sin(a)));
    }
    const auto o = clip(makePolygon(pts));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.tris.size(), size_t(n - 2));
    EXPECT_EQ(o.inverted, 0);
    EXPECT_NEAR(o.area, polygonArea(pts), 1e-4);
  }
}

TEST(EarClip, CapWithANearlyStraightSliverFinishes) {
  // A plane cut through a finely faceted sphere: in the middle of its border
  // four corners (indices 68 to 71) lie on one line within rounding, so once
  // the rest is clipped they are a sliver whose every ear the ear test sees
  // blocked. It must still be capped whole, with the cut's tolerances.
  const std::vector<Pt> pts = {
      {0.517585218f, 0.41524601f}, {0.513024926f, 0.420116544f}, {0.507629275f, 0.425853729f},
      {0.500048578f, 0.433914244f}, {0.499213219f, 0.434798121f}, {0.497404516f, 0.436711788f},
      {0.490590394f, 0.443330884f}, {0.489120424f, 0.444758773f}, {0.482903898f, 0.450773954f},
      {0.480089188f, 0.453497529f}, {0.476321042f, 0.457128048f}, {0.472594798f, 0.460718274f},
      {0.470604777f, 0.462626755f}, {0.466249883f, 0.466803133f}, {0.46557796f, 0.467444181f},
      {0.462626159f, 0.470260739f}, {0.460812271f, 0.471859574f}, {0.460680544f, 0.471975744f},
      {0.456093252f, 0.476006091f}, {0.45565784f, 0.476388633f}, {0.451902866f, 0.479676306f},
      {0.451238871f, 0.48025769f}, {0.448143303f, 0.482958138f}, {0.44730562f, 0.483688891f},
      {0.444739938f, 0.485918343f}, {0.443768442f, 0.486762583f}, {0.441632986f, 0.488610625f},
      {0.440557897f, 0.489540875f}, {0.438775241f, 0.491077065f}, {0.437619388f, 0.492073119f},
      {0.436129153f, 0.493351519f}, {0.43490994f, 0.494397402f}, {0.433663189f, 0.495461941f},
      {0.432393491f, 0.496546149f}, {0.431350887f, 0.497432113f}, {0.430040956f, 0.498545229f},
      {0.429170609f, 0.499281287f}, {0.427828491f, 0.500415981f}, {0.427103758f, 0.501025617f},
      {0.42573607f, 0.502176166f}, {0.425135136f, 0.50267905f}, {0.423745751f, 0.503841579f},
      {0.423250318f, 0.504253924f}, {0.421843588f, 0.505424678f}, {0.421438098f, 0.505760252f},
      {0.420016527f, 0.506936789f}, {0.41968751f, 0.507207572f}, {0.418254137f, 0.508387268f},
      {0.417990088f, 0.508603334f}, {0.416545451f, 0.509785235f}, {0.416336238f, 0.509955406f},
      {0.4148826f, 0.511137903f}, {0.414719164f, 0.511269987f}, {0.413257003f, 0.512452483f},
      {0.413131595f, 0.512553215f}, {0.411661685f, 0.513734698f}, {0.411566973f, 0.513810396f},
      {0.410089314f, 0.514990866f}, {0.410018444f, 0.515047133f}, {0.408534348f, 0.516225517f},
      {0.408481061f, 0.516267538f}, {0.406989515f, 0.517444611f}, {0.406947732f, 0.517477334f},
      {0.405450046f, 0.518651843f}, {0.405413687f, 0.518680155f}, {0.403909683f, 0.519852281f},
      {0.403872907f, 0.519880772f}, {0.402362585f, 0.521050572f}, {0.402319252f, 0.521083832f},
      {0.400803149f, 0.522250772f}, {0.40074712f, 0.522293687f}, {0.399224102f, 0.52345854f},
      {0.399148583f, 0.523516059f}, {0.397620499f, 0.524677634f}, {0.397518218f, 0.524754882f},
      {0.395985484f, 0.525912941f}, {0.395848572f, 0.526015699f}, {0.39431107f, 0.527170241f},
      {0.394130647f, 0.527304888f}, {0.392589211f, 0.528455317f}, {0.392355263f, 0.528628886f},
      {0.390812278f, 0.529773653f}, {0.390513539f, 0.529994011f}, {0.388970017f, 0.5311324f},
      {0.388592899f, 0.531408846f}, {0.387052119f, 0.532538712f}, {0.386581481f, 0.532881856f},
      {0.385046124f, 0.534001112f}, {0.38446331f, 0.534423709f}, {0.38293761f, 0.535529792f},
      {0.382221103f, 0.536046505f}, {0.380710423f, 0.53713572f}, {0.3798334f, 0.537764728f},
      {0.378346145f, 0.538831413f}, {0.377276659f, 0.539594471f}, {0.375820935f, 0.540633142f},
      {0.374519587f, 0.541556954f}, {0.373108208f, 0.542558968f}, {0.371525943f, 0.543676734f},
      {0.370175481f, 0.544630885f}, {0.368250906f, 0.545984149f}, {0.366983235f, 0.546875477f},
      {0.364637315f, 0.548517764f}, {0.363481104f, 0.549327016f}, {0.360613286f, 0.551325977f},
      {0.359608531f, 0.552026331f}, {0.356085896f, 0.554471493f}, {0.355286062f, 0.555026829f},
      {0.350931644f, 0.558037817f}, {0.350853026f, 0.558092237f}, {0.277207911f, 0.450789809f},
      {0.379752755f, 0.325114131f}, {0.551375091f, 0.376806378f}, {0.550380886f, 0.377977312f},
      {0.540404618f, 0.389675558f}, {0.529800355f, 0.40211004f}, {0.529415429f, 0.402559042f},
      {0.528890312f, 0.403171599f}};
  const float tolAngle = 1e-3f, tolLen = 1.92917e-6f;
  const auto o = clip(makePolygon(pts), tolAngle, tolLen);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.tris.size(), pts.size() - 2);
  EXPECT_NEAR(o.area, polygonArea(pts), 1e-6);
  // The sliver alone, as it is left at the end.
  const std::vector<Pt> sliver(pts.begin() + 68, pts.begin() + 72);
  const auto s = clip(makePolygon(sliver), tolAngle, tolLen);
  EXPECT_TRUE(s.finished);
  EXPECT_EQ(s.tris.size(), 2u);
}

TEST(EarClip, CapWithACornerSplitInThreeWithinRoundingFinishes) {
  // The cap of a cut through a finely faceted sphere where three border
  // corners (9 to 11) lie within 2e-7 of each other, zigzagging: once the
  // rest is clipped, the last four corners are a quad two of whose corners
  // nearly coincide, each ear of which sees the other near-corner on its
  // border. It must still be capped whole, with the cut's tolerances.
  const std::vector<Pt> pts = {
      {0x1.d51738p-1f, -0x1.37d0c4p-3f}, {0x1.d51a6ap-1f, -0x1.375b9cp-3f}, {0x1.d5419p-1f, -0x1.318aecp-3f}, 
      {0x1.d56cc8p-1f, -0x1.2b1eacp-3f}, {0x1.d574f2p-1f, -0x1.29dcb8p-3f}, {0x1.d582ccp-1f, -0x1.27b9e4p-3f}, 
      {0x1.d5a564p-1f, -0x1.222c54p-3f}, {0x1.d5b988p-1f, -0x1.1ef23cp-3f}, {0x1.d5d43ap-1f, -0x1.1a7ebp-3f}, 
      {0x1.d60212p-1f, -0x1.12d79cp-3f}, {0x1.d60214p-1f, -0x1.12d75cp-3f}, {0x1.d60212p-1f, -0x1.12d73cp-3f}, 
      {0x1.d62c54p-1f, -0x1.0b2ab4p-3f}, {0x1.d6446cp-1f, -0x1.06cbccp-3f}, {0x1.d655b4p-1f, -0x1.038434p-3f}, 
      {0x1.d673f6p-1f, -0x1.fb858p-4f}, {0x1.d67d62p-1f, -0x1.f7c1cp-4f}, {0x1.d682b4p-1f, -0x1.f5a4p-4f}, 
      {0x1.d6a23cp-1f, -0x1.e876fp-4f}, {0x1.d6bbap-1f, -0x1.ddd1p-4f}, {0x1.d6c61p-1f, -0x1.d93808p-4f}, 
      {0x1.d6d8bep-1f, -0x1.d0fcap-4f}, {0x1.d6e7ccp-1f, -0x1.c9fb68p-4f}, {0x1.d6f00cp-1f, -0x1.c61fb8p-4f}, 
      {0x1.d70712p-1f, -0x1.babe6p-4f}, {0x1.d71fcp-1f, -0x1.ae8f3p-4f}, {0x1.d72578p-1f, -0x1.ab8db8p-4f}, 
      {0x1.d72ffp-1f, -0x1.a60ecp-4f}, {0x1.d7396cp-1f, -0x1.a0c018p-4f}, {0x1.b285ep-1f, -0x1.8cdc3p-4f}, 
      {0x1.ae2d94p-1f, -0x1.b3dd68p-4f}, {0x1.af3b16p-1f, -0x1.51d714p-3f}};
  const auto o = clip(makePolygon(pts), 1e-3f, 3.84836518e-08f);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.tris.size(), pts.size() - 2);
  // The fold's own triangle is wound against the rest, and encloses nothing.
  EXPECT_LE(o.inverted, 1);
  EXPECT_NEAR(o.area, polygonArea(pts), 1e-12);
}

TEST(EarClip, SelfIntersectingPolygonStopsUnfinished) {
  // A bow-tie whose two lobes differ in size: the area sum is not zero, but
  // the crossing can never be clipped away.
  const auto o = clip(makePolygon({{0, 0}, {3, 3}, {3, 0}, {0, 1}}));
  EXPECT_FALSE(o.finished);
}

}  // namespace
}  // namespace Quarvex
