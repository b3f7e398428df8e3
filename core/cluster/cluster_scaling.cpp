#include "cluster/cluster_scaling.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "base/side_run.h"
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
  // The clusters that scale, numbered in the set's order.
  std::vector<const Cluster*> scaled;
  std::unordered_map<const Cluster*, int> number;
  for (const Cluster& c : set.clusters) {
    if (c.elements.empty() || (!all && !c.hasFlags(CLUSTER_DEBRIS)) || c.hasFlags(CLUSTER_TINY_DEBRIS)) continue;
    number.emplace(&c, static_cast<int>(scaled.size()));
    scaled.push_back(&c);
  }
  if (scaled.empty()) return;
  // Each such cluster's vertices, each once and in index order (so the
  // centroid's sum never depends on face order): every face's cluster found
  // on all workers, then the corners of the few faces that scale keyed by
  // cluster and vertex, sorted and made unique.
  const int nf = mesh.getNumFaces();
  std::vector<int> clusterOf = freshVector<int>(static_cast<std::size_t>(nf));
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      const Cluster* c = faceCluster(mesh.faces[static_cast<std::size_t>(fi)], lattice, setMask);
      const auto it = c ? number.find(c) : number.end();
      clusterOf[static_cast<std::size_t>(fi)] = it == number.end() ? -1 : it->second;
    }
  });
  // Clusters sharing no vertex scale side by side; one shared vertex and
  // they go one after another in the set's order, as it then moves twice.
  // Each vertex's cluster is claimed on all workers.
  FreshArray<int> owner(mesh.verts.size(), -1);
  std::atomic<bool> shared{false};
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      const int c = clusterOf[static_cast<std::size_t>(fi)];
      if (c < 0) continue;
      for (const int v : mesh.faces[static_cast<std::size_t>(fi)].v) {
        int was = -1;
        if (!std::atomic_ref<int>(owner[static_cast<std::size_t>(v)]).compare_exchange_strong(was, c, std::memory_order_relaxed) &&
            was != c)
          shared.store(true, std::memory_order_relaxed);
      }
    }
  });
  // (cluster, vertex) keys, ascending: without shared vertices straight from
  // the owners, by cluster and then vertex.
  const int n = static_cast<int>(scaled.size());
  std::vector<std::uint64_t> keys;
  const auto key = [](int c, int v) {
    return (std::uint64_t(static_cast<std::uint32_t>(c)) << 32) | static_cast<std::uint32_t>(v);
  };
  if (shared.load()) {
    for (int fi = 0; fi < nf; ++fi) {
      const int c = clusterOf[static_cast<std::size_t>(fi)];
      if (c < 0) continue;
      for (const int v : mesh.faces[static_cast<std::size_t>(fi)].v) keys.push_back(key(c, v));
    }
    parallelSort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  } else {
    std::vector<std::size_t> at(static_cast<std::size_t>(n) + 1, 0);
    for (const int c : owner)
      if (c >= 0) ++at[static_cast<std::size_t>(c) + 1];
    for (int c = 0; c < n; ++c) at[static_cast<std::size_t>(c) + 1] += at[static_cast<std::size_t>(c)];
    keys.resize(at.back());
    for (std::size_t v = 0; v < owner.size(); ++v)
      if (const int c = owner[v]; c >= 0) keys[at[static_cast<std::size_t>(c)]++] = key(c, static_cast<int>(v));
  }
  std::vector<std::size_t> from(static_cast<std::size_t>(n) + 1, keys.size());
  for (std::size_t i = keys.size(); i-- > 0;) from[static_cast<std::size_t>(keys[i] >> 32)] = i;
  for (int c = n; c-- > 0;) from[static_cast<std::size_t>(c)] = std::min(from[static_cast<std::size_t>(c)], from[static_cast<std::size_t>(c) + 1]);
  const auto scale = [&](int ci) {
    const std::size_t b = from[static_cast<std::size_t>(ci)], e = from[static_cast<std::size_t>(ci) + 1];
    if (b == e) return;
    Point3 centroid(0.0f, 0.0f, 0.0f);
    for (std::size_t i = b; i < e; ++i) centroid += mesh.verts[static_cast<std::uint32_t>(keys[i])].pos;
    centroid = centroid / static_cast<float>(e - b);
    const float factor = factorOf(*scaled[static_cast<std::size_t>(ci)], singleScale, previewScale);
    // A factor of 1 moves nothing; computing it would only add rounding.
    if (factor == 1.0f) return;
    for (std::size_t i = b; i < e; ++i) {
      Point3& p = mesh.verts[static_cast<std::uint32_t>(keys[i])].pos;
      p = (p - centroid) * factor + centroid;
    }
  };
  if (shared.load()) {
    for (int ci = 0; ci < n; ++ci) scale(ci);
  } else {
    patientForEach(0, n, scale);
  }
}

}  // namespace Quarvex::Shatter
