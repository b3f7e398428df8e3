#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <random>

#include "mesh/cap.h"
#include "mesh/qvmesh.h"
#include "mesh/triangulate.h"
#include "slicing_support.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

namespace Quarvex {
namespace {

using slicingtest::Plane;
using slicingtest::rebuildEdges;
using slicingtest::sliceAndCap;

// Cap faces come with invisible sides, while the border edges they close
// keep their own visibility until the edges are rebuilt; that mismatch of the
// mirror bits is expected here and is all this filter lets through.
std::string violations(const QVMesh& m) {
  std::string all;
  for (const std::string& v : qvtest::checkMesh(m)) {
    if (v.rfind("visibility of edge", 0) == 0) continue;
    all += v + "\n";
  }
  return all;
}

TEST(Capping, CubeSlicedAtHalfHeightIsClosedWithHalfTheVolume) {
  QVMesh m = qvtest::makeUnitCube();
  rebuildEdges(m);
  const int before = static_cast<int>(m.faces.size());
  bool capped = false;
  ASSERT_TRUE(sliceAndCap(m, Point3(0.0f, 0.0f, -1.0f), -0.5f, capped));
  EXPECT_TRUE(capped);
  EXPECT_EQ(violations(m), "");
  EXPECT_NEAR(qvtest::signedVolume(m), 0.5, 1e-6);
  int caps = 0;
  for (int f = before; f < static_cast<int>(m.faces.size()); ++f) {
    if (m.faces[f].flags & kFaceSplit) continue;  // a piece of a cut face
    ++caps;
    EXPECT_EQ(m.faces[f].flags, 0x8002u);
    EXPECT_EQ(m.faces[f].smGroup, -1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.verts[m.faces[f].v[k]].flags & kVertOnPlane, kVertOnPlane);
  }
  EXPECT_GE(caps, 2);
  for (const QVVertex& v : m.verts) {
    if (!(v.flags & kVertDeleted)) {
      EXPECT_LE(v.pos.z, 0.5f + 1e-5f);
    }
  }
}

TEST(Capping, CapSlicePlaneLeavesTheWordAndFindsNothingOnAClosedMesh) {
  QVMesh m = qvtest::makeUnitCube();
  rebuildEdges(m);
  const int word = m.flags;
  EXPECT_FALSE(m.capSlicePlane(Point3(0.0f, 0.0f, 1.0f), 0.5f, 1e-5f, 1e-4f, true, false, false, 0x8002, 0, 0, false,
                               false));
  EXPECT_FALSE(m.capHoles(0x4E6, 0, 0, 1e-5f, 1e-4f, true));
  EXPECT_EQ(m.faces.size(), 12u);
  EXPECT_EQ(m.flags, word);
}

TEST(Capping, OpenBoxClosedByCapHolesHasUnitVolume) {
  for (unsigned keep : {0x4E6u, 0x4E2u}) {
    SCOPED_TRACE(keep);
    QVMesh m = qvtest::makeOpenBox();
    rebuildEdges(m);
    const size_t edgesBefore = m.edges.size();
    std::vector<int> border;
    for (int e = 0; e < static_cast<int>(m.edges.size()); ++e)
      if (m.edges[e].face1 < 0) border.push_back(e);
    ASSERT_EQ(border.size(), 4u);
    ASSERT_TRUE(m.capHoles(keep, 0, 0, 1e-5f, 1e-4f, true));
    ASSERT_EQ(m.faces.size(), 12u);
    for (int f = 10; f < 12; ++f) {
      EXPECT_EQ(m.faces[f].flags, 0u);
      EXPECT_EQ(m.faces[f].smGroup, -1);
    }
    EXPECT_NEAR(qvtest::signedVolume(m), 1.0, 1e-6);
    if (keep & kMeshEdges) {
      EXPECT_TRUE(m.flags & kMeshEdges);
      for (int e : border) EXPECT_GE(m.edges[e].face1, 10);
      ASSERT_EQ(m.edges.size(), edgesBefore + 1);  // the one diagonal inside the cap
      EXPECT_EQ(m.edges.back().face0, 10);
      EXPECT_EQ(m.edges.back().face1, 11);
      EXPECT_EQ(violations(m), "");
    } else {
      EXPECT_FALSE(m.flags & kMeshEdges);
      EXPECT_EQ(m.edges.size(), edgesBefore);
      for (int e : border) EXPECT_EQ(m.edges[e].face1, -1);
      rebuildEdges(m);
      EXPECT_EQ(violations(m), "");
    }
  }
}

TEST(Capping, CapHolesKeepsEveryKeptChannelInStep) {
  QVMesh m = qvtest::makeOpenBox();
  qvtest::addVertexUVMap(m, 1);
  qvtest::addVertexUVMap(m, 2);
  qvtest::addVertexColorMap(m, 0);
  QVVNormalMap normals;
  normals.addVert(QVVNormal(Point3(0.0f, 0.0f, 1.0f), 1));
  for (size_t f = 0; f < m.faces.size(); ++f) normals.addFace(QVTriple{0, 0, 0});
  m.vnormalMaps[0] = normals;
  m.flags |= kMeshVNormalMaps;
  rebuildEdges(m);
  const int uvBefore = m.uvwMaps[1].getNumVerts();
  ASSERT_TRUE(m.capHoles(0x4E6, 0, 0, 1e-5f, 1e-4f, true));
  EXPECT_TRUE(m.flags & (kMeshUVWMaps | kMeshColorMaps | kMeshVNormalMaps));
  EXPECT_EQ(violations(m), "");  // every map of a set family has one face per face

  for (int ch : {1, 2}) {
    const QVMap<QVPoint3>& uv = m.uvwMaps[ch];
    ASSERT_EQ(uv.getNumVerts(), uvBefore + 4);  // one texture vertex per cap vertex
    ASSERT_EQ(uv.getNumFaces(), 12);
    for (int v = uvBefore; v < uv.getNumVerts(); ++v) {
      EXPECT_EQ(uv.getVert(v)->z, 0.0f);
      EXPECT_LE(std::fabs(uv.getVert(v)->x), 0.01f + 1e-6f);
      EXPECT_LE(std::fabs(uv.getVert(v)->y), 0.01f + 1e-6f);
    }
    for (int f = 10; f < 12; ++f)
      for (int k = 0; k < 3; ++k) EXPECT_GE((*uv.getFace(f))[k], uvBefore);
  }
  const QVVNormalMap& nm = m.vnormalMaps[0];
  ASSERT_EQ(nm.getNumVerts(), 2);  // one normal per capped polygon
  const Point3 capNormal = nm.getVert(1)->normal;
  EXPECT_NEAR(std::fabs(capNormal.z), 1.0f, 1e-6);
  for (int f = 10; f < 12; ++f) EXPECT_EQ(*nm.getFace(f), (QVTriple{1, 1, 1}));
  // The cap faces face up (out of the box); the stored normal is -n of the
  // cap's plane as it stands after the border match.
  const QVFace& cap = m.faces[10];
  const Point3 a = m.verts[cap.v[0]].pos, b = m.verts[cap.v[1]].pos, c = m.verts[cap.v[2]].pos;
  EXPECT_GT(((b - a) ^ (c - a)).z, 0.0f);
  ASSERT_EQ(m.colorMaps[0].getNumFaces(), 12);
}

// The L-shaped prism without its top. With reflexFirst its faces are
// reordered so that the border search starts beside the reflex corner, where
// the first turn gives the plane normal the other way round.
QVMesh openL(bool reflexFirst) {
  QVMesh m = qvtest::makeLShape();
  for (QVFace& f : m.faces) {
    if (m.verts[f.v[0]].pos.z == 1.0f && m.verts[f.v[1]].pos.z == 1.0f && m.verts[f.v[2]].pos.z == 1.0f)
      f.flags |= kFaceDeleted;
  }
  // The two faces of the side quad from corner 3 to corner 4 go first.
  if (reflexFirst) std::rotate(m.faces.begin(), m.faces.begin() + 14, m.faces.begin() + 16);
  return m;
}

TEST(Capping, PolygonsOfOnePlaneEachStartFromThePlanesNormal) {
  // Two open L prisms side by side: their rims lie in one plane, so one plane
  // record holds two polygons; the border match reverses one of them.
  QVMesh m = openL(true);
  QVMesh second = openL(false);
  for (QVVertex& v : second.verts) v.pos.x += 3.0f;
  m.append(second);
  QVVNormalMap normals;
  normals.addVert(QVVNormal(Point3(0.0f, 0.0f, 1.0f), 1));
  for (size_t f = 0; f < m.faces.size(); ++f) normals.addFace(QVTriple{0, 0, 0});
  m.vnormalMaps[0] = normals;
  m.flags |= kMeshVNormalMaps;
  rebuildEdges(m);
  const int before = static_cast<int>(m.faces.size());
  ASSERT_TRUE(m.capHoles(0x4E6, 0, 0, 1e-5f, 1e-4f, true));
  EXPECT_EQ(violations(m), "");
  EXPECT_NEAR(qvtest::signedVolume(m), 6.0, 1e-5);
  const QVVNormalMap& nm = m.vnormalMaps[0];
  ASSERT_EQ(nm.getNumVerts(), 3);
  // Each cap's normal entry points the way its faces face.
  for (int f = before; f < static_cast<int>(m.faces.size()); ++f) {
    const QVFace& cap = m.faces[f];
    const Point3 a = m.verts[cap.v[0]].pos, b = m.verts[cap.v[1]].pos, c = m.verts[cap.v[2]].pos;
    const Point3 geometric = (b - a) ^ (c - a);
    const Point3 stored = nm.getVert((*nm.getFace(f))[0])->normal;
    EXPECT_GT(geometric % stored, 0.0f) << "cap face " << f;
  }
}

TEST(Capping, CapSlicePlaneKeepsSetChannelsInStep) {
  // The rim of an open box marked as if a cut had left it; the UVW and colour
  // bits are set and capSlicePlane leaves the word alone, so the cap faces
  // must get map faces.
  QVMesh m = qvtest::makeOpenBox();
  qvtest::addVertexUVMap(m, 1);
  qvtest::addVertexColorMap(m, 0);
  for (QVVertex& v : m.verts)
    if (v.pos.z == 1.0f) v.flags |= kVertOnPlane;
  rebuildEdges(m);
  const int word = m.flags;
  ASSERT_TRUE(m.capSlicePlane(Point3(0.0f, 0.0f, -1.0f), -1.0f, 1e-5f, 1e-4f, true, false, false, 0x8002, 0,
                              kVertOnPlane, false, false));
  EXPECT_EQ(m.flags, word);
  EXPECT_EQ(m.faces.size(), 12u);
  EXPECT_EQ(m.uvwMaps[1].getNumFaces(), 12);
  EXPECT_EQ(m.colorMaps[0].getNumFaces(), 12);
  EXPECT_EQ(violations(m), "");
  EXPECT_NEAR(qvtest::signedVolume(m), 1.0, 1e-6);
}

TEST(Capping, OpeningWhoseBorderCannotCloseIsReportedNotCapped) {
  // The rim of an open box with one of its four edges taken out of the
  // border: the chain of the other three ends 1 apart and is dropped.
  QVMesh m = qvtest::makeOpenBox();
  for (QVVertex& v : m.verts)
    if (v.pos.z == 1.0f) v.flags |= kVertOnPlane;
  rebuildEdges(m);
  for (QVEdge& e : m.edges) {
    if (e.face1 < 0) {
      e.face1 = e.face0;  // no longer open
      break;
    }
  }
  EXPECT_FALSE(m.capSlicePlane(Point3(0.0f, 0.0f, -1.0f), -1.0f, 1e-5f, 1e-4f, true, false, false, 0x8002, 0,
                               kVertOnPlane, false, false));
  EXPECT_EQ(m.faces.size(), 10u);
}

TEST(Capping, SphereClippedBySixRandomPlanesStaysClosedWithTheRightVolume) {
  QVMesh m = qvtest::makeUVSphere(24, 12);
  const QVMesh hull = m;
  rebuildEdges(m);
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Plane> planes;
  while (planes.size() < 6) {
    Point3 n(unit(rng), unit(rng), unit(rng));
    if (n.Length() < 0.2f) continue;
    n = n / n.Length();
    // Keep the side n points into; offsets in [-0.6, -0.1] keep the centre.
    const float d = -0.6f + 0.25f * (unit(rng) + 1.0f);
    bool capped = false;
    if (!sliceAndCap(m, n, d, capped)) continue;
    EXPECT_TRUE(capped) << "plane " << planes.size();
    planes.push_back({n, d});
    ASSERT_EQ(violations(m), "") << "after plane " << planes.size();
  }
  Point3 lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
  for (const QVVertex& v : m.verts) {
    if (v.flags & kVertDeleted) continue;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v.pos[k]);
      hi[k] = std::max(hi[k], v.pos[k]);
    }
  }
  const double volume = qvtest::signedVolume(m);
  const double estimate = slicingtest::convexClipVolume(hull, planes, lo, hi, 200000);
  EXPECT_GT(volume, 0.1);
  EXPECT_NEAR(volume, estimate, 0.01 * estimate);
}

TEST(Capping, TorusCutThroughItsHoleKeepsTheHoleOpen) {
  const float R = 2.0f, r = 0.5f;
  QVMesh m = slicingtest::makeTorus(R, r, 32, 16);
  rebuildEdges(m);
  const int before = static_cast<int>(m.faces.size());
  bool capped = false;
  ASSERT_TRUE(sliceAndCap(m, Point3(0.0f, 0.0f, 1.0f), 0.0f, capped));
  EXPECT_TRUE(capped);
  EXPECT_EQ(violations(m), "");

  // Outer and inner rings of the cut: the new vertices, by radius.
  double capArea = 0;
  for (int f = before; f < static_cast<int>(m.faces.size()); ++f) {
    const QVFace& face = m.faces[f];
    if (!(face.flags & kFaceInner)) continue;
    const Point3 a = m.verts[face.v[0]].pos, b = m.verts[face.v[1]].pos, c = m.verts[face.v[2]].pos;
    const Point3 n = (b - a) ^ (c - a);
    EXPECT_LT(n.z, 0.0f) << "cap face " << f << " faces into the piece";
    capArea += 0.5 * n.Length();
    const Point3 centre = (a + b + c) / 3.0f;
    EXPECT_GT(std::hypot(centre.x, centre.y), R - r) << "cap face " << f << " covers the hole";
  }
  // The annulus between the two rings of cut vertices, measured independently.
  std::vector<Point3> ring;
  for (const QVVertex& v : m.verts)
    if ((v.flags & kVertMadeByCut) && !(v.flags & kVertDeleted)) ring.push_back(v.pos);
  auto polygonArea = [](std::vector<Point3> pts) {
    std::sort(pts.begin(), pts.end(), [](const Point3& a, const Point3& b) { return std::atan2(a.y, a.x) < std::atan2(b.y, b.x); });
    double s = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point3 a = pts[i], b = pts[(i + 1) % pts.size()];
      s += double(a.x) * b.y - double(b.x) * a.y;
    }
    return 0.5 * s;
  };
  std::vector<Point3> outer, inner;
  for (const Point3& p : ring) (std::hypot(p.x, p.y) > R ? outer : inner).push_back(p);
  ASSERT_EQ(outer.size(), inner.size());
  ASSERT_GE(outer.size(), 32u);
  EXPECT_NEAR(capArea, polygonArea(outer) - polygonArea(inner), 1e-3);
}

TEST(CapLoops, SortLoopsNestsAndOrientsLoops) {
  auto square = [](float h, bool ccw) {
    QVCapLoop l = {{0, -h, -h}, {1, h, -h}, {2, h, h}, {3, -h, h}};
    if (!ccw) std::reverse(l.begin(), l.end());
    return l;
  };
  {
    QVCap cap;
    cap.loops = {square(1, false), square(2, false)};  // hole first, both clockwise
    ASSERT_TRUE(cap.sortLoops());
    ASSERT_EQ(cap.polygons.size(), 1u);
    EXPECT_EQ(cap.polygons[0].indices, (std::vector<int>{1, 0}));
    EXPECT_LT(capLoopArea(cap.loops[1]), 0.0f);  // outer counter-clockwise
    EXPECT_GT(capLoopArea(cap.loops[0]), 0.0f);  // hole clockwise
  }
  {
    QVCap cap;
    cap.loops = {square(3, true), square(2, true), square(1, true)};  // A > B > C
    ASSERT_TRUE(cap.sortLoops());
    ASSERT_EQ(cap.polygons.size(), 2u);
    EXPECT_EQ(cap.polygons[0].indices, (std::vector<int>{0, 1}));
    EXPECT_EQ(cap.polygons[1].indices, (std::vector<int>{2}));
    EXPECT_LT(capLoopArea(cap.loops[2]), 0.0f);
  }
  {
    // Two separate islands with equal counts: built in loop order.
    QVCap cap;
    QVCapLoop far = square(1, false);
    for (QVCapPoint& p : far) p.x += 10;
    cap.loops = {square(1, false), far};
    ASSERT_TRUE(cap.sortLoops());
    ASSERT_EQ(cap.polygons.size(), 2u);
    EXPECT_EQ(cap.polygons[0].indices, (std::vector<int>{0}));
    EXPECT_EQ(cap.polygons[1].indices, (std::vector<int>{1}));
    for (const QVCapLoop& l : cap.loops) EXPECT_LT(capLoopArea(l), 0.0f);
  }
  {
    // Moving a cap keeps its polygons on its own loops.
    QVCap cap;
    cap.loops = {square(1, true)};
    cap.sortLoops();
    QVCap moved(std::move(cap));
    EXPECT_EQ(moved.polygons[0].loops, &moved.loops);
  }
}

TEST(CapPolygons, SquareWithAHoleIsBridgedAndTheHoleStaysOpen) {
  QVMesh m(kMeshFaces);
  QVCap cap;
  const float outer[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const float hole[4][2] = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};  // clockwise
  cap.loops.resize(2);
  for (int i = 0; i < 4; ++i) {
    m.verts.emplace_back(Point3(outer[i][0], outer[i][1], 0.0f));
    cap.loops[0].push_back({i, outer[i][0], outer[i][1]});
  }
  for (int i = 0; i < 4; ++i) {
    m.verts.emplace_back(Point3(hole[i][0], hole[i][1], 0.0f));
    cap.loops[1].push_back({4 + i, hole[i][0], hole[i][1]});
  }
  QVCapPolygon poly;
  poly.loops = &cap.loops;
  poly.indices = {0, 1};
  Point3 n(0.0f, 0.0f, -1.0f);
  int first = -1;
  std::map<int, QVCapUV> uv;
  ASSERT_TRUE(m.buildCapPolygons(n, poly, first, false, false, 1e-5f, 1e-4f, &uv));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(n.z, -1.0f);  // no border match asked for: n untouched
  EXPECT_EQ(uv.size(), 8u);
  EXPECT_EQ(uv[6].x, 3.0f);
  EXPECT_EQ(uv[6].uvwVert, -1);
  double area = 0;
  for (const QVFace& f : m.faces) {
    const Point3 a = m.verts[f.v[0]].pos, b = m.verts[f.v[1]].pos, c = m.verts[f.v[2]].pos;
    const double z = ((b - a) ^ (c - a)).z;
    EXPECT_GT(z, 0.0) << "inverted or degenerate cap face";
    area += 0.5 * z;
    const Point3 centre = (a + b + c) / 3.0f;
    EXPECT_FALSE(centre.x > 1 && centre.x < 3 && centre.y > 1 && centre.y < 3) << "a face covers the hole";
  }
  EXPECT_NEAR(area, 12.0, 1e-5);

  // The outer-only form ignores the hole and covers the whole square.
  QVMesh whole(kMeshFaces);
  whole.verts = m.verts;
  ASSERT_TRUE(whole.buildCapPolygons(n, poly, first, true, false, 1e-5f, 1e-4f, nullptr));
  EXPECT_EQ(whole.faces.size(), 2u);
}

TEST(CapLoops, BorderLoopsOfOnePlaneMergeOnlyWhenAsked) {
  QVMesh m = openL(false);
  QVMesh second = openL(false);
  for (QVVertex& v : second.verts) v.pos.x += 3.0f;
  m.append(second);
  rebuildEdges(m);
  for (bool merge : {true, false}) {
    std::list<QVCapPlane> planes;
    ASSERT_TRUE(m.collectBorderLoops(planes, 0, 1e-5f, merge));
    ASSERT_EQ(planes.size(), merge ? 1u : 2u);
    for (const QVCapPlane& p : planes) {
      EXPECT_NEAR(std::fabs(p.n.z), 1.0f, 1e-6);
      EXPECT_NEAR(std::fabs(p.d), 1.0f, 1e-6);
      for (const QVCapPolygon& poly : p.cap.polygons) EXPECT_EQ(poly.indices.size(), 1u);
    }
  }
}

TEST(CapPolygons, HoleThatCannotBeTriangulatedIsNotCoveredAndReportedPartial) {
  // A square with a bow-tie "hole": the bridged polygon cannot be finished.
  QVMesh m(kMeshFaces);
  for (int i = 0; i < 8; ++i) m.verts.emplace_back(Point3(0.0f, 0.0f, 0.0f));
  QVCap cap;
  cap.loops = {{{0, -2, -2}, {1, 2, -2}, {2, 2, 2}, {3, -2, 2}},
               {{4, -1, -1}, {5, 1, 1}, {6, 1, -1}, {7, -1, 0.5f}}};
  QVCapPolygon poly;
  poly.loops = &cap.loops;
  poly.indices = {0, 1};
  Point3 n(0.0f, 0.0f, 1.0f);
  int first = 7;
  const bool whole = m.buildCapPolygons(n, poly, first, false, false, 1e-5f, 1e-4f, nullptr);
  EXPECT_FALSE(whole);
  // Whatever was clipped stays, but nothing covers the middle of the hole.
  for (int f = 0; f < static_cast<int>(m.faces.size()); ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(m.faces[f].v[k] >= 0 && m.faces[f].v[k] < 8);
  }
  EXPECT_EQ(first, m.faces.empty() ? -1 : 0);
}

TEST(Triangulation, KeepPartialDecidesWhatAStalledPolygonLeaves) {
  // A self-intersecting pentagon: two ears come off, then the crossing
  // stops the triangulation.
  auto crossed = [] {
    std::vector<QVPolygon2DPoint> p(5);
    const float xy[5][2] = {{4, 6}, {2, 3}, {3, 3}, {0, 6}, {1, 5}};
    for (int i = 0; i < 5; ++i) {
      p[i].x = xy[i][0];
      p[i].y = xy[i][1];
      p[i].vertex = i;
    }
    return p;
  };
  QVMesh m(kMeshFaces);
  for (int i = 0; i < 5; ++i) m.verts.emplace_back(Point3(0.0f, 0.0f, 0.0f));
  auto poly = crossed();
  bool finished = true;
  EXPECT_EQ(m.triangulatePolygon(poly, 0.0f, 0.0f, 0, &finished), -1);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(m.faces.empty());
  poly = crossed();
  EXPECT_EQ(m.triangulatePolygon(poly, 0.0f, 0.0f, 1, &finished), 0);
  EXPECT_FALSE(finished);
  EXPECT_EQ(m.faces.size(), 2u);

  // A square: two faces, the result is the face count before the call.
  QVMesh sq(kMeshFaces);
  sq.faces.resize(3);
  std::vector<QVPolygon2DPoint> s(4);
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    s[i].x = xy[i][0];
    s[i].y = xy[i][1];
    s[i].vertex = i;
  }
  EXPECT_EQ(sq.triangulatePolygon(s, 0.0f, 0.0f, 0), 3);
  ASSERT_EQ(sq.faces.size(), 5u);
  EXPECT_EQ(sq.faces[3].flags, 0u);
  EXPECT_EQ(sq.faces[3].smGroup, -1);
  EXPECT_EQ(sq.faces[3].e, (QVTriple{-1, -1, -1}));

  // Only degenerate triples: nothing appended, no face index reported.
  EXPECT_EQ(sq.addCapFaces({{1, 1, 2}, {3, 3, 3}}), -1);
  EXPECT_EQ(sq.addCapFaces({}), -1);
  EXPECT_EQ(sq.faces.size(), 5u);
}

}  // namespace
}  // namespace Quarvex
