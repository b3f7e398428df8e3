// The cluster map: clusters by id with their elements, faces, vertices and
// boxes; outside modes 1 and 3 and the percentage rule.
#include <algorithm>
#include <cmath>
#include <set>

#include <tbb/parallel_sort.h>

#include "clustering/mesh_clusterer.h"

namespace Kzt::Max {

namespace {

constexpr int kNoSeedCluster = -1;

// Farthest from the cluster's box centre first.
struct FarthestFirst {
  Point3 centre;
  bool operator()(const MeshElement* a, const MeshElement* b) const {
    return (a->centre - centre).LengthSquared() > (b->centre - centre).LengthSquared();
  }
};

// A new cluster starts with an empty box.
ElementCluster& FreshCluster(std::map<int, ElementCluster>& clusters, int id) {
  ElementCluster& c = clusters[id];
  MakeBoxEmpty(c.boxMin, c.boxMax);
  return c;
}

}  // namespace

void MeshClusterer::BuildClusters(const ClusteringOptions& options) {
  clusters.clear();
  for (MeshElement& e : elements) {
    if (e.faces.empty()) continue;
    if (e.outside) {
      if (options.outsideMode == kOutsideSingleCluster) e.cluster = kNoSeedCluster;
      else if (options.outsideMode == kOutsideKeepAsElements) e.cluster = nextClusterId--;
    }
    ElementCluster& c = clusters[e.cluster];
    c.elements.push_back(&e);
    ExtendBox(c.boxMin, c.boxMax, e.boxMin, e.boxMax);
  }
  for (auto& [id, c] : clusters)
    tbb::parallel_sort(c.elements.begin(), c.elements.end(), FarthestFirst{BoxCentre(c.boxMin, c.boxMax)});
  if (options.percentage < 1.0f) DetachFarthest(options);
  GatherFacesAndVerts();
}

void MeshClusterer::DetachFarthest(const ClusteringOptions& options) {
  // Clusters made here get ids below every earlier one: they go in before
  // the walk's position and are not visited.
  for (auto it = clusters.begin(); it != clusters.end();) {
    ElementCluster& c = it->second;
    const bool exempt = it->first == kNoSeedCluster && options.outsideMode != kOutsideUsePointCloud;
    const std::size_t n = c.elements.size();
    const float v = (1.0f - options.percentage) * static_cast<float>(n);
    if (exempt || n < 2 || v == 0.0f) {
      ++it;
      continue;
    }
    const std::size_t k = std::min(n, static_cast<std::size_t>(std::floor(v + 0.5f)));
    for (std::size_t i = 0; i < k; ++i) {
      MeshElement* e = c.elements[i];
      ElementCluster& single = FreshCluster(clusters, nextClusterId);
      single.elements.push_back(e);
      ExtendBox(single.boxMin, single.boxMax, e->boxMin, e->boxMax);
      e->cluster = nextClusterId--;
    }
    c.elements.erase(c.elements.begin(), c.elements.begin() + static_cast<std::ptrdiff_t>(k));
    if (c.elements.empty()) {
      it = clusters.erase(it);
      continue;
    }
    // The box follows the elements that stay, so the cluster's centre does too.
    if (k > 0) {
      MakeBoxEmpty(c.boxMin, c.boxMax);
      for (const MeshElement* e : c.elements) ExtendBox(c.boxMin, c.boxMax, e->boxMin, e->boxMax);
    }
    ++it;
  }
}

void MeshClusterer::GatherFacesAndVerts() {
  DWORD vertEnd = 0;
  for (const MeshElement& e : elements)
    if (!e.verts.empty()) vertEnd = std::max(vertEnd, *e.verts.rbegin() + 1);
  std::vector<char> owned(vertEnd, 0);
  std::vector<DWORD> faces, verts;
  for (auto& [id, c] : clusters) {
    faces.clear();
    verts.clear();
    for (const MeshElement* e : c.elements) {
      faces.insert(faces.end(), e->faces.begin(), e->faces.end());
      for (DWORD v : e->verts) {
        if (owned[v]) continue;
        owned[v] = 1;
        verts.push_back(v);
      }
    }
    std::sort(faces.begin(), faces.end());
    std::sort(verts.begin(), verts.end());
    c.faces.assign(faces.begin(), faces.end());
    c.verts.assign(verts.begin(), verts.end());
  }
}

}  // namespace Kzt::Max
