#pragma once
// The pick modes of the connectivity object's two lists: Rigids takes nodes
// that carry the Rigid modifier, Unyielding any node; each adds a node once
// and stays on for further picks until a right click or another mode.
#include "host/paramblock.h"
#include "host/pickmode.h"
#include "host/win.h"

class QV_CONNECTIVITY_OBJ;

// What the two modes share; they differ in their list, their Pick button's
// parameter and whether a node must carry the Rigid modifier.
class ConnectivityListPick : public PickModeCallback, public PickNodeCallback {
 public:
  ConnectivityListPick(ParamID list, ParamID pickButton, bool rigidOnly)
      : list_(list), button_(pickButton), rigidOnly_(rigidOnly) {}

  QV_CONNECTIVITY_OBJ* connectivity = nullptr;
  HWND hwnd = nullptr;

  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  BOOL RightClick(IObjParam* ip, ViewExp* vpt) override;
  void EnterMode(IObjParam* ip) override;
  // Pops the Pick button out.
  void ExitMode(IObjParam* ip) override;
  PickNodeCallback* GetFilter() override;
  BOOL AllowMultiSelect() override;
  // Every node: the choice is made in Pick.
  BOOL Filter(INode* node) override;

 private:
  ParamID list_;
  ParamID button_;
  bool rigidOnly_;
};

class QV_CNN_ObjPick : public ConnectivityListPick {
 public:
  QV_CNN_ObjPick();
};

class QV_CNN_UNY_ObjPick : public ConnectivityListPick {
 public:
  QV_CNN_UNY_ObjPick();
};

// The one instance of each mode.
QV_CNN_ObjPick& RigidsPickMode();
QV_CNN_UNY_ObjPick& UnyieldingPickMode();
