/*
 * Checks the arithmetic of the point and color types with small hand-worked values. Results that
 * floats hold exactly are compared with ==, and those that may round go through EXPECT_FLOAT_EQ or
 * Equals. Zero vectors and tied components are included because they decide what callers get in
 * degenerate cases.
 */
#include <gtest/gtest.h>

#include "host/color.h"
#include "host/geom.h"

TEST(Point3, OperatorsFollowTheHost) {
  const Point3 a(1.0f, 2.0f, 3.0f), b(4.0f, -5.0f, 6.0f);
  EXPECT_EQ(a * b, Point3(4.0f, -10.0f, 18.0f));            // component-wise
  EXPECT_FLOAT_EQ(a % b, 4.0f - 10.0f + 18.0f);              // dot
  // Worked out: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13.
  EXPECT_EQ(a ^ b, Point3(27.0f, 6.0f, -13.0f));             // cross
  EXPECT_EQ(CrossProd(Point3::XAxis, Point3::YAxis), Point3::ZAxis);
  EXPECT_FLOAT_EQ(DotProd(a, b), a % b);
  EXPECT_EQ(2.0f * a, a * 2.0f);
  EXPECT_EQ(a / 2.0f, Point3(0.5f, 1.0f, 1.5f));
  EXPECT_EQ(-a + a, Point3::Origin);
  EXPECT_FLOAT_EQ(a[2], 3.0f);
}

TEST(Point3, LengthAndNormalize) {
  const Point3 p(3.0f, 0.0f, 4.0f);
  EXPECT_FLOAT_EQ(p.Length(), 5.0f);
  EXPECT_FLOAT_EQ(LengthSquared(p), 25.0f);
  EXPECT_FLOAT_EQ(Normalize(p).Length(), 1.0f);
  EXPECT_TRUE(FNormalize(p).Equals(Point3(0.6f, 0.0f, 0.8f)));
  // A zero vector stays zero instead of becoming NaN.
  EXPECT_EQ(Normalize(Point3::Origin), Point3::Origin);
  Point3 q(0.0f, 2.0f, 0.0f);
  q.Unify();
  EXPECT_EQ(q, Point3::YAxis);
}

TEST(Point3, MaxComponentIsByMagnitudeWithTiesToTheLowerAxis) {
  struct Case {
    Point3 p;
    int max, min;
  };
  // Signs are ignored: in (1, 3, -3) the last two tie at 3, so the maximum is axis 1, the lower
  // one.
  const Case cases[] = {
      {{1.0f, 2.0f, 3.0f}, 2, 0},  {{-5.0f, 2.0f, 3.0f}, 0, 1}, {{1.0f, -4.0f, 3.0f}, 1, 0},
      {{2.0f, 2.0f, 2.0f}, 0, 0},  {{1.0f, 3.0f, -3.0f}, 1, 0}, {{0.0f, 0.0f, 0.0f}, 0, 0},
      {{1.0f, 0.5f, 0.5f}, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.MaxComponent(), c.max) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(MinComponent(c.p), c.min) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
}

TEST(Point2And4, BasicArithmetic) {
  const Point2 a(3.0f, 4.0f);
  EXPECT_FLOAT_EQ(a.Length(), 5.0f);
  EXPECT_FLOAT_EQ(DotProd(a, Point2(1.0f, 1.0f)), 7.0f);
  EXPECT_EQ(Normalize(Point2()), Point2());
  const Point4 p(Point3(1.0f, 2.0f, 3.0f), 4.0f);
  EXPECT_EQ(p.XYZ(), Point3(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(DotProd(p, p), 30.0f);
}

TEST(Colors, ConversionsAndClamping) {
  // Components outside 0 to 1 are kept until ClampMinMax is called.
  Color c(1.5f, -0.25f, 0.5f);
  EXPECT_EQ(Point3(c), Point3(1.5f, -0.25f, 0.5f));
  c.ClampMinMax();
  EXPECT_EQ(c, Color(1.0f, 0.0f, 0.5f));
  const AColor a(c);
  EXPECT_EQ(a.a, 1.0f);
  // The product scales alpha as well, but converting to Color drops it.
  EXPECT_EQ(Color(a * 0.5f), Color(0.5f, 0.0f, 0.25f));
  EXPECT_EQ(AColor(Point4(1.0f, 2.0f, 3.0f, 4.0f))[3], 4.0f);
}
