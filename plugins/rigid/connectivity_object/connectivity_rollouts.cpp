/*
 * Builds the dialog templates of four rollouts and connects the open ones to their message
 * procedures. The templates must be registered before the host opens the rollouts; once these are
 * open, InstallConnectivityRollouts looks up each parameter map and hands it a procedure. The
 * Connectivity procedure remembers its window, so that the owner can push new statistics into it
 * at a later time. Owner and procedure point at each other, and DeleteThis breaks the owner's side
 * of that link.
 */
#include "connectivity_object/connectivity_rollouts.h"

#include <algorithm>
#include <span>
#include <vector>

#include "connectivity_object/connectivity_node_lists.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_dialog_layout.h"
#include "panel/rigid_dialogs.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_text.h"
#include "panel/rollout_pictures.h"

namespace {

using namespace rigid_layout;

// These are the SwitchRow buttons of ConnectivityDialog. A switch added there needs its id here
// too, or DlgProc will not update its button.
constexpr int kConnSwitches[] = {kConnShowConnectionsButton, kConnShowCentersButton, kConnClusterizeButton,
                                 kConnDemolishableButton};
// The same pairing as above, for the SwitchRow buttons of ActivationDialog.
constexpr int kActivationSwitches[] = {kConnInactiveByGeometryButton, kConnByCollisionButton,
                                       kConnKinematicByGeometryButton};

bool IsOneOf(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Two statics on one row, left- and right-aligned, showing "0" until the
// first statistics.
void FigurePair(Controls& c, int left, int right, int y) {
  // The left text spans 10 to 50 and the right one 58 to 98, so the pair has the same outer edges
  // as an 88-wide control placed at 10.
  c.push_back({left, WC_STATIC, L"0", Du(10, y, 40, 8)});
  c.push_back({right, WC_STATIC, L"0", Du(58, y, 40, 8), kShown | SS_RIGHT});
}

host::DialogTemplate NodeListDialog(int id, const NodeListMember& member, int height) {
  // The list controls start at 4 and the callers place their own rows from 108 down, so height
  // must cover both: the Unyielding group ends at 108 + 34 = 142 inside a dialog of 146.
  host::DialogTemplate d = Dialog(id, height);
  NodeListControls(d.controls, member, 4);
  return d;
}

host::DialogTemplate RigidsDialog() {
  host::DialogTemplate d = NodeListDialog(kConnRigidsDialog, RigidsMember(), 122);
  SpinnerRow(d.controls, L"Size :", kConnSizeEdit, kConnSizeSpinner, 108, kConnSizeLabel);
  return d;
}

host::DialogTemplate UnyieldingDialog() {
  host::DialogTemplate d = NodeListDialog(kConnUnyieldingDialog, UnyieldingMember(), 146);
  Group(d.controls, L" Properties ", 108, 34);
  SwitchRow(d.controls, L"Activatable :", kConnActivatableButton, 118);
  SwitchRow(d.controls, L"Invert :", kConnInvertButton, 130);
  return d;
}

host::DialogTemplate ConnectivityDialog() {
  host::DialogTemplate d = Dialog(kConnConnectionsDialog, 330);
  Controls& c = d.controls;
  Group(c, L" Preview : ", 4, 34);
  SwitchRow(c, L"Connections :", kConnShowConnectionsButton, 14);
  SwitchRow(c, L"Centers :", kConnShowCentersButton, 26);
  Group(c, L" Properties : ", 42, 36);
  // A combo box's height includes its dropped list, which is why 52 + 60 = 112 may run past the
  // Extend row at 64.
  c.push_back({kConnConnectivityTypeCombo, WC_COMBOBOX, L"", Du(10, 52, 88, 60)});
  SpinnerRow(c, L"Extend :", kConnExtendEdit, kConnExtendSpinner, 64, kConnExtendLabel);
  Group(c, L" Collapse : ", 82, 90);
  SpinnerRow(c, L"By Area :", kConnConnectAreaEdit, kConnConnectAreaSpinner, 92, kConnConnectAreaLabel);
  FigurePair(c, kConnAreaLeftFigure, kConnAreaRightFigure, 104);
  SpinnerRow(c, L"By Size :", kConnFragmentSizeEdit, kConnFragmentSizeSpinner, 114, kConnFragmentSizeLabel);
  FigurePair(c, kConnSizeLeftFigure, kConnSizeRightFigure, 126);
  SpinnerRow(c, L"Random :", kConnCollapsePercentEdit, kConnCollapsePercentSpinner, 136, kConnCollapsePercentLabel);
  SpinnerRow(c, L"Seed :", kConnCollapseSeedEdit, kConnCollapseSeedSpinner, 148, kConnCollapseSeedLabel);
  SpinnerRow(c, L"Variation :", kConnVariationEdit, kConnVariationSpinner, 160, kConnVariationLabel);
  Group(c, L" Cluster : ", 176, 46);
  SwitchRow(c, L"Clusterize :", kConnClusterizeButton, 186);
  SwitchRow(c, L"Demolishable :", kConnDemolishableButton, 198);
  SpinnerRow(c, L"Solidity :", kConnSolidityEdit, kConnSoliditySpinner, 210, kConnSolidityLabel);
  Group(c, L" Filters : ", 226, 58);
  SpinnerRow(c, L"Min Area :", kConnMinAreaEdit, kConnMinAreaSpinner, 236, kConnMinAreaLabel);
  SpinnerRow(c, L"Min Size :", kConnMinSizeEdit, kConnMinSizeSpinner, 248, kConnMinSizeLabel);
  SpinnerRow(c, L"Percentage :", kConnFilterPercentEdit, kConnFilterPercentSpinner, 260, kConnFilterPercentLabel);
  SpinnerRow(c, L"Seed :", kConnFilterSeedEdit, kConnFilterSeedSpinner, 272, kConnFilterSeedLabel);
  Group(c, L" Info : ", 288, 38);
  Label(c, -1, L"Connects:", 10, 296, 34);
  // Reads as "left / made": the right-aligned count ends at 44 + 24 = 68, just before the slash at
  // 70, and the total follows at 76.
  c.push_back({kConnLeftFigure, WC_STATIC, L"0", Du(44, 298, 24, 8), kShown | SS_RIGHT});
  Label(c, -1, L"/", 70, 296, 4);
  Label(c, kConnMadeFigure, L"0", 76, 296, 24);
  Button(c, kConnRecomputeButton, L"Show Connections", 10, 310, 88, 12);
  return d;
}

host::DialogTemplate ActivationDialog() {
  host::DialogTemplate d = Dialog(kConnActivationDialog, 174);
  Controls& c = d.controls;
  Button(c, kConnActiveOverrideButton, L"Override", 10, 4, 88, 12);
  Group(c, L" Inactive ", 20, 58);
  SpinnerRow(c, L"By Velocity :", kConnByVelocityEdit, kConnByVelocitySpinner, 30);
  SpinnerRow(c, L"By Offset :", kConnByOffsetEdit, kConnByOffsetSpinner, 42);
  SpinnerRow(c, L"By Bias :", kConnInactiveByBiasEdit, kConnInactiveByBiasSpinner, 54);
  SwitchRow(c, L"By Geometry :", kConnInactiveByGeometryButton, 66);
  Group(c, L" Kinematic ", 82, 86);
  SwitchRow(c, L"By Collision :", kConnByCollisionButton, 92);
  SpinnerRow(c, L"By Frame :", kConnByFrameEdit, kConnByFrameSpinner, 104);
  SpinnerRow(c, L"By Force :", kConnByForceEdit, kConnByForceSpinner, 116);
  SpinnerRow(c, L"By Distance :", kConnByDistanceEdit, kConnByDistanceSpinner, 128);
  SpinnerRow(c, L"By Bias :", kConnKinematicByBiasEdit, kConnKinematicByBiasSpinner, 140);
  SwitchRow(c, L"By Geometry :", kConnKinematicByGeometryButton, 152);
  return d;
}

// Gives the open rollout of map its procedure; one that did not open gets none.
void Install(MapID map, ParamMap2UserDlgProc* proc) {
  // Takes ownership of proc. An open map receives it; without a map nobody would hold it, so it is
  // destroyed here and the caller must not use the pointer afterwards.
  ParamBlockDesc2* desc = GetConnectivityParamBlockDesc();
  if (GetQVConnectivityObjDesc()->GetParamMap(desc, map))
    desc->SetUserDlgProc(map, proc);
  else
    proc->DeleteThis();
}

// In the order of the owner's statistics array: index 4 is the connections made and 5 those left,
// the reverse of their order on screen. UpdateInfo pairs the two arrays by index.
constexpr int kInfoControls[6] = {kConnAreaLeftFigure, kConnAreaRightFigure, kConnSizeLeftFigure,
                                  kConnSizeRightFigure, kConnMadeFigure,      kConnLeftFigure};

}  // namespace

void RegisterConnectivityDialogs(HINSTANCE module) {
  // The elements of an initializer list are const, so the loop takes a copy of each template, and
  // that copy can then be moved into the registration.
  for (host::DialogTemplate d : {RigidsDialog(), ConnectivityDialog(), UnyieldingDialog(), ActivationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}

void SetDlgItemTextIfChanged(HWND hwnd, int id, const std::string& text) {
  // With no window yet, or no such control in it, nothing happens, so UpdateInfo may be called
  // before the dialog has received its first message.
  HWND control = hwnd ? GetDlgItem(hwnd, id) : nullptr;
  if (!control) return;
  const WStr wide = StringToWStr(text);
  // One character more than the text for the terminator, which GetWindowText counts in its size:
  // "0" has length 1 and needs 2. The zero fill leaves an empty string if nothing is copied.
  std::vector<wchar_t> current(static_cast<std::size_t>(GetWindowTextLength(control)) + 1, L'\0');
  GetWindowText(control, current.data(), static_cast<int>(current.size()));
  if (std::wstring(current.data()) == std::wstring(wide.data())) return;
  SetDlgItemText(hwnd, id, wide.data());
}

INT_PTR QV_CONNECTIVITY_OBJ_Conn_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                  LPARAM) {
  if (!owner_) return FALSE;
  // Kept for UpdateInfo, which is also called from setStatistics, outside any message.
  if (hWnd) hwnd_ = hWnd;
  if (msg == WM_INITDIALOG) {
    // The buttons are brought in line once when the dialog opens and again after a click on one of
    // them.
    for (int id : kConnSwitches) UpdateSwitchButton(hWnd, id);
    UpdateInfo();
  } else if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (IsOneOf(kConnSwitches, id)) UpdateSwitchButton(hWnd, id);
    if (id == kConnRecomputeButton) owner_->RecomputeConnections();
  }
  return FALSE;
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::UpdateInfo() {
  if (!owner_) return;
  for (int i = 0; i < 6; ++i) SetDlgItemTextIfChanged(hwnd_, kInfoControls[i], FloatToString(owner_->statistics[i]));
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::DeleteThis() {
  // Without this, setStatistics would call a destroyed procedure. The comparison keeps a procedure
  // that was never handed to the owner from clearing the pointer to another one.
  if (owner_ && owner_->connDlgProc == this) owner_->connDlgProc = nullptr;
  delete this;
}

INT_PTR QV_CONNECTIVITY_OBJ_Override_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                      LPARAM) {
  if (!owner_) return FALSE;
  if (msg == WM_INITDIALOG) {
    for (int id : kActivationSwitches) UpdateSwitchButton(hWnd, id);
  } else if (msg == WM_COMMAND && IsOneOf(kActivationSwitches, LOWORD(wParam))) {
    UpdateSwitchButton(hWnd, LOWORD(wParam));
  }
  return FALSE;
}

void QV_CONNECTIVITY_OBJ_Override_DlgProc::DeleteThis() { delete this; }

QV_CONNECTIVITY_OBJ_Conn_DlgProc* InstallConnectivityRollouts(QV_CONNECTIVITY_OBJ* owner) {
  Install(0, new QV_CONNECTIVITY_OBJ_Nodes_DlgProc(owner));
  // Asked before Install, because Install destroys conn when the rollout is closed, and the owner
  // must then get null instead of a dangling pointer.
  const bool connOpen = GetQVConnectivityObjDesc()->GetParamMap(GetConnectivityParamBlockDesc(), 1) != nullptr;
  auto* conn = new QV_CONNECTIVITY_OBJ_Conn_DlgProc(owner);
  Install(1, conn);
  Install(2, new QV_CONNECTIVITY_OBJ_Uny_DlgProc(owner));
  Install(3, new QV_CONNECTIVITY_OBJ_Override_DlgProc(owner));
  return connOpen ? conn : nullptr;
}
