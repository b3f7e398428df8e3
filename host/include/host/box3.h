#pragma once
// Axis-aligned box of the host. An empty box has pmin above pmax (Init sets
// pmin to +1e30 and pmax to -1e30), so adding the first point makes it that
// point.
#include "host/geom.h"
#include "host/matrix3.h"

class Box3 {
 public:
  Point3 pmin;
  Point3 pmax;

  Box3() { Init(); }
  Box3(const Point3& p, const Point3& q) : pmin(p), pmax(q) {}

  void Init();
  // True when any axis has pmin above pmax.
  bool IsEmpty() const { return pmin.x > pmax.x || pmin.y > pmax.y || pmin.z > pmax.z; }

  const Point3& Min() const { return pmin; }
  const Point3& Max() const { return pmax; }
  Point3 Center() const { return (pmin + pmax) * 0.5f; }
  // Extent per axis; (0, 0, 0) for an empty box.
  Point3 Width() const { return IsEmpty() ? Point3() : pmax - pmin; }
  // Corner i: bit 0 picks max x, bit 1 max y, bit 2 max z.
  Point3 operator[](int i) const {
    return {(i & 1) ? pmax.x : pmin.x, (i & 2) ? pmax.y : pmin.y, (i & 4) ? pmax.z : pmin.z};
  }

  // Cube of the given side centred on p.
  void MakeCube(const Point3& p, float side);
  // Grows (or shrinks) by s on every side; an empty box stays empty.
  void EnlargeBy(float s);
  // Scales about the centre.
  void Scale(float s);
  void Translate(const Point3& p);

  // Inclusive containment; an empty box contains nothing.
  bool Contains(const Point3& p) const;
  bool Contains(const Box3& b) const;
  bool Intersects(const Box3& b) const;

  Box3& operator+=(const Point3& p);
  Box3& operator+=(const Box3& b);
  Box3 operator+(const Box3& b) const { Box3 r(*this); r += b; return r; }
  // The box of the eight transformed corners; an empty box stays empty.
  Box3 operator*(const Matrix3& m) const;
  Box3& operator*=(const Matrix3& m) { return *this = *this * m; }
  bool operator==(const Box3& b) const { return pmin == b.pmin && pmax == b.pmax; }
};
