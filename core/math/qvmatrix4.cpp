/*
 * Builds, combines and inverts transforms, with angles in radians. The set functions overwrite the
 * whole matrix, while rotate and scale multiply on the right and so act after what the matrix
 * already does, its translation included. The pre forms multiply on the left and act first. Both
 * forms build their factor through the matching setter, and setNormalFrame ends in setRotation.
 */
#include "math/qvmatrix4.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <iostream>

#include <Eigen/LU>

#include "math/barycentric.h"

namespace Quarvex {

namespace {

constexpr float kPi = 3.14159265358979323846f;

QVMatrix4 rotationX(float a) { return QVMatrix4().setRotationX(a); }
QVMatrix4 rotationY(float a) { return QVMatrix4().setRotationY(a); }
QVMatrix4 rotationZ(float a) { return QVMatrix4().setRotationZ(a); }
QVMatrix4 scaling(const Point3& s) { return QVMatrix4().setScale(s); }

}  // namespace

QVMatrix4::QVMatrix4(bool identity) {
  if (identity)
    m_.setIdentity();
  else
    m_.setZero();
}

bool QVMatrix4::operator==(const QVMatrix4& o) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      if (m_(i, j) != o.m_(i, j)) return false;
  return true;
}

// Unlike operator==, this also checks column 3. The comparison is exact, so a rounding residue
// gives false.
bool QVMatrix4::isIdentity() const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (m_(i, j) != (i == j ? 1.0f : 0.0f)) return false;
  return true;
}

Matrix3 QVMatrix4::toMatrix3() const {
  return Matrix3(Point3(m_(0, 0), m_(0, 1), m_(0, 2)), Point3(m_(1, 0), m_(1, 1), m_(1, 2)),
                 Point3(m_(2, 0), m_(2, 1), m_(2, 2)), Point3(m_(3, 0), m_(3, 1), m_(3, 2)));
}

Point3 QVMatrix4::transformPoint(const Point3& p) const {
  Point3 r;
  for (int j = 0; j < 3; ++j) r[j] = p.x * m_(0, j) + p.y * m_(1, j) + p.z * m_(2, j) + m_(3, j);
  return r;
}

Point3 QVMatrix4::transformVector(const Point3& v) const {
  Point3 r;
  // The added 0.0f turns a sum of -0 into +0 under default rounding.
  for (int j = 0; j < 3; ++j) r[j] = v.x * m_(0, j) + v.y * m_(1, j) + v.z * m_(2, j) + 0.0f;
  return r;
}

// Equals multiplying by a translation on the right only while column 3 is (0, 0, 0, 1).
QVMatrix4& QVMatrix4::translate(const Point3& t) {
  for (int j = 0; j < 3; ++j) m_(3, j) += t[j];
  return *this;
}

QVMatrix4& QVMatrix4::setTranslation(const Point3& t) {
  m_.setIdentity();
  for (int j = 0; j < 3; ++j) m_(3, j) = t[j];
  return *this;
}

QVMatrix4& QVMatrix4::setScale(const Point3& s) {
  m_.setIdentity();
  m_(0, 0) = s.x;
  m_(1, 1) = s.y;
  m_(2, 2) = s.z;
  return *this;
}

QVMatrix4& QVMatrix4::setRotationX(float a) {
  m_.setIdentity();
  m_(1, 1) = m_(2, 2) = std::cos(a);
  m_(1, 2) = std::sin(a);
  m_(2, 1) = -std::sin(a);
  return *this;
}

QVMatrix4& QVMatrix4::setRotationY(float a) {
  m_.setIdentity();
  m_(0, 0) = m_(2, 2) = std::cos(a);
  m_(2, 0) = std::sin(a);
  m_(0, 2) = -std::sin(a);
  return *this;
}

QVMatrix4& QVMatrix4::setRotationZ(float a) {
  m_.setIdentity();
  m_(0, 0) = m_(1, 1) = std::cos(a);
  m_(0, 1) = std::sin(a);
  m_(1, 0) = -std::sin(a);
  return *this;
}

QVMatrix4& QVMatrix4::rotateX(float a) { return *this = *this * rotationX(a); }
QVMatrix4& QVMatrix4::rotateY(float a) { return *this = *this * rotationY(a); }
// An existing translation turns too: (1, 0, 0) becomes about (0, 1, 0) for a = pi/2.
QVMatrix4& QVMatrix4::rotateZ(float a) { return *this = *this * rotationZ(a); }
QVMatrix4& QVMatrix4::scale(const Point3& s) { return *this = *this * scaling(s); }
QVMatrix4& QVMatrix4::preRotateX(float a) { return *this = rotationX(a) * *this; }
QVMatrix4& QVMatrix4::preScale(const Point3& s) { return *this = scaling(s) * *this; }

// Turns the opposite way to the per-axis setters: axis (1, 0, 0) with angle a gives the matrix of
// setRotationX(-a). setNormalFrame relies on this sense.
QVMatrix4& QVMatrix4::setRotation(const Point3& axis, float angle) {
  m_.setIdentity();
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1.0f - c;
  const float x = axis.x, y = axis.y, z = axis.z;
  m_(0, 0) = t * x * x + c;
  m_(0, 1) = t * x * y - s * z;
  m_(0, 2) = t * x * z + s * y;
  m_(1, 0) = t * x * y + s * z;
  m_(1, 1) = t * y * y + c;
  m_(1, 2) = t * y * z - s * x;
  m_(2, 0) = t * x * z - s * y;
  m_(2, 1) = t * y * z + s * x;
  m_(2, 2) = t * z * z + c;
  return *this;
}

QVMatrix4& QVMatrix4::setNormalFrame(const Point3& n, float eps) {
  Point3 axis(-n.y, n.x, 0.0f);
  const float l2 = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
  const float eps2 = eps * eps;
  if (eps2 > l2) {
    if (eps2 > n.z * n.z) {
      m_.setIdentity();
      return *this;
    }
    // n lies almost along z, so its own axis has no usable direction and x stands in. l2 keeps its
    // small value, so the angle comes out near pi for positive n.z and near 0 otherwise.
    axis = Point3(1.0f, 0.0f, 0.0f);
  }
  // A root or arcsine outside its domain falls back to its limit.
  float root = std::sqrt(l2);
  if (std::isnan(root)) root = 0.0f;
  float h = std::asin(root);
  if (std::isnan(h)) h = root > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
  normalizeSafe(axis, 1.1920929e-7f);
  // The arcsine reaches only pi/2, so a positive n.z takes the supplement: n = (0.6, 0, 0.8) gives
  // h of about 0.64 and an angle of about 2.50.
  return setRotation(axis, n.z > 0.0f ? kPi - h : h);
}

bool QVMatrix4::invert() {
  const Eigen::Matrix4f a = m_;
  const Eigen::PartialPivLU<Eigen::Matrix4f> lu(a);
  const auto pivots = lu.matrixLU().diagonal();
  for (int i = 0; i < 4; ++i) {
    // Only an exact 0 is refused; a nearly singular matrix is still inverted and may give very
    // large entries.
    if (pivots(i) == 0.0f) {
      std::cout << "Matrix singular in solver." << '\n' << std::flush;
      return false;
    }
  }
  m_ = lu.inverse();
  return true;
}

}  // namespace Quarvex
