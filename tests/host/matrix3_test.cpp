/*
 * Multiplies known points by the host's affine matrices and compares the results with worked
 * values or equivalent products. Points are row vectors, so a product's left factor acts first;
 * the later tests build on that order. Member operations are held against products of the free
 * builders, while inverses, mirrors, scale removal and orthogonalizing are checked by their
 * algebraic properties.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "host/matrix3.h"

namespace {
// As a float this is not exactly pi/2, so its cosine comes out tiny instead of zero and rotated
// points need a tolerance.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

void ExpectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Matrix3, RowVectorsWithTranslationInRowThree) {
  Matrix3 m(Point3(1.0f, 2.0f, 0.0f), Point3(0.0f, 1.0f, 0.0f), Point3(0.0f, 0.0f, 2.0f), Point3(10.0f, 20.0f, 30.0f));
  EXPECT_EQ(m.GetTrans(), Point3(10.0f, 20.0f, 30.0f));
  EXPECT_EQ(m.GetRow(0), Point3(1.0f, 2.0f, 0.0f));
  // p * M = x row0 + y row1 + z row2 + row3.
  EXPECT_EQ(Point3(1.0f, 1.0f, 1.0f) * m, Point3(11.0f, 23.0f, 32.0f));
  // A direction skips row 3: (1+0, 2+1, 2) = (1, 3, 2), without the (10, 20, 30) the point above
  // gains.
  EXPECT_EQ(VectorTransform(m, Point3(1.0f, 1.0f, 1.0f)), Point3(1.0f, 3.0f, 2.0f));
  EXPECT_TRUE(Matrix3().IsIdentity());
  EXPECT_EQ(Matrix3(0).GetRow(0), Point3::Origin);
}

TEST(Matrix3, BuildersAndProductOrder) {
  // Rotations are right-handed: a quarter turn about z takes x to y.
  ExpectNear(Point3::XAxis * RotateZMatrix(kHalfPi), Point3::YAxis);
  ExpectNear(Point3::YAxis * RotateXMatrix(kHalfPi), Point3::ZAxis);
  ExpectNear(Point3::ZAxis * RotateYMatrix(kHalfPi), Point3::XAxis);
  // The axis has length 2 and the result is still a plain quarter turn, so the axis length must
  // not scale the rotation.
  ExpectNear(Point3::XAxis * RotAngleAxisMatrix(Point3(0.0f, 0.0f, 2.0f), kHalfPi), Point3::YAxis);
  EXPECT_EQ(Point3(1.0f, 2.0f, 3.0f) * ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)), Point3(2.0f, 6.0f, 12.0f));
  EXPECT_EQ(Point3(1.0f, 2.0f, 3.0f) * TransMatrix(Point3(1.0f, 1.0f, 1.0f)), Point3(2.0f, 3.0f, 4.0f));

  // A * B applies A first: scale then translate differs from translate then scale.
  const Matrix3 s = ScaleMatrix(Point3(2.0f, 2.0f, 2.0f));
  const Matrix3 t = TransMatrix(Point3(1.0f, 0.0f, 0.0f));
  // Here 1 * 2 + 1 = 3; in the other order (1 + 1) * 2 = 4.
  EXPECT_EQ(Point3(1.0f, 0.0f, 0.0f) * (s * t), Point3(3.0f, 0.0f, 0.0f));
  EXPECT_EQ(Point3(1.0f, 0.0f, 0.0f) * (t * s), Point3(4.0f, 0.0f, 0.0f));

  // Member builders: post-operations append, pre-operations prepend.
  Matrix3 m = s;
  m.Translate(Point3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(m, s * t);
  m = s;
  m.PreTranslate(Point3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(m, t * s);
  m = t;
  m.RotateZ(kHalfPi);
  EXPECT_TRUE(m.Equals(t * RotateZMatrix(kHalfPi)));
  m = t;
  m.PreRotateZ(kHalfPi);
  EXPECT_TRUE(m.Equals(RotateZMatrix(kHalfPi) * t));
  m = t;
  // With true the translation is scaled as well: (1, 0, 0) becomes (2, 0, 0), as in the full
  // product.
  m.Scale(Point3(2.0f, 3.0f, 4.0f), true);
  EXPECT_EQ(m, t * ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)));
  m = t;
  m.Scale(Point3(2.0f, 3.0f, 4.0f));  // translation untouched
  EXPECT_EQ(m.GetTrans(), t.GetTrans());
  m = t;
  m.PreScale(Point3(2.0f, 3.0f, 4.0f));
  EXPECT_EQ(m, ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)) * t);
}

TEST(Matrix3, InverseOfRandomAffineTransforms) {
  std::mt19937 gen(7);
  // Scales start at 0.02, which keeps the matrices away from the singular case that the next test
  // covers.
  std::uniform_real_distribution<float> u(-3.0f, 3.0f), sc(0.02f, 5.0f);
  for (int i = 0; i < 200; ++i) {
    Matrix3 m = ScaleMatrix(Point3(sc(gen), sc(gen), sc(gen)));
    m.RotateX(u(gen));
    m.RotateY(u(gen));
    m.RotateZ(u(gen));
    m.Translate(Point3(u(gen), u(gen), u(gen)) * 10.0f);
    const Matrix3 inv = Inverse(m);
    EXPECT_TRUE((m * inv).Equals(Matrix3(), 1e-4f)) << i;
    EXPECT_TRUE((inv * m).Equals(Matrix3(), 1e-4f)) << i;
  }
}

TEST(Matrix3, SingularInverseGivesIdentityAndParityDetectsMirrors) {
  // A zero scale on y has no inverse; the identity comes back, so a caller cannot tell this case
  // from the result alone.
  EXPECT_TRUE(Inverse(ScaleMatrix(Point3(1.0f, 0.0f, 1.0f))).IsIdentity());
  EXPECT_TRUE(Inverse(Matrix3(0)).IsIdentity());
  EXPECT_TRUE(ScaleMatrix(Point3(-1.0f, 1.0f, 1.0f)).Parity());
  EXPECT_FALSE(RotateZMatrix(1.0f).Parity());
  EXPECT_FLOAT_EQ(ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)).Determinant(), 24.0f);
}

TEST(Matrix3, NoScaleAndOrthogonalize) {
  // Scale on the left gives the rows lengths 2, 3 and 4, so bringing them to unit length leaves
  // just the rotation.
  Matrix3 m = ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)) * RotateZMatrix(0.3f);
  m.SetTrans(Point3(5.0f, 6.0f, 7.0f));
  Matrix3 n = m;
  n.NoScale();
  EXPECT_TRUE(n.Equals(RotateZMatrix(0.3f) * TransMatrix(Point3(5.0f, 6.0f, 7.0f)), 1e-5f));

  // A sheared basis becomes orthogonal, keeping each row's length and row 0's direction.
  Matrix3 sh(Point3(2.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 0.0f), Point3(0.5f, 0.5f, 3.0f), Point3());
  sh.Orthogonalize();
  EXPECT_NEAR(DotProd(sh[0], sh[1]), 0.0f, 1e-5f);
  EXPECT_NEAR(DotProd(sh[0], sh[2]), 0.0f, 1e-5f);
  EXPECT_NEAR(DotProd(sh[1], sh[2]), 0.0f, 1e-5f);
  ExpectNear(sh[0], Point3(2.0f, 0.0f, 0.0f));
  // Row 1 was (1, 1, 0); without its part along row 0 it would have length 1, so it must be
  // stretched back to the square root of 2.
  EXPECT_NEAR(sh[1].Length(), std::sqrt(2.0f), 1e-5f);
  m.NoTrans();
  EXPECT_EQ(m.GetTrans(), Point3::Origin);
}
