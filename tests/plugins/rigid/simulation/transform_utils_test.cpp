/*
 * Checks the matrix helpers that strip scale from a transform, extract its rotation, convert a glm
 * matrix to a Bullet transform and compare scales. Inputs are mostly composed from a known
 * translation, rotation and scale, so a result can be set against the part it must recover. glm
 * indexes columns first: m[3] holds the translation, and m[0] to m[2] hold rotation and scale.
 */
#include "simulation/transform_utils.h"

#include <cfloat>
#include <cmath>
#include <random>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Quarvex;

struct RigidCase {
  glm::vec3 scale, axis;
  float angle;
  glm::vec3 translation;
};

// Leaves out c.scale, which the caller applies itself. The axis may have any length but zero,
// since it is normalized here.
glm::mat4 Rigid(const RigidCase& c) {
  return glm::translate(glm::mat4(1.0f), c.translation) * glm::rotate(glm::mat4(1.0f), c.angle, glm::normalize(c.axis));
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float eps) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

TEST(TransformUtils, WithoutScaleKeepsRotationAndTranslationWithUnitColumns) {
  const RigidCase cases[] = {
      {{2, 3, 0.5f}, {1, 2, 0.5f}, 0.7f, {1, 2, 3}},
      {{1, 1, 1}, {0, 0, 1}, 3.0f, {-5, 0, 2}},
      {{0.01f, 100, 7}, {1, -1, 1}, -2.2f, {1000, -300, 0.25f}},
      {{4, 4, 4}, {0, 1, 0}, 1.5707964f, {0, 0, 0}},
      {{1, 0.2f, 9}, {1, 0, 0}, 0.0f, {3, 3, 3}},
  };
  for (const RigidCase& c : cases) {
    const glm::mat4 rigid = Rigid(c);
    // With the scale on the right, it stretches the columns of the rotation without mixing them,
    // so it can be undone column by column.
    const glm::mat4 m = rigid * glm::scale(glm::mat4(1.0f), c.scale);
    const glm::mat4 result = WithoutScale(m);
    // The tolerance grows with the translation because float spacing does: the third case has
    // length about 1044 and allows about 0.1.
    ExpectNear(result, rigid, 1e-4f * std::max(1.0f, glm::length(c.translation)));
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(glm::length(result[col]), 1.0f, 1e-5f);
    glm::mat4 rotation = rigid;
    rotation[3] = glm::vec4(0, 0, 0, 1);
    ExpectNear(RotationPart(m), rotation, 1e-5f);
  }
}

TEST(TransformUtils, NoRotationToExtractGivesTheIdentityRotation) {
  // The zero y scale leaves a column without direction, so no rotation can be recovered. The
  // translation must still come through exactly.
  glm::mat4 flat = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) * glm::scale(glm::mat4(1.0f), glm::vec3(1, 0, 1));
  ExpectNear(RotationPart(flat), glm::mat4(1.0f), 0.0f);
  ExpectNear(WithoutScale(flat), glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), 0.0f);

  glm::mat4 noW(1.0f);
  // A w of 0 makes the matrix singular although its first three columns are those of the identity.
  // WithoutScale must still return finite values, keep 4, 5, 6 and set w to 1.
  noW[3] = glm::vec4(4, 5, 6, 0);
  ExpectNear(RotationPart(noW), glm::mat4(1.0f), 0.0f);
  const glm::mat4 rigid = WithoutScale(noW);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(rigid[c][r]));
  EXPECT_EQ(rigid[3], glm::vec4(4, 5, 6, 1));

  ExpectNear(RotationPart(glm::mat4(0.0f)), glm::mat4(1.0f), 0.0f);
}

TEST(TransformUtils, ToBtTransformMapsPointsAsTheMatrixDoes) {
  const btTransform identity = ToBtTransform(glm::mat4(1.0f));
  EXPECT_TRUE(identity == btTransform::getIdentity());

  std::mt19937 random(11);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int trial = 0; trial < 5; ++trial) {
    // The bottom row stays 0, 0, 0, 1 while the rest is random, so the matrix is affine but
    // generally no rotation. Scale and shear must survive the conversion too.
    glm::mat4 m(1.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) m[c][r] = value(random);
    const btTransform t = ToBtTransform(m);
    for (int i = 0; i < 20; ++i) {
      const glm::vec4 p(value(random), value(random), value(random), 1.0f);
      const glm::vec4 expected = m * p;
      const btVector3 got = t * btVector3(p.x, p.y, p.z);
      EXPECT_NEAR(got.x(), expected.x, 1e-4f);
      EXPECT_NEAR(got.y(), expected.y, 1e-4f);
      EXPECT_NEAR(got.z(), expected.z, 1e-4f);
    }
  }
}

TEST(TransformUtils, SameScaleComparesColumnLengthsOnly) {
  const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(2, 3, 4));
  // The rigid part on the left leaves the column lengths at 2, 3 and 4. Its own scale is left
  // empty because Rigid does not read it.
  const glm::mat4 moved = Rigid({{}, {1, 1, 0}, 1.1f, {5, -7, 2}}) * scale;
  // The third case stretches a column from 3 to 3.003, past its tolerance of 1e-4. The fourth goes
  // from 4 to 4.00004, well inside 1e-3.
  struct Case {
    glm::mat4 a, b;
    float eps;
    bool same;
  } cases[] = {
      {glm::mat4(1.0f), glm::mat4(1.0f), FLT_EPSILON, true},
      {scale, moved, 1e-5f, true},
      {scale, glm::scale(scale, glm::vec3(1, 1.001f, 1)), 1e-4f, false},
      {scale, glm::scale(scale, glm::vec3(1, 1, 1.00001f)), 1e-3f, true},
      {glm::mat4(1.0f), glm::scale(glm::mat4(1.0f), glm::vec3(1.1f, 1, 1)), 0.05f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameScale(c.a, c.b, c.eps), c.same);
}

}  // namespace
