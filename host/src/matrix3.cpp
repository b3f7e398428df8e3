/*
 * Does the algebra of affine transforms held as three axis rows and a translation row. Points are
 * row vectors, so in A * B the transform A acts first, then B. The free functions build single
 * rotations, scales and moves; the Set methods assign one outright, the plain methods apply it
 * after the existing transform, and the Pre methods apply it before.
 */
#include "host/matrix3.h"

#include <cmath>

Matrix3& Matrix3::IdentityMatrix() {
  m_[0] = Point3(1.0f, 0.0f, 0.0f);
  m_[1] = Point3(0.0f, 1.0f, 0.0f);
  m_[2] = Point3(0.0f, 0.0f, 1.0f);
  m_[3] = Point3(0.0f, 0.0f, 0.0f);
  return *this;
}

Matrix3& Matrix3::Zero() {
  for (Point3& r : m_) r = Point3();
  return *this;
}

bool Matrix3::IsIdentity() const { return *this == Matrix3(); }

bool Matrix3::Equals(const Matrix3& o, float eps) const {
  for (int i = 0; i < 4; ++i)
    if (!m_[i].Equals(o.m_[i], eps)) return false;
  return true;
}

bool Matrix3::operator==(const Matrix3& o) const {
  for (int i = 0; i < 4; ++i)
    if (!(m_[i] == o.m_[i])) return false;
  return true;
}

// Scale and shear go too, since all three axis rows are replaced; the translation is saved first
// because IdentityMatrix zeroes it.
void Matrix3::NoRot() {
  const Point3 t = m_[3];
  IdentityMatrix();
  m_[3] = t;
}

void Matrix3::NoScale() {
  for (int i = 0; i < 3; ++i) m_[i] = m_[i].Normalize();
}

// Gram-Schmidt: row 0 keeps its direction, and rows 1 and 2 lose their parts along earlier rows.
// The lengths are taken first and put back at the end, so rows (2,0,0), (1,1,0), (0,0,3) become
// (2,0,0), (0,1.414,0), (0,0,3).
void Matrix3::Orthogonalize() {
  const float l0 = m_[0].Length(), l1 = m_[1].Length(), l2 = m_[2].Length();
  const Point3 u0 = m_[0].Normalize();
  Point3 u1 = m_[1] - u0 * DotProd(m_[1], u0);
  u1 = u1.Normalize();
  Point3 u2 = m_[2] - u0 * DotProd(m_[2], u0) - u1 * DotProd(m_[2], u1);
  u2 = u2.Normalize();
  m_[0] = u0 * l0;
  m_[1] = u1 * l1;
  m_[2] = u2 * l2;
}

// Multiplying on the right also swings the translation row around the origin; the PreRotate
// methods leave that row as it is.
void Matrix3::RotateX(float angle) { *this = *this * RotateXMatrix(angle); }
void Matrix3::RotateY(float angle) { *this = *this * RotateYMatrix(angle); }
void Matrix3::RotateZ(float angle) { *this = *this * RotateZMatrix(angle); }

// Scales by column, along the outer axes, whereas PreScale multiplies whole row i by s[i], along
// the transform's own axes, and leaves the translation alone.
void Matrix3::Scale(const Point3& s, bool trans) {
  for (int i = 0; i < 3; ++i) m_[i] *= s;
  if (trans) m_[3] *= s;
}

void Matrix3::PreTranslate(const Point3& p) { m_[3] += VectorTransform(p); }
void Matrix3::PreRotateX(float angle) { *this = RotateXMatrix(angle) * *this; }
void Matrix3::PreRotateY(float angle) { *this = RotateYMatrix(angle) * *this; }
void Matrix3::PreRotateZ(float angle) { *this = RotateZMatrix(angle) * *this; }

void Matrix3::PreScale(const Point3& s) {
  for (int i = 0; i < 3; ++i) m_[i] *= s[i];
}

void Matrix3::SetTranslate(const Point3& p) { *this = TransMatrix(p); }
void Matrix3::SetRotateX(float angle) { *this = RotateXMatrix(angle); }
void Matrix3::SetRotateY(float angle) { *this = RotateYMatrix(angle); }
void Matrix3::SetRotateZ(float angle) { *this = RotateZMatrix(angle); }
void Matrix3::SetScale(const Point3& s) { *this = ScaleMatrix(s); }

float Matrix3::Determinant() const { return DotProd(m_[0], CrossProd(m_[1], m_[2])); }

void Matrix3::Invert() { *this = Inverse(*this); }

Matrix3 Matrix3::operator*(const Matrix3& b) const {
  Matrix3 r(0);
  // Axis rows are directions, so they skip b's translation; only the last row is moved as a point.
  for (int i = 0; i < 3; ++i) r.m_[i] = b.VectorTransform(m_[i]);
  r.m_[3] = b.PointTransform(m_[3]);
  return r;
}

Matrix3 Matrix3::operator+(const Matrix3& b) const {
  return Matrix3(m_[0] + b.m_[0], m_[1] + b.m_[1], m_[2] + b.m_[2], m_[3] + b.m_[3]);
}

Matrix3 Matrix3::operator-(const Matrix3& b) const {
  return Matrix3(m_[0] - b.m_[0], m_[1] - b.m_[1], m_[2] - b.m_[2], m_[3] - b.m_[3]);
}

Matrix3 Inverse(const Matrix3& m) {
  // Adjugate over the determinant, in double so that near-singular but
  // valid transforms (tiny scales) keep their precision.
  double a[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = m[i][j];
  const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // A matrix without a usable inverse gives a default-constructed one instead of infinities, so
  // callers get no other sign of failure.
  if (det == 0.0 || !std::isfinite(det)) return Matrix3();
  const double inv[3][3] = {
      {c00 / det, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det},
      {c01 / det, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det},
      {c02 / det, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det},
  };
  Matrix3 r(0);
  for (int i = 0; i < 3; ++i)
    r[i] = Point3(inv[i][0], inv[i][1], inv[i][2]);
  const Point3 t = m.GetTrans();
  Point3 rt;
  // The move is undone after the axes are inverted, hence -t times the inverse. A scale of 2 with
  // translation (4,0,0) has inverse scale 0.5 and translation (-2,0,0).
  for (int j = 0; j < 3; ++j)
    rt[j] = static_cast<float>(-(t.x * inv[0][j] + t.y * inv[1][j] + t.z * inv[2][j]));
  r.SetTrans(rt);
  return r;
}

Matrix3 TransMatrix(const Point3& p) {
  Matrix3 m;
  m.SetTrans(p);
  return m;
}

Matrix3 RotateXMatrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.0f, c, s), Point3(0.0f, -s, c), Point3());
}

Matrix3 RotateYMatrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(c, 0.0f, -s), Point3(0.0f, 1.0f, 0.0f), Point3(s, 0.0f, c), Point3());
}

// At a quarter turn c is 0 and s is 1, so the x row becomes (0,1,0): positive angles carry x
// towards y.
Matrix3 RotateZMatrix(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix3(Point3(c, s, 0.0f), Point3(-s, c, 0.0f), Point3(0.0f, 0.0f, 1.0f), Point3());
}

// The axis may have any nonzero length, since it is normalized first. For the z axis the rows
// reduce to those of RotateZMatrix.
Matrix3 RotAngleAxisMatrix(const Point3& axis, float angle) {
  const Point3 a = axis.Normalize();
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  // Rows are the images of the unit axes (row-vector convention).
  return Matrix3(Point3(t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y),
                 Point3(t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x),
                 Point3(t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c), Point3());
}

Matrix3 ScaleMatrix(const Point3& s) {
  return Matrix3(Point3(s.x, 0.0f, 0.0f), Point3(0.0f, s.y, 0.0f), Point3(0.0f, 0.0f, s.z), Point3());
}
