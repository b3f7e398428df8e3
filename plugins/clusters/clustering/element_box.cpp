/*
 * Grows axis-aligned boxes: a point is treated as a box whose two corners coincide, and an empty
 * box is replaced by what joins it rather than widened.
 */
#include "clustering/element_box.h"

#include <algorithm>

namespace Kzt::Max {

bool BoxIsEmpty(const Point3& boxMin, const Point3& boxMax) {
  return boxMin.x > boxMax.x || boxMin.y > boxMax.y || boxMin.z > boxMax.z;
}

void MakeBoxEmpty(Point3& boxMin, Point3& boxMax) {
  boxMin = kEmptyBoxMin;
  boxMax = kEmptyBoxMax;
}

void ExtendBox(Point3& boxMin, Point3& boxMax, const Point3& otherMin, const Point3& otherMax) {
  if (BoxIsEmpty(otherMin, otherMax)) return;
  // Without this branch the empty corners would take part: extending by the point (5, 5, 5) would
  // leave the minimum at 1.
  if (BoxIsEmpty(boxMin, boxMax)) {
    boxMin = otherMin;
    boxMax = otherMax;
    return;
  }
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = std::min(boxMin[a], otherMin[a]);
    boxMax[a] = std::max(boxMax[a], otherMax[a]);
  }
}

void ExtendBox(Point3& boxMin, Point3& boxMax, const Point3& p) { ExtendBox(boxMin, boxMax, p, p); }

Point3 BoxCentre(const Point3& boxMin, const Point3& boxMax) { return (boxMin + boxMax) * 0.5f; }

}  // namespace Kzt::Max
