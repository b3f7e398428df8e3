#pragma once
// The Rigid modifier's rollout procedures. Each holds the modifier and owns
// nothing; the parameter map does its own handling of every message first,
// so a procedure sees a bound control's parameter already set. A procedure
// frees itself when its rollout closes.
#include "host/paramblock.h"
#include "host/parammap.h"
#include "host/win.h"

class QV_RIGID_MOD;

// Gives the modifier's open rollouts their procedures, once the host's
// parameter maps stand (each procedure then sees WM_INITDIALOG).
void AttachRigidModRollouts(QV_RIGID_MOD* mod);

// Switches parameter id off at the current time when it is on, and unchecks
// button control of window when it is checked.
void ReleaseRigidButton(QV_RIGID_MOD* mod, HWND window, ParamID id, int control);
// The Capture button's caption: "Capture<NONE>" while it is unchecked, else
// the number of captured faces.
void UpdateCaptureLabel(HWND window, int faceCount);
// Enables the Advanced rollout's seven spinners and Bad Mesh while on,
// touching only controls whose state differs.
void EnableAdvancedControls(HWND window, bool on);

// What the five procedures share: the modifier they serve, and that the
// rollout's closing frees them.
class RigidModDlgProc : public ParamMap2UserDlgProc {
 public:
  explicit RigidModDlgProc(QV_RIGID_MOD* owner) : mod(owner) {}
  void DeleteThis() override { delete this; }
  QV_RIGID_MOD* mod;
};

// "Properties": keeps the hidden type and fraction groups exclusive and
// applies the material list's preset.
class QV_RIGID_MOD_Params_DlgProc : public RigidModDlgProc {
 public:
  using RigidModDlgProc::RigidModDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// "Demolition": its switches and the captured mesh.
class QV_RIGID_MOD_Demolition_DlgProc : public RigidModDlgProc {
 public:
  using RigidModDlgProc::RigidModDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// "Activation": draws its switches.
class QV_RIGID_MOD_DeadRevive_DlgProc : public RigidModDlgProc {
 public:
  using RigidModDlgProc::RigidModDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// "Advanced": its values are live only while Override is on.
class QV_RIGID_MOD_Advanced_DlgProc : public RigidModDlgProc {
 public:
  using RigidModDlgProc::RigidModDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// "Animation": reset, fit and bake of the recorded animation, and the
// baked objects' name suffix.
class QV_RIGID_MOD_Explode_DlgProc : public RigidModDlgProc {
 public:
  using RigidModDlgProc::RigidModDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
};
