#pragma once
// The object list of the Object point cloud: its undo record, and the pick
// mode that adds scene nodes to it.
#include <vector>

#include "host/hold.h"
#include "host/interval.h"
#include "host/pickmode.h"

class QuarvexShatter;

// The list voronoi_object_obj_list as it was before a change (and before the
// undo, for redo). Putting a list back also reaches every engine.
class Restore_ObjectChange : public RestoreObj {
 public:
  Restore_ObjectChange(TimeValue t, QuarvexShatter* mod);
  void Restore(int isUndo) override;
  void Redo() override;
  void EndHold() override;
  MSTR Description() override { return L"Shatter object list"; }

 private:
  void PutBack(const std::vector<INode*>& nodes);
  std::vector<INode*> Current() const;
  QuarvexShatter* mod_;
  TimeValue time_;
  std::vector<INode*> undoNodes_;
  std::vector<INode*> redoNodes_;
};

// Puts a Restore_ObjectChange for mod into the open hold unless one is there.
void HoldObjectList(QuarvexShatter* mod, TimeValue t);

// One pick mode for the plug-in: every node picked is appended to the object
// list; all picks of one mode are one undo step.
class QVVoronoiNodePicker : public PickModeCallback, public PickNodeCallback {
 public:
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  BOOL RightClick(IObjParam* ip, ViewExp* vpt) override;
  void EnterMode(IObjParam* ip) override;
  void ExitMode(IObjParam* ip) override;
  PickNodeCallback* GetFilter() override { return this; }
  BOOL AllowMultiSelect() override { return continueWithShift ? TRUE : FALSE; }
  BOOL Filter(INode* node) override;

  QuarvexShatter* mod = nullptr;
  HWND rollout = nullptr;
  bool continueWithShift = false;
  int picked = 0;
  bool beganHold = false;
};

QVVoronoiNodePicker& TheVoronoiNodePicker();
