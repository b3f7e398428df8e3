/*
 * Plays a list of mouse events into an object's creation callback, as if a user were drawing the
 * object in a viewport. ClickAt and DragFrom build such lists; CreateWithMouse returns the
 * finished node and object, or sets aborted when the callback gives up or the events run out.
 */
#include "host/create_mode.h"

#include "host/classdesc.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/viewexp.h"

namespace host {

std::vector<MouseEvent> ClickAt(IPoint2 p) { return {{MOUSE_POINT, p, 0}, {MOUSE_POINT, p, 0}}; }

std::vector<MouseEvent> DragFrom(IPoint2 from, IPoint2 to, int steps) {
  std::vector<MouseEvent> out{{MOUSE_POINT, from, 0}};
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing keeps the integer steps even: 0 to 10 in four steps gives 2, 5,
    // 7, 10.
    const IPoint2 p(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
    out.push_back({MOUSE_MOVE, p, 0});
  }
  out.push_back({MOUSE_POINT, to, 0});
  return out;
}

CreationResult CreateWithMouse(ClassDesc* cd, const std::vector<MouseEvent>& events, ViewExp& vpt) {
  CreationResult result;
  if (!cd || events.empty() || events.front().msg != MOUSE_POINT) return result;
  auto* obj = dynamic_cast<Object*>(static_cast<Animatable*>(cd->Create(FALSE)));
  if (!obj) return result;
  obj->SetAFlag(A_OBJ_CREATING);
  CreateMouseCallBack* cb = obj->GetCreateMouseCallBack();
  if (!cb) {
    obj->DeleteThis();
    return result;
  }
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(obj);
  Matrix3 plane;
  vpt.GetConstructionTM(plane);
  Matrix3 mat;
  int point = 0;
  int res = CREATE_CONTINUE;
  for (const MouseEvent& ev : events) {
    res = cb->proc(&vpt, ev.msg, point, ev.flags, ev.point, mat);
    // The callback may have deleted the node. Its matrix is relative to the construction plane.
    if (IsLiveNode(node)) node->SetNodeTM(ip->GetTime(), mat * plane);
    if (res != CREATE_CONTINUE) break;
    // Moves do not count, so they carry the number of the point still to come.
    if (ev.msg == MOUSE_POINT) ++point;
  }
  if (res == CREATE_CONTINUE) {  // the events ran out: the user gave up
    cb->proc(&vpt, MOUSE_ABORT, point, 0, events.back().point, mat);
    res = CREATE_ABORT;
  }
  obj->ClearAFlag(A_OBJ_CREATING);
  if (res == CREATE_ABORT) {
    ip->DeleteNode(node, FALSE);
    result.aborted = true;
    return result;
  }
  result.node = node;
  result.object = obj;
  return result;
}

}  // namespace host
