/*
 * Turns a quaternion into a matrix by way of axis and angle, through QVMatrix4::setRotation.
 */
#include "math/qvquat.h"

#include <cmath>

#include "math/qvmatrix4.h"

namespace Quarvex {

QVMatrix4 QVQuat::toMatrix() const {
  Point3 axis(0.0f, 0.0f, 1.0f);
  float angle = 0.0f;
  // Near |w| = 1, s approaches 0 and cannot serve as a divisor, so the identity stays.
  if (1.0f - std::fabs(w) > 1.1920929e-7f) {
    float s = std::sqrt(1.0f - w * w);
    if (std::isnan(s)) s = 0.0f;
    angle = 2.0f * std::asin(s);
    if (std::isnan(angle)) angle = s > 0.0f ? 3.14159265358979323846f : -3.14159265358979323846f;
    axis = Point3(x / s, y / s, z / s);
  }
  QVMatrix4 m;
  m.setRotation(axis, angle);
  return m;
}

}  // namespace Quarvex
