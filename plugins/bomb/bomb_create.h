#pragma once
// Placing a bomb with the mouse: the press puts it on the construction plane
// and gives its node a random wire colour; dragging sets its range.
#include "host/create_callback.h"

class qvBomb_obj;

class qvBomb_objCreateCallBack : public CreateMouseCallBack {
 public:
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
  void SetObj(qvBomb_obj* obj) { ob_ = obj; }

 private:
  qvBomb_obj* ob_ = nullptr;
  // The press, on the construction plane.
  Point3 p0_;
};

// The one callback; one creation runs at a time.
qvBomb_objCreateCallBack& BombCreateCallBack();
