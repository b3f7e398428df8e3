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

TEST(EarClip, SelfIntersectingPolygonStopsUnfinished) {
  // A bow-tie whose two lobes differ in size: the area sum is not zero, but
  // the crossing can never be clipped away.
  const auto o = clip(makePolygon({{0, 0}, {3, 3}, {3, 0}, {0, 1}}));
  EXPECT_FALSE(o.finished);
}

}  // namespace
}  // namespace Quarvex
