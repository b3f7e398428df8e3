/*
 * Checks boxes, 4x4 matrices, quaternions, affine decomposition and barycentric weights, with
 * tables of hand-worked results and with seeded random input. Points are row vectors throughout,
 * so the matrix applied first stands on the left of a product. The decomposition cases rebuild
 * matrices from the parts and compare those, since quaternions and stretch axes can differ in form
 * and still mean the same.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "host/decomp.h"
#include "math/barycentric.h"
#include "math/matrix_convert.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "math/qvquat.h"
#include "support/math_expect.h"

namespace Quarvex {
namespace {

constexpr float kPi = 3.14159265358979323846f;

Point3 P(float x, float y, float z) { return Point3(x, y, z); }
// Lets table rows keep plain brace lists and turn into points only where they are used.
Point3 P(const std::array<float, 3>& a) { return Point3(a[0], a[1], a[2]); }
Point2 P2(float x, float y) { return Point2(x, y); }

using qvtest::expectNear;
using qvtest::maxDiff;

TEST(BBox, ExtendMergeAndEmptiness) {
  QVBBox box;
  EXPECT_TRUE(box.isEmpty());
  // An empty box has its limits the wrong way round. The first point then replaces both of them,
  // and merging an empty box into another changes nothing.
  EXPECT_EQ(box.min().x, FLT_MAX);
  EXPECT_EQ(box.max().z, -FLT_MAX);
  box.extend(P(1, 2, 3));
  EXPECT_FALSE(box.isEmpty());
  expectNear(box.min(), P(1, 2, 3), 0);
  expectNear(box.max(), P(1, 2, 3), 0);
  const QVBBox before = box;
  box.merge(QVBBox());
  expectNear(box.min(), before.min(), 0);
  expectNear(box.max(), before.max(), 0);
  // Each axis is merged on its own: x grows at the low end from 1 to -1, while y and z keep their
  // minimum and grow at the top.
  box.merge(QVBBox(P(-1, 5, 3), P(0, 6, 4)));
  expectNear(box.min(), P(-1, 2, 3), 0);
  expectNear(box.max(), P(1, 6, 4), 0);
}

TEST(BBox, TransformedBoundsTheMappedCorners) {
  QVMatrix4 m;
  // The turn comes first and the shift second, so the box turns about the origin before it moves
  // to x = 10.
  m.setRotationZ(kPi / 4).translate(P(10, 0, 0));
  const QVBBox b = QVBBox(P(0, 0, 0), P(1, 1, 2)).transformed(m);
  const float h = std::sqrt(2.0f) / 2.0f;
  // Corner (0, 1) goes to x = -h and (1, 0) to x = h, before the shift. Mapping only the minimum
  // and maximum corners would put both at x = 10 and lose this width.
  expectNear(b.min(), P(10 - h, 0, 0), 1e-5f);
  expectNear(b.max(), P(10 + h, 2 * h, 2), 1e-5f);
}

TEST(BBox, RaySlabTest) {
  const QVBBox unit(P(0, 0, 0), P(1, 1, 1));
  struct Case {
    const char* name;
    std::array<float, 3> origin, dir;
    bool hit;
    float tNear, tFar;
  };
  // Distances are counted in lengths of the direction, so doubling it halves them, from 5 and 6 to
  // 2.5 and 3. An origin inside gives a negative near value and still hits; a box behind is a miss
  // because the far value is negative too. In the row that passes beside, x is entered at 5 but y
  // is left at -2, so near exceeds far.
  const Case cases[] = {
      {"through along x", {-5, 0.5f, 0.5f}, {1, 0, 0}, true, 5, 6},
      {"diagonal", {-1, -1, -1}, {1, 1, 1}, true, 1, 2},
      {"scaled direction", {-5, 0.5f, 0.5f}, {2, 0, 0}, true, 2.5f, 3},
      {"origin inside", {0.5f, 0.5f, 0.5f}, {0, 0, -1}, true, -0.5f, 0.5f},
      {"box behind the origin", {5, 0.5f, 0.5f}, {1, 0, 0}, false, -5, -4},
      {"passes beside", {-5, 3, 0.5f}, {1, 1, 0}, false, 5, -2},
      // Parallel to a slab and outside it: a miss, whatever the other axes say.
      {"parallel, outside y slab", {-5, 10, 0}, {1, 0, 0}, false, 5, 6},
      {"parallel, outside z slab", {0.5f, -3, 2}, {0, 1, 0}, false, 3, 4},
      {"parallel, on the slab face", {-5, 1, 0.5f}, {1, 0, 0}, true, 5, 6},
  };
  for (const Case& c : cases) {
    // These start values must not leak into the result, so they lie far from the expected ones.
    // The distances are compared for misses as well as for hits.
    float tNear = 123, tFar = 456;
    EXPECT_EQ(unit.intersectRay(QVRay(P(c.origin), P(c.dir)), tNear, tFar), c.hit) << c.name;
    EXPECT_NEAR(tNear, c.tNear, 1e-6f) << c.name;
    EXPECT_NEAR(tFar, c.tFar, 1e-6f) << c.name;
  }
  // A zero direction places no limit: the caller's interval decides.
  float tNear = -1, tFar = 2;
  EXPECT_TRUE(unit.intersectRay(QVRay(P(0.5f, 0.5f, 0.5f), P(0, 0, 0)), tNear, tFar));
  EXPECT_EQ(tNear, -1);
  EXPECT_EQ(tFar, 2);
  // With no direction the origin alone decides, and x = 5 lies outside the box.
  EXPECT_FALSE(unit.intersectRay(QVRay(P(5, 0.5f, 0.5f), P(0, 0, 0)), tNear, tFar));
}

TEST(Matrix4, BuildersFollowTheRowVectorConvention) {
  const Point3 p = P(1, 2, 3);
  struct Case {
    const char* name;
    QVMatrix4 m;
    std::array<float, 3> expected;
  };
  // Calls without the pre prefix act after what the matrix already does, and those with it act
  // before. For (1, 2, 3), scale after the turn gives (-2, 1, 3) and then (-2, 10, 3), while
  // preScale first makes (1, 20, 3), which turns to (-20, 1, 3).
  const Case cases[] = {
      {"identity", QVMatrix4(true), {1, 2, 3}},
      {"zero", QVMatrix4(false), {0, 0, 0}},
      {"translation", QVMatrix4().setTranslation(P(10, 20, 30)), {11, 22, 33}},
      {"scale", QVMatrix4().setScale(P(2, 3, 4)), {2, 6, 12}},
      {"rotation x", QVMatrix4().setRotationX(kPi / 2), {1, -3, 2}},
      {"rotation y", QVMatrix4().setRotationY(kPi / 2), {3, 2, -1}},
      {"rotation z", QVMatrix4().setRotationZ(kPi / 2), {-2, 1, 3}},
      {"scale then translate", QVMatrix4().setScale(P(2, 2, 2)).translate(P(1, 0, 0)), {3, 4, 6}},
      {"rotateZ after translation", QVMatrix4().setTranslation(P(1, 0, 0)).rotateZ(kPi / 2), {-2, 2, 3}},
      {"scale after rotation", QVMatrix4().setRotationZ(kPi / 2).scale(P(1, 10, 1)), {-2, 10, 3}},
      {"preScale", QVMatrix4().setRotationZ(kPi / 2).preScale(P(1, 10, 1)), {-20, 1, 3}},
      {"preRotateX", QVMatrix4().setTranslation(P(0, 1, 0)).preRotateX(kPi / 2), {1, -2, 2}},
      // The axis-angle builder is the transpose of the axis builders.
      {"axis-angle about z", QVMatrix4().setRotation(P(0, 0, 1), kPi / 2), {2, -1, 3}},
  };
  for (const Case& c : cases) {
    const Point3 q = c.m.transformPoint(p);
    EXPECT_NEAR(q.x, c.expected[0], 1e-5f) << c.name;
    EXPECT_NEAR(q.y, c.expected[1], 1e-5f) << c.name;
    EXPECT_NEAR(q.z, c.expected[2], 1e-5f) << c.name;
    // The product operator accepts the point on either side, and both ways must match
    // transformPoint exactly.
    expectNear(p * c.m, q, 0);
    expectNear(c.m * p, q, 0);
  }
  const QVMatrix4 t = QVMatrix4().setTranslation(P(5, 5, 5)).rotateZ(kPi / 2);
  // A direction is turned but not shifted, so the translation of 5 must not show up.
  expectNear(t.transformVector(P(1, 0, 0)), P(0, 1, 0), 1e-6f);
}

TEST(Matrix4, EqualityIgnoresColumnThreeAndIdentityIsExact) {
  QVMatrix4 a, b;
  // Column 3 plays no part in the comparison, but isIdentity does look at it: the same matrix
  // equals the identity and is still not reported as one.
  b(0, 3) = 5;
  b(3, 3) = 2;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(b.isIdentity());
  // Even so small a change in the translation row counts, because equality has no tolerance.
  b(3, 2) = 1e-30f;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.isIdentity());

  QVMatrix4 m = QVMatrix4().setRotationZ(0.3f).translate(P(7, 8, 9));
  // The host's matrix has four rows of three, so column 3 is dropped and the rest must carry over
  // bit for bit.
  const Matrix3 m3 = m.toMatrix3();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m3.GetRow(i)[j], m(i, j));
}

TEST(Matrix4, InverseAndTheSingularCase) {
  QVMatrix4 m = QVMatrix4().setScale(P(2, 3, 4)).rotateX(0.7f).rotateZ(-1.1f).translate(P(1, -2, 5));
  QVMatrix4 inv = m;
  // Failure is reported on standard output as well as by the return value, so the stream is
  // captured to show that success stays silent.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(inv.invert());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_LT(maxDiff(m * inv, QVMatrix4()), 1e-5f);
  expectNear(inv.transformPoint(m.transformPoint(P(3, 4, 5))), P(3, 4, 5), 1e-4f);

  struct Singular {
    const char* name;
    QVMatrix4 m;
  };
  QVMatrix4 flat = QVMatrix4().setScale(P(1, 0, 1));
  QVMatrix4 repeatedRow;
  // Two equal rows make the determinant zero although no entry of the matrix looks suspicious by
  // itself.
  for (int j = 0; j < 4; ++j) repeatedRow(1, j) = repeatedRow(0, j);
  const Singular singular[] = {{"zero", QVMatrix4(false)}, {"flattened", flat}, {"repeated row", repeatedRow}};
  for (const Singular& s : singular) {
    QVMatrix4 work = s.m;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(work.invert()) << s.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Matrix singular in solver.\n") << s.name;
    // A failed inversion must leave the matrix exactly as it was, so callers still hold their old
    // values.
    EXPECT_EQ(maxDiff(work, s.m), 0.0f) << s.name;
  }

  // A small gizmo is not singular: only a zero pivot is.
  QVMatrix4 tiny = QVMatrix4().setScale(P(0.02f, 0.02f, 0.02f)).rotateY(0.4f).translate(P(3, 3, 3));
  QVMatrix4 tinyInv = tiny;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(tinyInv.invert());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_LT(maxDiff(tiny * tinyInv, QVMatrix4()), 1e-4f);
}

TEST(Matrix4, NormalFrameCarriesMinusZOntoTheNormal) {
  const QVMatrix4 up = QVMatrix4().setNormalFrame(P(0, 0, 1), 0.001f);
  // Bringing -z onto +z takes a half turn, and the one about the x axis is expected.
  EXPECT_LT(maxDiff(up, QVMatrix4().setRotation(P(1, 0, 0), kPi)), 1e-6f);
  // The normal is already -z here, so nothing needs turning. The zero vector below has no
  // direction and gives the identity too.
  EXPECT_TRUE(QVMatrix4().setNormalFrame(P(0, 0, -1), 0.001f).isIdentity());
  EXPECT_TRUE(QVMatrix4().setNormalFrame(P(0, 0, 0), 0.001f).isIdentity());
  std::mt19937 rng(7);
  std::normal_distribution<float> g;
  for (int i = 0; i < 50; ++i) {
    Point3 n = P(g(rng), g(rng), g(rng));
    // Three independent normal values, scaled to length 1, favour no direction.
    n = n / n.Length();
    const QVMatrix4 frame = QVMatrix4().setNormalFrame(n, 1e-6f);
    expectNear(frame.transformVector(P(0, 0, -1)), n, 1e-5f);
  }
}

TEST(Quat, ToMatrix) {
  EXPECT_TRUE(QVQuat().toMatrix().isIdentity());
  const float h = std::sqrt(0.5f);
  // 90 degrees about z, read as a column-vector rotation like setRotation.
  const QVMatrix4 m = QVQuat(0, 0, h, h).toMatrix();
  EXPECT_LT(maxDiff(m, QVMatrix4().setRotation(P(0, 0, 1), kPi / 2)), 1e-6f);
  // Its w < 0 twin comes back as the inverse rotation: decompose avoids it.
  const QVMatrix4 twin = QVQuat(0, 0, -h, -h).toMatrix();
  EXPECT_LT(maxDiff(twin, QVMatrix4().setRotation(P(0, 0, 1), -kPi / 2)), 1e-6f);
  QVColor c(0.1f, 0.2f, 0.3f, 0.4f);
  c.set(1, 2, 3, 4);
  EXPECT_EQ(c.r(), 1);
  EXPECT_EQ(c.a(), 4);
  // The default colour is opaque.
  EXPECT_EQ(QVColor().a(), 1);
}

// A uniformly random rotation as a QVMatrix4.
QVMatrix4 randomRotation(std::mt19937& rng) {
  std::normal_distribution<float> g;
  Point3 axis = P(g(rng), g(rng), g(rng));
  axis = axis / axis.Length();
  std::uniform_real_distribution<float> angle(-kPi, kPi);
  return QVMatrix4().setRotation(axis, angle(rng));
}

TEST(Decompose, GivesBackTheRotationOfRotationMatrices) {
  std::mt19937 rng(2024);
  float worst = 0.0f;
  for (int i = 0; i < 2000; ++i) {
    const QVMatrix4 r = randomRotation(rng);
    QVAffineParts parts;
    r.decompose(parts);
    // The conversion back to a matrix depends on this sign.
    EXPECT_GE(parts.q.w, 0.0f);
    EXPECT_EQ(parts.f, 1.0f);
    // Only the largest error is kept, so 2000 rounds end in a single check of precision.
    worst = std::max(worst, maxDiff(parts.q.toMatrix(), r, 3));
    // A pure rotation stretches nothing, so all three factors are 1.
    expectNear(parts.k, P(1, 1, 1), 1e-4f);
  }
  // asin loses precision near half turns, where w is close to 0.
  EXPECT_LT(worst, 2e-3f);
  // Half turns and the identity, where w is 0 or the trace is small.
  for (const QVMatrix4& r : {QVMatrix4(), QVMatrix4().setRotationX(kPi), QVMatrix4().setRotationY(kPi),
                             QVMatrix4().setRotationZ(kPi), QVMatrix4().setRotationZ(kPi - 1e-3f)}) {
    QVAffineParts parts;
    r.decompose(parts);
    EXPECT_LT(maxDiff(parts.q.toMatrix(), r, 3), 2e-3f);
  }
}

TEST(Decompose, GivesTheStretchOfTranslateRotateScaleMatrices) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> scale(0.1f, 5.0f);
  std::uniform_real_distribution<float> shift(-100.0f, 100.0f);
  for (int i = 0; i < 500; ++i) {
    const Point3 s = P(scale(rng), scale(rng), scale(rng));
    const QVMatrix4 r = randomRotation(rng);
    const Point3 t = P(shift(rng), shift(rng), shift(rng));
    // Scale, then rotate, then translate (row vectors).
    QVMatrix4 m = QVMatrix4().setScale(s) * r;
    // The shift is applied last and so stands unchanged in the last row, which is why t can be
    // compared without tolerance below.
    m.translate(t);
    QVAffineParts parts;
    m.decompose(parts);
    expectNear(parts.t, t, 0);
    EXPECT_EQ(parts.f, 1.0f);
    EXPECT_GE(parts.q.w, 0.0f);
    EXPECT_GE(parts.u.w, 0.0f);
    EXPECT_LT(maxDiff(parts.q.toMatrix(), r, 3), 1e-4f) << i;
    // The polar stretch R^T S R equals U K U^T.
    const QVMatrix4 expected = QVMatrix4(QVMatrix4::Storage(r.storage().transpose() *
                                                            QVMatrix4().setScale(s).storage() * r.storage()));
    const QVMatrix4 u = parts.u.toMatrix();
    // The axes in u and the factors in k may come in another order and still describe one stretch,
    // so the product is compared instead of its parts.
    const QVMatrix4 got = QVMatrix4(QVMatrix4::Storage(
        u.storage() * QVMatrix4().setScale(parts.k).storage() * u.storage().transpose()));
    EXPECT_LT(maxDiff(got, expected, 3), 1e-3f * std::max({s.x, s.y, s.z})) << i;
    std::vector<float> want{s.x, s.y, s.z}, have{parts.k.x, parts.k.y, parts.k.z};
    // Sorting removes the freedom of order before the factors are compared one by one.
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    // After sorting, want[2] is the largest scale, so the tolerance follows the size of the
    // matrix.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(have[a], want[a], 1e-4f * want[2]) << i;
  }
}

TEST(Decompose, MirrorAndFlatMatrices) {
  QVAffineParts parts;
  // One negative scale makes the determinant negative. The mirroring is given separately in f,
  // which leaves q a proper rotation.
  QVMatrix4().setScale(P(-2, 1, 1)).decompose(parts);
  EXPECT_EQ(parts.f, -1.0f);
  // A flattened matrix still decomposes to a rotation and finite factors.
  QVMatrix4 flat = QVMatrix4().setScale(P(2, 0, 1)) * QVMatrix4().setRotationZ(0.5f);
  flat.decompose(parts);
  for (float v : {parts.q.x, parts.q.y, parts.q.z, parts.q.w, parts.k.x, parts.k.y, parts.k.z})
    EXPECT_TRUE(std::isfinite(v));
  std::vector<float> k{parts.k.x, parts.k.y, parts.k.z};
  std::sort(k.begin(), k.end());
  // The factor 0 of the flattened axis must come back as it is, next to the untouched 1 and 2.
  EXPECT_NEAR(k[0], 0, 1e-5f);
  EXPECT_NEAR(k[1], 1, 1e-5f);
  EXPECT_NEAR(k[2], 2, 1e-5f);
}

// The core's decomposition and the host's split the same polar rotation out of
// a matrix; the core keeps the stretch on the right (M = R S'), the host on
// the left (M = S R), so S' = R^T S R.
TEST(Decompose, AgreesWithTheHostDecomposition) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> e(-2.0f, 2.0f);
  std::uniform_real_distribution<float> shift(-50.0f, 50.0f);
  int compared = 0;
  for (int i = 0; i < 400; ++i) {
    const Matrix3 m(P(e(rng), e(rng), e(rng)), P(e(rng), e(rng), e(rng)), P(e(rng), e(rng), e(rng)),
                    P(shift(rng), shift(rng), shift(rng)));
    const QVMatrix4 core = Shatter::matrixFromHost(m);
    // Near-singular matrices leave the rotation ill-defined.
    if (std::fabs(DotProd(CrossProd(m.GetRow(0), m.GetRow(1)), m.GetRow(2))) < 0.05f) continue;
    // Counts the matrices that were not skipped. The check after the loop makes sure that at least
    // 301 of the 400 took part, so the case cannot pass by skipping its work.
    ++compared;
    AffineParts host;
    decomp_affine(m, &host);
    QVAffineParts parts;
    core.decompose(parts);
    expectNear(parts.t, host.t, 0);
    EXPECT_EQ(parts.f, host.f) << i;
    // The host's rotation is taken through its own conversion to a matrix, so the two quaternion
    // conventions never meet directly.
    const QVMatrix4 r = Shatter::matrixFromHost(host.q.ToMatrix());
    EXPECT_LT(maxDiff(parts.q.toMatrix(), r, 3), 2e-3f) << i;
    const Matrix3 hu = host.u.ToMatrix();
    const QVMatrix4 hostStretch = Shatter::matrixFromHost(Inverse(hu) * ScaleMatrix(host.k) * hu);
    const QVMatrix4 cu = parts.u.toMatrix();
    const QVMatrix4 coreStretch(QVMatrix4::Storage(cu.storage() * QVMatrix4().setScale(parts.k).storage() *
                                                   cu.storage().transpose()));
    // Moves the host's stretch to the other side of the rotation, so both stretches are written in
    // the same frame.
    const QVMatrix4 expected(QVMatrix4::Storage(r.storage().transpose() * hostStretch.storage() * r.storage()));
    EXPECT_LT(maxDiff(coreStretch, expected, 3), 2e-3f) << i;
    std::vector<float> a{parts.k.x, parts.k.y, parts.k.z}, b{host.k.x, host.k.y, host.k.z};
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-3f) << i;
  }
  EXPECT_GT(compared, 300);
}

TEST(Barycentric, WeightsAndDegenerateCases) {
  const Point3 a = P(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  expectNear(calcBarycentric(a, b, c, b), P(0, 1, 0), 1e-6f);
  // The height of 7 above the triangle has no effect. Along ab the point is at 0.5 / 2 = 0.25,
  // along ac likewise, and the first corner gets the remaining 0.5.
  expectNear(calcBarycentric(a, b, c, P(0.5f, 0.5f, 7)), P(0.5f, 0.25f, 0.25f), 1e-6f);
  // The three corners lie on one line, so there is no area to divide by and the weights are zero
  // instead of infinite.
  expectNear(calcBarycentric(a, b, P(4, 0, 0), P(1, 1, 1)), P(0, 0, 0), 0);

  Point2 ab, ac;
  float d00, d01, d11, denom;
  prepareBarycentric2D(P2(1, 1), P2(3, 1), P2(1, 3), ab, ac, d00, d01, d11, denom);
  // The last argument is the offset from the first corner, not a position. With sides (2, 0) and
  // (0, 2), the offset (1, 1) is half of each, which leaves 0 for the first corner.
  expectNear(calcBarycentric2D(d00, d01, d11, denom, ab, ac, P2(1, 1)), P(0, 0.5f, 0.5f), 1e-6f);
  expectNear(calcBarycentric2D(d00, d01, d11, denom, ab, ac, P2(0, 0)), P(1, 0, 0), 1e-6f);
  prepareBarycentric2D(P2(0, 0), P2(1, 1), P2(2, 2), ab, ac, d00, d01, d11, denom);
  // The sides (1, 1) and (2, 2) have the dot products 2, 4 and 8, and 2 * 8 - 4 * 4 is exactly 0,
  // so no tolerance is needed.
  EXPECT_EQ(denom, 0.0f);
  expectNear(calcBarycentric2D(d00, d01, d11, denom, ab, ac, P2(1, 0)), P(0, 0, 0), 0);

  Point3 zero = P(0, 0, 0);
  // Even with a limit of 0 a zero vector is refused, since it has no length to divide by.
  EXPECT_FALSE(normalizeSafe(zero, 0.0f));
  Point3 shortOne = P(0.001f, 0, 0);
  EXPECT_FALSE(normalizeSafe(shortOne, 0.01f));
  // A vector under the limit is left as it was and not partly scaled.
  expectNear(shortOne, P(0.001f, 0, 0), 0);
  Point3 v = P(3, 0, 4);
  EXPECT_TRUE(normalizeSafe(v, 0.01f));
  // The length of (3, 0, 4) is 5, which gives 3 / 5 and 4 / 5.
  expectNear(v, P(0.6f, 0, 0.8f), 1e-6f);
}

}  // namespace
}  // namespace Quarvex
