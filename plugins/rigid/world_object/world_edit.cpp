// The world object in the command panel: its rollouts and the command
// modes of its Gravity gizmo at sub-object level 1.
#include "common/gizmo_command_modes.h"
#include "host/interface.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_blocks.h"
#include "world_object/qv_bullet_obj.h"
#include "world_object/world_node_lists.h"
#include "world_object/world_rollouts.h"

namespace {

// One set for whichever world object is edited.
GizmoCommandModes g_worldModes;

// Gives the open rollout of map its procedure; a map that did not open
// (no template) gets none, so nothing is left behind unowned.
void Install(MapID map, ParamMap2UserDlgProc* proc) {
  ParamBlockDesc2* desc = GetWorldParamBlockDesc();
  if (GetQVBulletObjDesc()->GetParamMap(desc, map))
    desc->SetUserDlgProc(map, proc);
  else
    proc->DeleteThis();
}

}  // namespace

void QV_BULLET_OBJ::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  g_worldModes.Begin(this, ip);
  SimpleObject2::BeginEditParams(ip, flags, prev);
  GetQVBulletObjDesc()->BeginEditParams(ip, this, flags, prev);
  Install(0, new QV_BULLET_OBJ_Params_DlgProc(this));
  Install(1, new QV_BULLET_OBJ_Nodes_DlgProc(this));
  Install(2, new QV_BULLET_OBJ_Advanced_DlgProc(this));
  Install(3, new QV_BULLET_OBJ_Forces_DlgProc(this));
}

void QV_BULLET_OBJ::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  g_worldModes.End(ip);
  ip->ClearPickMode();
  SimpleObject2::EndEditParams(ip, flags, next);
  GetQVBulletObjDesc()->EndEditParams(ip, this, flags, next);
  PushWorldDefaults();
}

void QV_BULLET_OBJ::ActivateSubobjSel(int level, XFormModes& modes) {
  if (level == 1) {
    // The select mode stays the host's.
    const XFormModes gizmo = g_worldModes.Modes();
    CommandMode* select = modes.select;
    modes = gizmo;
    modes.select = select;
  }
  NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE);
}
