// Ray queries over the triangle index and the open-border test. All of them
// only read the mesh, so parallel workers may call them on one mesh at once;
// the mesh's owner builds the index and the box before such a loop starts.
#include <cfloat>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "math/barycentric.h"
#include "mesh/kdtree_triangles_index.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

// Plane hit of a candidate face: false for deleted, degenerate, culled and
// parallel faces and for hits behind the origin; else t and the barycentrics
// of P.
bool planeHit(const QVMesh& m, const QVFace& f, const QVRay& ray, bool cullBack, float& t, Point3& bary) {
  // A face flagged deleted is not part of the surface.
  if (f.isDeleted()) return false;
  Point3 n;
  if (!m.getFaceNormal(f, kEpsilon, n)) return false;
  const float denom = n % ray.dir;
  if (cullBack && denom >= 0.0f) return false;
  if (denom == 0.0f) return false;
  const Point3& a = m.verts[f.v[0]].pos;
  t = ((n % a) - (n % ray.origin)) / denom;
  if (!(t > -kEpsilon)) return false;
  const Point3 p = ray.origin + ray.dir * t;
  bary = calcBarycentric(a, m.verts[f.v[1]].pos, m.verts[f.v[2]].pos, p);
  return true;
}

bool within(const Point3& b, float lo, float hi) {
  return b.x >= lo && b.x <= hi && b.y >= lo && b.y <= hi && b.z >= lo && b.z <= hi;
}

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
  const KDTreeTrianglesIndex::Node* root = index->root();
  if (!root) return !out.empty();
  const std::vector<int>& tri = index->triangles();

  // Breadth first; each entry carries the region its node covers.
  struct Entry {
    QVBBox region;
    const KDTreeTrianglesIndex::Node* node;
  };
  std::vector<Entry> work;
  work.push_back({box, root});
  for (std::size_t w = 0; w < work.size(); ++w) {
    const KDTreeTrianglesIndex::Node* node = work[w].node;
    if (node->isLeaf()) {
      out.insert(out.end(), tri.begin() + node->left, tri.begin() + node->right);
      continue;
    }
    const QVBBox region = work[w].region;
    // A ray without direction along any axis keeps these: entry = exit = origin.
    float tNear = -FLT_MAX;
    float tFar = -FLT_MAX;
    region.intersectRay(ray, tNear, tFar);
    const int a = node->divfeat;
    const float o = ray.origin[a];
    const float d = ray.dir[a];
    const float entry = tNear >= -tol ? o + d * tNear : o;
    const float exit = o + d * tFar;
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
  return !out.empty();
}

bool QVMesh::intersectRay(const QVRay& ray, std::list<std::pair<int, float>>& hits, float mergeDist,
                          bool cullBack) const {
  std::vector<int> candidates;
  getRayCandidates(ray, mergeDist, candidates);
  for (int fi : candidates) {
    float t;
    Point3 b;
    if (!planeHit(*this, faces[fi], ray, cullBack, t, b)) continue;
    if (!within(b, 0.0f, 1.0f) || t < 0.0f) continue;
    // Keep the list ascending; a hit within mergeDist of an earlier one
    // replaces the first such entry.
    auto it = hits.begin();
    while (it != hits.end() && it->second < t - mergeDist) ++it;
    if (it != hits.end() && it->second <= t + mergeDist) it = hits.erase(it);
    hits.insert(it, {fi, t});
  }
  return !hits.empty();
}

bool QVMesh::hitsRay(const QVRay& ray, float tol, bool cullBack) const {
  std::vector<int> candidates;
  getRayCandidates(ray, tol, candidates);
  for (int fi : candidates) {
    float t;
    Point3 b;
    if (planeHit(*this, faces[fi], ray, cullBack, t, b) && within(b, -tol, 1.0f + tol)) return true;
  }
  return false;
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
