#include "cluster/cluster_colors.h"

#include <random>

#include "cluster/face_cluster.h"

namespace Quarvex::Shatter {

namespace {

// Uniform over [0.15, 0.85] in single precision from one 32-bit draw.
float lightComponent(std::mt19937& gen) {
  return 0.15f + (0.85f - 0.15f) * (static_cast<float>(gen()) / 4294967296.0f);
}

}  // namespace

void colorClusters(ClusterSet* set, int setMask, Lattice& lattice, QVMesh& mesh, int seed) {
  QVMap<QVColor>& map = mesh.colorMaps[0];
  map.setName(kClusterColorChannelName);
  map.setNumFaces(mesh.getNumFaces(), true, QVTriple{-1, -1, -1});
  map.setNumVerts(mesh.getNumVerts(), true);
  for (int i = 0; i < mesh.getNumFaces(); ++i) map.faces[static_cast<std::size_t>(i)] = mesh.faces[static_cast<std::size_t>(i)].v;

  std::mt19937 gen(static_cast<std::uint32_t>(seed));
  if (set != nullptr) {
    for (Cluster& c : set->clusters) {
      const float r = lightComponent(gen);
      const float g = lightComponent(gen);
      const float b = lightComponent(gen);
      // Colours live in the clusters: a cluster keeps its colour once it has one.
      if (c.color.x < 0.1f) c.color = QVColor(r, g, b, 1.0f);
    }
  }
  for (const QVFace& f : mesh.faces) {
    const Cluster* c = faceCluster(f, lattice, setMask);
    if (c == nullptr) continue;
    for (int k = 0; k < 3; ++k) map.verts[static_cast<std::size_t>(f.v[k])] = c->color;
  }
  mesh.flags |= kMeshColorMaps;
}

}  // namespace Quarvex::Shatter
