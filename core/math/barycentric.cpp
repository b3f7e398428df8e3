/*
 * Finds triangle weights by projecting the point onto the two edges that leave corner a and
 * solving the resulting 2 x 2 system by Cramer's rule. The 2D form splits this into a part per
 * triangle and a part per point, which share the dot products and the determinant. A vanishing
 * determinant yields three zeros, which callers can tell from real weights because those sum to 1.
 */
#include "math/barycentric.h"

namespace Quarvex {

namespace {
float dot(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
}  // namespace

// In double precision: for a needle (two sides nearly parallel) the single
// precision determinant cancels to noise, and points far off the needle read
// as inside it.
Point3 calcBarycentric(const Point3& a, const Point3& b, const Point3& c, const Point3& p) {
  const double acx = double(c.x) - a.x, acy = double(c.y) - a.y, acz = double(c.z) - a.z;
  const double abx = double(b.x) - a.x, aby = double(b.y) - a.y, abz = double(b.z) - a.z;
  const double apx = double(p.x) - a.x, apy = double(p.y) - a.y, apz = double(p.z) - a.z;
  const double A = acx * acx + acy * acy + acz * acz, B = acx * abx + acy * aby + acz * abz,
               C = abx * abx + aby * aby + abz * abz, D = apx * acx + apy * acy + apz * acz,
               E = apx * abx + apy * aby + apz * abz;
  // The squared length of the cross product of ac and ab, hence zero when the corners are
  // collinear.
  const double den = A * C - B * B;
  if (den == 0.0) return Point3(0.0f, 0.0f, 0.0f);
  const double wc = (D * C - E * B) / den;
  const double wb = (E * A - D * B) / den;
  return Point3(static_cast<float>(1.0 - wb - wc), static_cast<float>(wb), static_cast<float>(wc));
}

// dot00 belongs to ab and dot11 to ac; calcBarycentric2D relies on these roles.
void prepareBarycentric2D(const Point2& a, const Point2& b, const Point2& c, Point2& ab, Point2& ac,
                          float& dot00, float& dot01, float& dot11, float& denom) {
  ab = b - a;
  ac = c - a;
  dot00 = dot(ab, ab);
  dot01 = dot(ab, ac);
  dot11 = dot(ac, ac);
  denom = dot11 * dot00 - dot01 * dot01;
}

Point3 calcBarycentric2D(float dot00, float dot01, float dot11, float denom, const Point2& ab,
                         const Point2& ac, const Point2& w) {
  if (denom == 0.0f) return Point3(0.0f, 0.0f, 0.0f);
  const float d0 = dot(w, ab);
  const float d1 = dot(w, ac);
  // With ab = (4, 0), ac = (0, 2) and w = (1, 1), denom is 64, wb = 16 / 64 = 0.25 and wc = 32 /
  // 64 = 0.5, leaving 0.25 for a.
  const float wb = (d0 * dot11 - dot01 * d1) / denom;
  const float wc = (d1 * dot00 - dot01 * d0) / denom;
  return Point3(1.0f - wb - wc, wb, wc);
}

bool normalizeSafe(Point3& p, float eps) {
  const float len = p.Length();
  // A length equal to eps is refused too, so with eps = 0 a zero vector is never divided.
  if (eps >= len) return false;
  p /= len;
  return true;
}

}  // namespace Quarvex
