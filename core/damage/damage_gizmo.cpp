/*
 * Carries mesh-space points into the gizmo's unit box with one matrix prepared at construction.
 */
#include "damage/damage_gizmo.h"

namespace Quarvex::Shatter {

DamageGizmo::DamageGizmo(const QVMatrix4& inputTM, const QVMatrix4& gizmoTM) {
  QVMatrix4 inverse = gizmoTM;
  // When inversion fails, contains returns before it reads toBox_.
  empty_ = !inverse.invert();
  toBox_ = inputTM * inverse;
}

bool DamageGizmo::contains(const Point3& centre) const {
  if (empty_) return false;
  const Point3 p = toBox_.transformPoint(centre);
  return p.x >= -0.5f && p.x <= 0.5f && p.y >= -0.5f && p.y <= 0.5f && p.z >= -0.5f && p.z <= 0.5f;
}

}  // namespace Quarvex::Shatter
