#include <boost/dynamic_bitset.hpp>

#include "lattice/shatter_element.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// Box of the distinct vertices of the listed faces (deleted faces included).
void ShatterElement::calcBoxFromFaces(const QVMesh& m) {
  box_.reset();
  const int nv = m.getNumVerts();
  const int nf = m.getNumFaces();
  boost::dynamic_bitset<> taken(static_cast<std::size_t>(nv));
  for (const auto& [side, f] : faces_) {
    if (f < 0 || f >= nf) continue;
    for (int c = 0; c < 3; ++c) {
      const int v = m.getFace(f)->v[c];
      if (v < 0 || v >= nv || taken.test(static_cast<std::size_t>(v))) continue;
      taken.set(static_cast<std::size_t>(v));
      box_.extend(m.getVert(v)->pos);
    }
  }
}

}  // namespace Quarvex::Shatter
