// Which seam points of a glued piece the weld joins.
//
// Two points join when they lie within the distance of each other and of
// every point already joined to either; points at the same place always
// join. Neighbouring fragments each place their own copy of a point where
// their shared side meets the surface, and a weld meant to join only those
// copies (copiesOnly) joins two points at different places only when no
// fragment owns a point on both sides, each side's fragments meet the
// other's there across a glued side, and the join moves neither point by
// half its shortest other edge: a distance longer than the mesh's own edges
// then cannot zip a seam along itself or fold a face over. A point left
// without a copy joins the nearest group meeting the same fragments.
#pragma once

#include <utility>
#include <vector>

#include "host/geom.h"

namespace Quarvex::Shatter {

struct SeamPoint {
  Point3 pos;
  std::vector<int> elements;  // the fragments whose faces use the point, ascending
  std::vector<int> meets;     // the fragments meeting at the point across glued sides, ascending
  int vertex = -1;
  std::vector<std::pair<float, int>> edges;  // length and far vertex of each edge at the point
};

// Groups of two or more indices into points, each ascending, groups in order
// of their first index. Closest pairs join first, ties by index, so the
// result does not depend on anything but the points. A distance of 0 still
// joins points at the same place.
std::vector<std::vector<int>> seamWeldGroups(const std::vector<SeamPoint>& points, float distance, bool copiesOnly);

}  // namespace Quarvex::Shatter
