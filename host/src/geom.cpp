/*
 * Finds a vector's largest or smallest axis by magnitude, ties going to the lower index, and
 * scales vectors to unit length.
 */
#include "host/geom.h"

int Point3::MaxComponent() const {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax >= ay) return ax >= az ? 0 : 2;
  return ay >= az ? 1 : 2;
}

int Point3::MinComponent() const {
  const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax <= ay) return ax <= az ? 0 : 2;
  return ay <= az ? 1 : 2;
}

Point3 Point3::Normalize() const {
  const float l = Length();
  // Written this way round so that a NaN length also gives the default point.
  if (!(l > 0.0f)) return Point3();
  return Point3(x / l, y / l, z / l);
}
