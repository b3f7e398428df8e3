/*
 * Flattens a planar polygon to two dimensions and cuts it into triangles by removing ears.
 * ProjectAlong fixes the winding that TriangulatePolygon relies on, and both keep the corner
 * order, so triangle indices also fit the original corners.
 */
#include "polygon_triangulate.h"

#include <cmath>
#include <cstddef>

namespace host::detail {

namespace {

double Cross(const Point2d& a, const Point2d& b, const Point2d& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// p inside or on triangle abc (counter-clockwise).
bool InTriangle(const Point2d& p, const Point2d& a, const Point2d& b, const Point2d& c) {
  return Cross(a, b, p) >= 0.0 && Cross(b, c, p) >= 0.0 && Cross(c, a, p) >= 0.0;
}

}  // namespace

std::vector<Point2d> ProjectAlong(const std::vector<Point3>& corners, const Point3& n) {
  const int drop = std::fabs(n.x) > std::fabs(n.y) ? (std::fabs(n.x) > std::fabs(n.z) ? 0 : 2)
                                                   : (std::fabs(n.y) > std::fabs(n.z) ? 1 : 2);
  // A normal pointing down the dropped axis would show the loop clockwise, so the first kept
  // coordinate is negated.
  const double flip = n[drop] < 0.0f ? -1.0 : 1.0;
  std::vector<Point2d> pts;
  pts.reserve(corners.size());
  for (const Point3& p : corners) {
    if (drop == 0) pts.push_back({p.y * flip, p.z});
    else if (drop == 1) pts.push_back({p.z * flip, p.x});
    else pts.push_back({p.x * flip, p.y});
  }
  return pts;
}

bool TriangulatePolygon(const std::vector<Point2d>& pts, std::vector<std::array<int, 3>>& tris) {
  const int n = static_cast<int>(pts.size());
  if (n < 3) return false;
  auto at = [&](int i) -> const Point2d& { return pts[static_cast<std::size_t>(i)]; };
  // A circular linked list over the corners, so cutting one off changes just two links.
  std::vector<int> prev(static_cast<std::size_t>(n)), next(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    prev[static_cast<std::size_t>(i)] = (i + n - 1) % n;
    next[static_cast<std::size_t>(i)] = (i + 1) % n;
  }
  int left = n, i = 0, stall = 0;
  while (left > 3) {
    const int p = prev[static_cast<std::size_t>(i)], q = next[static_cast<std::size_t>(i)];
    bool ear = Cross(at(p), at(i), at(q)) > 1e-12;
    // Tests the remaining corners outside the candidate ear. A point on its edge also blocks it.
    for (int k = next[static_cast<std::size_t>(q)]; ear && k != p; k = next[static_cast<std::size_t>(k)])
      if (InTriangle(at(k), at(p), at(i), at(q))) ear = false;
    if (ear) {
      // For a unit square starting at corner 0 this cuts {3, 0, 1}, and the final step adds {3, 1,
      // 2}.
      tris.push_back({p, i, q});
      next[static_cast<std::size_t>(p)] = q;
      prev[static_cast<std::size_t>(q)] = p;
      --left;
      stall = 0;
      i = q;
    } else {
      i = q;
      // Counts rejections since the last cut; more than a full lap means no ear is left.
      if (++stall > left) return false;
    }
  }
  const int p = prev[static_cast<std::size_t>(i)], q = next[static_cast<std::size_t>(i)];
  if (Cross(at(p), at(i), at(q)) <= 1e-12) return false;
  tris.push_back({p, i, q});
  return true;
}

}  // namespace host::detail
