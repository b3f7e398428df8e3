/*
 * Shifts a point along the line to a centre, with biasOffset dividing distance by a reach such as
 * biasReach returns before biasFalloff weights it.
 */
#include "lattice/bias_falloff.h"

#include <algorithm>
#include <cmath>

namespace Quarvex::Shatter {

float biasFalloff(float d, float s, float bias) {
  // With |bias| 0.4 the exponent is 1, so d = 0.5 leaves a = 0.5; zero bias makes p 1 and the
  // weight 0.
  const double p = std::pow(static_cast<double>(d), static_cast<double>(std::fabs(bias) * 2.5f));
  const double a = 1.0 - p;
  const float g1 = 1.0f / (1.0f + std::exp(-30.0f * (s + 0.2f)));
  const float g2 = 1.0f / (1.0f + std::exp(-300.0f * (s - 0.97f)));
  return static_cast<float>(a * static_cast<double>(g1 - g2));
}

Point3 biasOffset(const Point3& p, const Point3& unit, const Point3& centre, float reach, float bias) {
  const Point3 d = centre - p;
  const float r = reach > 0.0f ? d.Length() / reach : 0.0f;
  int m = 0;
  for (int a = 1; a < 3; ++a) {
    if (std::fabs(unit[a]) > std::fabs(unit[m])) m = a;
  }
  // The falloff uses only |bias|, so this factor's sign sets the direction: negative pushes p away
  // within the reach.
  return d * (biasFalloff(r, std::fabs(unit[m]), bias) * bias);
}

float biasReach(const Point3& centre, const QVBBox& box) {
  Point3 v;
  // The farther wall per axis: centre 3 in 0..10 gives 7.
  for (int a = 0; a < 3; ++a)
    v[a] = std::max(std::fabs(centre[a] - box.max()[a]), std::fabs(centre[a] - box.min()[a]));
  return v.Length();
}

}  // namespace Quarvex::Shatter
