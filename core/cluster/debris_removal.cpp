/*
 * Takes debris faces out of a mesh in two phases: workers mark faces in parallel, then a serial
 * pass gathers the marks and deletes. Both removals share that path and differ only in their test
 * and in what they do to the cluster of a deleted face. The clusters stay in their set; the tiny
 * removal flags them, and scaleClusters skips flagged ones.
 */
#include "cluster/debris_removal.h"

#include <atomic>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "base/parallel.h"
#include "base/side_run.h"
#include "cluster/face_cluster.h"

namespace Quarvex::Shatter {

namespace {

// Deletes the faces whose cluster and element pass picks, judged on all
// workers (picks only reads); taken(c) then runs once per deleted face, in
// face order.
template <class Picks, class Taken>
void deleteFacesWhere(int setMask, Lattice& lattice, QVMesh& mesh, const Picks& picks, const Taken& taken) {
  const int nf = mesh.getNumFaces();
  // One byte per face, not a bitset, because workers writing neighbouring bits of one word would
  // race.
  std::vector<char> picked(static_cast<std::size_t>(nf), 0);
  std::atomic<bool> any{false};
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    bool some = false;
    for (int i = r.begin(); i < r.end(); ++i) {
      prefetchFacesAhead(mesh.faces.data(), std::size_t(i), std::size_t(r.end()));
      const QVFace& f = mesh.faces[static_cast<std::size_t>(i)];
      const Cluster* c = faceCluster(f, lattice, setMask);
      // A non-null cluster implies a non-null element, so the dereference holds.
      if (c != nullptr && picks(*c, *faceElementOf(f, lattice))) {
        picked[static_cast<std::size_t>(i)] = 1;
        some = true;
      }
    }
    if (some) any.store(true, std::memory_order_relaxed);
  });
  if (!any.load()) return;
  boost::dynamic_bitset<> faces(mesh.faces.size());
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    if (!picked[i]) continue;
    faces.set(i);
    // Runs serially, so taken may change cluster flags without locking, even when several faces
    // share a cluster.
    taken(*faceCluster(mesh.faces[i], lattice, setMask));
  }
  const unsigned keep = static_cast<unsigned>(kMeshColorMaps | kMeshVNormalMaps | (mesh.flags & kMeshUVWMaps));
  boost::dynamic_bitset<> freed(mesh.verts.size());
  // Fills freed, which deleteVerts needs next.
  mesh.deleteFaces(faces, &freed, keep);
  mesh.deleteVerts(freed);
}

}  // namespace

float tinyDebrisThreshold(const QVBBox& b) {
  // A 10 x 10 x 10 box gives 0.1; a flat box gives 0, which no volume of 0 or more is below.
  return (b.max().x - b.min().x) * 0.0001f * (b.max().y - b.min().y) * (b.max().z - b.min().z);
}

void removeTinyDebris(int setMask, Lattice& lattice, QVMesh& mesh, const QVBBox& inputBox) {
  const float threshold = tinyDebrisThreshold(inputBox);
  deleteFacesWhere(
      setMask, lattice, mesh,
      [threshold](const Cluster& c, const ShatterElement& e) {
        return c.hasFlags(CLUSTER_DEBRIS) && c.size() == 1 && e.getVolume() < threshold;
      },
      [](Cluster& c) { c.flags |= CLUSTER_TINY_DEBRIS; });
}

void removeAllDebris(int setMask, Lattice& lattice, QVMesh& mesh) {
  deleteFacesWhere(
      setMask, lattice, mesh, [](const Cluster& c, const ShatterElement&) { return c.hasFlags(CLUSTER_DEBRIS); },
      [](Cluster&) {});
}

}  // namespace Quarvex::Shatter
