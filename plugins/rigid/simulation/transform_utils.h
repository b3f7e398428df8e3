#pragma once
// Operations on the column-major 4x4 transforms of the simulation (column 3
// holds the translation). Node transforms may carry the node's scale and the
// simulation's scale factor; bodies need their rigid part.
#include <LinearMath/btTransform.h>
#include <glm/mat4x4.hpp>

namespace Quarvex {

// The rotation of m as a 4x4 matrix. A transform with no rotation to extract
// (a zero scale on an axis, a zero homogeneous component) gives the identity.
glm::mat4 RotationPart(const glm::mat4& m);

// The rigid part of m: its rotation, then its translation; scale, skew and
// perspective dropped.
glm::mat4 WithoutScale(const glm::mat4& m);

// What m does beyond its rigid part: WithoutScale(m)^-1 * m.
glm::mat4 ScalePart(const glm::mat4& m);

// The Bullet transform that maps points as m does (m without perspective).
btTransform ToBtTransform(const glm::mat4& m);
// The column-major matrix of a Bullet transform.
glm::mat4 FromBtTransform(const btTransform& transform);

// Whether columns 0 to 2 of a and b have lengths within eps of each other.
bool SameScale(const glm::mat4& a, const glm::mat4& b, float eps);

}  // namespace Quarvex
