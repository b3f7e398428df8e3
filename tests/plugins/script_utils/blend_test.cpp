// Utils.blendMatrices: the inputs at the ends, rotations the short way,
// and a mirrored transform blended with a plain one stays invertible.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/quat.h"
#include "interfaces/matrix_blend.h"
#include "script_utils_scene.h"

namespace {

using Kzt::Max::BlendMatrices;

float Distance(const Matrix3& a, const Matrix3& b) {
  float d = 0.0f;
  for (int r = 0; r < 4; ++r) d = std::max(d, Length(a.GetRow(r) - b.GetRow(r)));
  return d;
}

float Det(const Matrix3& m) { return DotProd(CrossProd(m.GetRow(0), m.GetRow(1)), m.GetRow(2)); }

Matrix3 Transform(const Point3& scale, const Quat& q, const Point3& t) {
  return ScaleMatrix(scale) * q.ToMatrix() * TransMatrix(t);
}

class MatrixBlend : public mxstest::ScriptUtilsScene {};

TEST_F(MatrixBlend, WeightsZeroAndOneGiveTheInputs) {
  const Matrix3 a = Transform(Point3(1, 2, 3), QFromAngAxis(0.7f, Normalize(Point3(1, 1, 0))), Point3(4, 5, 6));
  const Matrix3 b = Transform(Point3(0.5f, 0.5f, 2.0f), QFromAngAxis(-1.2f, Point3(0, 0, 1)), Point3(-3, 0, 9));
  Matrix3 mirrored = b * ScaleMatrix(Point3(-1, 1, 1));
  for (const Matrix3* m2 : {&b, static_cast<const Matrix3*>(&mirrored)}) {
    EXPECT_LT(Distance(BlendMatrices(a, *m2, 0.0f), a), 1e-4f);
    EXPECT_LT(Distance(BlendMatrices(a, *m2, 1.0f), *m2), 1e-4f);
  }
  // Through the script call: a matrix value.
  Value* v = mxstest::CallUtils(L"blendMatrices", {new Matrix3Value(a), new Matrix3Value(b), new Float(1.0f)});
  ASSERT_NE(dynamic_cast<Matrix3Value*>(v), nullptr);
  EXPECT_LT(Distance(v->to_matrix3(), b), 1e-4f);
}

TEST_F(MatrixBlend, HalfwayMovesAndTurnsHalfwayTheShortWay) {
  const Quat turn = QFromAngAxis(std::numbers::pi_v<float> / 2, Point3(0, 0, 1));
  const Matrix3 a = TransMatrix(Point3(0, 0, 0));
  // The same turn given by its negated quaternion: the matrix is the same,
  // and the blend must not take the long way round.
  const Quat negated = -turn;
  const Matrix3 b = negated.ToMatrix() * TransMatrix(Point3(10, 20, 30));
  const Matrix3 half = BlendMatrices(a, b, 0.5f);
  const Matrix3 expected = QFromAngAxis(std::numbers::pi_v<float> / 4, Point3(0, 0, 1)).ToMatrix() *
                           TransMatrix(Point3(5, 10, 15));
  EXPECT_LT(Distance(half, expected), 1e-4f);
}

TEST_F(MatrixBlend, AMirroredAndAPlainTransformBlendToAnInvertibleOne) {
  const Matrix3 plain = TransMatrix(Point3(1, 2, 3));
  const Matrix3 mirrored = ScaleMatrix(Point3(1, 1, -1)) * TransMatrix(Point3(3, 2, 1));
  for (float w : {0.25f, 0.5f, 0.75f}) {
    SCOPED_TRACE(w);
    const Matrix3 m = BlendMatrices(plain, mirrored, w);
    EXPECT_GT(std::fabs(Det(m)), 0.5f);
    // The sign of the nearer input.
    EXPECT_EQ(Det(m) > 0.0f, w <= 0.5f);
    EXPECT_LT(Length(m.GetTrans() - Point3(1.0f + 2.0f * w, 2.0f, 3.0f - 2.0f * w)), 1e-4f);
  }
}

}  // namespace
