#include "bomb_create.h"

#include "bomb_param_ids.h"
#include "host/crt.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/viewexp.h"
#include "qvBomb_obj.h"

namespace {

// The node holding obj, asked through the object's dependents.
INode* NodeOf(qvBomb_obj* obj) {
  ULONG handle = 0;
  obj->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&handle), REFMSG_GET_NODE_HANDLE);
  return handle ? GetCOREInterface()->GetINodeByHandle(handle) : nullptr;
}

int WireComponent() { return host::crt_rand() % 200 + 55; }

}  // namespace

int qvBomb_objCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (!vpt || !vpt->IsAlive()) return CREATE_STOP;
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (point == 0) {
    p0_ = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    INode* node = ob_ ? NodeOf(ob_) : nullptr;
    // Seeded from the clock, so each bomb gets a colour of its own.
    host::crt_srand(GetTickCount());
    if (node) {
      const int g = WireComponent();
      const int b = WireComponent();
      const int r = WireComponent();
      node->SetWireColor(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
    }
    mat.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE));
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    const Point3 p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    if (ob_ && ob_->pblock) ob_->pblock->SetValue(kBombRange, GetCOREInterface()->GetTime(), Length(p1 - p0_) + 20.0f);
    return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
  }
  return CREATE_CONTINUE;
}

qvBomb_objCreateCallBack& BombCreateCallBack() {
  static qvBomb_objCreateCallBack cb;
  return cb;
}
