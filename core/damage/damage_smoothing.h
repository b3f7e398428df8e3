// Smoothing of the damaged mark on the tetrahedral lattice: a tetrahedron
// mostly surrounded by the other state takes that state, so single intact
// tetrahedra do not stand in damaged regions, nor lone damaged ones in
// intact regions.
#pragma once

#include <vector>

#include "damage/damage_gizmo.h"
#include "lattice/tetrahedron.h"

namespace Quarvex::Shatter {

// Two passes over the tetrahedra in index order, flags updated in place (a
// later tetrahedron sees the flips made before it). A tetrahedron flips when
// three of its four neighbours are missing, empty or in the other state.
// Empty tetrahedra are skipped, and so are undamaged ones outside the gizmo
// (inside it when invertGizmo).
void smoothTetrahedralDamage(std::vector<Tetrahedron>& tetrahedra, const DamageGizmo& gizmo, bool invertGizmo);

}  // namespace Quarvex::Shatter
