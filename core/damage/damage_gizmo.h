// The damage gizmo: the unit box [-0.5, 0.5]^3 placed in the scene by the
// gizmo transform. Damage keeps only chosen elements whose centre lies
// inside it (outside it when inverted).
#pragma once

#include "host/geom.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

class DamageGizmo {
public:
  // inputTM places the mesh, gizmoTM the box (row vectors: a centre c maps
  // into the box's space as c x inputTM x inverse(gizmoTM)). A singular
  // gizmo squashes the box flat: it holds no centre at all.
  DamageGizmo(const QVMatrix4& inputTM, const QVMatrix4& gizmoTM);

  // Whether the mesh-space point lies in the box, faces included.
  bool contains(const Point3& centre) const;
  bool empty() const { return empty_; }

private:
  QVMatrix4 toBox_;
  bool empty_ = false;
};

}  // namespace Quarvex::Shatter
