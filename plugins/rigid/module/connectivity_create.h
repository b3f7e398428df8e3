#pragma once
// Placing a connectivity object with the mouse: the press puts it at the
// snapped point and makes its node's wire black; dragging sets its Size.
#include "host/create_callback.h"

class QV_CONNECTIVITY_OBJ;

class QV_ConnectivityObjectCreateCallBack : public CreateMouseCallBack {
 public:
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;
  void SetObj(QV_CONNECTIVITY_OBJ* obj) { ob_ = obj; }

 private:
  QV_CONNECTIVITY_OBJ* ob_ = nullptr;
  Point3 p0_;
};

// The one callback; one creation runs at a time.
QV_ConnectivityObjectCreateCallBack& ConnectivityCreateCallBack();
