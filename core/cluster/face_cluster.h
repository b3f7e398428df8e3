// The cluster a stage mesh face belongs to in one cluster set: through the
// face's shatter data to its lattice element, and from there to the element's
// cluster for the set's mask.
#pragma once

#include "cluster/cluster.h"
#include "lattice/lattice.h"
#include "lattice/shatter_element.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

// The element of face f, or null when f carries no shatter data or names no
// element of the lattice.
inline ShatterElement* faceElementOf(const QVFace& f, Lattice& lattice) {
  const int id = faceElement(f);
  return id >= 0 && id < lattice.getNumElements() ? lattice.getElement(id) : nullptr;
}

// The cluster of face f in the set of mask, or null when the face has no
// element or its element has no cluster there.
inline Cluster* faceCluster(const QVFace& f, Lattice& lattice, int mask) {
  if (mask < 1 || mask > kClusterSlots) return nullptr;
  const ShatterElement* e = faceElementOf(f, lattice);
  // Only clusters register with elements.
  return e ? static_cast<Cluster*>(e->getCluster(mask)) : nullptr;
}

}  // namespace Quarvex::Shatter
