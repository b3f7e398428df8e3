#include "math/barycentric.h"

namespace Quarvex {

namespace {
float dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float dot(const Point2& a, const Point2& b) { return a.x * b.x + a.y * b.y; }
}  // namespace

Point3 calcBarycentric(const Point3& a, const Point3& b, const Point3& c, const Point3& p) {
  const Point3 ac = c - a;
  const Point3 ab = b - a;
  const Point3 ap = p - a;
  const float A = dot(ac, ac), B = dot(ac, ab), C = dot(ab, ab), D = dot(ap, ac), E = dot(ap, ab);
  const float den = A * C - B * B;
  if (den == 0.0f) return Point3(0.0f, 0.0f, 0.0f);
  const float wc = (D * C - E * B) / den;
  const float wb = (E * A - D * B) / den;
  return Point3(1.0f - wb - wc, wb, wc);
}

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
  const float wb = (d0 * dot11 - dot01 * d1) / denom;
  const float wc = (d1 * dot00 - dot01 * d0) / denom;
  return Point3(1.0f - wb - wc, wb, wc);
}

bool normalizeSafe(Point3& p, float eps) {
  const float len = p.Length();
  if (eps >= len) return false;
  p /= len;
  return true;
}

}  // namespace Quarvex
