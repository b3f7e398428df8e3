#pragma once
// Rotation quaternion (x, y, z, w) and angle-axis of the host. A unit
// quaternion built from (axis, angle) rotates right-handed about the axis, as
// RotAngleAxisMatrix does. Products follow the matrix order of row vectors:
// (a * b).MakeMatrix() equals a's matrix times b's matrix, i.e. a first, then b.
#include "host/geom.h"
#include "host/matrix3.h"

struct AngAxis;

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quat() = default;
  constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  constexpr Quat(const Point3& v, float aw) : x(v.x), y(v.y), z(v.z), w(aw) {}
  explicit Quat(const AngAxis& aa);
  // Rotation of the matrix's 3x3 part (assumed orthonormal; scale is removed first).
  explicit Quat(const Matrix3& m);

  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  const float& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  Quat& Set(float ax, float ay, float az, float aw) { x = ax; y = ay; z = az; w = aw; return *this; }
  Quat& Identity() { x = y = z = 0.0f; w = 1.0f; return *this; }
  bool IsIdentity() const { return x == 0.0f && y == 0.0f && z == 0.0f && (w == 1.0f || w == -1.0f); }
  float Length() const;
  // Unit length; a zero quaternion becomes the identity.
  Quat& Normalize();
  Quat Conjugate() const { return {-x, -y, -z, w}; }
  // Multiplicative inverse (the conjugate over the squared length).
  Quat Inverse() const;
  // Flips the sign of this quaternion when that brings it nearer to q (same rotation).
  Quat& MakeClosest(const Quat& q);
  // Rotation matrix (translation zero). The default direction is the one
  // described above; reverse gives the opposite rotation (the transpose).
  void MakeMatrix(Matrix3& m, bool reverse = false) const;
  Matrix3 ToMatrix() const { Matrix3 m; MakeMatrix(m); return m; }
  // Logarithm and exponential of unit quaternions.
  Quat Log() const;
  Quat Exp() const;

  Quat operator-() const { return {-x, -y, -z, -w}; }
  Quat operator+(const Quat& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
  Quat operator-(const Quat& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
  Quat operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
  // Composition: this rotation first, then q.
  Quat operator*(const Quat& q) const;
  // The rotation r with r * q == *this.
  Quat operator/(const Quat& q) const { return *this * q.Inverse(); }
  Quat& operator*=(const Quat& q) { return *this = *this * q; }
  Quat& operator/=(const Quat& q) { return *this = *this / q; }
  bool operator==(const Quat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
  bool Equals(const Quat& q, float eps = 1e-6f) const;
};

inline Quat operator*(float f, const Quat& q) { return q * f; }
inline float DotProd(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline Quat Inverse(const Quat& q) { return q.Inverse(); }
inline Quat Conjugate(const Quat& q) { return q.Conjugate(); }
inline Quat Normalize(const Quat& q) { Quat r(q); return r.Normalize(); }
// Spherical interpolation from p (t = 0) to q (t = 1) along the arc between
// the two quaternions as given (no sign flip; use MakeClosest for the short way).
Quat Slerp(const Quat& p, const Quat& q, float t);
Quat QFromAngAxis(float angle, const Point3& axis);
// Angle in [0, 2 pi] and unit axis; the identity gives angle 0 about (0, 0, 1).
void AngAxisFromQ(const Quat& q, float* angle, Point3& axis);
Quat QuatFromMatrix(const Matrix3& m);

struct AngAxis {
  Point3 axis{0.0f, 0.0f, 1.0f};
  float angle = 0.0f;

  AngAxis() = default;
  AngAxis(const Point3& ax, float an) : axis(ax), angle(an) {}
  AngAxis(float ax, float ay, float az, float an) : axis(ax, ay, az), angle(an) {}
  explicit AngAxis(const Quat& q) { AngAxisFromQ(q, &angle, axis); }
  AngAxis& Set(const Point3& ax, float an) { axis = ax; angle = an; return *this; }
};

// Scale along the axes of a rotated frame: the stretch of an affine transform.
struct ScaleValue {
  Point3 s{1.0f, 1.0f, 1.0f};
  Quat q;

  ScaleValue() = default;
  explicit ScaleValue(const Point3& as) : s(as) {}
  ScaleValue(const Point3& as, const Quat& aq) : s(as), q(aq) {}
};
