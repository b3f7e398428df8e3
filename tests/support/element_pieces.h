// A fragment mesh cut back to the faces of some of its elements, for tests
// that check pieces one by one with the mesh-invariant checker.
#pragma once

#include <map>
#include <utility>

#include "mesh/qvmesh.h"
#include "mesh/shatter_face_data.h"

namespace qvtest {

// The live faces of m whose element passes keep(element id), as a mesh of
// their own (vertices renumbered, edges dropped).
template <class Keep>
Quarvex::QVMesh elementPiece(const Quarvex::QVMesh& m, const Keep& keep) {
  Quarvex::QVMesh out(Quarvex::kMeshFaces);
  std::map<int, int> remap;
  for (const Quarvex::QVFace& f : m.faces) {
    if (f.isDeleted() || !keep(Quarvex::Shatter::faceElement(f))) continue;
    Quarvex::QVFace nf = f;
    for (int k = 0; k < 3; ++k) {
      auto [it, added] = remap.emplace(f.v[k], out.getNumVerts());
      if (added) out.verts.push_back(m.verts[static_cast<std::size_t>(f.v[k])]);
      nf.v[k] = it->second;
    }
    nf.e = {-1, -1, -1};
    out.faces.push_back(std::move(nf));
  }
  return out;
}

}  // namespace qvtest
