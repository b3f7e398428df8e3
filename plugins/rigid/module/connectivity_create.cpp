#include "connectivity_create.h"

#include "host/crt.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/viewexp.h"
#include "object_node.h"
#include "qv_connectivity_obj.h"
#include "rigid_param_ids.h"

int QV_ConnectivityObjectCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (!vpt || !vpt->IsAlive()) return CREATE_STOP;
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (point == 0) {
    p0_ = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    INode* node = ob_ ? FindObjectNode(ob_) : nullptr;
    host::crt_srand(GetTickCount());
    if (node) node->SetWireColor(RGB(0, 0, 0));
    mat.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE));
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    const Point3 p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    if (ob_ && ob_->pblock) ob_->pblock->SetValue(kConnSize, GetCOREInterface()->GetTime(), Length(p1 - p0_));
    return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
  }
  return CREATE_CONTINUE;
}

QV_ConnectivityObjectCreateCallBack& ConnectivityCreateCallBack() {
  static QV_ConnectivityObjectCreateCallBack cb;
  return cb;
}
