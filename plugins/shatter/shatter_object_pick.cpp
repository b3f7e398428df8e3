/*
 * Makes edits of the object list undoable and runs the viewport pick that extends it. The first
 * pick of a mode opens a hold, the list is recorded before the node is appended, and the hold
 * stays open until the mode ends, so later picks join the same step. Undo and redo both write a
 * saved list back through one routine, which then updates the engines and the rollout.
 */
#include "shatter_object_pick.h"

#include "QVShatter3dsMax.h"
#include "host/interface.h"
#include "host/viewexp.h"
#include "shatter_classdesc.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_rollouts.h"

using P = QVShatterParamID;

// Reads the list at once, so the record has to be created before the change it is meant to undo.
Restore_ObjectChange::Restore_ObjectChange(TimeValue t, QuarvexShatter* mod) : mod_(mod), time_(t) {
  undoNodes_ = Current();
}

std::vector<INode*> Restore_ObjectChange::Current() const {
  std::vector<INode*> out;
  IParamBlock2* pb = mod_->pblock;
  if (!pb) return out;
  for (int i = 0; i < pb->Count(P::voronoi_object_obj_list); ++i) out.push_back(pb->GetINode(P::voronoi_object_obj_list, time_, i));
  return out;
}

void Restore_ObjectChange::PutBack(const std::vector<INode*>& nodes) {
  IParamBlock2* pb = mod_->pblock;
  if (!pb) return;
  // Every write below would otherwise arrive as a change of its own; the engines are told once,
  // after the list is complete.
  pb->EnableNotifications(FALSE);
  // Emptied first, so that no entry is refused as listed twice on the way.
  pb->ZeroCount(P::voronoi_object_obj_list);
  pb->SetCount(P::voronoi_object_obj_list, static_cast<int>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i)
    pb->SetValue(P::voronoi_object_obj_list, time_, nodes[i], static_cast<int>(i));
  pb->EnableNotifications(TRUE);
  // The engines learn the list as the rollout's Remove tells them.
  ShatterAllVertsFlag() = true;
  EnumInvalidate(mod_, ShatterStage::FrVertices);
  PushParam(mod_, P::voronoi_object_obj_list, time_);
  mod_->NotifyDependents(FOREVER, PART_SELECT | PART_DISPLAY, REFMSG_CHANGE);
  RefreshObjectList(mod_);
}

// Only a real undo saves the present list for redo. A cancelled hold just gets the old one back.
void Restore_ObjectChange::Restore(int isUndo) {
  if (isUndo) redoNodes_ = Current();
  PutBack(undoNodes_);
}

void Restore_ObjectChange::Redo() { PutBack(redoNodes_); }

void Restore_ObjectChange::EndHold() { mod_->ClearAFlag(A_HELD); }

// A_HELD marks that the open hold already has a record, which keeps the oldest list; EndHold
// clears it for the next hold.
void HoldObjectList(QuarvexShatter* mod, TimeValue t) {
  if (!theHold.Holding() || mod->TestAFlag(A_HELD)) return;
  theHold.Put(new Restore_ObjectChange(t, mod));
  mod->SetAFlag(A_HELD);
}

BOOL QVVoronoiNodePicker::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) {
  return ip->PickNode(hWnd, m, this) ? TRUE : FALSE;
}

BOOL QVVoronoiNodePicker::Filter(INode* node) { return mod && node && ShatterObjectListAccepts(mod, node); }

BOOL QVVoronoiNodePicker::Pick(IObjParam* ip, ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (node && mod && mod->pblock) {
    const TimeValue t = ip->GetTime();
    if (picked == 0) {
      theHold.Begin();
      beganHold = true;
    }
    HoldObjectList(mod, t);
    mod->pblock->Append(P::voronoi_object_obj_list, 1, &node);
    ++picked;
    if (mod->ip) RefreshObjectList(mod);
  }
  // TRUE ends the mode. It goes on only if continuing is allowed and Shift is down, which is the
  // high bit of the key state.
  return continueWithShift && (GetKeyState(VK_SHIFT) & 0x8000) ? FALSE : TRUE;
}

BOOL QVVoronoiNodePicker::RightClick(IObjParam*, ViewExp*) { return TRUE; }

void QVVoronoiNodePicker::EnterMode(IObjParam*) {
  // The picker is one shared object, so counts from the previous mode have to be cleared.
  picked = 0;
  beganHold = false;
  ShowPickButton(rollout, true);
  if (mod) RefreshObjectList(mod);
}

void QVVoronoiNodePicker::ExitMode(IObjParam*) {
  if (picked > 0 && beganHold) {
    theHold.Accept(picked == 1 ? L"Add Object" : L"Add Objects");
    if (mod) mod->NotifyDependents(FOREVER, static_cast<PartID>(0x800037FFu), REFMSG_CHANGE);
  } else if (beganHold) {
    theHold.Cancel();
  }
  beganHold = false;
  ShowPickButton(rollout, false);
}

QVVoronoiNodePicker& TheVoronoiNodePicker() {
  static QVVoronoiNodePicker picker;
  return picker;
}
