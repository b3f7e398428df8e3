#include "lattice/shatter_element.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// Box of the vertices of the listed faces (deleted faces included). A vertex
// met again extends the box to where it is already, so none is skipped.
void ShatterElement::calcBoxFromFaces(const QVMesh& m) {
  box_.reset();
  const int nv = m.getNumVerts();
  const int nf = m.getNumFaces();
  for (const auto& [side, f] : faces_) {
    if (f < 0 || f >= nf) continue;
    for (int c = 0; c < 3; ++c) {
      const int v = m.getFace(f)->v[c];
      if (v >= 0 && v < nv) box_.extend(m.getVert(v)->pos);
    }
  }
}

}  // namespace Quarvex::Shatter
