// Recorded drags through the modifier-box transform modes, and clicks and
// box drags through their select mode.
#include <algorithm>
#include <cmath>

#include "host/cmdmode.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/main_thread.h"
#include "host/modifier.h"
#include "host/viewexp.h"

namespace {

// The first centre the object reports for its level, in world space.
class FirstCenter : public SubObjAxisCallback {
 public:
  void Center(Point3 c, int) override {
    // Later centres are ignored, so the pivot does not depend on how many the object reports.
    if (!found) center = c, found = true;
  }
  void TM(Matrix3, int) override {}
  Point3 center;
  bool found = false;
};

constexpr float kDegree = 3.14159265358979f / 180.0f;

// The mod contexts and nodes the edited object works on: a modifier's
// contexts, or every node that holds an object, without a mod context.
void EditedContexts(Interface* ip, BaseObject* obj, ModContextList& mcs, INodeTab& nodes) {
  // The two lists run in parallel: entry k of one belongs to entry k of the other, so both must be
  // extended together.
  ip->GetModContexts(mcs, nodes);
  if (dynamic_cast<Modifier*>(obj)) return;
  for (INode* n : host::SceneNodes())
    if (Object* o = n->GetObjectRef(); o && (o == obj || o->FindBaseObject() == obj)) {
      // The null entry keeps the lists the same length. Code that uses the contexts has to test
      // for it.
      ModContext* none = nullptr;
      mcs.Append(1, &none);
      nodes.AppendNode(n);
    }
}

// The edited object when the current mode is its select mode at a level.
BaseObject* SelectModeObject(Interface* ip) {
  auto* mode = dynamic_cast<ModBoxCMode*>(ip->GetCommandMode());
  BaseObject* obj = mode ? mode->obj : nullptr;
  // The mode must belong to the object being edited now, as a mode left from another object would
  // act on the wrong one.
  if (!obj || obj != ip->GetCurEditObject() || mode->Class() != SELECT_COMMAND) return nullptr;
  return ip->GetSubObjectLevel() > 0 ? obj : nullptr;
}

// Runs one selection as a single undo step: hit-test every edited node into the view's hit list,
// then hand the hits to the object. It returns false only when no select mode is active; hitting
// nothing still returns true.
bool SelectInViewport(int type, int crossing, IPoint2* pts, host::SelectKeys keys) {
  Interface* ip = GetCOREInterface();
  BaseObject* obj = SelectModeObject(ip);
  if (!obj) return false;
  const int level = ip->GetSubObjectLevel();
  const TimeValue t = ip->GetTime();
  ViewExp& vpt = ip->GetActiveViewExp();
  ModContextList mcs;
  INodeTab nodes;
  EditedContexts(ip, obj, mcs, nodes);
  // Subtracting looks only at selected parts and adding only at unselected ones, so a click passes
  // over parts it could not change.
  const int flags = keys == host::SelectKeys::kSubtract ? HIT_SELONLY
                    : keys == host::SelectKeys::kAdd    ? HIT_UNSELONLY
                                                        : 0;
  theHold.Begin();
  // This is inside the hold, so undo brings the old selection back. It happens before the hit
  // test, so a click on nothing deselects.
  if (keys == host::SelectKeys::kReplace) obj->ClearSelection(level);
  vpt.ClearSubObjHitList();
  for (int k = 0; k < mcs.Count(); ++k) obj->HitTest(t, nodes[k], type, crossing, flags, pts, &vpt, mcs[k]);
  HitLog& hits = vpt.GetSubObjHitList();
  // A click takes the closest hit alone. A box passes the head of the hit list and asks for all of
  // it.
  HitRecord* first = type == HITTYPE_POINT ? hits.ClosestHit() : hits.First();
  if (first)
    obj->SelectSubComponent(first, keys == host::SelectKeys::kSubtract ? FALSE : TRUE, type == HITTYPE_POINT ? FALSE : TRUE);
  vpt.ClearSubObjHitList();
  theHold.Accept(L"Select");
  ip->RedrawViews(t);
  return true;
}

}  // namespace

namespace host {

bool DragInViewport(const std::vector<IPoint2>& path, bool cancel) {
  QV_HOST_UI_CALL();
  Interface* ip = GetCOREInterface();
  auto* mode = dynamic_cast<ModBoxCMode*>(ip->GetCommandMode());
  BaseObject* mod = mode ? mode->obj : nullptr;
  // A path needs two points, since each step is the difference between neighbours.
  if (!mod || mod != ip->GetCurEditObject() || path.size() < 2) return false;
  const int cls = mode->Class();
  if (cls == SELECT_COMMAND) return false;

  ViewExp& vpt = ip->GetActiveViewExp();
  const TimeValue t = ip->GetTime();
  ModContextList mcs;
  INodeTab nodes;
  EditedContexts(ip, mod, mcs, nodes);
  Matrix3 cp;
  vpt.GetConstructionTM(cp);
  Matrix3 view;
  vpt.GetAffineTM(view);
  // The view's z axis brought back into world space, where rotations are applied. VectorTransform
  // leaves out the translation, as this is a direction.
  const Point3 view_axis = Normalize(Inverse(view).VectorTransform(Point3(0.0f, 0.0f, 1.0f)));

  theHold.Begin();
  mod->TransformStart(t);
  // The drag is replayed as small relative steps. Matrices and centres are read again for each
  // one, because the step before may have moved the parts.
  for (std::size_t i = 1; i < path.size(); ++i) {
    const IPoint2 a = path[i - 1], b = path[i];
    for (int k = 0; k < mcs.Count(); ++k) {
      ModContext* mc = mcs[k];
      INode* node = nodes[k];
      Matrix3 partm = node->GetObjectTM(t);
      // Undoing the context's matrix before the object's transform makes partm lead from the
      // modifier's space to the world.
      if (mc && mc->tm) partm = Inverse(*mc->tm) * partm;
      FirstCenter center;
      mod->GetSubObjectCenters(&center, t, node, mc);
      // Without a reported centre the pivot is the world origin.
      Matrix3 axis = center.found ? TransMatrix(center.center) : Matrix3();
      switch (cls) {
        case MOVE_COMMAND: {
          Matrix3 ident;
          // Both points go through the same plane matrix, so its translation cancels and the
          // difference is a pure direction, which fits the identity axis passed below.
          Point3 val = cp.PointTransform(vpt.GetPointOnCP(b)) - cp.PointTransform(vpt.GetPointOnCP(a));
          mod->Move(t, partm, ident, val, FALSE);
          break;
        }
        case ROTATE_COMMAND: {
          // One pixel sideways is one degree: from x = 100 to x = 130 turns by 30 degrees.
          Quat q(AngAxis(view_axis, static_cast<float>(b.x - a.x) * kDegree));
          mod->Rotate(t, partm, axis, q, FALSE);
          break;
        }
        default: {
          // Each pixel toward smaller y adds one percent: from y = 200 to y = 150 gives 1.5. A
          // step of 120 pixels the other way would give -0.2 and is held at 0.01, which prevents
          // collapse or mirroring. Factors of successive steps multiply.
          const float f = std::max(0.01f, 1.0f + static_cast<float>(a.y - b.y) * 0.01f);
          Point3 val(f, f, f);
          if (cls == SCALE_COMMAND) val = Point3(f, 1.0f, 1.0f);
          // The other two axes shrink by the square root so that the product stays 1 and the
          // volume is kept: f = 4 gives 4, 0.5, 0.5.
          if (cls == SQUASH_COMMAND) val = Point3(f, 1.0f / std::sqrt(f), 1.0f / std::sqrt(f));
          mod->Scale(t, partm, axis, val, FALSE);
          break;
        }
      }
    }
  }
  // The object ends its drag while the hold is still open, and the hold is then undone or accepted
  // as one step.
  if (cancel) {
    mod->TransformCancel(t);
    theHold.Cancel();
  } else {
    mod->TransformFinish(t);
    const wchar_t* name = cls == MOVE_COMMAND     ? L"Move"
                          : cls == ROTATE_COMMAND ? L"Rotate"
                          : cls == SQUASH_COMMAND ? L"Squash"
                                                  : L"Scale";
    theHold.Accept(name);
  }
  ip->RedrawViews(t);
  return true;
}

bool ClickSelectInViewport(IPoint2 p, SelectKeys keys) {
  QV_HOST_UI_CALL();
  return SelectInViewport(HITTYPE_POINT, TRUE, &p, keys);
}

bool BoxSelectInViewport(IPoint2 a, IPoint2 b, SelectKeys keys, bool crossing) {
  QV_HOST_UI_CALL();
  // The corners go on in the order given, without sorting.
  IPoint2 corners[2] = {a, b};
  return SelectInViewport(HITTYPE_BOX, crossing ? TRUE : FALSE, corners, keys);
}

}  // namespace host
