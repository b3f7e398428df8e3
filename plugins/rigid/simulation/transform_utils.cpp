/*
 * Separates the rigid motion in a matrix from its scale, and converts rigid transforms between glm
 * and Bullet. One decomposition feeds all the splitting functions: they rebuild a matrix from its
 * rotation, with or without the translation, and the scale is whatever remains of the input.
 */
#include "simulation/transform_utils.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace Quarvex {

namespace {

struct RigidParts {
  // The glm constructor takes w first, so this is the identity.
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 translation{0.0f};
};

bool IsFinite(const glm::quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

RigidParts Decompose(const glm::mat4& m) {
  RigidParts parts;
  glm::vec3 scale, translation, skew;
  glm::vec4 perspective;
  glm::quat rotation;
  if (glm::decompose(m, scale, rotation, translation, skew, perspective)) {
    parts.translation = translation;
    // A rotation with a NaN or infinite component is replaced by the identity, while the
    // translation is still used.
    if (IsFinite(rotation)) parts.rotation = rotation;
  } else {
    // decompose gives up before or without a rotation: keep the identity and
    // take the translation column as it stands.
    const float w = m[3][3];
    parts.translation = w != 0.0f ? glm::vec3(m[3]) / w : glm::vec3(m[3]);
  }
  return parts;
}

}  // namespace

glm::mat4 RotationPart(const glm::mat4& m) { return glm::mat4_cast(Decompose(m).rotation); }

glm::mat4 WithoutScale(const glm::mat4& m) {
  const RigidParts parts = Decompose(m);
  glm::mat4 result = glm::mat4_cast(parts.rotation);
  result[3] = glm::vec4(parts.translation, 1.0f);
  return result;
}

// The rigid part is taken off from the left, so WithoutScale(m) * ScalePart(m) gives m again, up
// to rounding.
glm::mat4 ScalePart(const glm::mat4& m) { return glm::inverse(WithoutScale(m)) * m; }

btTransform ToBtTransform(const glm::mat4& m) {
  // glm indexes by column first and btMatrix3x3 takes its elements row by row, hence the swapped
  // indices.
  const btMatrix3x3 basis(m[0][0], m[1][0], m[2][0],
                          m[0][1], m[1][1], m[2][1],
                          m[0][2], m[1][2], m[2][2]);
  return btTransform(basis, btVector3(m[3][0], m[3][1], m[3][2]));
}

glm::mat4 FromBtTransform(const btTransform& transform) {
  glm::mat4 m(1.0f);
  const btMatrix3x3& basis = transform.getBasis();
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) m[column][row] = basis[row][column];
  const btVector3& origin = transform.getOrigin();
  m[3] = glm::vec4(origin.x(), origin.y(), origin.z(), 1.0f);
  return m;
}

// Compares the lengths of the axis columns, so rotation and mirroring do not count. Lengths 2 and
// 2.05 match with eps 0.1.
bool SameScale(const glm::mat4& a, const glm::mat4& b, float eps) {
  for (int c = 0; c < 3; ++c)
    if (std::fabs(glm::length(a[c]) - glm::length(b[c])) > eps) return false;
  return true;
}

}  // namespace Quarvex
