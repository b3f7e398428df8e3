// Advanced and Animation rollouts.
#include <cfloat>
#include <string>

#include "host/custcont.h"
#include "host/interface.h"
#include "host/macrorec.h"
#include "modifier/qv_rigid_mod.h"
#include "modifier/rigid_mod_rollouts.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_ids.h"
#include "panel/rollout_pictures.h"

namespace {

// Handles the messages of two rollouts, each acting on its mod pointer and doing nothing while
// that is null. The Advanced handler keeps the controls listed here enabled only while Override is
// set. The Animation handler fills its fields on WM_INITDIALOG, then turns control notifications
// into a reset, a bake, a fit or a suffix edit. Both return FALSE on every path.
constexpr int kOverriddenControls[] = {kRigidImpulseSpinner,        kRigidMarginSpinner,
                                       kRigidDampingLinearSpinner,  kRigidDampingAngularSpinner,
                                       kRigidSleepingLinearSpinner, kRigidSleepingAngularSpinner,
                                       kRigidSleepingTimeSpinner,   kRigidBadMeshButton};

// The buffer has one extra place for the terminator, and the count copied then trims it: six typed
// characters need seven places and return six.
std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLength(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowText(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The suffix is stored as it is typed, unseen by the block's dependents and
// the macro recorder: a keystroke is no scene edit.
void StoreSuffix(QV_RIGID_MOD* mod, HWND edit) {
  const std::wstring text = WindowText(edit);
  MacroRecorder* recorder = GetCOREInterface()->GetMacroRecorder();
  // Notifications and recorder are both off only for the one SetValue; an early return in between
  // would leave them off.
  mod->pblock->EnableNotifications(FALSE);
  recorder->Disable();
  mod->pblock->SetValue(kRigidExplodeSuffix, 0, text.c_str());
  mod->pblock->EnableNotifications(TRUE);
  recorder->Enable();
}

}  // namespace

void EnableAdvancedControls(HWND window, bool on) {
  for (int id : kOverriddenControls) {
    HWND control = GetDlgItem(window, id);
    // The BOOL is reduced to a bool before the comparison, and controls already in the wanted
    // state are left alone.
    if ((IsWindowEnabled(control) != FALSE) != on) EnableWindow(control, on ? TRUE : FALSE);
  }
}

INT_PTR QV_RIGID_MOD_Advanced_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!mod) return FALSE;
  // Messages other than WM_COMMAND get id 0, so their wParam cannot be taken for a control id.
  const int id = msg == WM_COMMAND ? LOWORD(wParam) : 0;
  if (msg == WM_INITDIALOG || id == kRigidOverrideButton) {
    EnableAdvancedControls(hWnd, mod->pblock->GetInt(kRigidOverride, 0) != 0);
    UpdateSwitchButton(hWnd, kRigidBadMeshButton);
  } else if (id == kRigidBadMeshButton) {
    UpdateSwitchButton(hWnd, kRigidBadMeshButton);
  }
  return FALSE;
}

INT_PTR QV_RIGID_MOD_Explode_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!mod) return FALSE;
  if (msg == WM_INITDIALOG) {
    const MCHAR* suffix = mod->pblock->GetStr(kRigidExplodeSuffix, 0);
    SetDlgItemText(hWnd, kRigidSuffixEdit, suffix ? suffix : L"");
    UpdateSwitchButton(hWnd, kRigidDeleteAfterBakeButton);
    UpdateSwitchButton(hWnd, kRigidRandomColorsButton);
    return FALSE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  Interface* ip = GetCOREInterface();
  switch (id) {
    case kRigidResetAnimationButton:
      if (code != BN_CLICKED) break;
      // The lowest float lies before any frame, so the rewind reaches past the whole run; the
      // modifier is refreshed before the views redraw.
      mod->controller->rewindTo(-FLT_MAX, false);
      mod->RefreshModifier();
      ip->RedrawViews(ip->GetTime(), REDRAW_NORMAL);
      break;
    case kRigidBakeButton:
      if (code == BN_CLICKED) mod->BakeToObjects();
      break;
    case kRigidDeleteAfterBakeButton:
    case kRigidRandomColorsButton:
      if (code == BN_CLICKED) UpdateSwitchButton(hWnd, id);
      break;
    case kRigidSuffixEdit:
      // Host shortcuts are off while the field has focus, so typed letters reach the text; losing
      // focus must turn them on again.
      if (code == EN_SETFOCUS) ip->DisableAccelerators();
      else if (code == EN_KILLFOCUS) ip->EnableAccelerators();
      else if (code == EN_CHANGE) StoreSuffix(mod, GetDlgItem(hWnd, kRigidSuffixEdit));
      break;
    case kRigidFitButton:
      if (code == BN_CLICKED) mod->ExtendAnimationEnd(true);
      break;
    default:
      break;
  }
  return FALSE;
}
