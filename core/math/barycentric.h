// Barycentric coordinates and a guarded normalisation.
#pragma once

#include "host/geom.h"

namespace Quarvex {

// Weights (wa, wb, wc) of p against triangle abc; p is projected into the
// triangle's plane implicitly. A degenerate triangle gives (0, 0, 0).
Point3 calcBarycentric(const Point3& a, const Point3& b, const Point3& c, const Point3& p);

// The per-triangle half of the 2D weights, computed once for many points.
void prepareBarycentric2D(const Point2& a, const Point2& b, const Point2& c, Point2& ab, Point2& ac,
                          float& dot00, float& dot01, float& dot11, float& denom);
// Weights of the point a + w; (0, 0, 0) when denom is exactly 0.
Point3 calcBarycentric2D(float dot00, float dot01, float dot11, float denom, const Point2& ab,
                         const Point2& ac, const Point2& w);

// Divides p by its length when that exceeds eps; otherwise leaves p and
// returns false.
bool normalizeSafe(Point3& p, float eps);

}  // namespace Quarvex
