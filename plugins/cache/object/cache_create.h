#pragma once
// Placing a cache object with the mouse: the press puts its icon at the
// snapped point, dragging sets iconSize to twice the distance dragged, the
// release ends the creation.
#include "host/create_callback.h"
#include "host/geom.h"

namespace QuarvexTools {

class qvCache_obj;

class qvCache_objCreateCallBack : public CreateMouseCallBack {
 public:
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

  qvCache_obj* obj = nullptr;  // set by the object before it hands the callback out
  Point3 p0;
  Point3 p1;
  float size = 0.0f;
};

// The one callback of the class.
qvCache_objCreateCallBack& CacheCreateCallBack();

}  // namespace QuarvexTools
