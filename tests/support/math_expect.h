// Comparisons of the core's points and matrices with a tolerance, shared by
// the math and mesh tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/geom.h"
#include "math/qvmatrix4.h"

namespace qvtest {

inline void expectNear(const Point3& a, const Point3& b, float tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The largest entry difference over the leading n x n block.
inline float maxDiff(const Quarvex::QVMatrix4& a, const Quarvex::QVMatrix4& b, int n = 4) {
  float d = 0.0f;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) d = std::max(d, std::fabs(a(i, j) - b(i, j)));
  return d;
}

}  // namespace qvtest
