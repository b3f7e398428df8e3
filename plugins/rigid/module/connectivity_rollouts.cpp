/*
 * Builds the connectivity object's four rollout dialogs in memory and serves their messages. A
 * Layout stacks controls downwards from a running y position, and the finished templates are
 * registered with the host under their dialog ids. Two procedures are then set on the parameter
 * block descriptor, for maps 1 and 3. The first remembers its window, writes the owner's six
 * statistics into the labels and starts the recompute on request; the second leaves all messages
 * to the parameter map.
 */
#include "connectivity_rollouts.h"

#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "qv_connectivity_obj.h"
#include "rigid_param_blocks.h"
#include "rigid_strings.h"
#include "rigid_text.h"

namespace {

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

// Lays out one rollout top to bottom.
class Layout {
 public:
  explicit Layout(int id) { d_.id = id; }

  // The frame's height comes from the caller's row count, not from the rows added later, so the
  // two must be kept in step. With rows 2 at y 4 the frame spans 4 to 40; two checks then sit at
  // 14 and 28, the second ending at 40, and endGroup leaves y at 48.
  void group(const wchar_t* text, int rows) {
    add({-1, WC_BUTTON, text, Du(4, y_, 100, rows * 12 + 12), kShown | BS_GROUPBOX});
    y_ += 10;
  }
  void endGroup() { y_ += 6; }
  // A label id of -1 marks a text that nothing needs to look up.
  void spinner(const wchar_t* label, int labelId, int edit, int spin) {
    add({labelId, WC_STATIC, label, Du(10, y_ + 2, 40, 8)});
    add({edit, CUSTEDITWINDOWCLASS, L"", Du(52, y_, 36, 10)});
    add({spin, SPINNERWINDOWCLASS, L"", Du(89, y_, 10, 10)});
    y_ += 12;
  }
  void check(const wchar_t* label, int button) {
    add({-1, WC_STATIC, label, Du(10, y_ + 2, 40, 8)});
    add({button, CUSTBUTTONWINDOWCLASS, L"", Du(52, y_, 36, 12)});
    y_ += 14;
  }
  void button(int id, const wchar_t* text) {
    add({id, CUSTBUTTONWINDOWCLASS, text, Du(10, y_, 88, 14)});
    y_ += 16;
  }
  void combo(int id) {
    // A combo box's height includes its dropped list, hence 60 units for a row that advances only
    // 14.
    add({id, WC_COMBOBOX, L"", Du(10, y_, 88, 60)});
    y_ += 14;
  }
  // Two statics on one row: left- and right-aligned.
  void pair(int left, int right) {
    add({left, WC_STATIC, L"0", Du(10, y_, 40, 8)});
    add({right, WC_STATIC, L"0", Du(58, y_, 40, 8), kShown | SS_RIGHT});
    y_ += 10;
  }
  // The ids run against the reading order: 3092 stands left of the slash and 3091 right of it.
  void connects() {
    add({-1, WC_STATIC, L"Connects:", Du(10, y_, 34, 8)});
    add({3092, WC_STATIC, L"0", Du(44, y_, 24, 8), kShown | SS_RIGHT});
    add({-1, WC_STATIC, L"/", Du(70, y_, 4, 8)});
    add({3091, WC_STATIC, L"0", Du(76, y_, 24, 8)});
    y_ += 12;
  }
  // A node list with its five picture buttons.
  void nodeList(int list, int pick, int add_, int remove, int all, int invert) {
    // The parameter is called add_ because plain add would hide the method used here. Five buttons
    // at a step of 17 end 84 units down, just past the 80-unit list, so the row takes 88.
    add({list, WC_LISTBOX, L"", Du(8, y_, 70, 80), kShown | LBS_NOTIFY | LBS_EXTENDEDSEL});
    int by = y_;
    for (int id : {pick, add_, remove, all, invert}) {
      add({id, CUSTBUTTONWINDOWCLASS, L"", Du(82, by, 16, 16)});
      by += 17;
    }
    y_ += 88;
  }

  // Ends the layout: the template is moved out, so the object must not be used again. For the
  // Rigids dialog y ends at 104, giving 108 by 108 units, or 162 by 175 pixels after integer
  // division.
  host::DialogTemplate done() {
    const RECT size = Du(0, 0, 108, y_ + 4);
    d_.width = size.right;
    d_.height = size.bottom;
    return std::move(d_);
  }

 private:
  void add(host::ControlTemplate c) { d_.controls.push_back(std::move(c)); }
  host::DialogTemplate d_;
  int y_ = 4;
};

host::DialogTemplate RigidsDialog() {
  Layout l(3000);
  l.spinner(L"Size :", 3005, 3003, 3004);
  l.nodeList(4000, 4001, 4002, 4003, 4004, 4005);
  return l.done();
}

host::DialogTemplate ConnectivityDialog() {
  Layout l(3008);
  l.group(L" Preview : ", 2);
  l.check(L"Connections :", 3011);
  l.check(L"Centers :", 3049);
  l.endGroup();
  l.group(L" Properties : ", 2);
  l.combo(3012);
  l.spinner(L"Extend :", 4024, 4025, 4026);
  l.endGroup();
  l.group(L" Collapse : ", 7);
  l.spinner(L"By Area :", 3027, 3028, 3029);
  l.pair(3045, 3046);
  l.spinner(L"By Size :", 3030, 3031, 3032);
  l.pair(3047, 3048);
  l.spinner(L"Random :", 3033, 3034, 3035);
  l.spinner(L"Seed :", 4007, 4008, 4009);
  l.spinner(L"Variation :", 4016, 4017, 4018);
  l.endGroup();
  l.group(L" Cluster : ", 3);
  l.check(L"Clusterize :", 3025);
  l.check(L"Demolishable :", 3026);
  l.spinner(L"Solidity :", 4028, 4029, 4030);
  l.endGroup();
  l.group(L" Filters : ", 4);
  l.spinner(L"Min Area :", 3013, 3014, 3015);
  l.spinner(L"Min Size :", 3016, 3017, 3018);
  l.spinner(L"Percentage :", 3019, 3020, 3021);
  l.spinner(L"Seed :", 3022, 3023, 3024);
  l.endGroup();
  l.group(L" Info : ", 2);
  l.connects();
  l.button(4023, L"Show Connections");
  l.endGroup();
  return l.done();
}

host::DialogTemplate UnyieldingDialog() {
  Layout l(3006);
  l.nodeList(4010, 4011, 4012, 4013, 4014, 4015);
  l.group(L" Properties ", 2);
  l.check(L"Activatable :", 4019);
  l.check(L"Invert :", 4020);
  l.endGroup();
  return l.done();
}

host::DialogTemplate ActivationDialog() {
  Layout l(3054);
  l.button(3077, L"Override");
  l.group(L" Inactive ", 4);
  l.spinner(L"By Velocity :", -1, 3056, 3057);
  l.spinner(L"By Offset :", -1, 3058, 3059);
  l.spinner(L"By Bias :", -1, 3079, 3080);
  l.check(L"By Geometry :", 3060);
  l.endGroup();
  l.group(L" Kinematic ", 6);
  l.check(L"By Collision :", 3061);
  l.spinner(L"By Frame :", -1, 3062, 3063);
  l.spinner(L"By Force :", -1, 3064, 3065);
  l.spinner(L"By Distance :", -1, 3066, 3067);
  l.spinner(L"By Bias :", -1, 3081, 3082);
  l.check(L"By Geometry :", 3068);
  l.endGroup();
  return l.done();
}

// In the order of the owner's statistics array: entry i is shown in control i, so both must change
// together.
constexpr int kInfoControls[6] = {3045, 3046, 3047, 3048, 3091, 3092};

}  // namespace

void RegisterConnectivityDialogs(HINSTANCE module) {
  // Taken by value because the elements of a braced list are const; the copy can then be moved
  // into the host.
  for (host::DialogTemplate d : {RigidsDialog(), ConnectivityDialog(), UnyieldingDialog(), ActivationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}

// Compares before writing, so an unchanged label is neither repainted nor made to flicker. A null
// window or missing control is passed over, which lets UpdateInfo run before the rollout has
// opened.
void SetDlgItemTextIfChanged(HWND hwnd, int id, const std::string& text) {
  HWND control = hwnd ? GetDlgItem(hwnd, id) : nullptr;
  if (!control) return;
  const WStr wide = StringToWStr(text);
  // One extra character for the terminator, which GetWindowText counts in the size it is given.
  std::vector<wchar_t> current(static_cast<std::size_t>(GetWindowTextLength(control)) + 1, L'\0');
  GetWindowText(control, current.data(), static_cast<int>(current.size()));
  if (std::wstring(current.data()) == std::wstring(wide.data())) return;
  SetDlgItemText(hwnd, id, wide.data());
}

INT_PTR QV_CONNECTIVITY_OBJ_Conn_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                                                  LPARAM) {
  if (!owner_) return FALSE;
  // Kept so that UpdateInfo can reach the labels outside a message.
  if (hWnd) hwnd_ = hWnd;
  if (msg == WM_INITDIALOG) {
    UpdateInfo();
  } else if (msg == WM_COMMAND && LOWORD(wParam) == 4023) {
    owner_->RecomputeConnections();
  }
  return FALSE;
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::UpdateInfo() {
  if (!owner_) return;
  for (int i = 0; i < 6; ++i) SetDlgItemTextIfChanged(hwnd_, kInfoControls[i], FloatToString(owner_->statistics[i]));
}

void QV_CONNECTIVITY_OBJ_Conn_DlgProc::DeleteThis() {
  // Clears the owner's pointer only if it still names this procedure; one installed since then
  // must stay reachable.
  if (owner_ && owner_->connDlgProc == this) owner_->connDlgProc = nullptr;
  delete this;
}

INT_PTR QV_CONNECTIVITY_OBJ_Override_DlgProc::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

void QV_CONNECTIVITY_OBJ_Override_DlgProc::DeleteThis() { delete this; }

// Each procedure frees itself through DeleteThis, so the caller must not delete the result. Only
// the first is returned, as it is the one with labels to refresh; storing it in the owner is left
// to the caller.
QV_CONNECTIVITY_OBJ_Conn_DlgProc* InstallConnectivityRollouts(QV_CONNECTIVITY_OBJ* owner) {
  ParamBlockDesc2* desc = GetConnectivityParamBlockDesc();
  auto* conn = new QV_CONNECTIVITY_OBJ_Conn_DlgProc(owner);
  desc->SetUserDlgProc(1, conn);
  desc->SetUserDlgProc(3, new QV_CONNECTIVITY_OBJ_Override_DlgProc(owner));
  return conn;
}
