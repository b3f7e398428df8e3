/*
 * Checks an axis-aligned box as it grows by points and by union, is transformed and is tested for
 * overlap. A fresh box is empty, and adding it to another leaves the other unchanged, so boxes can
 * be gathered from an empty start.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "host/box3.h"

TEST(Box3, EmptyUntilAPointIsAdded) {
  Box3 b;
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.Contains(Point3::Origin));
  EXPECT_EQ(b.Width(), Point3::Origin);
  b += Point3(1.0f, 2.0f, 3.0f);
  EXPECT_FALSE(b.IsEmpty());
  EXPECT_EQ(b.pmin, b.pmax);
  b += Point3(-1.0f, 5.0f, 0.0f);
  EXPECT_EQ(b.Min(), Point3(-1.0f, 2.0f, 0.0f));
  EXPECT_EQ(b.Max(), Point3(1.0f, 5.0f, 3.0f));
  EXPECT_EQ(b.Center(), Point3(0.0f, 3.5f, 1.5f));
  EXPECT_EQ(b.Width(), Point3(2.0f, 3.0f, 3.0f));
  EXPECT_TRUE(b.Contains(Point3(1.0f, 5.0f, 3.0f)));  // inclusive
  EXPECT_FALSE(b.Contains(Point3(1.01f, 5.0f, 3.0f)));
  b.Init();
  EXPECT_TRUE(b.IsEmpty());
}

TEST(Box3, UnionWithEmptyBoxesAndTransform) {
  Box3 a(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
  Box3 e;
  EXPECT_EQ(a + e, a);
  EXPECT_EQ(e + a, a);
  EXPECT_TRUE((e + Box3()).IsEmpty());
  EXPECT_TRUE((e * TransMatrix(Point3(5.0f, 0.0f, 0.0f))).IsEmpty());

  // A 45 degree turn moves the corners (1,0), (1,1) and (0,1) to (0.707,0.707), (0,1.414) and
  // (-0.707,0.707); the result encloses them all.
  const Box3 r = a * RotateZMatrix(std::numbers::pi_v<float> / 4.0f);
  EXPECT_NEAR(r.pmin.x, -0.70710677f, 1e-5f);
  EXPECT_NEAR(r.pmax.x, 0.70710677f, 1e-5f);
  EXPECT_NEAR(r.pmax.y, 1.4142135f, 1e-5f);
  EXPECT_NEAR(r.pmin.y, 0.0f, 1e-5f);
  // Touching at one corner counts as overlap.
  EXPECT_TRUE(a.Intersects(Box3(Point3(1.0f, 1.0f, 1.0f), Point3(2.0f, 2.0f, 2.0f))));
  EXPECT_FALSE(a.Intersects(Box3(Point3(1.5f, 0.0f, 0.0f), Point3(2.0f, 1.0f, 1.0f))));
  EXPECT_FALSE(a.Intersects(e));
  EXPECT_EQ(a[7], Point3(1.0f, 1.0f, 1.0f));
  EXPECT_EQ(a[1], Point3(1.0f, 0.0f, 0.0f));
}
