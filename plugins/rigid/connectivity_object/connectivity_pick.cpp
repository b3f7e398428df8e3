/*
 * Fills one of two node lists by clicks in a viewport. The host calls HitTest under the cursor and
 * Pick on a click; Pick appends the node to the parameter block's list and refreshes the rollout's
 * list box. Both modes run the same code and differ only in their constructor arguments. The
 * target object and the window must be set before picking starts.
 */
#include "connectivity_object/connectivity_pick.h"

#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/viewexp.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"

namespace {

bool Listed(IParamBlock2* pb, ParamID list, INode* node) {
  for (int i = 0; i < pb->Count(list); ++i)
    if (pb->GetINode(list, 0, i) == node) return true;
  return false;
}

}  // namespace

BOOL ConnectivityListPick::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) {
  return ip && ip->PickNode(hWnd, m, GetFilter()) ? TRUE : FALSE;
}

BOOL ConnectivityListPick::Pick(IObjParam*, ViewExp* vpt) {
  if (!connectivity || !connectivity->pblock) return TRUE;
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (!node) return TRUE;
  // FALSE keeps the mode running, so an unsuitable or already listed node is skipped and the user
  // can click again; TRUE ends the mode.
  if (rigidOnly_ && !FindRigidModifierLink(node->GetObjectRef())) return FALSE;
  IParamBlock2* pb = connectivity->pblock;
  if (Listed(pb, list_, node)) return FALSE;
  pb->Append(list_, 1, &node);
  if (list_ == kConnNodesList)
    QV_CONNECTIVITY_OBJ::RefreshNodesList(connectivity, hwnd);
  else
    QV_CONNECTIVITY_OBJ::RefreshUnyieldingList(connectivity, hwnd);
  return FALSE;
}

BOOL ConnectivityListPick::RightClick(IObjParam*, ViewExp*) { return TRUE; }

void ConnectivityListPick::EnterMode(IObjParam* ip) {
  if (ip) ip->PushPrompt(L"pick");
}

void ConnectivityListPick::ExitMode(IObjParam* ip) {
  // This needs the target still set, so the object's destructor clears a running mode before it
  // nulls the pointer.
  if (connectivity && connectivity->pblock) connectivity->pblock->SetValue(button_, 0, 0);
  if (ip) ip->PopPrompt();
}

PickNodeCallback* ConnectivityListPick::GetFilter() { return this; }
BOOL ConnectivityListPick::AllowMultiSelect() { return FALSE; }
BOOL ConnectivityListPick::Filter(INode*) { return TRUE; }

QV_CNN_ObjPick::QV_CNN_ObjPick() : ConnectivityListPick(kConnNodesList, kConnPickRigids, true) {}
QV_CNN_UNY_ObjPick::QV_CNN_UNY_ObjPick() : ConnectivityListPick(kConnUnyNodesList, kConnPickUnyielding, false) {}

QV_CNN_ObjPick& RigidsPickMode() {
  static QV_CNN_ObjPick mode;
  return mode;
}

QV_CNN_UNY_ObjPick& UnyieldingPickMode() {
  static QV_CNN_UNY_ObjPick mode;
  return mode;
}
