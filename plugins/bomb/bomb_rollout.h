#pragma once
// The bomb's one rollout: dialog 101 and its user procedure, which keeps the
// Angle spinner enabled only for a Spherical bomb.
#include "host/paramblock.h"
#include "host/win.h"

class qvBomb_obj;

// Registers dialog 101 with the module's resources.
void RegisterBombDialogs(HINSTANCE module);

class QVBombObj_DlgProc : public ParamMap2UserDlgProc {
 public:
  explicit QVBombObj_DlgProc(qvBomb_obj* ob) : ob_(ob) {}
  // Runs for every message of the rollout and always leaves it to the map.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void DeleteThis() override;

 private:
  qvBomb_obj* ob_;
};
