#pragma once
// Ear clipping of simple planar polygons, shared by the mesh optimiser and
// the polygon mesh's triangle output.
#include <array>
#include <vector>

#include "host/geom.h"

namespace host::detail {

struct Point2d {
  double x, y;
};

// The corners of a planar polygon in its plane, counter-clockwise seen
// along the normal n (the coordinate n points most along is dropped).
std::vector<Point2d> ProjectAlong(const std::vector<Point3>& corners, const Point3& n);

// Cuts a simple counter-clockwise polygon into its n - 2 triangles (corner
// indices); false when no ear is left to cut (a degenerate or self-touching
// loop), with tris partly filled.
bool TriangulatePolygon(const std::vector<Point2d>& pts, std::vector<std::array<int, 3>>& tris);

}  // namespace host::detail
