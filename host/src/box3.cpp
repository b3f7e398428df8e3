/*
 * Arithmetic on axis-aligned boxes held as a minimum and a maximum corner. An empty box has its
 * corners inverted; the operations test for that first, so that growing, scaling or moving an
 * empty box leaves it empty.
 */
#include "host/box3.h"

#include <algorithm>

namespace {
constexpr float kEmptyBound = 1e30f;

Point3 MinOf(const Point3& a, const Point3& b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
Point3 MaxOf(const Point3& a, const Point3& b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}
}  // namespace

void Box3::Init() {
  // With the minimum above the maximum no point can lie inside.
  pmin = Point3(kEmptyBound, kEmptyBound, kEmptyBound);
  pmax = Point3(-kEmptyBound, -kEmptyBound, -kEmptyBound);
}

void Box3::MakeCube(const Point3& p, float side) {
  const float h = side * 0.5f;
  pmin = p - h;
  pmax = p + h;
}

void Box3::EnlargeBy(float s) {
  if (IsEmpty()) return;
  pmin = pmin - s;
  pmax = pmax + s;
}

void Box3::Scale(float s) {
  if (IsEmpty()) return;
  const Point3 c = Center();
  // Half the diagonal is scaled about the centre: 0 to 10 with s = 2 has centre 5 and half size
  // 10, giving -5 to 15.
  const Point3 h = (pmax - pmin) * (0.5f * s);
  pmin = c - h;
  pmax = c + h;
}

void Box3::Translate(const Point3& p) {
  if (IsEmpty()) return;
  pmin += p;
  pmax += p;
}

bool Box3::Contains(const Point3& p) const {
  return !IsEmpty() && p.x >= pmin.x && p.x <= pmax.x && p.y >= pmin.y && p.y <= pmax.y &&
         p.z >= pmin.z && p.z <= pmax.z;
}

// Two corners are enough because both boxes are aligned to the same axes.
bool Box3::Contains(const Box3& b) const { return !b.IsEmpty() && Contains(b.pmin) && Contains(b.pmax); }

bool Box3::Intersects(const Box3& b) const {
  if (IsEmpty() || b.IsEmpty()) return false;
  // Boxes that merely touch count as intersecting.
  return pmin.x <= b.pmax.x && b.pmin.x <= pmax.x && pmin.y <= b.pmax.y && b.pmin.y <= pmax.y &&
         pmin.z <= b.pmax.z && b.pmin.z <= pmax.z;
}

Box3& Box3::operator+=(const Point3& p) {
  if (IsEmpty()) {
    pmin = pmax = p;
  } else {
    pmin = MinOf(pmin, p);
    pmax = MaxOf(pmax, p);
  }
  return *this;
}

Box3& Box3::operator+=(const Box3& b) {
  if (b.IsEmpty()) return *this;
  if (IsEmpty()) return *this = b;
  pmin = MinOf(pmin, b.pmin);
  pmax = MaxOf(pmax, b.pmax);
  return *this;
}

Box3 Box3::operator*(const Matrix3& m) const {
  Box3 r;
  if (IsEmpty()) return r;
  // All eight corners are transformed, since a rotation can make any of them an extreme. The
  // result encloses the turned box and may be larger than it.
  for (int i = 0; i < 8; ++i) r += (*this)[i] * m;
  return r;
}
