// Axis-aligned box and ray.
#pragma once

#include <algorithm>
#include <cfloat>

#include "host/geom.h"

namespace Quarvex {

class QVMatrix4;

struct QVRay {
  Point3 origin{0.0f, 0.0f, 0.0f};
  Point3 dir{0.0f, 0.0f, 1.0f};  // need not be of unit length

  QVRay() = default;
  QVRay(const Point3& o, const Point3& d) : origin(o), dir(d) {}
};

// Empty means min = (+FLT_MAX, ...) and max = (-FLT_MAX, ...); a box is empty
// when min exceeds max on any axis.
class QVBBox {
public:
  QVBBox() { reset(); }
  // The corners are taken as given, without sorting.
  QVBBox(const Point3& lo, const Point3& hi) : min_(lo), max_(hi) {}

  void reset() {
    min_ = Point3(FLT_MAX, FLT_MAX, FLT_MAX);
    max_ = Point3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  }
  void set(const Point3& lo, const Point3& hi) {
    min_ = lo;
    max_ = hi;
  }
  Point3& min() { return min_; }
  Point3& max() { return max_; }
  const Point3& min() const { return min_; }
  const Point3& max() const { return max_; }

  bool isEmpty() const { return min_.x > max_.x || min_.y > max_.y || min_.z > max_.z; }

  // Two separate tests per axis, so one point makes an empty box a point box.
  QVBBox& extend(const Point3& p) {
    for (int a = 0; a < 3; ++a) {
      if (p[a] < min_[a]) min_[a] = p[a];
      if (p[a] > max_[a]) max_[a] = p[a];
    }
    return *this;
  }
  QVBBox& merge(const QVBBox& o) {
    for (int a = 0; a < 3; ++a) {
      if (o.min_[a] < min_[a]) min_[a] = o.min_[a];
      if (o.max_[a] > max_[a]) max_[a] = o.max_[a];
    }
    return *this;
  }

  // The box around the eight mapped corners. An empty box gives non-finite
  // corners; callers transform non-empty boxes.
  QVBBox transformed(const QVMatrix4& m) const;
  QVBBox& transform(const QVMatrix4& m) {
    *this = transformed(m);
    return *this;
  }

  // Slab test. On a hit, [tNear, tFar] is the ray's parameter interval inside
  // the box. An axis whose direction component is exactly 0 places no limit
  // on the interval, but the ray misses when its origin lies outside that
  // slab. When all three components are 0, tNear and tFar keep their values.
  bool intersectRay(const QVRay& r, float& tNear, float& tFar) const;
  // The same with inv[a] = 1 / r.dir[a] given for every axis whose component
  // is not 0, for a ray tested against many boxes (inline: a walk of a tree
  // tests every node's region).
  bool intersectRay(const QVRay& r, const Point3& inv, float& tNear, float& tFar) const {
    bool used = false;
    // A ray parallel to a slab never enters the box when it starts outside it.
    bool outsideParallelSlab = false;
    for (int a = 0; a < 3; ++a) {
      const float d = r.dir[a];
      if (d == 0.0f) {
        if (r.origin[a] < min_[a] || r.origin[a] > max_[a]) outsideParallelSlab = true;
        continue;
      }
      // The X axis starts from the far corner; the result is the same interval.
      const float t1 = a == 0 ? (max_[a] - r.origin[a]) * inv[a] : (min_[a] - r.origin[a]) * inv[a];
      const float t2 = a == 0 ? (min_[a] - r.origin[a]) * inv[a] : (max_[a] - r.origin[a]) * inv[a];
      const float lo = std::min(t1, t2);
      const float hi = std::max(t1, t2);
      if (used) {
        tNear = std::max(tNear, lo);
        tFar = std::min(tFar, hi);
      } else {
        tNear = lo;
        tFar = hi;
        used = true;
      }
    }
    return !outsideParallelSlab && tFar >= tNear && tFar > 0.0f;
  }

private:
  Point3 min_;
  Point3 max_;
};

}  // namespace Quarvex
