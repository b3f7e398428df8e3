/*
 * Builds the bomb's parameter dialog in code and controls the Angle spinner while the rollout is
 * open. RegisterBombDialogs hands the finished template to the host under the module's handle.
 * Small helpers place the group boxes, radio buttons and spinner rows in dialog units, and Du
 * turns those into pixels. The user procedure then reads the icon type from the bomb's block each
 * time it is called.
 */
#include "bomb_rollout.h"

#include <initializer_list>

#include "bomb_param_ids.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "qvBomb_obj.h"

namespace {

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) {
  // The multiplication comes before the integer division, since 6 / 4 alone would give 1. Both
  // edges are converted, not the size, so rectangles that touch in dialog units also touch in
  // pixels. Du(50, 14, 36, 10) gives left 75, top 22, right 129 and bottom 39.
  return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8};
}

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

host::ControlTemplate Group(const wchar_t* text, int y, int h) {
  return {-1, WC_BUTTON, text, Du(4, y, 100, h), kShown | BS_GROUPBOX};
}
host::ControlTemplate Radio(int id, const wchar_t* text, int y) {
  return {id, WC_BUTTON, text, Du(12, y, 84, 10), kShown | BS_AUTORADIOBUTTON};
}

// A label with an edit field and its spinner on one row.
void SpinnerRow(std::vector<host::ControlTemplate>& out, const wchar_t* label, int edit, int spin, int y) {
  // The label sits 2 units below the top of the row, and it takes -1 because no code looks it up.
  // The edit field ends at 86 and the spinner starts at 87.
  out.push_back({-1, WC_STATIC, label, Du(10, y + 2, 38, 8)});
  out.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(50, y, 36, 10)});
  out.push_back({spin, SPINNERWINDOWCLASS, L"", Du(87, y, 10, 10)});
}

host::DialogTemplate BombParamsDialog() {
  host::DialogTemplate d;
  d.id = IDD_BOMB_PARAMS;
  // The rectangle starts at 0, so its right and bottom edges are the width and height: 162 by 399
  // pixels.
  const RECT size = Du(0, 0, 108, 246);
  d.width = size.right;
  d.height = size.bottom;
  auto& c = d.controls;
  // Each group must enclose its rows. This one runs from 4 to 78, its last row ends at 72, and the
  // next group starts at 82.
  c.push_back(Group(L" Options ", 4, 74));
  SpinnerRow(c, L"Frame :", IDC_FRAME_EDIT, IDC_FRAME_SPIN, 14);
  SpinnerRow(c, L"Strength :", IDC_STRENGTH_EDIT, IDC_STRENGTH_SPIN, 26);
  SpinnerRow(c, L"Chaos :", IDC_CHAOS_EDIT, IDC_CHAOS_SPIN, 38);
  SpinnerRow(c, L"Spin :", IDC_SPIN_EDIT, IDC_SPIN_SPIN, 50);
  SpinnerRow(c, L"Shockwave :", IDC_SHOCKWAVE_EDIT, IDC_SHOCKWAVE_SPIN, 62);
  c.push_back(Group(L" Type", 82, 42));
  c.push_back(Radio(IDC_TYPE_SPHERICAL, L"Spherical", 92));
  c.push_back(Radio(IDC_TYPE_PLANAR, L"Planar", 102));
  c.push_back(Radio(IDC_TYPE_CYLINDRICAL, L"Cylindrical", 112));
  c.push_back(Group(L" Range  ", 128, 84));
  c.push_back(Radio(IDC_RANGE_UNLIMITED, L"Unlimited Range", 138));
  c.push_back(Radio(IDC_RANGE_LINEAR, L"Linear", 148));
  c.push_back(Radio(IDC_RANGE_EXPONENTIAL, L"Exponential", 158));
  SpinnerRow(c, L"Size :", IDC_RANGE_EDIT, IDC_RANGE_SPIN, 172);
  SpinnerRow(c, L"Angle :", IDC_ANGLE_EDIT, IDC_ANGLE_SPIN, 184);
  // The display switches are made hidden, all at one place: nobody sees them.
  for (auto [id, text] : {std::pair{IDC_SHOW_RANGE, L"Display"}, std::pair{IDC_SHOW_ICON, L"Display"},
                          std::pair{IDC_CONSTANT_SCREEN_SIZE, L"Constant Screen Size"}})
    c.push_back({id, WC_BUTTON, text, Du(10, 198, 90, 10), WS_CHILD | BS_AUTOCHECKBOX});
  c.push_back(Group(L" Icon ", 214, 28));
  SpinnerRow(c, L"Size :", IDC_ICON_SIZE_EDIT, IDC_ICON_SIZE_SPIN, 226);
  return d;
}

}  // namespace

void RegisterBombDialogs(HINSTANCE module) { host::RegisterDialogTemplate(module, BombParamsDialog()); }

// The message itself is ignored: the spinner is brought into line with the block's value at t on
// each call. A missing bomb, block or control ends the call early, as no spinner can be set then.
INT_PTR QVBombObj_DlgProc::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT, WPARAM, LPARAM) {
  HWND angle = GetDlgItem(hWnd, IDC_ANGLE_SPIN);
  if (!ob_ || !ob_->pblock || !angle) return FALSE;
  ISpinnerControl* spin = GetISpinner(angle);
  if (!spin) return FALSE;
  const bool spherical = ob_->pblock->GetInt(kBombIconType, t) == kBombSpherical;
  // The state is compared first, so the many messages that change nothing leave the spinner
  // untouched.
  if (spherical && !spin->IsEnabled()) spin->Enable();
  else if (!spherical && spin->IsEnabled()) spin->Disable();
  // Pairs with GetISpinner above, so no return may be added between the two.
  ReleaseISpinner(spin);
  return FALSE;
}

// The object must come from new, which is how BeginEditParams creates it.
void QVBombObj_DlgProc::DeleteThis() { delete this; }
