/*
 * Turns mouse messages into an object's position and one size value. The first step stores the
 * snapped point in p0_ and the second measures from it, so the steps must come in that order. The
 * object and its block are asked for again at each step through the derived class, and a missing
 * block just leaves the size unset.
 */
#include "common/drag_create.h"

#include "common/object_node.h"
#include "host/crt.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/viewexp.h"

namespace {

// One colour component: 55 to 254.
int WireComponent() { return 55 + host::crt_rand() % 200; }

}  // namespace

void ColourNewNodeWire(INode* node, WireColour wire) {
  host::crt_srand(GetTickCount());
  if (!node) return;
  if (wire == WireColour::Black) {
    node->SetWireColor(RGB(0, 0, 0));
    return;
  }
  // Drawn in this order: green, blue, red.
  const int g = WireComponent();
  const int b = WireComponent();
  const int r = WireComponent();
  node->SetWireColor(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
}

int DragCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (!vpt || !vpt->IsAlive()) return CREATE_STOP;
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (point == 0) {
    p0_ = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    ColourNewNodeWire(FindObjectNode(Created()), size_.wire);
    mat.SetTrans(p0_);
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    // With the press at (0, 0, 0), the cursor at (3, 4, 0) and an offset of 1, the parameter
    // becomes 6. Moves update it too, and a click ends the drag.
    const Point3 p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    if (IParamBlock2* pb = CreatedBlock())
      pb->SetValue(size_.param, GetCOREInterface()->GetTime(), Length(p1 - p0_) + size_.offset);
    return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
  }
  return CREATE_CONTINUE;
}
