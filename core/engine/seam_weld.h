// Which seam points of a glued piece the weld joins.
//
// Neighbouring fragments each place their own copy of a point where their
// shared side meets the surface; the weld joins those copies. Two points
// join only when they lie within the distance of each other and of every
// point already joined to either, when no fragment owns a point on both
// sides, and when each side's fragments meet the other's there across a
// glued side: the weld joins copies of one point, never two points of one
// fragment nor points of two unrelated seams, so a distance longer than the
// mesh's own edges cannot zip a seam along itself, close a neck narrower
// than the distance or pull points of two creases into one. Points at the
// same place always join.
#pragma once

#include <vector>

#include "host/geom.h"

namespace Quarvex::Shatter {

struct SeamPoint {
  Point3 pos;
  std::vector<int> elements;  // the fragments whose faces use the point, ascending
  std::vector<int> meets;     // the fragments meeting at the point across glued sides, ascending
};

// Groups of two or more indices into points, each ascending, groups in order
// of their first index. Closest pairs join first, ties by index, so the
// result does not depend on anything but the points. A distance of 0 still
// joins points at the same place.
std::vector<std::vector<int>> seamWeldGroups(const std::vector<SeamPoint>& points, float distance);

}  // namespace Quarvex::Shatter
