/*
 * Evens out the damaged flags by letting each tetrahedron's neighbours outvote its own state.
 */
#include "damage/damage_smoothing.h"

namespace Quarvex::Shatter {

void smoothTetrahedralDamage(std::vector<Tetrahedron>& tetrahedra, const DamageGizmo& gizmo, bool invertGizmo) {
  const int damaged = static_cast<int>(kElementDamaged);
  for (int pass = 0; pass < 2; ++pass) {
    for (Tetrahedron& t : tetrahedra) {
      if (t.isEmpty()) continue;
      const bool isDamaged = t.hasFlags(damaged);
      // Equality means the side of the gizmo where damage may not be added. Damaged tetrahedra
      // pass regardless, so they can be cleared on either side.
      if (!isDamaged && gizmo.contains(t.getCenter()) == invertGizmo) continue;
      int against = 0;
      for (int i = 0; i < t.getNumNeighbours() && against < 3; ++i) {
        const ShatterElement* n = t.getNeighbour(i);
        if (n == nullptr || n->isEmpty() || n->hasFlags(damaged) != isDamaged) ++against;
      }
      if (against < 3) continue;
      if (isDamaged)
        t.removeFlags(damaged);
      else
        t.addFlags(damaged);
    }
  }
}

}  // namespace Quarvex::Shatter
