// 4 x 4 transform of the core library.
//
// Points are row vectors: p maps to (p, 1) * M, and the translation lies in
// row 3 ([3][0..2]). Products keep the first three components without
// dividing by the fourth.
#pragma once

#include <Eigen/Core>

#include "host/geom.h"
#include "host/matrix3.h"
#include "math/qvquat.h"

namespace Quarvex {

// Affine decomposition: translation t, rotation q, stretch rotation u, stretch
// factors k and the sign f of the determinant (+1 or -1).
struct QVAffineParts {
  Point3 t{0.0f, 0.0f, 0.0f};
  QVQuat q;
  QVQuat u;
  Point3 k{1.0f, 1.0f, 1.0f};
  float f = 1.0f;
};

class QVMatrix4 {
public:
  using Storage = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

  // All zero, with the diagonal 1 when identity is true.
  explicit QVMatrix4(bool identity = true);
  explicit QVMatrix4(const Storage& m) : m_(m) {}

  float& operator()(int row, int col) { return m_(row, col); }
  float operator()(int row, int col) const { return m_(row, col); }
  const Storage& storage() const { return m_; }
  Storage& storage() { return m_; }

  // Rows 0 to 3 in columns 0 to 2; column 3 is not compared.
  bool operator==(const QVMatrix4& o) const;
  bool isIdentity() const;
  // Row i of the result is (m[i][0], m[i][1], m[i][2]).
  Matrix3 toMatrix3() const;

  Point3 transformPoint(const Point3& p) const;
  // Ignores the translation.
  Point3 transformVector(const Point3& v) const;

  QVMatrix4& translate(const Point3& t);
  QVMatrix4& setTranslation(const Point3& t);
  QVMatrix4& setScale(const Point3& s);
  QVMatrix4& setRotationX(float a);
  QVMatrix4& setRotationY(float a);
  QVMatrix4& setRotationZ(float a);
  // m = m * rotation.
  QVMatrix4& rotateX(float a);
  QVMatrix4& rotateY(float a);
  QVMatrix4& rotateZ(float a);
  // m = m * scale.
  QVMatrix4& scale(const Point3& s);
  // m = rotation * m, m = scale * m.
  QVMatrix4& preRotateX(float a);
  QVMatrix4& preScale(const Point3& s);
  // Rotation by angle about a unit axis (the axis is not normalised here).
  QVMatrix4& setRotation(const Point3& axis, float angle);
  // The rotation about (-n.y, n.x, 0) under which the point (0, 0, -1) maps
  // onto the unit normal n; the identity when both that axis and n.z are
  // shorter than eps.
  QVMatrix4& setNormalFrame(const Point3& n, float eps);

  // Inverts in place through an LU decomposition with partial pivoting. A zero
  // pivot means the matrix is singular: it is left unchanged, "Matrix singular
  // in solver." is printed to standard output and the result is false.
  bool invert();

  // Polar decomposition of the matrix into translation, rotation and stretch.
  // The rotation q is returned with w >= 0 so that QVQuat::toMatrix gives it
  // back the right way round; u likewise. The stretch stands on the right of
  // the rotation (M = R S). The host's decomp_affine splits out the same
  // rotation with the stretch on the left; the engine keeps its own routine
  // because the fracture's numbers rest on it, whatever the host provides.
  void decompose(QVAffineParts& out) const;

  QVMatrix4 operator*(const QVMatrix4& o) const { return QVMatrix4(Storage(m_ * o.m_)); }

private:
  Storage m_;
};

inline Point3 operator*(const Point3& p, const QVMatrix4& m) { return m.transformPoint(p); }
inline Point3 operator*(const QVMatrix4& m, const Point3& p) { return m.transformPoint(p); }

}  // namespace Quarvex
