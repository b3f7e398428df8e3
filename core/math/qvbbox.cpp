#include "math/qvbbox.h"

#include <algorithm>

#include "math/qvmatrix4.h"

namespace Quarvex {

QVBBox QVBBox::transformed(const QVMatrix4& m) const {
  const Point3 size = max_ - min_;
  QVBBox out;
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

bool QVBBox::intersectRay(const QVRay& r, const Point3& inv, float& tNear, float& tFar) const {
  bool used = false;
  // A ray parallel to a slab never enters the box when it starts outside it.
  bool outsideParallelSlab = false;
  for (int a = 0; a < 3; ++a) {
    const float d = r.dir[a];
    if (d == 0.0f) {
      if (r.origin[a] < min_[a] || r.origin[a] > max_[a]) outsideParallelSlab = true;
      continue;
    }
    // The X axis starts from the far corner; the result is the same interval.
    const float t1 = a == 0 ? (max_[a] - r.origin[a]) * inv[a] : (min_[a] - r.origin[a]) * inv[a];
    const float t2 = a == 0 ? (min_[a] - r.origin[a]) * inv[a] : (max_[a] - r.origin[a]) * inv[a];
    const float lo = std::min(t1, t2);
    const float hi = std::max(t1, t2);
    if (used) {
      tNear = std::max(tNear, lo);
      tFar = std::min(tFar, hi);
    } else {
      tNear = lo;
      tFar = hi;
      used = true;
    }
  }
  return !outsideParallelSlab && tFar >= tNear && tFar > 0.0f;
}

}  // namespace Quarvex
