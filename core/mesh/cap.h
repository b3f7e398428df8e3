// Work objects of capping: the border loops of one plane, the caps to build
// from them, and the per-vertex plane coordinates that cap texture faces use.
#pragma once

#include <cstdint>
#include <vector>

#include "host/geom.h"
#include "math/qvmatrix4.h"
#include "mesh/qvrecords.h"

namespace Quarvex {

// One point of a border loop: a mesh vertex and its plane coordinates.
struct QVCapPoint {
  int32_t vertex = -1;
  float x = 0.0f;
  float y = 0.0f;
};

using QVCapLoop = std::vector<QVCapPoint>;

// One cap to build: indices into the owning cap's loops, the outer loop first
// and its holes after it.
struct QVCapPolygon {
  const std::vector<QVCapLoop>* loops = nullptr;  // not owned
  std::vector<int> indices;
};

// The loops of one capping plane and the caps made from them.
class QVCap {
 public:
  QVCap() = default;
  // Moving keeps the polygons pointing at the moved loops.
  QVCap(QVCap&& o) noexcept;
  QVCap& operator=(QVCap&& o) noexcept;
  QVCap(const QVCap&) = delete;
  QVCap& operator=(const QVCap&) = delete;

  // Loop and the number of other loops wholly inside it. Sorting puts the
  // loops that contain the most first; equal counts keep loop order.
  struct SplineDataSortStruct {
    int32_t loop;
    int32_t innerCount;
    bool operator<(const SplineDataSortStruct& o) const {
      if (innerCount != o.innerCount) return innerCount > o.innerCount;
      return loop < o.loop;
    }
  };

  // Sets the plane frame of the plane n . p = d (n of unit length) and gives
  // every loop point its plane coordinates. Returns false when the frame
  // cannot be inverted (the coordinates are then left at 0).
  bool setPlane(const Point3& n, float d, const std::vector<QVVertex>& verts);

  // Builds the polygons from the loops: which loops are holes of which, in
  // which order the caps are built, and the winding of every loop (outer loops
  // counter-clockwise in plane coordinates, holes clockwise). True when at
  // least one polygon was made.
  bool sortLoops();

  QVMatrix4 frame{true};
  std::vector<QVCapLoop> loops;
  std::vector<QVCapPolygon> polygons;
};

// One plane of the border search: n . p = d, n of unit length.
struct QVCapPlane {
  float d = 0.0f;
  Point3 n;
  QVCap cap;
};

// Plane coordinates of one cap vertex and the texture vertex made for it.
struct QVCapUV {
  int32_t uvwVert = -1;
  float x = 0.0f;
  float y = 0.0f;
};

// Signed area measure of a loop in plane coordinates: negative for a
// counter-clockwise loop, positive for a clockwise one.
float capLoopArea(const QVCapLoop& loop);

}  // namespace Quarvex
