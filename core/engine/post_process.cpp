// Post-processing of the inner faces of a glued stage mesh: marking them,
// subdividing them once, relaxing their vertices and smoothing debris pieces.
#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "base/side_run.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace {

constexpr int kLargeCluster = 20;  // clusters this big relax twice at full strength

// Every vertex and every face's edges selected, then surface faces give
// theirs up: what stays selected lies on no surface face.
void selectAwayFromSurface(QVMesh& mesh, bool markInner) {
  patientFor(0, mesh.getNumVerts(), kGrainCheap, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v) mesh.verts[static_cast<std::size_t>(v)].flags |= kVertSelected;
  });
  // Faces on all workers; a vertex that several surface faces share loses
  // its selection once, whichever comes first.
  patientFor(0, mesh.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVFace& f = mesh.faces[static_cast<std::size_t>(i)];
      f.flags |= kFaceEdgeSelMask;
      if (faceSide(f) < 0) {
        f.flags &= ~kFaceEdgeSelMask;
        if (markInner) f.flags &= ~kFaceInner;
        for (int k = 0; k < 3; ++k)
          std::atomic_ref<int32_t>(mesh.verts[static_cast<std::size_t>(f.v[k])].flags)
              .fetch_and(~static_cast<int32_t>(kVertSelected), std::memory_order_relaxed);
      } else if (markInner) {
        f.flags |= kFaceInner | kFaceSelected;
      }
    }
  });
}

// Two Jacobi passes over the movable vertices: each moves towards the plain
// average of its visibly joined neighbours by its weight of that pass (0 for
// no move), reading only the positions the pass started from.
template <class Weight>
void smoothTwice(QVMesh& mesh, const VertexNeighbours& table, const Weight& weight) {
  for (int pass = 0; pass < 2; ++pass) {
    const int nv = mesh.getNumVerts();
    std::vector<Point3> pos(mesh.verts.size());
    patientFor(0, nv, kGrainCheap, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v) pos[static_cast<std::size_t>(v)] = mesh.verts[static_cast<std::size_t>(v)].pos;
    });
    patientFor(0, nv, kGrainModerate, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v) {
        if (!table.selected.test(static_cast<std::size_t>(v)) || !table.isInterior(v)) continue;
        const float w = weight(v, pass);
        Point3 avg;
        if (w == 0.0f || !table.visibleAverage(v, pos, avg)) continue;
        const Point3& p = pos[static_cast<std::size_t>(v)];
        mesh.verts[static_cast<std::size_t>(v)].pos = p * (1.0f - w) + avg * w;
      }
    });
  }
}

}  // namespace

void QVShatter::markInnerFaces(QVMesh& mesh) {
  if (mesh.faces.empty()) return;
  selectAwayFromSurface(mesh, true);
}

bool QVShatter::tessellateInnerFaces(TimeValue, QVMesh& mesh, float amount) {
  // The amount only switches the subdivision on; it has no strength.
  if (amount == 0.0f || mesh.verts.empty()) return false;
  mesh.flags &= ~kMeshVNormalMaps;
  boost::dynamic_bitset<> set(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const QVFace& face = mesh.faces[f];
    if (!(face.flags & kFaceSelected)) continue;
    bool allSelected = true;
    for (int k = 0; k < 3; ++k)
      allSelected = allSelected && (mesh.verts[static_cast<std::size_t>(face.v[k])].flags & kVertSelected);
    if (allSelected) set.set(f);
  }
  patiently([&] { mesh.tessellateFaces(set); });
  selectAwayFromSurface(mesh, false);
  return true;
}

void QVShatter::relaxMesh(TimeValue t, QVMesh& mesh, int setMask, float amount) {
  relaxMesh(t, mesh, setMask, amount, vertexNeighbours);
}

void QVShatter::relaxMesh(TimeValue, QVMesh& mesh, int setMask, float amount, VertexNeighbours& table) {
  if (amount == 0.0f || amount > 1.0f || mesh.verts.empty()) return;
  mesh.flags &= ~kMeshVNormalMaps;
  // Per vertex: 1 fixed, 2 moved half way in the first pass only; the faces
  // mark their corners on all workers.
  constexpr unsigned char kFixed = 1, kHalved = 2;
  std::vector<unsigned char> hold = freshVector<unsigned char>(mesh.verts.size(), 0);
  const int ne = lattice.getNumElements();
  const bool maskUsable = setMask >= 1 && setMask <= kClusterSlots;
  patientFor(0, mesh.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      const QVFace& f = mesh.faces[static_cast<std::size_t>(fi)];
      if (!(f.flags & kFaceSelected)) continue;
      const int id = faceElement(f);
      // A face that names no element of the lattice, or one outside the set,
      // has no cluster to weigh it by: its vertices stay where they are.
      // Every group an element names is a cluster of the engine's tree.
      const auto* c = static_cast<const Cluster*>(
          maskUsable && id >= 0 && id < ne ? lattice.getElement(id)->getCluster(setMask) : nullptr);
      const unsigned char mark = !c || c->size() <= 1 ? kFixed : c->size() < kLargeCluster ? kHalved : 0;
      if (mark)
        for (int k = 0; k < 3; ++k)
          std::atomic_ref<unsigned char>(hold[static_cast<std::size_t>(f.v[k])]).fetch_or(mark, std::memory_order_relaxed);
    }
  });
  patiently([&] { table.build(mesh); });
  smoothTwice(mesh, table, [&](int v, int pass) {
    const unsigned char h = hold[static_cast<std::size_t>(v)];
    if (h & kFixed) return 0.0f;
    if (h & kHalved) return pass == 0 ? amount * 0.5f : 0.0f;
    return amount;
  });
}

void QVShatter::tessellateDebris(TimeValue t, int setMask, QVMesh& mesh, bool glue) {
  ClusterSet* set = rootClusters.find(setMask, false);
  if (!set) return;
  mesh.flags &= ~kMeshVNormalMaps;
  const int ne = lattice.getNumElements();
  boost::dynamic_bitset<> debris(static_cast<std::size_t>(std::max(ne, 0)));
  for (const Cluster& c : set->clusters) {
    if (!c.hasFlags(CLUSTER_DEBRIS) || c.elements.empty() || !(glue || c.size() == 1)) continue;
    // Only the first element of a larger debris cluster is marked.
    const int id = c.elements.front()->getId();
    if (id >= 0 && id < ne) debris.set(static_cast<std::size_t>(id));
  }
  const auto ofDebris = [&](const QVFace& f) {
    const int id = faceElement(f);
    return (f.flags & kFaceSelected) && id >= 0 && id < ne && debris.test(static_cast<std::size_t>(id));
  };
  boost::dynamic_bitset<> faces(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f)
    if (ofDebris(mesh.faces[f])) faces.set(f);
  mesh.tessellateFaces(faces);

  boost::dynamic_bitset<> movable(mesh.verts.size()), pinned(mesh.verts.size());
  for (const QVFace& f : mesh.faces) {
    boost::dynamic_bitset<>* into = !(f.flags & kFaceSelected) ? &pinned : ofDebris(f) ? &movable : nullptr;
    if (into)
      for (int k = 0; k < 3; ++k) into->set(static_cast<std::size_t>(f.v[k]));
  }
  movable -= pinned;
  if (!vertexNeighbours.valid.InInterval(t) || vertexNeighbours.numVerts != mesh.getNumVerts())
    vertexNeighbours.build(mesh);
  smoothTwice(mesh, vertexNeighbours, [&](int v, int) {
    return v < static_cast<int>(movable.size()) && movable.test(static_cast<std::size_t>(v)) ? 0.3f : 0.0f;
  });
}

}  // namespace Quarvex::Shatter
