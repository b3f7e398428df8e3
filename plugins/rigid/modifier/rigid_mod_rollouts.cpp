// Properties, Demolition and Activation rollouts, and the attaching of all
// five procedures.
#include "modifier/rigid_mod_rollouts.h"

#include <algorithm>
#include <string>

#include "host/custcont.h"
#include "host/interface.h"
#include "modifier/qv_rigid_mod.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_param_ids.h"
#include "panel/rollout_pictures.h"

namespace {

// Ties a parameter to the button that shows it, so that releasing a member clears both.
struct GroupMember {
  ParamID param;
  int button;
};

// The hidden groups of the Properties rollout: at most one member stays on.
constexpr GroupMember kFractionGroup[] = {
    {kRigidSolid, kRigidSolidButton}, {kRigidSeparate, kRigidSeparateButton}, {kRigidClusters, kRigidClustersButton}};
constexpr GroupMember kRigidTypeGroup[] = {{kRigidStatic, kRigidStaticButton},
                                           {kRigidDynamic, kRigidDynamicButton},
                                           {kRigidKinematic, kRigidKinematicButton},
                                           {kRigidDead, kRigidDeadButton}};

constexpr int kDemolitionSwitches[] = {kRigidDemolishToClustersButton,       kRigidCollisionSeparateButton,
                                       kRigidDemolishToFragmentsButton,      kRigidDemolishDeeperToClustersButton,
                                       kRigidDemolishDeeperToElementsButton, kRigidDemolishDeeperToFragmentsButton,
                                       kRigidDemolishToCaptureButton};
constexpr int kActivationSwitches[] = {kRigidContinuityButton,          kRigidEnableDtdButton,
                                       kRigidEnableKtdButton,           kRigidKtdByCollideButton,
                                       kRigidEnableDtdByGeometryButton, kRigidEnableKtdByGeometryButton};

// N is deduced from the array, so a switch added to a list is picked up without a count to
// maintain.
template <std::size_t N>
bool Lists(const int (&ids)[N], int id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

template <std::size_t N>
void UpdateSwitches(HWND window, const int (&ids)[N]) {
  for (int id : ids) UpdateSwitchButton(window, id);
}

// Releases the other members of the group when id is one of them.
template <std::size_t N>
void KeepExclusive(QV_RIGID_MOD* mod, HWND window, const GroupMember (&group)[N], int id) {
  // The pressed member is left as the click set it, so switching it off leaves the whole group
  // off. Pressing Dynamic releases Static, Kinematic and Dead. An id outside the group changes
  // nothing, which lets the caller try each group in turn.
  const auto pressed = std::find_if(std::begin(group), std::end(group), [&](const GroupMember& m) { return m.button == id; });
  if (pressed == std::end(group)) return;
  for (const GroupMember& m : group)
    if (&m != pressed) ReleaseRigidButton(mod, window, m.param, m.button);
}

// The face list holds three entries per triangle, so 36 entries count as 12 faces.
int CapturedFaceCount(const QV_RIGID_MOD* mod) {
  return static_cast<int>(mod->controller->capturedMesh.geometry.faces.size() / 3);
}

}  // namespace

// The parameter and the button are cleared independently: a null modifier or block skips the first
// half, a missing control the second. Writing only when the value is on spares the scene needless
// change messages.
void ReleaseRigidButton(QV_RIGID_MOD* mod, HWND window, ParamID id, int control) {
  const TimeValue t = GetCOREInterface()->GetTime();
  if (mod && mod->pblock && mod->pblock->GetInt(id, t)) mod->pblock->SetValue(id, t, 0);
  if (ICustButton* button = GetICustButton(GetDlgItem(window, control))) {
    if (button->IsChecked()) button->SetCheck(FALSE);
    // Each GetICustButton needs its release, also when the check state was already right.
    ReleaseICustButton(button);
  }
}

void UpdateCaptureLabel(HWND window, int faceCount) {
  ICustButton* button = GetICustButton(GetDlgItem(window, kRigidCaptureButton));
  if (!button) return;
  // The check state picks the text, not the count: a checked button with an empty mesh reads
  // "Captured: 0 faces".
  const std::wstring caption =
      button->IsChecked() ? L"Captured: " + std::to_wstring(faceCount) + L" faces" : L"Capture<NONE>";
  button->SetText(caption.c_str());
  ReleaseICustButton(button);
}

INT_PTR QV_RIGID_MOD_Params_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!mod || msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  // The combo is sorted out by id first, because notification codes have meaning only per control
  // class. Its other codes end here and never reach the button branch.
  if (id == kRigidMaterialCombo) {
    if (code == CBN_SELCHANGE) mod->ApplyMaterialPreset();
  } else if (code == BN_CLICKED) {
    KeepExclusive(mod, hWnd, kFractionGroup, id);
    KeepExclusive(mod, hWnd, kRigidTypeGroup, id);
  }
  return FALSE;
}

INT_PTR QV_RIGID_MOD_Demolition_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                 LPARAM) {
  if (!mod) return FALSE;
  // The controls exist by now, so the caption and switches can take their first look from the
  // current state.
  if (msg == WM_INITDIALOG) {
    UpdateCaptureLabel(hWnd, CapturedFaceCount(mod));
    UpdateSwitches(hWnd, kDemolitionSwitches);
  } else if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    // Redrawn on any notification from a switch, while the capture below waits for a real click
    // because it changes the mesh.
    if (Lists(kDemolitionSwitches, id)) UpdateSwitchButton(hWnd, id);
    if (id == kRigidCaptureButton && HIWORD(wParam) == BN_CLICKED) {
      // The parameter already holds the new state, so 1 means the button was just pressed in and
      // any other value passes false. The caption comes after this call because its count is read
      // from the mesh set here.
      mod->controller->setCapturedMesh(mod->pblock->GetInt(kRigidCapture, GetCOREInterface()->GetTime()) == 1);
      UpdateCaptureLabel(hWnd, CapturedFaceCount(mod));
    }
  }
  return FALSE;
}

INT_PTR QV_RIGID_MOD_DeadRevive_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                 LPARAM) {
  if (!mod) return FALSE;
  if (msg == WM_INITDIALOG) {
    UpdateSwitches(hWnd, kActivationSwitches);
  } else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && Lists(kActivationSwitches, LOWORD(wParam))) {
    UpdateSwitchButton(hWnd, LOWORD(wParam));
  }
  return FALSE;
}

void AttachRigidModRollouts(QV_RIGID_MOD* mod) {
  // The order is the map numbering: 0 Properties, 1 Demolition, 2 Activation, 3 Advanced, 4
  // Animation. Moving an entry would give a rollout the wrong procedure.
  ParamMap2UserDlgProc* procs[] = {new QV_RIGID_MOD_Params_DlgProc(mod), new QV_RIGID_MOD_Demolition_DlgProc(mod),
                                   new QV_RIGID_MOD_DeadRevive_DlgProc(mod), new QV_RIGID_MOD_Advanced_DlgProc(mod),
                                   new QV_RIGID_MOD_Explode_DlgProc(mod)};
  // Every procedure leaves the loop with an owner or freed: a map that exists takes it, and it
  // then lives until the rollout closes.
  for (short map = 0; map < 5; ++map) {
    ParamMap2UserDlgProc* proc = procs[map];
    if (IParamMap2* m = GetQVRigidModDesc()->GetParamMap(GetRigidModParamBlockDesc(), map))
      m->SetUserDlgProc(proc);
    else
      proc->DeleteThis();  // no rollout to go with
  }
}
