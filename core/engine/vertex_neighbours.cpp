#include "engine/vertex_neighbours.h"

#include <algorithm>
#include <atomic>

#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "base/side_run.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

void VertexNeighbours::build(const QVMesh& mesh) {
  const std::size_t nv = mesh.verts.size();
  const int nf = mesh.getNumFaces();
  // Each vertex's corners in face order (face * 3 + corner), so that the
  // lists built on all workers come out as one walk over the faces gives them.
  // Counted and filed on all workers, then each vertex's block sorted.
  // Scratch tables filled on all workers, also their first writes.
  FreshArray<int> first(nv + 1, 0);
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      const QVFace& f = mesh.faces[static_cast<std::size_t>(fi)];
      if (!f.isDeleted())
        for (int k = 0; k < 3; ++k)
          std::atomic_ref<int>(first[static_cast<std::size_t>(f.v[k]) + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (std::size_t v = 0; v < nv; ++v) first[v + 1] += first[v];
  FreshArray<int> corners(static_cast<std::size_t>(first[nv]));
  {
    FreshArray<int> fill(first.data(), nv);
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int fi = r.begin(); fi < r.end(); ++fi) {
        const QVFace& f = mesh.faces[static_cast<std::size_t>(fi)];
        if (f.isDeleted()) continue;
        for (int k = 0; k < 3; ++k) {
          const int at = std::atomic_ref<int>(fill[static_cast<std::size_t>(f.v[k])]).fetch_add(1, std::memory_order_relaxed);
          corners[static_cast<std::size_t>(at)] = fi * 3 + k;
        }
      }
    });
  }
  // A corner brings at most two neighbours: each vertex's block has room for
  // two per corner, so the blocks are filled side by side with no second count.
  const std::size_t room = 2 * static_cast<std::size_t>(first[nv]);
  if (list.capacity() < room) {
    list = freshVector<int>(room);
    visible = freshVector<unsigned char>(room);
  } else {
    list.resize(room);
    visible.resize(room);
  }
  slot.resize(nv);
  count.resize(nv);
  cornerCount.resize(nv);
  patientFor(0, static_cast<int>(nv), kGrainModerate, [&](const QVRange& r) {
    for (int vi = r.begin(); vi < r.end(); ++vi) {
      const std::size_t v = static_cast<std::size_t>(vi);
      cornerCount[v] = static_cast<std::uint32_t>(first[v + 1] - first[v]);
      const std::size_t base = 2 * static_cast<std::size_t>(first[v]);
      int* const ns = list.data() + base;
      unsigned char* const vis = visible.data() + base;
      std::size_t n = 0;
      std::sort(corners.begin() + first[v], corners.begin() + first[v + 1]);
      for (int c = first[v]; c < first[v + 1]; ++c) {
        const int at = corners[static_cast<std::size_t>(c)];
        const QVFace& f = mesh.faces[static_cast<std::size_t>(at / 3)];
        const int k = at % 3;
        // The edge to the next corner is side k, the one from the previous corner side k + 2.
        const int joined[2][2] = {{f.v[(k + 1) % 3], k}, {f.v[(k + 2) % 3], (k + 2) % 3}};
        for (const auto& [nb, side] : joined) {
          const std::size_t i = static_cast<std::size_t>(std::find(ns, ns + n, nb) - ns);
          if (i == n) {
            ns[n] = nb;
            vis[n++] = f.getEdgeVis(side) ? 1 : 0;
          } else if (f.getEdgeVis(side)) {
            vis[i] = 1;
          }
        }
      }
      slot[v] = static_cast<int>(base);
      count[v] = static_cast<std::uint32_t>(n);
    }
  });
  selected.resize(nv);
  selected.reset();
  for (std::size_t v = 0; v < nv; ++v)
    if (mesh.verts[v].flags & kVertSelected) selected.set(v);
  numVerts = mesh.getNumVerts();
  numFaces = mesh.getNumFaces();
  valid = FOREVER;
}

bool VertexNeighbours::visibleAverage(int v, const std::vector<Point3>& pos, Point3& out) const {
  const std::size_t base = static_cast<std::size_t>(slot[static_cast<std::size_t>(v)]);
  const std::size_t n = count[static_cast<std::size_t>(v)];
  Point3 sum(0.0f, 0.0f, 0.0f);
  int k = 0;
  for (std::size_t i = base; i < base + n; ++i) {
    if (!visible[i]) continue;
    sum += pos[static_cast<std::size_t>(list[i])];
    ++k;
  }
  if (k == 0) return false;
  out = sum / static_cast<float>(k);
  return true;
}

}  // namespace Quarvex::Shatter
