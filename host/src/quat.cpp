/*
 * Builds, combines and converts rotation quaternions. MakeMatrix and QuatFromMatrix keep the image
 * of each axis in a matrix row, for row vectors, so products read left to right: p * q turns by p
 * first, then by q. Log and Exp pass through the half-angle vector, where rotations about one axis
 * can be added or scaled. Lengths are tested before they divide.
 */
#include "host/quat.h"

#include <algorithm>
#include <cmath>

namespace {
// Hamilton product a b (b applied first for column vectors).
Quat Hamilton(const Quat& a, const Quat& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
}  // namespace

Quat::Quat(const AngAxis& aa) : Quat(QFromAngAxis(aa.angle, aa.axis)) {}

Quat::Quat(const Matrix3& m) : Quat(QuatFromMatrix(m)) {}

float Quat::Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }

Quat& Quat::Normalize() {
  const float l = Length();
  // Written as a negated test so that a NaN length ends here as well as a zero one.
  if (!(l > 0.0f)) return Identity();
  x /= l; y /= l; z /= l; w /= l;
  return *this;
}

Quat Quat::Inverse() const {
  const float n = x * x + y * y + z * z + w * w;
  if (!(n > 0.0f)) return Quat();
  return {-x / n, -y / n, -z / n, w / n};
}

// q and -q are the same rotation. Slerp does not pick a sign itself, so a caller that wants the
// shorter arc flips one end with this first.
Quat& Quat::MakeClosest(const Quat& q) {
  if (DotProd(*this, q) < 0.0f) *this = -*this;
  return *this;
}

bool Quat::Equals(const Quat& q, float eps) const {
  return std::fabs(x - q.x) <= eps && std::fabs(y - q.y) <= eps && std::fabs(z - q.z) <= eps &&
         std::fabs(w - q.w) <= eps;
}

Quat Quat::operator*(const Quat& q) const { return Hamilton(q, *this); }

// A quarter turn about Z has z = w = 0.7071, so row 0 becomes (0, 1, 0): X goes to Y. reverse
// writes the opposite turn.
void Quat::MakeMatrix(Matrix3& m, bool reverse) const {
  Quat u(*this);
  u.Normalize();
  if (reverse) u = u.Conjugate();
  const float xx = u.x * u.x, yy = u.y * u.y, zz = u.z * u.z;
  const float xy = u.x * u.y, xz = u.x * u.z, yz = u.y * u.z;
  const float wx = u.w * u.x, wy = u.w * u.y, wz = u.w * u.z;
  m.SetRow(0, Point3(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)));
  m.SetRow(1, Point3(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)));
  m.SetRow(2, Point3(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)));
  m.SetRow(3, Point3());
}

// Gives the axis times half the angle, with w = 0: a quarter turn about Z yields z = 0.785. atan2
// makes the result independent of the quaternion's length.
Quat Quat::Log() const {
  const float vl = std::sqrt(x * x + y * y + z * z);
  if (!(vl > 0.0f)) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float a = std::atan2(vl, w) / vl;
  return {x * a, y * a, z * a, 0.0f};
}

Quat Quat::Exp() const {
  const float a = std::sqrt(x * x + y * y + z * z);
  if (!(a > 0.0f)) return Quat();
  const float s = std::sin(a) / a;
  return {x * s, y * s, z * s, std::cos(a)};
}

Quat Slerp(const Quat& p, const Quat& q, float t) {
  const float c = std::clamp(DotProd(p, q), -1.0f, 1.0f);
  const float theta = std::acos(c);
  const float s = std::sin(theta);
  Quat r;
  // Near 0 or pi the sine is too small to divide by. fabs is needed because the sine of a float pi
  // comes out slightly negative.
  if (std::fabs(s) < 1e-6f) {
    r = p * (1.0f - t) + q * t;
  } else {
    r = p * (std::sin((1.0f - t) * theta) / s) + q * (std::sin(t * theta) / s);
  }
  return r.Normalize();
}

Quat QFromAngAxis(float angle, const Point3& axis) {
  const Point3 a = axis.Normalize();
  const float s = std::sin(angle * 0.5f);
  return {a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f)};
}

void AngAxisFromQ(const Quat& q, float* angle, Point3& axis) {
  Quat u(q);
  u.Normalize();
  const float s = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  // With almost no turn the axis is undefined, so Z stands in with angle 0.
  if (!(s > 1e-7f)) {
    *angle = 0.0f;
    axis = Point3(0.0f, 0.0f, 1.0f);
    return;
  }
  *angle = 2.0f * std::atan2(s, u.w);
  axis = Point3(u.x / s, u.y / s, u.z / s);
}

Quat QuatFromMatrix(const Matrix3& in) {
  Matrix3 m(in);
  m.NoScale();
  // Column-vector entries r[i][j] = m[j][i].
  auto r = [&m](int i, int j) { return m[j][i]; };
  const float tr = r(0, 0) + r(1, 1) + r(2, 2);
  Quat q;
  // Each branch divides by four times the component it takes from the root, picked to be well away
  // from zero. A half turn about X has diagonal (1, -1, -1) and trace -1, so the next branch gives
  // s = 4 and x = 1.
  if (tr > 0.0f) {
    const float s = std::sqrt(tr + 1.0f) * 2.0f;
    q = Quat((r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, 0.25f * s);
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
    q = Quat(0.25f * s, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s);
  } else if (r(1, 1) > r(2, 2)) {
    const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
    q = Quat((r(0, 1) + r(1, 0)) / s, 0.25f * s, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s);
  } else {
    const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
    q = Quat((r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, 0.25f * s, (r(1, 0) - r(0, 1)) / s);
  }
  return q.Normalize();
}
