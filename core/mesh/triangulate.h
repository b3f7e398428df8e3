// Ear-clipping triangulation of one simple polygon given in plane coordinates.
//
// The polygon may carry what hole bridging produces: repeated points,
// zero-length edges and corners that touch other corners. The best-scored ear
// (sharp, and not continuing a neighbouring edge in a straight line) is
// clipped first; reflex corners never are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Quarvex {

// One corner of a polygon to triangulate. score, prev and next are working
// fields: the triangulation overwrites them.
struct QVPolygon2DPoint {
  float x = 0.0f;
  float y = 0.0f;
  float score = 0.0f;
  int32_t vertex = -1;  // mesh vertex of the corner
  int32_t prev = -1;
  int32_t next = -1;
};

// Three mesh vertex indices of one triangle, in the polygon's winding.
using QVCornerTriple = std::array<int, 3>;

// Clips ears of `polygon` and appends one triple per clipped ear to
// `triangles`, in clipping order (capacity is reserved for count - 2).
// Inputs:
//   polygon   corners in order; any winding; may hold NaN or repeated points
//   tolAngle  compared with one minus a cosine and with the absolute sine of
//             the angle between the diagonal and a neighbouring edge
//   tolLen    edges not longer than it, and ears of area up to tolLen^2, are
//             treated as degenerate
// Returns true when the polygon was used up (finished); false when it is
// has fewer than three corners, a zero area sum, or a pass over the candidates clipped nothing.
// Triples that repeat a vertex are still reported; callers skip them.
bool earClipPolygon(std::vector<QVPolygon2DPoint>& polygon, float tolAngle, float tolLen,
                    std::vector<QVCornerTriple>& triangles);

}  // namespace Quarvex
