#pragma once
// Pick modes: a command mode in which a click in a viewport picks a node for
// a plug-in. The host hit-tests the scene under the cursor (HitTest), and a
// click with a hit goes to Pick, which says whether the mode ends.
#include "host/geom.h"
#include "host/win.h"

class IObjParam;
class INode;
class ViewExp;
class Animatable;

class PickNodeCallback {
 public:
  virtual ~PickNodeCallback();
  // Whether node may be picked.
  virtual BOOL Filter(INode* node) = 0;
};

class PickModeCallback {
 public:
  virtual ~PickModeCallback();
  // Whether something pickable is under m (the viewport logs the hits).
  virtual BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) = 0;
  // A click after a successful HitTest; TRUE ends the pick mode.
  virtual BOOL Pick(IObjParam* ip, ViewExp* vpt) = 0;
  virtual BOOL PickAnimatable(Animatable* anim);
  // TRUE ends the pick mode (the default does).
  virtual BOOL RightClick(IObjParam* ip, ViewExp* vpt);
  virtual void EnterMode(IObjParam* ip);
  virtual void ExitMode(IObjParam* ip);
  virtual HCURSOR GetDefCursor(IObjParam* ip);
  virtual HCURSOR GetHitCursor(IObjParam* ip);
  virtual PickNodeCallback* GetFilter();
  virtual BOOL AllowMultiSelect();
};
