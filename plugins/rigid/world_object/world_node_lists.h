#pragma once
// The world object's two node lists: "Simulation Objects" (NodesList, the
// nodes to simulate, each given a Rigid modifier) and "Supporting Objects"
// (ForcesList: space warps, bombs and activator geometry), their pick modes
// and the refreshes that tidy a list and refill its list box.
#include "host/paramblock.h"
#include "host/pickmode.h"
#include "panel/node_list_rollout.h"
#include "panel/rigid_dialog_ids.h"

class QV_BULLET_OBJ;

// What the two pick modes share: the owner and rollout window that the
// Pick button stores, the prompt, the right click that ends the mode and
// the Pick button that goes off when it ends.
class WorldNodePick : public PickModeCallback, public PickNodeCallback {
 public:
  QV_BULLET_OBJ* owner = nullptr;
  HWND listWindow = nullptr;

  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  BOOL RightClick(IObjParam* ip, ViewExp* vpt) override;
  void EnterMode(IObjParam* ip) override;
  void ExitMode(IObjParam* ip) override;
  PickNodeCallback* GetFilter() override;

 protected:
  explicit WorldNodePick(ParamID pickButton) : pickButton_(pickButton) {}

 private:
  ParamID pickButton_;
};

// Picks nodes to simulate: each gets a Rigid modifier and joins NodesList once.
class QV_Bullet_ObjPick : public WorldNodePick {
 public:
  QV_Bullet_ObjPick();
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  BOOL Filter(INode* node) override;
  // The one instance every world object's rollout uses.
  static QV_Bullet_ObjPick& Instance();
};

// Picks supporting nodes: forces, bombs and activator geometry.
class QV_Bullet_ForcePick : public WorldNodePick {
 public:
  QV_Bullet_ForcePick();
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  BOOL Filter(INode* node) override;
  // Keeps the ForcesList entries at the current time that the filter
  // accepts, in order, and lists their names in list box 1037 of window.
  static void RefreshList(IParamBlock2* block, HWND window);
  static QV_Bullet_ForcePick& Instance();
};

// Compacts NodesList when it has empty entries and lists its nodes' names in
// list box 2033 of window.
void RefreshNodesList(QV_BULLET_OBJ* world, HWND window);
// Lets the pick modes forget a world object that goes away.
void ForgetWorldPicks(QV_BULLET_OBJ* world);

// The two members of the node-list family.
const NodeListMember& SimulationObjectsMember();
const NodeListMember& SupportingObjectsMember();

class QV_BULLET_OBJ_Nodes_DlgProc : public NodeListDlgProc {
 public:
  explicit QV_BULLET_OBJ_Nodes_DlgProc(QV_BULLET_OBJ* world);
};

class QV_BULLET_OBJ_Forces_DlgProc : public NodeListDlgProc {
 public:
  explicit QV_BULLET_OBJ_Forces_DlgProc(QV_BULLET_OBJ* world);
};
