// Recorded drags through the modifier-box transform modes.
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
    if (!found) center = c, found = true;
  }
  void TM(Matrix3, int) override {}
  Point3 center;
  bool found = false;
};

constexpr float kDegree = 3.14159265358979f / 180.0f;

}  // namespace

namespace host {

bool DragInViewport(const std::vector<IPoint2>& path, bool cancel) {
  QV_HOST_UI_CALL();
  Interface* ip = GetCOREInterface();
  auto* mode = dynamic_cast<ModBoxCMode*>(ip->GetCommandMode());
  BaseObject* mod = mode ? mode->obj : nullptr;
  if (!mod || mod != ip->GetCurEditObject() || path.size() < 2) return false;
  const int cls = mode->Class();
  if (cls == SELECT_COMMAND) return false;

  ViewExp& vpt = ip->GetActiveViewExp();
  const TimeValue t = ip->GetTime();
  ModContextList mcs;
  INodeTab nodes;
  ip->GetModContexts(mcs, nodes);
  // An object's own level: every node that holds it, without a mod context.
  if (!dynamic_cast<Modifier*>(mod))
    for (INode* n : SceneNodes())
      if (Object* o = n->GetObjectRef(); o && (o == mod || o->FindBaseObject() == mod)) {
        ModContext* none = nullptr;
        mcs.Append(1, &none);
        nodes.AppendNode(n);
      }
  Matrix3 cp;
  vpt.GetConstructionTM(cp);
  Matrix3 view;
  vpt.GetAffineTM(view);
  const Point3 view_axis = Normalize(Inverse(view).VectorTransform(Point3(0.0f, 0.0f, 1.0f)));

  theHold.Begin();
  mod->TransformStart(t);
  for (std::size_t i = 1; i < path.size(); ++i) {
    const IPoint2 a = path[i - 1], b = path[i];
    for (int k = 0; k < mcs.Count(); ++k) {
      ModContext* mc = mcs[k];
      INode* node = nodes[k];
      Matrix3 partm = node->GetObjectTM(t);
      if (mc && mc->tm) partm = Inverse(*mc->tm) * partm;
      FirstCenter center;
      mod->GetSubObjectCenters(&center, t, node, mc);
      Matrix3 axis = center.found ? TransMatrix(center.center) : Matrix3();
      switch (cls) {
        case MOVE_COMMAND: {
          Matrix3 ident;
          Point3 val = cp.PointTransform(vpt.GetPointOnCP(b)) - cp.PointTransform(vpt.GetPointOnCP(a));
          mod->Move(t, partm, ident, val, FALSE);
          break;
        }
        case ROTATE_COMMAND: {
          Quat q(AngAxis(view_axis, static_cast<float>(b.x - a.x) * kDegree));
          mod->Rotate(t, partm, axis, q, FALSE);
          break;
        }
        default: {
          const float f = std::max(0.01f, 1.0f + static_cast<float>(a.y - b.y) * 0.01f);
          Point3 val(f, f, f);
          if (cls == SCALE_COMMAND) val = Point3(f, 1.0f, 1.0f);
          if (cls == SQUASH_COMMAND) val = Point3(f, 1.0f / std::sqrt(f), 1.0f / std::sqrt(f));
          mod->Scale(t, partm, axis, val, FALSE);
          break;
        }
      }
    }
  }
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

}  // namespace host
