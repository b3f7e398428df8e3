#pragma once
// The host's affine transform: four rows of Point3, row vectors. A point p
// maps to p * M = p.x * row0 + p.y * row1 + p.z * row2 + row3, so row 3 is
// the translation and A * B applies A first, then B.
#include "host/geom.h"

class Matrix3 {
 public:
  // Identity.
  Matrix3() { IdentityMatrix(); }
  // Non-zero: identity; zero: the zero matrix.
  explicit Matrix3(int init) {
    if (init) IdentityMatrix(); else Zero();
  }
  Matrix3(const Point3& r0, const Point3& r1, const Point3& r2, const Point3& r3) : m_{r0, r1, r2, r3} {}

  Point3& operator[](int i) { return m_[i]; }
  const Point3& operator[](int i) const { return m_[i]; }
  Point3 GetRow(int i) const { return m_[i]; }
  void SetRow(int i, const Point3& p) { m_[i] = p; }
  // Column i of the 3x3 part.
  Point3 GetColumn3(int i) const { return {m_[0][i], m_[1][i], m_[2][i]}; }
  void SetColumn3(int i, const Point3& c) { m_[0][i] = c.x; m_[1][i] = c.y; m_[2][i] = c.z; }

  Matrix3& IdentityMatrix();
  Matrix3& Zero();
  bool IsIdentity() const;
  bool Equals(const Matrix3& o, float eps = 1e-6f) const;
  bool operator==(const Matrix3& o) const;

  Point3 GetTrans() const { return m_[3]; }
  void SetTrans(const Point3& p) { m_[3] = p; }
  void SetTrans(int i, float v) { m_[3][i] = v; }
  void NoTrans() { m_[3] = Point3(); }
  // Clears the 3x3 part to identity, keeping the translation.
  void NoRot();
  // Rows 0-2 made unit length (removes scale, keeps rotation and shear direction).
  void NoScale();
  // Gram-Schmidt on rows 0-2, in order; each row keeps its length, so a
  // sheared matrix becomes a rotation times the same axis scales.
  void Orthogonalize();

  // Post-multiplications: M = M * X.
  void Translate(const Point3& p) { m_[3] += p; }
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  // Scales the columns; the translation too when trans is true.
  void Scale(const Point3& s, bool trans = false);
  // Pre-multiplications: M = X * M.
  void PreTranslate(const Point3& p);
  void PreRotateX(float angle);
  void PreRotateY(float angle);
  void PreRotateZ(float angle);
  void PreScale(const Point3& s);

  // Replace the whole matrix.
  void SetTranslate(const Point3& p);
  void SetRotateX(float angle);
  void SetRotateY(float angle);
  void SetRotateZ(float angle);
  void SetScale(const Point3& s);

  // Determinant of the 3x3 part; Parity is true when it is negative (a mirror).
  float Determinant() const;
  bool Parity() const { return Determinant() < 0.0f; }
  // The inverse; a singular 3x3 part gives the identity.
  void Invert();

  Point3 PointTransform(const Point3& p) const {
    return m_[0] * p.x + m_[1] * p.y + m_[2] * p.z + m_[3];
  }
  Point3 VectorTransform(const Point3& v) const { return m_[0] * v.x + m_[1] * v.y + m_[2] * v.z; }

  Matrix3 operator*(const Matrix3& b) const;
  Matrix3& operator*=(const Matrix3& b) { return *this = *this * b; }
  Matrix3 operator+(const Matrix3& b) const;
  Matrix3 operator-(const Matrix3& b) const;

 private:
  Point3 m_[4];
};

inline Point3 operator*(const Point3& p, const Matrix3& m) { return m.PointTransform(p); }
inline Point3 operator*(const Matrix3& m, const Point3& p) { return m.PointTransform(p); }
inline Point3& operator*=(Point3& p, const Matrix3& m) { return p = m.PointTransform(p); }
inline Point3 VectorTransform(const Matrix3& m, const Point3& v) { return m.VectorTransform(v); }
inline Point3 VectorTransform(const Point3& v, const Matrix3& m) { return m.VectorTransform(v); }

Matrix3 Inverse(const Matrix3& m);
Matrix3 TransMatrix(const Point3& p);
// Rotations by an angle in radians, right-handed: RotateZMatrix(pi/2) takes
// the x axis to the y axis.
Matrix3 RotateXMatrix(float angle);
Matrix3 RotateYMatrix(float angle);
Matrix3 RotateZMatrix(float angle);
// Rotation about an arbitrary axis (normalised here).
Matrix3 RotAngleAxisMatrix(const Point3& axis, float angle);
Matrix3 ScaleMatrix(const Point3& s);
