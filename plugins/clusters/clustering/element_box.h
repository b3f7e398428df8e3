#pragma once
// Boxes of elements and clusters, kept as a minimum and a maximum corner.
// They start empty as minimum (1, 1, 1) and maximum (-1, -1, -1), not as the
// host's Box3 does; a box is empty when its minimum exceeds its maximum on
// any axis.
#include "host/geom.h"

namespace Kzt::Max {

inline constexpr Point3 kEmptyBoxMin(1.0f, 1.0f, 1.0f);
inline constexpr Point3 kEmptyBoxMax(-1.0f, -1.0f, -1.0f);

bool BoxIsEmpty(const Point3& boxMin, const Point3& boxMax);
void MakeBoxEmpty(Point3& boxMin, Point3& boxMax);
// An empty box becomes the point; otherwise the componentwise minimum and maximum.
void ExtendBox(Point3& boxMin, Point3& boxMax, const Point3& p);
// An empty box becomes the other box; otherwise the componentwise minimum of
// the minima and maximum of the maxima. An empty other box changes nothing.
void ExtendBox(Point3& boxMin, Point3& boxMax, const Point3& otherMin, const Point3& otherMax);
// (boxMin + boxMax) x 0.5.
Point3 BoxCentre(const Point3& boxMin, const Point3& boxMax);

}  // namespace Kzt::Max
