// The host's decomp_affine and the core's QVMatrix4::decompose, held against
// each other: the same translation, sign, rotation and stretch factors, and
// stretches that differ exactly by the order in which they are applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "host/decomp.h"
#include "host/matrix3.h"
#include "math/matrix_convert.h"
#include "math/qvmatrix4.h"
#include "math/qvquat.h"

namespace {

using Quarvex::QVAffineParts;
using Quarvex::QVMatrix4;

float maxDiff(const Matrix3& a, const Matrix3& b) {
  float d = 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) d = std::max(d, std::fabs(a.GetRow(r)[c] - b.GetRow(r)[c]));
  return d;
}

Matrix3 rows(const QVMatrix4& m) { return m.toMatrix3(); }

// The stretch each one rebuilds by its own convention: the host's
// Inverse(u) * K * u, the core's U * K * U^T.
Matrix3 hostStretch(const AffineParts& p) {
  const Matrix3 u = p.u.ToMatrix();
  return Inverse(u) * ScaleMatrix(p.k) * u;
}
Matrix3 coreStretch(const QVAffineParts& p) {
  const QVMatrix4 u = p.u.toMatrix();
  return rows(QVMatrix4(QVMatrix4::Storage(u.storage() * QVMatrix4().setScale(p.k).storage() *
                                           u.storage().transpose())));
}

TEST(Decompositions, HostAndCoreAgreeOnATableOfMatrices) {
  struct Case {
    std::string name;
    Matrix3 m;
  };
  const Point3 t(3.0f, -7.5f, 12.0f);
  const Case cases[] = {
      {"identity", Matrix3()},
      {"translation", TransMatrix(t)},
      {"rotation about z", RotateZMatrix(0.7f)},
      {"rotation about a tilted axis", QFromAngAxis(2.1f, Point3(1.0f, -2.0f, 0.5f)).ToMatrix()},
      {"near half turn", RotateXMatrix(3.1f)},
      {"distinct axis scales", ScaleMatrix(Point3(3.0f, 1.0f, 2.0f))},
      {"scale, rotate, translate",
       ScaleMatrix(Point3(0.5f, 2.0f, 4.0f)) * RotateYMatrix(-1.2f) * TransMatrix(t)},
      {"rotated stretch",
       RotateZMatrix(0.4f) * ScaleMatrix(Point3(1.5f, 0.25f, 3.0f)) * RotateZMatrix(-0.4f) * RotateXMatrix(0.9f)},
      {"mirror", ScaleMatrix(Point3(-1.0f, 2.0f, 3.0f))},
      {"mirror with rotation", ScaleMatrix(Point3(2.0f, -0.5f, 1.0f)) * RotateXMatrix(0.3f) * TransMatrix(t)},
      {"shear", Matrix3(Point3(1.0f, 0.0f, 0.0f), Point3(0.6f, 1.0f, 0.0f), Point3(0.0f, 0.3f, 1.0f), t)},
      {"general", Matrix3(Point3(0.9f, -1.3f, 0.2f), Point3(0.4f, 1.1f, -1.7f), Point3(1.6f, 0.3f, 0.8f),
                          Point3(-2.0f, 5.0f, 1.0f))},
  };
  for (const Case& c : cases) {
    AffineParts host;
    decomp_affine(c.m, &host);
    QVAffineParts core;
    Quarvex::Shatter::matrixFromHost(c.m).decompose(core);

    EXPECT_EQ(core.t, host.t) << c.name;
    EXPECT_EQ(core.f, host.f) << c.name;
    // A quaternion and its negative are one rotation: compare the matrices.
    EXPECT_LT(maxDiff(rows(core.q.toMatrix()), host.q.ToMatrix()), 1e-4f) << c.name;
    const float size = std::max({host.k.x, host.k.y, host.k.z});
    // The host stretches before it rotates (M = S q), the core after (M = q S'):
    // S' = Inverse(q) S q.
    const Matrix3 q = host.q.ToMatrix();
    EXPECT_LT(maxDiff(coreStretch(core), Inverse(q) * hostStretch(host) * q), 1e-4f * size) << c.name;
    // The same stretch factors; each picks the frame closest to the identity
    // for its own stretch, so the order may differ.
    std::array<float, 3> hk{host.k.x, host.k.y, host.k.z}, ck{core.k.x, core.k.y, core.k.z};
    std::sort(hk.begin(), hk.end());
    std::sort(ck.begin(), ck.end());
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(ck[a], hk[a], 1e-4f * size) << c.name;
  }
}

}  // namespace
