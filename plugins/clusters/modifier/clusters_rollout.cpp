// The "Parameters" rollout's enabling rules and its dialog procedure: the
// base-name field and the Export button.
#include <vector>

#include "QVClusterMod.h"
#include "clusters_classdesc.h"
#include "clusters_param_ids.h"
#include "clusters_strings.h"
#include "host/custcont.h"
#include "host/interface.h"
#include "host/win.h"

namespace Kzt::Max {

using P = ClustersParam;

namespace {


void Show(HWND dlg, int id, bool on) { ShowWindow(GetDlgItem(dlg, id), on ? SW_SHOW : SW_HIDE); }

// The interface from GetISpinner has to be handed back with ReleaseISpinner, and a control that
// yields none is skipped.
void EnableSpinner(HWND dlg, int id, bool on) {
  if (ISpinnerControl* spin = GetISpinner(GetDlgItem(dlg, id))) {
    spin->Enable(on ? TRUE : FALSE);
    ReleaseISpinner(spin);
  }
}

// Typing into the base-name field does not re-evaluate the modifier.
void StoreBaseName(IParamBlock2* pblock, HWND edit) {
  // GetWindowTextLength leaves out the terminator, so one element is added: a 4-character name
  // gets a 5-element buffer, and an empty field still gets one.
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLength(edit)) + 1, L'\0');
  GetWindowText(edit, text.data(), static_cast<int>(text.size()));
  pblock->EnableNotifications(FALSE);
  pblock->SetValue(P::export_basename, 0, text.data());
  pblock->EnableNotifications(TRUE);
}

}  // namespace

// Reads the block at time t and sets the controls to match. Without a dialog or a block it does
// nothing, and firstTime matters for the tooltip alone.
void QVClusterMod::updateRollout(TimeValue t, bool firstTime) {
  if (!hParams || !pblock) return;
  const HWND dlg = hParams;
  if (firstTime) {
    if (ICustButton* button = GetICustButton(GetDlgItem(dlg, IDC_EXPORT_BUTTON))) {
      button->SetTooltip(true, GetString(IDS_EXPORT_TOOLTIP));
      ReleaseICustButton(button);
    }
  }
  EnableWindow(GetDlgItem(dlg, IDC_SCALE_OUTSIDE_CHECK), pblock->GetInt(P::cluster_outside, t) != 0);
  const int mode = pblock->GetInt(P::pc_mode, t);
  // The radius controls show in mode 1 and the width controls in mode 0, while the length and
  // height spinners stay visible and are just disabled outside mode 0.
  for (int id : {IDC_RADIUS_LABEL, IDC_RADIUS_EDIT, IDC_RADIUS_SPIN}) Show(dlg, id, mode == kGizmoSpherical);
  for (int id : {IDC_WIDTH_LABEL, IDC_WIDTH_EDIT, IDC_WIDTH_SPIN}) Show(dlg, id, mode == kGizmoBox);
  EnableSpinner(dlg, IDC_LENGTH_SPIN, mode == kGizmoBox);
  EnableSpinner(dlg, IDC_HEIGHT_SPIN, mode == kGizmoBox);
  const int type = pblock->GetInt(P::pc_type, t);
  EnableSpinner(dlg, IDC_SEED_SPIN, type != kPointsCustom);
  EnableSpinner(dlg, IDC_NUMPOINTS_SPIN, type != kPointsCustom);
  // Type 0 leaves seed and count enabled, type 1 enables bias as well and swaps the count label,
  // and type 2 disables all three spinners.
  EnableSpinner(dlg, IDC_BIAS_SPIN, type == kPointsPerElement);
  Show(dlg, IDC_NUMPOINTS_LABEL, type != kPointsPerElement);
  Show(dlg, IDC_MAXPOINTS_LABEL, type == kPointsPerElement);
}

INT_PTR QVClusterModDlgProc_params::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                            LPARAM) {
  // Each message, WM_INITDIALOG included, needs the modifier, its hParams and its block to be set
  // already.
  if (!mod || !mod->hParams || !mod->pblock) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowText(GetDlgItem(hWnd, IDC_BASENAME_EDIT), mod->pblock->GetStr(P::export_basename, 0));
      break;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_BASENAME_EDIT) {
        switch (HIWORD(wParam)) {
          // With the accelerators off, typed letters reach the field instead of firing host
          // shortcuts. The EN_KILLFOCUS case must turn them back on.
          case EN_SETFOCUS: GetCOREInterface()->DisableAccelerators(); break;
          case EN_KILLFOCUS: GetCOREInterface()->EnableAccelerators(); break;
          case EN_CHANGE: StoreBaseName(mod->pblock, GetDlgItem(hWnd, IDC_BASENAME_EDIT)); break;
          default: break;
        }
      } else if (LOWORD(wParam) == IDC_EXPORT_BUTTON) {
        INode* node = mod->findNode();
        if (!node) break;
        const MCHAR* base = mod->pblock->GetStr(P::export_basename, 0);
        // A null or empty base name falls back to a fixed prefix here, whereas explode passes an
        // empty name on as it is.
        const MSTR name = base && *base ? MSTR(base) : MSTR(L"Cluster_");
        mod->exportClustersToObjects(node, t, name.data(), mod->pblock->GetInt(P::export_delete, t) == 1,
                                     mod->pblock->GetInt(P::export_randomcolor, t) == 1, true);
      }
      break;
    default: break;
  }
  return FALSE;
}

// The object frees itself, so it must come from new and must not be used after this call.
void QVClusterModDlgProc_params::DeleteThis() { delete this; }

}  // namespace Kzt::Max
