#include "connectivity_object/connectivity_rollouts.h"

#include <algorithm>
#include <span>
#include <vector>

#include "connectivity_object/connectivity_node_lists.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialog_layout.h"
#include "panel/rigid_dialogs.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_text.h"
#include "panel/rollout_pictures.h"

namespace {

using namespace rigid_layout;

constexpr int kConnSwitches[] = {3011, 3049, 3025, 3026};
constexpr int kActivationSwitches[] = {3060, 3061, 3068};

bool IsOneOf(std::span<const int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Two statics on one row, left- and right-aligned, showing "0" until the
// first statistics.
void FigurePair(Controls& c, int left, int right, int y) {
  c.push_back({left, WC_STATIC, L"0", Du(10, y, 40, 8)});
  c.push_back({right, WC_STATIC, L"0", Du(58, y, 40, 8), kShown | SS_RIGHT});
}

host::DialogTemplate NodeListDialog(int id, const NodeListMember& member, int height) {
  host::DialogTemplate d = Dialog(id, height);
  NodeListControls(d.controls, member, 4);
  return d;
}

host::DialogTemplate RigidsDialog() {
  host::DialogTemplate d = NodeListDialog(3000, RigidsMember(), 122);
  SpinnerRow(d.controls, L"Size :", 3003, 3004, 108, 3005);
  return d;
}

host::DialogTemplate UnyieldingDialog() {
  host::DialogTemplate d = NodeListDialog(3006, UnyieldingMember(), 146);
  Group(d.controls, L" Properties ", 108, 34);
  SwitchRow(d.controls, L"Activatable :", 4019, 118);
  SwitchRow(d.controls, L"Invert :", 4020, 130);
  return d;
}

host::DialogTemplate ConnectivityDialog() {
  host::DialogTemplate d = Dialog(3008, 330);
  Controls& c = d.controls;
  Group(c, L" Preview : ", 4, 34);
  SwitchRow(c, L"Connections :", 3011, 14);
  SwitchRow(c, L"Centers :", 3049, 26);
  Group(c, L" Properties : ", 42, 36);
  c.push_back({3012, WC_COMBOBOX, L"", Du(10, 52, 88, 60)});
  SpinnerRow(c, L"Extend :", 4025, 4026, 64, 4024);
  Group(c, L" Collapse : ", 82, 90);
  SpinnerRow(c, L"By Area :", 3028, 3029, 92, 3027);
  FigurePair(c, 3045, 3046, 104);
  SpinnerRow(c, L"By Size :", 3031, 3032, 114, 3030);
  FigurePair(c, 3047, 3048, 126);
  SpinnerRow(c, L"Random :", 3034, 3035, 136, 3033);
  SpinnerRow(c, L"Seed :", 4008, 4009, 148, 4007);
  SpinnerRow(c, L"Variation :", 4017, 4018, 160, 4016);
  Group(c, L" Cluster : ", 176, 46);
  SwitchRow(c, L"Clusterize :", 3025, 186);
  SwitchRow(c, L"Demolishable :", 3026, 198);
  SpinnerRow(c, L"Solidity :", 4029, 4030, 210, 4028);
  Group(c, L" Filters : ", 226, 58);
  SpinnerRow(c, L"Min Area :", 3014, 3015, 236, 3013);
  SpinnerRow(c, L"Min Size :", 3017, 3018, 248, 3016);
  SpinnerRow(c, L"Percentage :", 3020, 3021, 260, 3019);
  SpinnerRow(c, L"Seed :", 3023, 3024, 272, 3022);
  Group(c, L" Info : ", 288, 38);
  Label(c, -1, L"Connects:", 10, 296, 34);
  c.push_back({3092, WC_STATIC, L"0", Du(44, 298, 24, 8), kShown | SS_RIGHT});
  Label(c, -1, L"/", 70, 296, 4);
  Label(c, 3091, L"0", 76, 296, 24);
  Button(c, 4023, L"Show Connections", 10, 310, 88, 12);
  return d;
}

host::DialogTemplate ActivationDialog() {
  host::DialogTemplate d = Dialog(3054, 174);
  Controls& c = d.controls;
  Button(c, 3077, L"Override", 10, 4, 88, 12);
  Group(c, L" Inactive ", 20, 58);
  SpinnerRow(c, L"By Velocity :", 3056, 3057, 30);
  SpinnerRow(c, L"By Offset :", 3058, 3059, 42);
  SpinnerRow(c, L"By Bias :", 3079, 3080, 54);
  SwitchRow(c, L"By Geometry :", 3060, 66);
  Group(c, L" Kinematic ", 82, 86);
  SwitchRow(c, L"By Collision :", 3061, 92);
  SpinnerRow(c, L"By Frame :", 3062, 3063, 104);
  SpinnerRow(c, L"By Force :", 3064, 3065, 116);
  SpinnerRow(c, L"By Distance :", 3066, 3067, 128);
  SpinnerRow(c, L"By Bias :", 3081, 3082, 140);
  SwitchRow(c, L"By Geometry :", 3068, 152);
  return d;
}

// Gives the open rollout of map its procedure; one that did not open gets none.
void Install(MapID map, ParamMap2UserDlgProc* proc) {
  ParamBlockDesc2* desc = GetConnectivityParamBlockDesc();
  if (GetQVConnectivityObjDesc()->GetParamMap(desc, map))
    desc->SetUserDlgProc(map, proc);
  else
    proc->DeleteThis();
}

constexpr int kInfoControls[6] = {3045, 3046, 3047, 3048, 3091, 3092};

}  // namespace

void RegisterConnectivityDialogs(HINSTANCE module) {
  for (host::DialogTemplate d : {RigidsDialog(), ConnectivityDialog(), UnyieldingDialog(), ActivationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}

void SetDlgItemTextIfChanged(HWND hwnd, int id, const std::string& text) {
  HWND control = hwnd ? GetDlgItem(hwnd, id) : nullptr;
  if (!control) return;
  const WStr wide = StringToWStr(text);
  std::vector<wchar_t> current(static_cast<std::size_t>(GetWindowTextLength(control)) + 1, L'\0');
  GetWindowText(control, current.data(), static_cast<int>(current.size()));
  if (std::wstring(current.data()) == std::wstring(wide.data())) return;
  SetDlgItemText(hwnd, id, wide.data());
}

INT_PTR QV_CONNECTIVITY_OBJ_Conn_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                  LPARAM) {
  if (!owner_) return FALSE;
  if (hWnd) hwnd_ = hWnd;
  if (msg == WM_INITDIALOG) {
    for (int id : kConnSwitches) UpdateSwitchButton(hWnd, id);
    UpdateInfo();
  } else if (msg == WM_COMMAND) {
    const int id = LOWORD(wParam);
    if (IsOneOf(kConnSwitches, id)) UpdateSwitchButton(hWnd, id);
    if (id == 4023) owner_->RecomputeConnections();
  }
  return FALSE;
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::UpdateInfo() {
  if (!owner_) return;
  for (int i = 0; i < 6; ++i) SetDlgItemTextIfChanged(hwnd_, kInfoControls[i], FloatToString(owner_->statistics[i]));
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::DeleteThis() {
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
  const bool connOpen = GetQVConnectivityObjDesc()->GetParamMap(GetConnectivityParamBlockDesc(), 1) != nullptr;
  auto* conn = new QV_CONNECTIVITY_OBJ_Conn_DlgProc(owner);
  Install(1, conn);
  Install(2, new QV_CONNECTIVITY_OBJ_Uny_DlgProc(owner));
  Install(3, new QV_CONNECTIVITY_OBJ_Override_DlgProc(owner));
  return connOpen ? conn : nullptr;
}
