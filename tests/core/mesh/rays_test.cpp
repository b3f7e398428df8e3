#include <list>
#include <random>
#include <set>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include "math/barycentric.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using Hits = std::list<std::pair<int, float>>;

namespace {

// Faces the ray meets at t >= 0 inside the triangle, by testing every face.
std::set<int> bruteForceHits(const QVMesh& m, const QVRay& r) {
  std::set<int> hit;
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const Point3& a = m.verts[m.faces[f].v[0]].pos;
    const Point3& b = m.verts[m.faces[f].v[1]].pos;
    const Point3& c = m.verts[m.faces[f].v[2]].pos;
    Point3 n = (b - a) ^ (c - a);
    if (!normalizeSafe(n, 1.1920929e-7f)) continue;
    const float denom = n % r.dir;
    if (denom == 0.0f) continue;
    const float t = ((n % a) - (n % r.origin)) / denom;
    if (t < 0.0f) continue;
    const Point3 w = calcBarycentric(a, b, c, r.origin + r.dir * t);
    if (w.x >= 0 && w.x <= 1 && w.y >= 0 && w.y <= 1 && w.z >= 0 && w.z <= 1) hit.insert(f);
  }
  return hit;
}

QVMesh ready(QVMesh m) {
  m.buildTriangleIndex(true);
  return m;
}

// A square [0,1]^2 at height z, as two triangles facing +z.
void addSquare(QVMesh& m, float z) {
  const int b = m.getNumVerts();
  for (const Point3& p : {Point3(0.f, 0.f, z), Point3(1.f, 0.f, z), Point3(1.f, 1.f, z), Point3(0.f, 1.f, z)}) m.verts.emplace_back(p);
  m.faces.emplace_back(QVTriple{b, b + 1, b + 2});
  m.faces.emplace_back(QVTriple{b, b + 2, b + 3});
}

}  // namespace

TEST(RayQueries, CandidatesContainEveryFaceTheRayHits) {
  const QVMesh sphere = ready(qvtest::makeUVSphere(48, 24, 1.5f));
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
  std::size_t candidates = 0, hits = 0;
  for (int i = 0; i < 1000; ++i) {
    QVRay r(Point3(pos(rng), pos(rng), pos(rng)), Point3(pos(rng), pos(rng), pos(rng)));
    if (i % 10 == 0) r.dir = Point3(0.0f, pos(rng), 0.0f);  // axis-parallel rays too
    const std::set<int> expected = bruteForceHits(sphere, r);
    std::vector<int> found;
    sphere.getRayCandidates(r, 0.0f, found);
    const std::set<int> got(found.begin(), found.end());
    EXPECT_EQ(got.size(), found.size()) << "a face listed twice";
    for (int f : expected) EXPECT_TRUE(got.count(f)) << "ray " << i << " misses face " << f;
    Hits list;
    sphere.intersectRay(r, list, 0.0f, false);
    for (const auto& [f, t] : list) EXPECT_TRUE(expected.count(f)) << "ray " << i;
    EXPECT_EQ(sphere.hitsRay(r, 0.0f, false), !expected.empty()) << "ray " << i;
    candidates += found.size();
    hits += expected.size();
  }
  EXPECT_GT(hits, 200u);
  // The walk prunes: far fewer candidates than faces per ray.
  EXPECT_LT(candidates, std::size_t(sphere.getNumFaces()) * 1000 / 4);
}

TEST(RayQueries, ThroughACubeInAscendingOrder) {
  const QVMesh cube = ready(qvtest::makeUnitCube());
  Hits hits;
  ASSERT_TRUE(cube.intersectRay(QVRay(Point3(0.3f, 0.4f, -2.0f), Point3(0, 0, 1)), hits, 1e-4f, false));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_FLOAT_EQ(hits.front().second, 2.0f);
  EXPECT_FLOAT_EQ(hits.back().second, 3.0f);
  EXPECT_EQ(cube.faces[hits.front().first].matID(), 0u);  // -z side first
  // Culling back faces keeps the entry face only.
  Hits front;
  cube.intersectRay(QVRay(Point3(0.3f, 0.4f, -2.0f), Point3(0, 0, 1)), front, 1e-4f, true);
  ASSERT_EQ(front.size(), 1u);
  EXPECT_FLOAT_EQ(front.front().second, 2.0f);
}

TEST(RayQueries, DeletedFacesAreNotHit) {
  QVMesh cube = ready(qvtest::makeUnitCube());
  // Flag the -z side; the tree still lists its faces.
  cube.faces[0].flags |= kFaceDeleted;
  cube.faces[1].flags |= kFaceDeleted;
  Hits hits;
  cube.intersectRay(QVRay(Point3(0.3f, 0.4f, -2.0f), Point3(0, 0, 1)), hits, 1e-4f, false);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits.front().second, 3.0f);
}

TEST(RayQueries, SharedEdgeGivesOneHitWithAMergeDistance) {
  QVMesh m(kMeshFaces);
  addSquare(m, 0.0f);
  m = ready(m);
  // Straight down through the diagonal (0,0)-(1,1), shared by both faces.
  const QVRay r(Point3(0.5f, 0.5f, 1.0f), Point3(0, 0, -1));
  std::vector<int> order;
  m.getRayCandidates(r, 0.0f, order);
  Hits hits;
  m.intersectRay(r, hits, 1e-3f, false);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.front().first, order.back());
  Hits both;
  m.intersectRay(r, both, 0.0f, false);
  EXPECT_EQ(both.size(), 1u);  // equal t also merges at distance 0
}

TEST(RayQueries, OriginOnAndJustBehindAFace) {
  QVMesh m(kMeshFaces);
  addSquare(m, 0.0f);
  m = ready(m);
  Hits hits;
  EXPECT_TRUE(m.intersectRay(QVRay(Point3(0.2f, 0.6f, 0.0f), Point3(0, 0, 1)), hits, 0.0f, false));
  EXPECT_EQ(hits.front().second, 0.0f);
  // Face at t = -5e-8: not a hit for intersectRay, but within hitsRay's test.
  const QVRay behind(Point3(0.2f, 0.6f, 5e-8f), Point3(0, 0, 1));
  Hits none;
  EXPECT_FALSE(m.intersectRay(behind, none, 0.0f, false));
  EXPECT_TRUE(m.hitsRay(behind, 0.0f, false));
  // From below the face points away: culled.
  EXPECT_FALSE(m.hitsRay(QVRay(Point3(0.2f, 0.6f, -1.0f), Point3(0, 0, 1)), 0.0f, true));
  EXPECT_TRUE(m.hitsRay(QVRay(Point3(0.2f, 0.6f, 1.0f), Point3(0, 0, -1)), 0.0f, true));
}

TEST(RayQueries, HitsRayToleratesPointsJustOutside) {
  QVMesh m(kMeshFaces);
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}) m.verts.emplace_back(p);
  m.faces.emplace_back(QVTriple{0, 1, 2});
  m = ready(m);
  // Barycentric weight of corner 0 is -0.005 at (0.5025, 0.5025).
  const QVRay r(Point3(0.5025f, 0.5025f, 1.0f), Point3(0, 0, -1));
  EXPECT_TRUE(m.hitsRay(r, 0.01f, false));
  EXPECT_FALSE(m.hitsRay(r, 0.001f, false));
}

TEST(RayQueries, HitListMergeKeepsAscendingOrder) {
  QVMesh m(kMeshFaces);
  addSquare(m, 1.0f);
  addSquare(m, 3.5f);
  m = ready(m);
  Hits hits{{7, 2.0f}};
  ASSERT_TRUE(m.intersectRay(QVRay(Point3(0.7f, 0.2f, 0.0f), Point3(0, 0, 1)), hits, 0.1f, false));
  std::vector<float> ts;
  for (const auto& [f, t] : hits) ts.push_back(t);
  EXPECT_EQ(ts, (std::vector<float>{1.0f, 2.0f, 3.5f}));
  EXPECT_EQ(std::next(hits.begin())->first, 7);
}

TEST(RayQueries, StaleIndexOrBoxFailsClearly) {
  QVMesh m = ready(qvtest::makeUnitCube());
  boost::dynamic_bitset<> sel(12);
  sel.set(0);
  m.deleteFaces(sel, nullptr, 0);
  std::vector<int> faces;
  const QVRay r(Point3(0.5f, 0.5f, -1.0f), Point3(0, 0, 1));
  EXPECT_THROW(m.getRayCandidates(r, 0.0f, faces), std::logic_error);
  Hits hits;
  EXPECT_THROW(m.intersectRay(r, hits, 0.0f, false), std::logic_error);
  m.buildTriangleIndex(false);
  EXPECT_TRUE(m.hitsRay(r, 0.0f, false));
  m.clearBBox(true);
  EXPECT_THROW(m.hitsRay(r, 0.0f, false), std::logic_error);
  // Growing the faces behind the index's back is caught by the face count.
  m.buildBBox(true);
  m.addFace(0, 1, 2, 0);
  EXPECT_THROW(m.hitsRay(r, 0.0f, false), std::logic_error);
}

TEST(OpenBorders, ClosedMeshAndSingleTriangle) {
  QVMesh cube = qvtest::makeUnitCube();
  cube.buildEdges(true, false);
  boost::dynamic_bitset<> verts(8), edges(cube.edges.size());
  EXPECT_TRUE(cube.isClosed(verts, edges, false));
  EXPECT_TRUE(verts.none());
  EXPECT_TRUE(edges.none());

  QVMesh tri(kMeshFaces);
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}) tri.verts.emplace_back(p);
  tri.faces.emplace_back(QVTriple{0, 1, 2});
  tri.buildEdges(true, false);
  boost::dynamic_bitset<> v3(3), e3(3);
  EXPECT_FALSE(tri.isClosed(v3, e3, false));
  EXPECT_EQ(v3.count(), 3u);
  EXPECT_EQ(e3.count(), 3u);
  boost::dynamic_bitset<> v1(3), e1(3);
  EXPECT_FALSE(tri.isClosed(v1, e1, true));
  EXPECT_EQ(e1.count(), 1u);
  EXPECT_EQ(v1.count(), 2u);

  QVMesh noEdges = qvtest::makeOpenBox();
  EXPECT_THROW(noEdges.isClosed(v3, e3, false), std::logic_error);
}
