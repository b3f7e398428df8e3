/*
 * Checks the quaternion type against the matrix builders, so both sides have to agree on angle
 * sign, axis and multiplication order. Fixed angles cover the conversions between angle-axis,
 * quaternion and matrix, and 500 seeded random rotations cover round trips, products and
 * quotients. Since q and -q stand for the same rotation, comparisons either align the sign first
 * or accept both.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <random>

#include "host/quat.h"

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Four independent normal values point equally in all directions of 4D space, so normalizing them
// gives evenly spread rotations.
Quat RandomRotation(std::mt19937& gen) {
  std::normal_distribution<float> n;
  Quat q(n(gen), n(gen), n(gen), n(gen));
  return q.Normalize();
}
}  // namespace

TEST(Quat, AngleAxisMatchesTheMatrixBuilders) {
  ASSERT_TRUE(QFromAngAxis(kPi / 3.0f, Point3::ZAxis).ToMatrix().Equals(RotateZMatrix(kPi / 3.0f), 1e-6f));
  ASSERT_TRUE(QFromAngAxis(0.7f, Point3::XAxis).ToMatrix().Equals(RotateXMatrix(0.7f), 1e-6f));
  const Point3 axis = Normalize(Point3(1.0f, -2.0f, 0.5f));
  EXPECT_TRUE(Quat(AngAxis(axis, 1.1f)).ToMatrix().Equals(RotAngleAxisMatrix(axis, 1.1f), 1e-6f));
  const AngAxis aa(QFromAngAxis(1.1f, axis));
  EXPECT_NEAR(aa.angle, 1.1f, 1e-5f);
  EXPECT_TRUE(aa.axis.Equals(axis, 1e-5f));
  EXPECT_EQ(AngAxis(Quat()).angle, 0.0f);
}

TEST(Quat, MatrixRoundTripAndProductOrder) {
  std::mt19937 gen(3);
  for (int i = 0; i < 500; ++i) {
    const Quat a = RandomRotation(gen), b = RandomRotation(gen);
    Quat back(a.ToMatrix());
    // The matrix has lost the sign of a, so back may be -a; without this step the component-wise
    // comparison could fail on a correct rotation.
    back.MakeClosest(a);
    EXPECT_TRUE(back.Equals(a, 1e-4f)) << i;
    // a * b rotates by a first, as the matrix product of row vectors does.
    EXPECT_TRUE((a * b).ToMatrix().Equals(a.ToMatrix() * b.ToMatrix(), 1e-4f)) << i;
    EXPECT_TRUE(((a / b) * b).Equals(a, 1e-5f) || ((a / b) * b).Equals(-a, 1e-5f)) << i;
  }
  // Scale in the matrix does not leak into the rotation.
  Quat q(ScaleMatrix(Point3(2.0f, 3.0f, 4.0f)) * RotateYMatrix(0.4f));
  EXPECT_TRUE(q.ToMatrix().Equals(RotateYMatrix(0.4f), 1e-5f));
}

TEST(Quat, SlerpAndMakeClosest) {
  const Quat p = QFromAngAxis(0.0f, Point3::ZAxis), q = QFromAngAxis(1.0f, Point3::ZAxis);
  EXPECT_TRUE(Slerp(p, q, 0.5f).Equals(QFromAngAxis(0.5f, Point3::ZAxis), 1e-6f));
  EXPECT_TRUE(Slerp(p, q, 0.0f).Equals(p, 1e-6f));
  EXPECT_TRUE(Slerp(p, q, 1.0f).Equals(q, 1e-6f));
  Quat far = -q;
  far.MakeClosest(p);
  EXPECT_TRUE(far.Equals(q));
  EXPECT_TRUE((q * q.Inverse()).Equals(Quat(), 1e-6f));
  Matrix3 back;
  q.MakeMatrix(back, true);
  // The true flag asks for the inverse rotation.
  EXPECT_TRUE(back.Equals(Inverse(q.ToMatrix()), 1e-6f));
}
