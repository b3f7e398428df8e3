#include "cluster/cluster_scaling.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include "cluster/face_cluster.h"

namespace Quarvex::Shatter {

namespace {

bool touchesOuterSurface(const Cluster& c) {
  for (const ShatterElement* e : c.elements) {
    const auto range = e->getFacesOfSide(-1);
    if (range.first != range.second) return true;
  }
  return false;
}

float factorOf(const Cluster& c, float singleScale, float previewScale) {
  if (!c.hasFlags(CLUSTER_DEBRIS) || touchesOuterSurface(c)) return previewScale;
  // Seeded by the group alone, so a debris piece keeps its size from pass to pass.
  std::mt19937 gen(static_cast<std::uint32_t>(c.elements.front()->getGroup()));
  const std::uint32_t r = gen();
  const double f = (1.0f - singleScale) * static_cast<float>(r % 10001u) / 10000.0 + singleScale;
  return static_cast<float>(f * previewScale);
}

}  // namespace

void scaleClusters(ClusterSet& set, int setMask, Lattice& lattice, QVMesh& mesh, float singleScale,
                   float previewScale) {
  const bool all = previewScale < 1.0f;
  std::unordered_map<const Cluster*, std::vector<int>> vertsOf;
  for (const QVFace& f : mesh.faces) {
    const Cluster* c = faceCluster(f, lattice, setMask);
    if (c == nullptr || !(all || c->hasFlags(CLUSTER_DEBRIS))) continue;
    std::vector<int>& v = vertsOf[c];
    v.insert(v.end(), f.v.begin(), f.v.end());
  }
  for (const Cluster& c : set.clusters) {
    if (c.elements.empty() || (!all && !c.hasFlags(CLUSTER_DEBRIS)) || c.hasFlags(CLUSTER_TINY_DEBRIS)) continue;
    const auto it = vertsOf.find(&c);
    if (it == vertsOf.end()) continue;
    std::vector<int>& verts = it->second;
    // Each vertex once, in index order: the centroid's sum never depends on face order.
    std::sort(verts.begin(), verts.end());
    verts.erase(std::unique(verts.begin(), verts.end()), verts.end());
    Point3 centroid(0.0f, 0.0f, 0.0f);
    for (int v : verts) centroid += mesh.verts[static_cast<std::size_t>(v)].pos;
    centroid = centroid / static_cast<float>(verts.size());
    const float factor = factorOf(c, singleScale, previewScale);
    // A factor of 1 moves nothing; computing it would only add rounding.
    if (factor == 1.0f) continue;
    for (int v : verts) {
      Point3& p = mesh.verts[static_cast<std::size_t>(v)].pos;
      p = (p - centroid) * factor + centroid;
    }
  }
}

}  // namespace Quarvex::Shatter
