/*
 * Splits matrices into affine parts, multiplies the parts back together and compares the product
 * with the input. One test builds its input from known scale, rotation and translation; the other
 * uses arbitrary, mirrored and flattened matrices. Fixed seeds make a failing index repeatable.
 */
#include <gtest/gtest.h>

#include <random>

#include "host/decomp.h"

namespace {
Matrix3 Recompose(const AffineParts& p) {
  const Matrix3 u = p.u.ToMatrix();
  // Applied left to right: into the stretch frame, scale by k, back out, rotate by q, apply the
  // sign f, then translate.
  return Inverse(u) * ScaleMatrix(p.k) * u * p.q.ToMatrix() * ScaleMatrix(Point3(p.f, p.f, p.f)) * TransMatrix(p.t);
}
}  // namespace

TEST(DecompAffine, ScaleRotateTranslateComesApartIntoItsParts) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> angle(-3.0f, 3.0f), scale(0.05f, 4.0f), move(-50.0f, 50.0f);
  for (int i = 0; i < 500; ++i) {
    const Point3 s(scale(gen), scale(gen), scale(gen));
    const Quat r = QFromAngAxis(angle(gen), Point3(angle(gen), angle(gen), angle(gen)));
    const Point3 t(move(gen), move(gen), move(gen));
    const Matrix3 m = ScaleMatrix(s) * r.ToMatrix() * TransMatrix(t);
    AffineParts p;
    decomp_affine(m, &p);
    EXPECT_EQ(p.t, t);
    EXPECT_EQ(p.f, 1.0f);
    // The stretch is the scale (u itself is free where two scales nearly agree).
    const Matrix3 u = p.u.ToMatrix();
    // Compares the whole stretch rather than u and k apart. The tolerance grows with the size of
    // the scale.
    EXPECT_TRUE((Inverse(u) * ScaleMatrix(p.k) * u).Equals(ScaleMatrix(s), 1e-3f * s.Length())) << i;
    Quat q = p.q;
    // q and -q are the same rotation, so the sign nearest r is picked before comparing.
    q.MakeClosest(r);
    EXPECT_TRUE(q.Equals(r, 1e-3f)) << i;
    EXPECT_TRUE(Recompose(p).Equals(m, 1e-3f)) << i;
  }
}

TEST(DecompAffine, MirrorsShearsAndSingularMatrices) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> e(-2.0f, 2.0f);
  for (int i = 0; i < 300; ++i) {
    Matrix3 m(Point3(e(gen), e(gen), e(gen)), Point3(e(gen), e(gen), e(gen)), Point3(e(gen), e(gen), e(gen)),
              Point3(e(gen), e(gen), e(gen)));
    AffineParts p;
    decomp_affine(m, &p);
    // A mirror shows up only in f, which is why the entries of k stay at or above zero.
    EXPECT_EQ(p.f, m.Parity() ? -1.0f : 1.0f) << i;
    EXPECT_GE(p.k.x, 0.0f);
    EXPECT_GE(p.k.y, 0.0f);
    EXPECT_GE(p.k.z, 0.0f);
    EXPECT_TRUE(Recompose(p).Equals(m, 1e-4f)) << i;
  }
  AffineParts p;
  // Distinct axis scales: the stretch frame is the identity and k keeps x, y, z order.
  decomp_affine(ScaleMatrix(Point3(3.0f, 1.0f, 2.0f)) * RotateZMatrix(0.5f), &p);
  EXPECT_TRUE(p.u.ToMatrix().Equals(Matrix3(), 1e-5f));
  EXPECT_TRUE(p.k.Equals(Point3(3.0f, 1.0f, 2.0f), 1e-5f));
  // Here k can be (1,2,3) with a half turn about x, diag(1,-1,-1); times f = -1 that gives
  // diag(-1,1,1), the mirror in x.
  decomp_affine(ScaleMatrix(Point3(-1.0f, 2.0f, 3.0f)), &p);
  EXPECT_EQ(p.f, -1.0f);
  EXPECT_TRUE(Recompose(p).Equals(ScaleMatrix(Point3(-1.0f, 2.0f, 3.0f)), 1e-5f));
  // Collapsed along z: zero stretch there, no mirror.
  decomp_affine(ScaleMatrix(Point3(2.0f, 3.0f, 0.0f)), &p);
  EXPECT_EQ(p.f, 1.0f);
  EXPECT_TRUE(p.k.Equals(Point3(2.0f, 3.0f, 0.0f), 1e-5f));
  decomp_affine(Matrix3(), &p);
  EXPECT_TRUE(p.q.Equals(Quat(), 1e-6f) || p.q.Equals(-Quat(), 1e-6f));
  EXPECT_TRUE(p.k.Equals(Point3(1.0f, 1.0f, 1.0f), 1e-6f));
}
