// Faces near a box: the local part of the mesh one lattice element needs.
#include <algorithm>
#include <vector>

#include "mesh/kdtree_triangles_index.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

// Compares the triangle's bounds with the box, so a slanted triangle can pass without touching it.
// Bounds that just touch count as meeting.
bool faceMeetsBox(const QVMesh& m, const QVFace& f, const QVBBox& box) {
  for (int a = 0; a < 3; ++a) {
    const float p = m.verts[f.v[0]].pos[a], q = m.verts[f.v[1]].pos[a], r = m.verts[f.v[2]].pos[a];
    if (std::max({p, q, r}) < box.min()[a] || std::min({p, q, r}) > box.max()[a]) return false;
  }
  return true;
}

}  // namespace

void QVMesh::facesInBox(const QVBBox& box, std::vector<int>& out) const {
  // Results are appended; first marks where they begin, so the final sort leaves the caller's
  // earlier entries alone.
  const std::size_t first = out.size();
  const KDTreeTrianglesIndex* index = (flags & kMeshTriIndex) ? kdTriangleIndex() : nullptr;
  // An index whose size differs from the face count does not match this mesh, so the faces are
  // scanned directly, which already yields ascending order.
  if (!index || !index->root() || index->size() != faces.size()) {
    for (int f = 0; f < getNumFaces(); ++f)
      if (!faces[f].isDeleted() && faceMeetsBox(*this, faces[f], box)) out.push_back(f);
    return;
  }
  const std::vector<int>& tri = index->triangles();
  std::vector<const KDTreeTrianglesIndex::Node*> stack{index->root()};
  while (!stack.empty()) {
    const KDTreeTrianglesIndex::Node* node = stack.back();
    stack.pop_back();
    if (node->isLeaf()) {
      for (int i = node->left; i < node->right; ++i) {
        const QVFace& f = faces[tri[i]];
        if (!f.isDeleted() && faceMeetsBox(*this, f, box)) out.push_back(tri[i]);
      }
      continue;
    }
    // Both children may be visited, or neither: with divlow 2 and divhigh 3, a box from 2.2 to 2.8
    // on that axis skips both.
    if (box.max()[node->divfeat] >= node->divhigh) stack.push_back(node->child2);
    if (box.min()[node->divfeat] <= node->divlow) stack.push_back(node->child1);
  }
  // Mesh order, whatever the tree's: callers copy faces in the order given.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

}  // namespace Quarvex
