/*
 * Bounds a mapped box by its eight corners, and derives reciprocal directions for the header's
 * slab test.
 */
#include "math/qvbbox.h"

#include <algorithm>

#include "math/qvmatrix4.h"

namespace Quarvex {

QVBBox QVBBox::transformed(const QVMatrix4& m) const {
  const Point3 size = max_ - min_;
  QVBBox out;
  // Bits 0, 1 and 2 of corner choose the maximum in x, y and z: corner 5 is (max, min, max).
  for (int corner = 0; corner < 8; ++corner) {
    const Point3 p(min_.x + ((corner & 1) ? size.x : 0.0f), min_.y + ((corner & 2) ? size.y : 0.0f),
                   min_.z + ((corner & 4) ? size.z : 0.0f));
    out.extend(m.transformPoint(p));
  }
  return out;
}

bool QVBBox::intersectRay(const QVRay& r, float& tNear, float& tFar) const {
  Point3 inv(0.0f, 0.0f, 0.0f);
  for (int a = 0; a < 3; ++a)
    if (r.dir[a] != 0.0f) inv[a] = 1.0f / r.dir[a];
  return intersectRay(r, inv, tNear, tFar);
}

}  // namespace Quarvex
