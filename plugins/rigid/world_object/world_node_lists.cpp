/*
 * Keeps the world object's two node tables and their list boxes in step while nodes are picked in
 * the viewports. StartPick hands a world and its rollout window to one of two shared pick modes,
 * whose Pick appends the clicked node to a table and then refreshes it. Each list is also
 * described by a constant member record, through which the shared rollout code reaches the accept
 * test, the refresh and the pick start. A world that goes away must be passed to ForgetWorldPicks,
 * since the shared modes hold a bare pointer to it.
 */
#include "world_object/world_node_lists.h"

#include <algorithm>

#include "forces/bomb_impulse.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/viewexp.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"
#include "world_object/qv_bullet_obj.h"

namespace {

TimeValue Now() { return GetCOREInterface()->GetTime(); }

bool IsSupportingNode(INode* node) {
  return IsActivatorNode(node) || IsForceFieldNode(node) || Quarvex::IsBombNode(node);
}

// Add.. in Simulation Objects gives the node its Rigid modifier first.
bool AcceptsForSimulation(INode* node) {
  // The answer comes from looking for the modifier afterwards, so a node that could not take one
  // is refused, while a node that has it passes. Asking this question therefore changes the scene.
  AddRigidModifier(node);
  return FindRigidModifierLink(node->GetObjectRef()) != nullptr;
}

void RefreshSimulationObjects(ReferenceTarget* owner, HWND window) {
  // An owner of another class casts to null, on which RefreshNodesList returns at once.
  RefreshNodesList(dynamic_cast<QV_BULLET_OBJ*>(owner), window);
}

void RefreshSupportingObjects(ReferenceTarget* owner, HWND window) {
  QV_Bullet_ForcePick::RefreshList(owner ? owner->GetParamBlock(0) : nullptr, window);
}

template <class Pick>
void StartPick(ReferenceTarget* owner, HWND window) {
  // Owner and window are stored before the mode is set, because the mode is a shared instance that
  // may still hold those of another world.
  Pick& pick = Pick::Instance();
  pick.owner = dynamic_cast<QV_BULLET_OBJ*>(owner);
  pick.listWindow = window;
  GetCOREInterface()->SetPickMode(&pick);
}

}  // namespace

// ---- pick modes -------------------------------------------------------------

BOOL WorldNodePick::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) {
  return ip->PickNode(hWnd, m, this) ? TRUE : FALSE;
}
BOOL WorldNodePick::RightClick(IObjParam*, ViewExp*) { return TRUE; }
void WorldNodePick::EnterMode(IObjParam* ip) { ip->PushPrompt(L"pick"); }
void WorldNodePick::ExitMode(IObjParam*) {
  // Ending the mode by any route clears the Pick parameter. The owner is null once
  // ForgetWorldPicks has run, and then only the prompt is popped.
  if (owner && owner->pblock) owner->pblock->SetValue(pickButton_, 0, 0);
  GetCOREInterface()->PopPrompt();
}
PickNodeCallback* WorldNodePick::GetFilter() { return this; }

QV_Bullet_ObjPick::QV_Bullet_ObjPick() : WorldNodePick(kWorldPickNodes) {}

BOOL QV_Bullet_ObjPick::Pick(IObjParam*, ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  // TRUE ends the pick mode. Clicking a node returns FALSE, so the user can go on picking until a
  // right click or a click on nothing.
  if (!owner || !owner->pblock || !node) return TRUE;
  // The modifier is added before the duplicate check, so picking a listed node that has lost its
  // modifier gives it a new one without a second entry.
  if (!AcceptsForSimulation(node)) return FALSE;
  const std::vector<INode*> listed = NodeTableEntries(owner->pblock, kWorldNodesList, 0);
  if (std::find(listed.begin(), listed.end(), node) != listed.end()) return FALSE;
  owner->pblock->Append(kWorldNodesList, 1, &node);
  RefreshNodesList(owner, listWindow);
  return FALSE;
}

BOOL QV_Bullet_ObjPick::Filter(INode*) { return TRUE; }

QV_Bullet_ObjPick& QV_Bullet_ObjPick::Instance() {
  static QV_Bullet_ObjPick pick;
  return pick;
}

QV_Bullet_ForcePick::QV_Bullet_ForcePick() : WorldNodePick(kWorldPickForces) {}

BOOL QV_Bullet_ForcePick::Pick(IObjParam*, ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (!node || !owner || !owner->pblock) return TRUE;
  IParamBlock2* pb = owner->pblock;
  bool listed = false;
  // Null entries never match, as node is not null here; the loop stops at the first match.
  for (int i = 0; i < pb->Count(kWorldForcesList) && !listed; ++i)
    listed = pb->GetINode(kWorldForcesList, Now(), i) == node;
  if (!listed) pb->Append(kWorldForcesList, 1, &node);
  RefreshList(pb, listWindow);
  return FALSE;
}

BOOL QV_Bullet_ForcePick::Filter(INode* node) { return node && IsSupportingNode(node) ? TRUE : FALSE; }

void QV_Bullet_ForcePick::RefreshList(IParamBlock2* block, HWND window) {
  if (!block) return;
  std::vector<INode*> kept;
  // The filter is applied to old entries too, so a node that no longer counts as supporting drops
  // out at the next refresh.
  for (INode* node : NodeTableEntries(block, kWorldForcesList, Now()))
    if (Instance().Filter(node)) kept.push_back(node);
  SetNodeTable(block, kWorldForcesList, kept);
  FillNodeListBox(window, kForcesListBox, kept);
}

QV_Bullet_ForcePick& QV_Bullet_ForcePick::Instance() {
  static QV_Bullet_ForcePick pick;
  return pick;
}

// ---- refreshes and members --------------------------------------------------

void RefreshNodesList(QV_BULLET_OBJ* world, HWND window) {
  if (!world || !world->pblock) return;
  IParamBlock2* pb = world->pblock;
  const std::vector<INode*> nodes = NodeTableEntries(pb, kWorldNodesList, 0);
  // The table is rewritten only when its size differs from the collected nodes, for example 4
  // nodes against a count of 5. This avoids a needless parameter notification, which would push
  // the world defaults to every listed modifier.
  if (static_cast<int>(nodes.size()) != pb->Count(kWorldNodesList)) SetNodeTable(pb, kWorldNodesList, nodes);
  FillNodeListBox(window, kNodesListBox, nodes);
}

void ForgetWorldPicks(QV_BULLET_OBJ* world) {
  Interface* ip = GetCOREInterface();
  for (WorldNodePick* pick : {static_cast<WorldNodePick*>(&QV_Bullet_ObjPick::Instance()),
                              static_cast<WorldNodePick*>(&QV_Bullet_ForcePick::Instance())}) {
    if (pick->owner != world) continue;
    // The mode is cleared while owner is still set, because ExitMode needs it to reset the Pick
    // parameter. With the order reversed the button would stay on.
    if (ip->GetCurPickMode() == pick) ip->ClearPickMode();
    pick->owner = nullptr;
  }
}

const NodeListMember& SimulationObjectsMember() {
  static const NodeListMember member{kWorldNodesList,
                                     kNodesListBox,
                                     kNodesPickButton,
                                     kNodesAddButton,
                                     kNodesRemoveButton,
                                     kNodesAllButton,
                                     kNodesInvertButton,
                                     L"Add Nodes",
                                     &AcceptsForSimulation,
                                     &RefreshSimulationObjects,
                                     &StartPick<QV_Bullet_ObjPick>,
                                     true,
                                     true,
                                     {}};
  return member;
}

const NodeListMember& SupportingObjectsMember() {
  static const NodeListMember member{kWorldForcesList,
                                     kForcesListBox,
                                     kForcesPickButton,
                                     kForcesAddButton,
                                     kForcesRemoveButton,
                                     kForcesAllButton,
                                     kForcesInvertButton,
                                     L"Add Forces",
                                     &IsSupportingNode,
                                     &RefreshSupportingObjects,
                                     &StartPick<QV_Bullet_ForcePick>,
                                     false,
                                     false,
                                     {}};
  return member;
}

QV_BULLET_OBJ_Nodes_DlgProc::QV_BULLET_OBJ_Nodes_DlgProc(QV_BULLET_OBJ* world)
    : NodeListDlgProc(SimulationObjectsMember(), world) {}

QV_BULLET_OBJ_Forces_DlgProc::QV_BULLET_OBJ_Forces_DlgProc(QV_BULLET_OBJ* world)
    : NodeListDlgProc(SupportingObjectsMember(), world) {}
