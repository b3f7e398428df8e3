/*
 * Places and sizes a new trace object from mouse messages: point 0 stores a corner, point 1
 * updates centre and size on each move and ends on a click.
 */
#include "object/trace_create.h"

#include <cmath>

#include "host/paramblock.h"
#include "host/viewexp.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

qvTrace_objCreateCallBack& TraceCreateCallBack() {
  static qvTrace_objCreateCallBack cb;
  return cb;
}

int qvTrace_objCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return msg == MOUSE_ABORT ? CREATE_ABORT : CREATE_CONTINUE;
  if (!vpt || !ob_) return CREATE_CONTINUE;
  if (point == 0) {
    // Keeps the object from snapping to itself while it is drawn.
    ob_->suspendSnap = TRUE;
    p0_ = vpt->SnapPoint(m, m, nullptr, 0);
    mat.SetTrans(p0_);
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    p1_ = vpt->SnapPoint(m, m, nullptr, 0);
    mat.SetTrans((p0_ + p1_) * 0.5f);
    if (IParamBlock2* pb = ob_->pblock2) {
      // Corners (0, 0) and (10, -4) give width 10, length 4, centre (5, -2).
      pb->SetValue(kWidth, 0, std::fabs(p1_.x - p0_.x));
      pb->SetValue(kLength, 0, std::fabs(p1_.y - p0_.y));
    }
    if (msg == MOUSE_POINT) {
      ob_->suspendSnap = FALSE;
      return CREATE_STOP;
    }
    return CREATE_CONTINUE;
  }
  return CREATE_CONTINUE;
}
