#include "engine/vertex_neighbours.h"

#include <algorithm>

#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

void VertexNeighbours::build(const QVMesh& mesh) {
  const std::size_t nv = mesh.verts.size();
  neighbours.assign(nv, {});
  visible.assign(nv, boost::dynamic_bitset<>());
  cornerCount.assign(nv, 0u);
  for (const QVFace& f : mesh.faces) {
    if (f.isDeleted()) continue;
    for (int k = 0; k < 3; ++k) {
      const std::size_t v = static_cast<std::size_t>(f.v[k]);
      ++cornerCount[v];
      std::vector<int>& list = neighbours[v];
      boost::dynamic_bitset<>& vis = visible[v];
      // The edge to the next corner is side k, the one from the previous corner side k + 2.
      const int joined[2][2] = {{f.v[(k + 1) % 3], k}, {f.v[(k + 2) % 3], (k + 2) % 3}};
      for (const auto& [n, side] : joined) {
        const auto it = std::find(list.begin(), list.end(), n);
        const std::size_t i = static_cast<std::size_t>(it - list.begin());
        const bool appended = it == list.end();
        if (appended) {
          list.push_back(n);
          vis.push_back(true);
        }
        if (f.getEdgeVis(side))
          vis.set(i);
        else if (appended)
          vis.reset(i);
      }
    }
  }
  selected.resize(nv);
  selected.reset();
  for (std::size_t v = 0; v < nv; ++v)
    if (mesh.verts[v].flags & kVertSelected) selected.set(v);
  numVerts = mesh.getNumVerts();
  numFaces = mesh.getNumFaces();
  valid = FOREVER;
}

bool VertexNeighbours::visibleAverage(int v, const std::vector<Point3>& pos, Point3& out) const {
  const std::vector<int>& list = neighbours[static_cast<std::size_t>(v)];
  const boost::dynamic_bitset<>& vis = visible[static_cast<std::size_t>(v)];
  Point3 sum(0.0f, 0.0f, 0.0f);
  int k = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!vis.test(i)) continue;
    sum += pos[static_cast<std::size_t>(list[i])];
    ++k;
  }
  if (k == 0) return false;
  out = sum / static_cast<float>(k);
  return true;
}

}  // namespace Quarvex::Shatter
