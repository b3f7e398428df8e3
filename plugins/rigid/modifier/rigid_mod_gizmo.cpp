// The Rigid modifier's gizmo: a cube of 20 units around the modifier's
// origin, placed by the gizmo controller and edited at sub-object level 1.
#include "common/gizmo_command_modes.h"
#include "common/gizmo_cube.h"
#include "common/wire_icon.h"
#include "host/graphics_window.h"
#include "host/node.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "modifier/qv_rigid_mod.h"
#include "modifier/rigid_mod_gizmo_modes.h"
#include "panel/rigid_strings.h"

namespace {

GizmoCommandModes g_modes;

}  // namespace

void BeginGizmoModes(QV_RIGID_MOD* mod, IObjParam* ip) { g_modes.Begin(mod, ip); }
void EndGizmoModes(IObjParam* ip) { g_modes.End(ip); }
XFormModes GizmoModes() { return g_modes.Modes(); }

// Points are row vectors here, so the factors apply left to right: the controller's value, then
// out of the modifier context's space, then through the node's transform before world-space
// modifiers. A missing context or node drops its factor, and the result stays in the space reached
// so far. The bounding box, the centre and the axis all use this matrix, so they agree.
Matrix3 QV_RIGID_MOD::GetGizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm = GizmoControllerValue(gizmoControl, t);
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjTMBeforeWSM(t);
  return tm;
}

void QV_RIGID_MOD::BuildGizmoMesh() {
  BuildGizmoCube(gizmoMesh, GizmoControllerValue(gizmoControl, GetCOREInterface()->GetTime()));
}

int QV_RIGID_MOD::Display(TimeValue t, INode* inode, ViewExp* vpt, int, ModContext*) {
  if (subObjectLevel != 1 || !vpt || !vpt->IsAlive() || !inode) return 0;
  BuildGizmoMesh();
  DrawWireMesh(vpt->getGW(), inode, t, gizmoMesh);
  return 0;
}

void QV_RIGID_MOD::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc) {
  // Emptied before the viewport test, so a dead viewport gives an empty box and not the caller's
  // old one.
  box.Init();
  if (!vpt || !vpt->IsAlive()) return;
  const Matrix3 tm = GetGizmoTM(t, inode, mc);
  // All eight corners are needed because the cube may be turned: rotated 45 degrees about z, its x
  // and y reach about 14.1 instead of 10.
  for (int i = 0; i < 8; ++i) box += GizmoCubeCorner(i) * tm;
}

int QV_RIGID_MOD::NumSubObjTypes() { return 1; }

ISubObjType* QV_RIGID_MOD::GetSubObjType(int i) {
  if (i != 0) return nullptr;
  static GenSubObjType level(L"", L"SubObjectIcons", 1);
  if (!*level.GetName()) {
    const MCHAR* name = GetRigidString(48);
    level.SetName(name ? name : L"");
  }
  // The object is static, so the returned pointer stays valid after the call.
  return &level;
}

void QV_RIGID_MOD::ActivateSubobjSel(int level, XFormModes& modes) {
  subObjectLevel = level;
  // Other levels leave the caller's modes untouched.
  if (level == 1) modes = GizmoModes();
  // Makes the views redraw, since Display shows the gizmo at level 1 only.
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}

void QV_RIGID_MOD::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  // The 0 is the index of the single gizmo.
  if (cb) cb->Center(GetGizmoTM(t, node, mc).GetTrans(), 0);
}

void QV_RIGID_MOD::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(GetGizmoTM(t, node, mc), 0);
}

void QV_RIGID_MOD::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  MoveGizmo(gizmoControl, t, partm, tmAxis, val);
}

void QV_RIGID_MOD::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  RotateGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}

void QV_RIGID_MOD::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  ScaleGizmo(gizmoControl, t, partm, tmAxis, val, localOrigin);
}
