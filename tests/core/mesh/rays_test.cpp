/*
 * Compares the mesh's ray queries with slow reference versions written out here, then checks
 * hand-worked rays and the search for open edges. PlainRays walks the same tree and works out each
 * candidate's plane and barycentrics from the mesh's records, while bruteForceHits ignores the
 * tree and tests every face. Random rays go to the mesh and to a reference, and where PlainRays is
 * the measure the results must agree to the last bit. The queries need a box and a triangle index
 * that fits the faces, so the meshes go through ready or awkwardMesh first.
 */
#include <bit>
#include <cfloat>
#include <list>
#include <random>
#include <set>
#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include "math/barycentric.h"
#include "mesh/kdtree_triangles_index.h"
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
    // Faces without a usable normal are passed over, as their plane is undefined.
    if (!normalizeSafe(n, 1.1920929e-7f)) continue;
    const float denom = n % r.dir;
    if (denom == 0.0f) continue;
    // Here % is the dot product, so this solves the plane equation for t. For the plane z = 0 and
    // a ray from z = 1 straight down it is (0 - 1) / -1 = 1.
    const float t = ((n % a) - (n % r.origin)) / denom;
    if (t < 0.0f) continue;
    const Point3 w = calcBarycentric(a, b, c, r.origin + r.dir * t);
    // The bounds are inclusive, so a ray through a shared edge counts for both faces, unlike in a
    // merged hit list.
    if (w.x >= 0 && w.x <= 1 && w.y >= 0 && w.y <= 1 && w.z >= 0 && w.z <= 1) hit.insert(f);
  }
  return hit;
}

// Works on its own copy of the mesh, and the index built here must follow when the mesh is
// returned by value.
QVMesh ready(QVMesh m) {
  m.buildTriangleIndex(true);
  return m;
}

// A square [0,1]^2 at height z, as two triangles facing +z.
void addSquare(QVMesh& m, float z) {
  // Corner numbers start at the current vertex count, so squares can be stacked in one mesh. The
  // index has to be built after the last of them.
  const int b = m.getNumVerts();
  for (const Point3& p : {Point3(0.f, 0.f, z), Point3(1.f, 0.f, z), Point3(1.f, 1.f, z), Point3(0.f, 1.f, z)}) m.verts.emplace_back(p);
  m.faces.emplace_back(QVTriple{b, b + 1, b + 2});
  m.faces.emplace_back(QVTriple{b, b + 2, b + 3});
}

// The queries as plainly as they can be put: the index walked with
// QVBBox::intersectRay at every node, then each candidate's normal, plane
// and barycentrics computed from the mesh's own records.
struct PlainRays {
  const QVMesh& m;

  // The order of the result matters as well as its contents: of two faces hit at the same
  // distance, hits keeps the one listed later. Leaves are therefore read in the order in which the
  // nodes were queued, lower child before upper.
  std::vector<int> candidates(const QVRay& ray, float tol) const {
    const KDTreeTrianglesIndex& index = *m.kdTriangleIndex();
    std::vector<int> out;
    std::vector<std::pair<QVBBox, const KDTreeTrianglesIndex::Node*>> work{{m.box, index.root()}};
    for (std::size_t w = 0; w < work.size(); ++w) {
      // Copied, not bound by reference, since the push_back calls below may move the vector's
      // storage.
      const auto [region, node] = work[w];
      if (node->isLeaf()) {
        out.insert(out.end(), index.triangles().begin() + node->left, index.triangles().begin() + node->right);
        continue;
      }
      float tNear = -FLT_MAX, tFar = -FLT_MAX;
      region.intersectRay(ray, tNear, tFar);
      const int a = node->divfeat;
      // Where the ray enters the region along the split axis. If it entered more than tol behind
      // the origin, the walk starts at the origin, so parts of the box behind the ray are not
      // visited for its sake.
      const float entry = tNear >= -tol ? ray.origin[a] + ray.dir[a] * tNear : ray.origin[a];
      const float exit = ray.origin[a] + ray.dir[a] * tFar;
      // Between divlow and divhigh lies a gap without triangles. With divlow 1 and divhigh 2, a
      // ray from 0.5 to 3 visits both children, and one from 1.2 to 1.8 visits neither.
      if (entry <= node->divlow || exit <= node->divlow) {
        QVBBox lower = region;
        lower.max()[a] = node->divlow;
        work.push_back({lower, node->child1});
      }
      if (entry >= node->divhigh || exit >= node->divhigh) {
        QVBBox upper = region;
        upper.min()[a] = node->divhigh;
        work.push_back({upper, node->child2});
      }
    }
    return out;
  }

  // Fills t and b and returns true if the ray meets the face's plane; whether the point is inside
  // the triangle is left to the caller. On false the caller must not read t or b.
  bool plane(int fi, const QVRay& ray, bool cullBack, float& t, Point3& b) const {
    const QVFace& f = m.faces[fi];
    Point3 n;
    if (f.isDeleted() || !m.getFaceNormal(f, 1.1920929e-7f, n)) return false;
    const float denom = n % ray.dir;
    // A positive denom means that the ray runs along with the normal and meets the back of the
    // face; zero means that it is parallel to the plane.
    if ((cullBack && denom >= 0.0f) || denom == 0.0f) return false;
    const Point3& a = m.verts[f.v[0]].pos;
    t = ((n % a) - (n % ray.origin)) / denom;
    // Written as a negated comparison so that a NaN is refused too. Slightly negative distances
    // pass here: hits drops them afterwards, any accepts them.
    if (!(t > -1.1920929e-7f)) return false;
    b = calcBarycentric(a, m.verts[f.v[1]].pos, m.verts[f.v[2]].pos, ray.origin + ray.dir * t);
    return true;
  }

  Hits hits(const QVRay& ray, float mergeDist, bool cullBack) const {
    Hits out;
    for (int fi : candidates(ray, mergeDist)) {
      float t;
      Point3 b;
      if (!plane(fi, ray, cullBack, t, b) || t < 0.0f) continue;
      if (!(b.x >= 0 && b.x <= 1 && b.y >= 0 && b.y <= 1 && b.z >= 0 && b.z <= 1)) continue;
      // Finds the first entry not below t - mergeDist and replaces it if it is within mergeDist of
      // t, so the newer face wins and the list stays ascending. With 0.1 and entries 1.0 and 2.0,
      // a hit at 1.05 gives 1.05 and 2.0.
      auto it = out.begin();
      while (it != out.end() && it->second < t - mergeDist) ++it;
      if (it != out.end() && it->second <= t + mergeDist) it = out.erase(it);
      out.insert(it, {fi, t});
    }
    return out;
  }

  bool any(const QVRay& ray, float tol, bool cullBack) const {
    for (int fi : candidates(ray, tol)) {
      float t;
      Point3 b;
      // The tolerance widens the triangle on all sides: with 0.01, weights from -0.01 to 1.01
      // count as inside.
      const float lo = -tol, hi = 1.0f + tol;
      if (plane(fi, ray, cullBack, t, b) && b.x >= lo && b.x <= hi && b.y >= lo && b.y <= hi && b.z >= lo && b.z <= hi)
        return true;
    }
    return false;
  }
};

// A sphere with a cut-open cube inside it, plus the faces the tables must
// treat as the mesh does: zero-area ones (a repeated corner, three collinear
// corners), slivers just above and below the normal tolerance, faces flagged
// deleted, a face twice over, coplanar neighbours and a fan around a vertex.
QVMesh awkwardMesh() {
  QVMesh m = qvtest::makeUVSphere(32, 16, 2.0f);
  const QVMesh cube = qvtest::makeUnitCube();
  m.append(cube);
  // Corner numbers in the faces are relative to the points of the same call; b shifts them behind
  // the vertices already there.
  const auto add = [&m](std::initializer_list<Point3> pts, std::initializer_list<QVTriple> faces) {
    const int b = m.getNumVerts();
    for (const Point3& p : pts) m.verts.emplace_back(p);
    for (const QVTriple& f : faces) m.faces.emplace_back(QVTriple{b + f[0], b + f[1], b + f[2]});
  };
  add({Point3(-1.0f, -1.0f, 0.3f), Point3(1.0f, -1.0f, 0.3f), Point3(0.0f, 1.0f, 0.3f)}, {{0, 1, 1}, {0, 0, 0}, {0, 1, 2}, {0, 1, 2}});
  add({Point3(-1.5f, 0.1f, -0.2f), Point3(0.0f, 0.1f, -0.2f), Point3(1.5f, 0.1f, -0.2f)}, {{0, 1, 2}});
  // Slivers: cross products of length about 1e-7 and 2e-7.
  add({Point3(-1.0f, 0.5f, 0.7f), Point3(1.0f, 0.5f, 0.7f), Point3(0.0f, 0.5f + 5e-8f, 0.7f)}, {{0, 1, 2}});
  add({Point3(-1.0f, 0.4f, 0.6f), Point3(1.0f, 0.4f, 0.6f), Point3(0.0f, 0.4f + 1e-7f, 0.6f + 1e-7f)}, {{0, 1, 2}});
  add({Point3(0.0f, 0.0f, -0.9f), Point3(0.8f, 0.0f, -0.9f), Point3(0.0f, 0.8f, -0.9f), Point3(-0.8f, 0.0f, -0.9f), Point3(0.0f, -0.8f, -0.9f)},
      {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
  // The sphere has 960 faces, the cube 12 and the calls above add 11, so nf is 983. Face nf - 9 =
  // 974 is the first of the two equal faces, and deleting it leaves its twin 975 to be hit.
  const int nf = m.getNumFaces();
  for (int f : {3, 40, 41, 300, nf - 9, nf - 5}) m.faces[f].flags |= kFaceDeleted;
  m.flags |= kMeshFaces;
  // Append and the added points leave the old box and index out of date, so both are built once
  // the mesh is complete.
  m.buildBBox(true);
  m.buildTriangleIndex(true);
  return m;
}

// Compares the distances bit by bit, so even 0 and -0 differ; a tolerance would hide a change in
// the order of the float operations.
bool sameHits(const Hits& a, const Hits& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || std::bit_cast<uint32_t>(i->second) != std::bit_cast<uint32_t>(j->second)) return false;
  return true;
}

}  // namespace

TEST(RayQueries, TablesGiveThePlainPerFaceResults) {
  QVMesh built = awkwardMesh();
  // The copy's and the moved mesh's tables must serve as well as the built one's.
  const QVMesh copy(built);
  const QVMesh moved(std::move(built));
  // The fixed seed repeats the same rays on every run, so a reported ray number can be looked at
  // again.
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> pos(-2.2f, 2.2f);
  std::uniform_int_distribution<int> pick(0, 5);
  const float steps[] = {0.0f, 1e-6f, 0.05f};
  int rays = 0, hits = 0;
  for (const QVMesh* m : {&copy, &moved}) {
    const PlainRays plain{*m};
    for (int i = 0; i < 3000; ++i, ++rays) {
      QVRay r(Point3(pos(rng), pos(rng), pos(rng)), Point3(pos(rng), pos(rng), pos(rng)));
      switch (pick(rng)) {
        case 0: r.dir = Point3(0.0f, 0.0f, pos(rng)); break;  // along an axis
        case 1: r.dir.x = 0.0f; break;  // in an axis plane
        case 2: r.origin = m->verts[std::size_t(i) % m->verts.size()].pos; break;  // from a vertex
        case 3: r.dir = Point3(0.0f, 0.6f, 0.8f); break;  // the inside test's own rays
        case 4: r.dir = Point3(0.6f, 0.8f, 0.0f); break;
        default: break;
      }
      // The steps of 3 and 7 have no common factor, so every tolerance is tried both with and
      // without culling.
      const float tol = steps[i % 3];
      const bool cull = i % 7 == 0;
      std::vector<int> found;
      m->getRayCandidates(r, tol, found);
      // Compared as vectors, so the order must agree too. A difference here would also change
      // which face survives a merge.
      ASSERT_EQ(found, plain.candidates(r, tol)) << "ray " << i;
      Hits got;
      m->intersectRay(r, got, tol, cull);
      const Hits expected = plain.hits(r, tol, cull);
      ASSERT_TRUE(sameHits(got, expected)) << "ray " << i;
      // The count is that of the merged list, not of all the faces met.
      EXPECT_EQ(m->countRayHits(r, tol, cull), int(expected.size())) << "ray " << i;
      float first = -1.0f;
      EXPECT_EQ(m->firstRayHit(r, tol, cull, first), !expected.empty()) << "ray " << i;
      if (!expected.empty()) {
        EXPECT_EQ(std::bit_cast<uint32_t>(first), std::bit_cast<uint32_t>(expected.front().second));
      }
      EXPECT_EQ(m->hitsRay(r, tol, cull), plain.any(r, tol, cull)) << "ray " << i;
      hits += int(expected.size());
    }
  }
  // Guards against a test that passes on empty lists: the 6000 rays must give more than 3000 hits.
  EXPECT_GT(hits, rays / 2);
}

TEST(RayQueries, TablesFollowARebuildAfterTheVerticesMoved) {
  QVMesh m = awkwardMesh();
  // Swaps the axes, squeezes and shifts, so normals and planes kept from the first build would
  // give wrong hits.
  for (QVVertex& v : m.verts) v.pos = Point3(v.pos.z, 0.5f * v.pos.x + 0.25f, v.pos.y);
  m.buildBBox(true);
  m.buildTriangleIndex(true);
  const PlainRays plain{m};
  for (int i = 0; i < 200; ++i) {
    const float s = 0.01f * float(i);
    const QVRay r(Point3(-0.9f + s, 0.3f, -0.8f + 0.5f * s), Point3(0.0f, 0.6f, 0.8f));
    Hits got;
    m.intersectRay(r, got, 1e-6f, false);
    ASSERT_TRUE(sameHits(got, plain.hits(r, 1e-6f, false))) << "ray " << i;
  }
}

TEST(RayQueries, CandidatesContainEveryFaceTheRayHits) {
  const QVMesh sphere = ready(qvtest::makeUVSphere(48, 24, 1.5f));
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> pos(-2.5f, 2.5f);
  std::size_t candidates = 0, hits = 0;
  for (int i = 0; i < 1000; ++i) {
    QVRay r(Point3(pos(rng), pos(rng), pos(rng)), Point3(pos(rng), pos(rng), pos(rng)));
    if (i % 10 == 0) r.dir = Point3(0.0f, pos(rng), 0.0f);  // axis-parallel rays too
    const std::set<int> expected = bruteForceHits(sphere, r);
    // Candidates may include faces that the ray misses, but must not leave out one that it hits,
    // so the comparison goes one way only.
    std::vector<int> found;
    sphere.getRayCandidates(r, 0.0f, found);
    const std::set<int> got(found.begin(), found.end());
    EXPECT_EQ(got.size(), found.size()) << "a face listed twice";
    for (int f : expected) EXPECT_TRUE(got.count(f)) << "ray " << i << " misses face " << f;
    Hits list;
    sphere.intersectRay(r, list, 0.0f, false);
    // Only checked as a subset, since faces met at exactly the same distance merge even at
    // distance 0 and the list can then be shorter.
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
  // The cube spans z from 0 to 1, so from z = -2 the distances are 2 and 3. The point (0.3, 0.4)
  // is off the diagonals, and each side is hit in one triangle.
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
  // Both faces are met at t = 1, and the later candidate replaces the earlier, so the face that
  // remains is the last one listed.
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
  // The weight -0.005 is above -0.01 but below -0.001, so only the larger tolerance accepts it.
  EXPECT_TRUE(m.hitsRay(r, 0.01f, false));
  EXPECT_FALSE(m.hitsRay(r, 0.001f, false));
}

TEST(RayQueries, HitListMergeKeepsAscendingOrder) {
  QVMesh m(kMeshFaces);
  addSquare(m, 1.0f);
  addSquare(m, 3.5f);
  m = ready(m);
  // The list is not empty at the start: intersectRay merges into it. Both squares are more than
  // 0.1 away from 2.0, so the entry of face 7 stays between them.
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
  // Deleting faces makes the index stale, and the queries must throw until it is built again,
  // rather than answer from old face numbers.
  m.deleteFaces(sel, nullptr, 0);
  std::vector<int> faces;
  const QVRay r(Point3(0.5f, 0.5f, -1.0f), Point3(0, 0, 1));
  EXPECT_THROW(m.getRayCandidates(r, 0.0f, faces), std::logic_error);
  Hits hits;
  EXPECT_THROW(m.intersectRay(r, hits, 0.0f, false), std::logic_error);
  m.buildTriangleIndex(false);
  EXPECT_TRUE(m.hitsRay(r, 0.0f, false));
  // The index is current again, but the walk starts from the mesh's box, so a missing box has to
  // throw as well.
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
  // The sets need one bit for each vertex and each edge, so they can be sized only after
  // buildEdges.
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
  // With true the search stops at the first open edge, so one edge and its two ends are marked,
  // not all three.
  EXPECT_FALSE(tri.isClosed(v1, e1, true));
  EXPECT_EQ(e1.count(), 1u);
  EXPECT_EQ(v1.count(), 2u);

  QVMesh noEdges = qvtest::makeOpenBox();
  // Without edges built the question cannot be answered, so the call throws and does not report
  // the mesh as closed or open.
  EXPECT_THROW(noEdges.isClosed(v3, e3, false), std::logic_error);
}
