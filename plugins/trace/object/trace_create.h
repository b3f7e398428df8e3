#pragma once
// Placing a trace object with the mouse: the press fixes one corner, the
// drag the opposite one; the object sits centred between them with width
// and length the drag's extents in x and y.
#include "host/create_callback.h"
#include "host/geom.h"

class qvTrace_obj;

class qvTrace_objCreateCallBack : public CreateMouseCallBack {
 public:
  void SetObj(qvTrace_obj* obj) { ob_ = obj; }
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

 private:
  qvTrace_obj* ob_ = nullptr;
  Point3 p0_;
  Point3 p1_;
};

// The plug-in's one creation callback.
qvTrace_objCreateCallBack& TraceCreateCallBack();
