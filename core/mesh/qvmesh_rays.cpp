// Ray queries over the triangle index and the open-border test. All of them
// only read the mesh, so parallel workers may call them on one mesh at once;
// the mesh's owner builds the index and the box before such a loop starts.
#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "math/barycentric.h"
#include "mesh/kdtree_triangles_index.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
using FacePlane = KDTreeTrianglesIndex::FacePlane;
static_assert(KDTreeTrianglesIndex::kPlaneEps == kEpsilon);

// Plane hit of a candidate face from its table entry: false for culled and
// parallel faces, faces without a normal (NaN entries) and hits behind the
// origin; else t and the hit point. The same floats as the face's own normal
// gives.
bool planeHit(const FacePlane& fp, const QVRay& ray, bool cullBack, float& t, Point3& p) {
  const float denom = fp.n % ray.dir;
  if (cullBack && denom >= 0.0f) return false;
  if (denom == 0.0f) return false;
  t = (fp.d - (fp.n % ray.origin)) / denom;
  if (!(t > -kEpsilon)) return false;
  p = ray.origin + ray.dir * t;
  return true;
}

// Barycentrics of p in the face, from the mesh's own corners.
Point3 baryOf(const QVMesh& m, const QVFace& f, const Point3& p) {
  return calcBarycentric(m.verts[f.v[0]].pos, m.verts[f.v[1]].pos, m.verts[f.v[2]].pos, p);
}

bool within(const Point3& b, float lo, float hi) {
  return b.x >= lo && b.x <= hi && b.y >= lo && b.y <= hi && b.z >= lo && b.z <= hi;
}

// A hit of intersectRay: in front of the origin (t >= 0) and inside the
// triangle, barycentrics in [0, 1]; a deleted face is not part of the surface.
bool frontHit(const QVMesh& m, const FacePlane& fp, int face, const QVRay& ray, bool cullBack, float& t) {
  Point3 p;
  if (!planeHit(fp, ray, cullBack, t, p) || t < 0.0f) return false;
  const QVFace& f = m.faces[std::size_t(face)];
  return within(baryOf(m, f, p), 0.0f, 1.0f) && !f.isDeleted();
}

// The leaves a ray may reach, breadth first from the mesh box, each region
// narrowed at every split: leaf(begin, end) gets each leaf's run of the
// triangle list in that order and returns true to stop the walk. The
// reciprocals of the direction are taken once per ray.
class RayWalk {
public:
  RayWalk(const QVRay& ray, float tol) : ray_(ray), tol_(tol), inv_(0.0f, 0.0f, 0.0f) {
    for (int a = 0; a < 3; ++a)
      if (ray.dir[a] != 0.0f) inv_[a] = 1.0f / ray.dir[a];
  }

  template <class Leaf>
  void run(const KDTreeTrianglesIndex& index, const QVBBox& box, const Leaf& leaf) const {
    const KDTreeTrianglesIndex::Node* root = index.root();
    if (!root) return;
    // Reused by every walk of this thread: the queue holds every node the
    // walk reaches.
    thread_local std::vector<Entry> work;
    work.clear();
    work.push_back({box, root});
    for (std::size_t w = 0; w < work.size(); ++w) {
      const KDTreeTrianglesIndex::Node* node = work[w].node;
      if (node->isLeaf()) {
        if (leaf(node->left, node->right)) return;
        continue;
      }
      const QVBBox region = work[w].region;
      // A ray without direction along any axis keeps these: entry = exit = origin.
      float tNear = -FLT_MAX;
      float tFar = -FLT_MAX;
      region.intersectRay(ray_, inv_, tNear, tFar);
      const int a = node->divfeat;
      const float o = ray_.origin[a];
      const float d = ray_.dir[a];
      const float entry = tNear >= -tol_ ? o + d * tNear : o;
      const float exit = o + d * tFar;
      if (entry <= node->divlow || exit <= node->divlow) {
        QVBBox lower = region;
        lower.max()[a] = node->divlow;
        work.push_back({lower, node->child1});
        __builtin_prefetch(node->child1);
      }
      if (entry >= node->divhigh || exit >= node->divhigh) {
        QVBBox upper = region;
        upper.min()[a] = node->divhigh;
        work.push_back({upper, node->child2});
        __builtin_prefetch(node->child2);
      }
    }
  }

private:
  struct Entry {
    QVBBox region;
    const KDTreeTrianglesIndex::Node* node;
  };

  const QVRay& ray_;
  float tol_;
  Point3 inv_;
};

}  // namespace

void QVMesh::requireRayParts(const char* op) const {
  if ((flags & (kMeshTriIndex | kMeshBox)) != (kMeshTriIndex | kMeshBox))
    throw std::logic_error(std::string(op) + ": the triangle index or the box of the mesh is not built");
  // A face count that moved since the build gives the stale index away even
  // when an operation kept its bit.
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (index && index->size() != faces.size())
    throw std::logic_error(std::string(op) + ": the triangle index is stale (the face count changed)");
}

bool QVMesh::getRayCandidates(const QVRay& ray, float tol, std::vector<int>& out) const {
  requireRayParts("QVMesh::getRayCandidates");
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) return false;
  const std::vector<int>& tri = index->triangles();
  RayWalk(ray, tol).run(*index, box, [&](int begin, int end) {
    out.insert(out.end(), tri.begin() + begin, tri.begin() + end);
    return false;
  });
  return !out.empty();
}

bool QVMesh::intersectRay(const QVRay& ray, std::list<std::pair<int, float>>& hits, float mergeDist,
                          bool cullBack) const {
  requireRayParts("QVMesh::intersectRay");
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) return !hits.empty();
  const std::vector<int>& tri = index->triangles();
  const FacePlane* planes = index->planes();
  RayWalk(ray, mergeDist).run(*index, box, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const int fi = tri[std::size_t(i)];
      float t;
      if (!frontHit(*this, planes[fi], fi, ray, cullBack, t)) continue;
      // Keep the list ascending; a hit within mergeDist of an earlier one
      // replaces the first such entry.
      auto it = hits.begin();
      while (it != hits.end() && it->second < t - mergeDist) ++it;
      if (it != hits.end() && it->second <= t + mergeDist) it = hits.erase(it);
      hits.insert(it, {fi, t});
    }
    return false;
  });
  return !hits.empty();
}

namespace {

// intersectRay's list from an empty one, by its t values alone: replacing an
// entry there is erasing it and inserting the new hit where it stood.
using HitTimes = boost::container::small_vector<float, 16>;

void hitTimes(const QVMesh& m, const KDTreeTrianglesIndex& index, const QVRay& ray, float mergeDist, bool cullBack,
              HitTimes& hits) {
  const FacePlane* planes = index.planes();
  const std::vector<int>& tri = index.triangles();
  RayWalk(ray, mergeDist).run(index, m.box, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const int fi = tri[std::size_t(i)];
      float t;
      if (!frontHit(m, planes[fi], fi, ray, cullBack, t)) continue;
      std::size_t k = 0;
      while (k < hits.size() && hits[k] < t - mergeDist) ++k;
      if (k < hits.size() && hits[k] <= t + mergeDist) hits[k] = t;
      else hits.insert(hits.begin() + std::ptrdiff_t(k), t);
    }
    return false;
  });
}

}  // namespace

int QVMesh::countRayHits(const QVRay& ray, float mergeDist, bool cullBack) const {
  requireRayParts("QVMesh::countRayHits");
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) return 0;
  HitTimes hits;
  hitTimes(*this, *index, ray, mergeDist, cullBack, hits);
  return static_cast<int>(hits.size());
}

bool QVMesh::firstRayHit(const QVRay& ray, float mergeDist, bool cullBack, float& t) const {
  requireRayParts("QVMesh::firstRayHit");
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) return false;
  HitTimes hits;
  hitTimes(*this, *index, ray, mergeDist, cullBack, hits);
  if (hits.empty()) return false;
  t = hits.front();
  return true;
}

bool QVMesh::hitsRay(const QVRay& ray, float tol, bool cullBack) const {
  requireRayParts("QVMesh::hitsRay");
  const KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) return false;
  const FacePlane* planes = index->planes();
  const std::vector<int>& tri = index->triangles();
  bool hit = false;
  RayWalk(ray, tol).run(*index, box, [&](int begin, int end) {
    for (int i = begin; i < end && !hit; ++i) {
      float t;
      Point3 p;
      const int fi = tri[std::size_t(i)];
      const QVFace& f = faces[std::size_t(fi)];
      hit = planeHit(planes[fi], ray, cullBack, t, p) && within(baryOf(*this, f, p), -tol, 1.0f + tol) && !f.isDeleted();
    }
    return hit;
  });
  return hit;
}

bool QVMesh::isClosed(boost::dynamic_bitset<>& openVerts, boost::dynamic_bitset<>& openEdges,
                      bool stopAtFirst) const {
  if (!(flags & kMeshEdges)) throw std::logic_error("QVMesh::isClosed: the edges of the mesh are not built");
  if (openVerts.size() < verts.size()) openVerts.resize(verts.size());
  if (openEdges.size() < edges.size()) openEdges.resize(edges.size());
  for (std::size_t j = 0; j < edges.size(); ++j) {
    const QVEdge& e = edges[j];
    if (e.face1 >= 0) continue;
    if (e.v0 >= 0) openVerts.set(std::size_t(e.v0));
    if (e.v1 >= 0) openVerts.set(std::size_t(e.v1));
    openEdges.set(j);
    if (stopAtFirst) return false;
  }
  return openEdges.none();
}

}  // namespace Quarvex
