/*
 * Two-colour checker texture with two squares per tiling unit on each axis.
 */
#include "host/checker_map.h"

#include <cmath>

#include "host/shade_context.h"

namespace host {

Class_ID CheckerMap::ClassID() { return checkerClassID; }

void CheckerMap::GetClassName(MSTR& s, bool) const { s = L"Checker"; }

AColor CheckerMap::EvalColor(ShadeContext& sc) {
  const Point3 uvw = sc.UVW(1);
  const double u = std::floor(2.0 * uvw.x * uTiling);
  const double v = std::floor(2.0 * uvw.y * vTiling);
  // At uvw (0.3, 0.6) with tiling 1 the indices are 0 and 1, an odd sum, giving color2. fabs keeps
  // the test valid for negative sums.
  const bool odd = std::fmod(std::fabs(u + v), 2.0) >= 1.0;
  return odd ? color2 : color1;
}

float CheckerMap::EvalMono(ShadeContext& sc) {
  const AColor c = EvalColor(sc);
  return (c.r + c.g + c.b) / 3.0f;
}

}  // namespace host
