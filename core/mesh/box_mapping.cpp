/*
 * Picks the box face that serves a normal and builds the six face matrices, both by inverting the
 * gizmo's matrix.
 */
#include "mesh/box_mapping.h"

#include <stdexcept>

namespace Quarvex {

namespace {
constexpr float kHalfPi = 1.57079632679489661923f;
constexpr float kPi = 3.14159265358979323846f;
}  // namespace

int getBoxMapAxis(const QVMapGizmo& g, Point3& dir) {
  if (!(dir.Length() > 0.0f)) dir = Point3(0.0f, 0.0f, 1.0f);
  QVMatrix4 inverse = g.tm;
  inverse.invert();  // a singular gizmo keeps its own matrix
  dir = inverse.transformVector(dir);
  const int a = dir.MaxComponent();
  // Even numbers are the positive faces: a = 1 with a negative component gives 3, the -Y face.
  return dir[a] < 0.0f ? 2 * a + 1 : 2 * a;
}

bool makeBoxMapMatrices(const QVMapGizmo& g, std::vector<QVMatrix4>& m) {
  if (m.size() < 6) throw std::invalid_argument("makeBoxMapMatrices needs six matrices");
  m[0].rotateY(kHalfPi).rotateX(kHalfPi);
  m[1].rotateY(-kHalfPi).rotateX(kHalfPi);
  m[2].rotateX(-kHalfPi).rotateY(kPi);
  m[3].rotateX(kHalfPi);
  m[5].rotateY(kPi);
  bool result = true;
  // m[4] has had no turn, so the +Z face uses the gizmo's own frame.
  for (int i = 0; i < 6; ++i) {
    m[i] = m[i] * g.tm;
    result = m[i].invert();
  }
  return result;
}

}  // namespace Quarvex
