// The world object's one sub-object level, "Gravity": a gizmo the user
// moves to aim gravity. Rotating or scaling it changes nothing.
#include "host/modifier.h"
#include "host/node.h"
#include "panel/rigid_strings.h"
#include "world_object/qv_bullet_obj.h"

int QV_BULLET_OBJ::NumSubObjTypes() { return 1; }

ISubObjType* QV_BULLET_OBJ::GetSubObjType(int i) {
  if (i != 0) return nullptr;
  static GenSubObjType level(L"", L"SubObjectIcons", 1);
  // The level is one static object shared by every world object. Its name is loaded by the first
  // call that finds it empty; if the string is null the name stays empty and the next call tries
  // again.
  if (!*level.GetName()) {
    const MCHAR* name = GetRigidString(44);
    level.SetName(name ? name : L"");
  }
  return &level;
}

void QV_BULLET_OBJ::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  if (!gizmoController) return;
  SetXFormPacket packet(val, partm, tmAxis);
  gizmoController->SetValue(t, &packet, 1, CTRL_RELATIVE);
}

void QV_BULLET_OBJ::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->Center(GetGizmoTM(t, node, mc).GetTrans(), 0);
}

void QV_BULLET_OBJ::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc) {
  if (cb) cb->TM(GetGizmoTM(t, node, mc), 0);
}

Matrix3 QV_BULLET_OBJ::GetGizmoTM(TimeValue t, INode* node, ModContext* mc) {
  Matrix3 tm;
  if (gizmoController) {
    Interval valid = FOREVER;
    // CTRL_RELATIVE applies the controller's value to what tm already holds.
    gizmoController->GetValue(t, &tm, valid, CTRL_RELATIVE);
  }
  // Row-vector order, the left factor acting first: the gizmo value goes through the inverse of
  // the modifier context's matrix, then through the node's object transform before world-space
  // modifiers.
  if (mc && mc->tm) tm = tm * Inverse(*mc->tm);
  if (node) tm = tm * node->GetObjTMBeforeWSM(t);
  return tm;
}
