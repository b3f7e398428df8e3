#include "cluster/debris_removal.h"

#include <boost/dynamic_bitset.hpp>

#include "cluster/face_cluster.h"

namespace Quarvex::Shatter {

namespace {

template <class Pick>
void deleteFacesWhere(int setMask, Lattice& lattice, QVMesh& mesh, const Pick& pick) {
  boost::dynamic_bitset<> faces(mesh.faces.size());
  for (std::size_t i = 0; i < mesh.faces.size(); ++i) {
    const QVFace& f = mesh.faces[i];
    Cluster* c = faceCluster(f, lattice, setMask);
    if (c != nullptr && pick(*c, *faceElementOf(f, lattice))) faces.set(i);
  }
  if (faces.none()) return;
  const unsigned keep = static_cast<unsigned>(kMeshColorMaps | kMeshVNormalMaps | (mesh.flags & kMeshUVWMaps));
  boost::dynamic_bitset<> freed(mesh.verts.size());
  mesh.deleteFaces(faces, &freed, keep);
  mesh.deleteVerts(freed);
}

}  // namespace

float tinyDebrisThreshold(const QVBBox& b) {
  return (b.max().x - b.min().x) * 0.0001f * (b.max().y - b.min().y) * (b.max().z - b.min().z);
}

void removeTinyDebris(int setMask, Lattice& lattice, QVMesh& mesh, const QVBBox& inputBox) {
  const float threshold = tinyDebrisThreshold(inputBox);
  deleteFacesWhere(setMask, lattice, mesh, [threshold](Cluster& c, const ShatterElement& e) {
    if (!c.hasFlags(CLUSTER_DEBRIS) || c.size() != 1 || !(e.getVolume() < threshold)) return false;
    c.flags |= CLUSTER_TINY_DEBRIS;
    return true;
  });
}

void removeAllDebris(int setMask, Lattice& lattice, QVMesh& mesh) {
  deleteFacesWhere(setMask, lattice, mesh,
                   [](const Cluster& c, const ShatterElement&) { return c.hasFlags(CLUSTER_DEBRIS); });
}

}  // namespace Quarvex::Shatter
