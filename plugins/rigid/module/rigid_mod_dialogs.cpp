/*
 * Builds five rollout templates in code. Each dialog function feeds rows to a Layout, which turns
 * them into control entries and keeps the running height in y_. Positions are written in dialog
 * units and become pixels in Du, so the calls' order in a function is the order on screen. Done
 * closes a layout, and RegisterRigidModDialogs hands the finished templates to the host.
 */
#include "rigid_mod_dialogs.h"

#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "rigid_mod_dialog_ids.h"

namespace {

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
// A control without WS_VISIBLE is still created, so code can find it by its id and read or set it.
constexpr DWORD kHidden = WS_CHILD;

// Dialog units of "MS Sans Serif" 8 in pixels: 6 x 13 pixel base units.
RECT Du(int x, int y, int w, int h) { return RECT{x * 6 / 4, y * 13 / 8, (x + w) * 6 / 4, (y + h) * 13 / 8}; }

// Lays a rollout out top-down, one row of label and control per call.
class Layout {
 public:
  explicit Layout(int dialogId) { d_.id = dialogId; }

  void Group(const wchar_t* title) {
    y_ += 4;
    // The box is only 10 units high and does not enclose the rows under it. As the first row it
    // sits at y 4, which Du turns into the pixels left 6, top 6, right 156, bottom 22, fractions
    // cut off; the next row starts at y 14.
    d_.controls.push_back({-1, WC_BUTTON, title, Du(4, y_, 100, 10), kShown | BS_GROUPBOX});
    y_ += 10;
  }
  void Spinner(const wchar_t* label, int edit, int spin, DWORD style = kShown) {
    Label(label, style);
    d_.controls.push_back({edit, CUSTEDITWINDOWCLASS, L"", Du(52, y_, 36, 10), style});
    d_.controls.push_back({spin, SPINNERWINDOWCLASS, L"", Du(89, y_, 10, 10), style});
    // The row is used up even when style hides it, unlike in Switch, so a hidden spinner leaves a
    // 12 unit gap.
    y_ += 12;
  }
  // A check button drawn as a switch, or a hidden member of a group.
  void Switch(const wchar_t* label, int id, DWORD style = kShown, const wchar_t* caption = L"") {
    Label(label, style);
    d_.controls.push_back({id, CUSTBUTTONWINDOWCLASS, caption, Du(62, y_, 36, 10), style});
    // A hidden switch takes no height, so several in a row lie on the same spot and the next
    // visible row closes up.
    if (style & WS_VISIBLE) y_ += 12;
  }
  void Combo(int id, const wchar_t* label = nullptr) {
    if (label) Label(label);
    // Without a label the box starts at 10 instead of 52 and is wider, and both forms end at 98.
    // The height of 60 is not the row's: Windows counts the open list in a drop-down combo box's
    // height, so the row moves on by 14 only.
    d_.controls.push_back({id, WC_COMBOBOX, L"", Du(label ? 52 : 10, y_, label ? 46 : 88, 60)});
    y_ += 14;
  }
  void Button(int id, const wchar_t* text) {
    d_.controls.push_back({id, CUSTBUTTONWINDOWCLASS, text, Du(10, y_, 88, 12)});
    y_ += 14;
  }
  void Status(int id) {
    d_.controls.push_back({id, CUSTSTATUSWINDOWCLASS, L"", Du(10, y_, 88, 10)});
    y_ += 12;
  }
  void Edit(const wchar_t* label, int id) {
    Label(label);
    d_.controls.push_back({id, WC_EDIT, L"", Du(52, y_, 46, 10)});
    y_ += 12;
  }

  host::DialogTemplate Done() {
    // The rectangle starts at 0, so its right and bottom are the width and height.
    // ActivationDialog ends with y_ at 184, so 188 units give 305 pixels, and the width is 162.
    const RECT size = Du(0, 0, 108, y_ + 4);
    d_.width = size.right;
    d_.height = size.bottom;
    // d_ is a member, so without the move it would be copied. The layout is used up afterwards,
    // which makes this the last call on it.
    return std::move(d_);
  }

 private:
  void Label(const wchar_t* text, DWORD style = kShown) {
    // The text starts 2 units below the control's top and ends level with a control 10 units high.
    // y_ stays as it is, because the calling row method moves on for both.
    d_.controls.push_back({-1, WC_STATIC, text, Du(10, y_ + 2, 50, 8), style});
  }

  host::DialogTemplate d_;
  int y_ = 0;
};

host::DialogTemplate PropertiesDialog() {
  Layout l(kRigidPropertiesDialog);
  l.Group(L" Type ");
  l.Combo(2193);
  // These four buttons all lie at y 28, just below the combo box, and add no height: the Mesh
  // group's box follows at 32 as if they were not there.
  l.Switch(L"Static", kRigidStaticButton, kHidden);
  l.Switch(L"Dynamic", kRigidDynamicButton, kHidden);
  l.Switch(L"Kinematic", kRigidKinematicButton, kHidden);
  l.Switch(L"Dead", kRigidDeadButton, kHidden);
  l.Group(L" Mesh ");
  l.Combo(2194);
  l.Switch(L"Convex", 2007, kHidden);
  l.Switch(L"Concave Low", 2008, kHidden);
  l.Switch(L"Concave High", 2009, kHidden);
  l.Spinner(L"Box Min Size :", 2174, 2175);
  l.Group(L" Fraction ");
  l.Combo(2195);
  l.Switch(L"Solid", kRigidSolidButton, kHidden);
  l.Switch(L"Separate", kRigidSeparateButton, kHidden);
  l.Switch(L"Clusters", kRigidClustersButton, kHidden);
  l.Group(L" Clusters ");
  l.Spinner(L"Amount :", 1051, 1052);
  l.Spinner(L"Debris :", 1055, 1056);
  l.Spinner(L"Seed :", 1053, 1054);
  l.Group(L" Material ");
  l.Combo(kRigidMaterialCombo);
  l.Spinner(L"Density :", 2037, 2038);
  l.Spinner(L"Friction :", 2039, 2040);
  l.Spinner(L"Restitution :", 2043, 2044);
  l.Spinner(L"Solidity :", 1008, 1009);
  l.Spinner(L"Variation :", 2041, 2042);
  return l.Done();
}

host::DialogTemplate DemolitionDialog() {
  Layout l(kRigidDemolitionDialog);
  l.Group(L" Primary");
  l.Switch(L"To Fragments :", 2136);
  l.Switch(L"To Clusters :", 2126);
  l.Switch(L"To Elements :", 1007);
  l.Group(L" Secondary");
  l.Spinner(L"Depth :", 2124, 2125);
  // Captions repeat between the Primary and Secondary groups, so only the id tells the switches
  // apart: 2136 above and 2137 here.
  l.Switch(L"To Fragments :", 2137);
  l.Switch(L"To Clusters :", 2128);
  l.Switch(L"To Elements :", 2127);
  l.Group(L"Properties :");
  l.Spinner(L"Safe Frames :", 2134, 2135);
  l.Spinner(L"Probability :", 2132, 2133);
  l.Spinner(L"Min Size :", 2148, 2149);
  l.Spinner(L"Min Speed :", 2171, 2172);
  l.Spinner(L"Max Amount :", 2146, 2147);
  l.Group(L"Fragments");
  l.Combo(2154);
  l.Spinner(L"Amount :", 2142, 2143);
  l.Spinner(L"Variation % :", 2157, 2158);
  l.Spinner(L"Depth Fade :", 2159, 2160);
  l.Spinner(L"Bias :", 2190, 2191);
  l.Spinner(L"Mat ID :", 2140, 2141);
  l.Group(L"Object to Captured :");
  l.Button(kRigidCaptureButton, L"Capture");
  l.Switch(L"Enable :", 1012);
  // The two hidden spinners still take their rows, which leaves 24 units of empty space under the
  // last visible switch.
  l.Spinner(L"MasterVol :", 2177, 2178, kHidden);
  l.Spinner(L"Depth :", 2179, 2180, kHidden);
  return l.Done();
}

host::DialogTemplate ActivationDialog() {
  Layout l(kRigidActivationDialog);
  l.Group(L" Inactive to Dynamic ");
  l.Switch(L"Enable :", 2123);
  l.Switch(L"Continuity :", 1006);
  l.Spinner(L"By Velocity :", 2047, 2048);
  l.Spinner(L"By Offset :", 2049, 2050);
  l.Spinner(L"By Bias :", 3085, 3086);
  l.Switch(L"By Geometry :", 2167);
  l.Group(L" Kinematic to Dynamic ");
  l.Switch(L"Enable :", 2105);
  l.Switch(L"By Collision :", 2111);
  l.Spinner(L"By Frame :", 2102, 2103);
  l.Spinner(L"By Force :", 2107, 2108);
  l.Spinner(L"By Distance :", 2114, 2115);
  l.Spinner(L"By Bias :", 3087, 3088);
  l.Switch(L"By Geometry :", 2168);
  return l.Done();
}

host::DialogTemplate AdvancedDialog() {
  Layout l(kRigidAdvancedDialog);
  // This button comes before any group, so it sits at the very top, at y 0.
  l.Button(kRigidOverrideButton, L"Override");
  l.Group(L" Properties ");
  l.Spinner(L"Margin :", 2015, kRigidMarginSpinner);
  l.Spinner(L"Impulse :", 1010, kRigidImpulseSpinner);
  l.Switch(L"Bad Mesh :", kRigidBadMeshButton);
  l.Group(L" Damping ");
  l.Spinner(L"Linear :", 1013, kRigidDampingLinearSpinner);
  l.Spinner(L"Angular :", 1015, kRigidDampingAngularSpinner);
  l.Group(L" Sleeping ");
  l.Spinner(L"Time (ms) :", 1021, kRigidSleepingTimeSpinner);
  l.Spinner(L"Linear :", 1017, kRigidSleepingLinearSpinner);
  l.Spinner(L"Angular :", 1019, kRigidSleepingAngularSpinner);
  // Creates the edit and spinner windows without showing them; the row still adds 12 units to the
  // height.
  l.Spinner(L"", 2085, 2086, kHidden);
  return l.Done();
}

host::DialogTemplate AnimationDialog() {
  Layout l(kRigidAnimationDialog);
  l.Group(L" Playback ");
  l.Button(kRigidFitButton, L"Fit");
  l.Spinner(L"Start :", 2070, 2071);
  l.Spinner(L"End :", 2072, 2073);
  l.Button(kRigidResetAnimationButton, L"Reset Animation");
  l.Status(kRigidAnimInfoStatus);
  l.Group(L" Bake ");
  l.Edit(L"Suffix :", kRigidSuffixEdit);
  // This switch and the next are the only ones given a caption on the button's face besides the
  // label at its left.
  l.Switch(L"Delete :", kRigidDeleteAfterBakeButton, kShown, L"Delete After Explode");
  l.Switch(L"Colors :", kRigidRandomColorsButton, kShown, L"Assign Random Colors");
  l.Combo(2077);
  l.Button(kRigidBakeButton, L"Bake");
  return l.Done();
}

}  // namespace

void RegisterRigidModDialogs(HINSTANCE module) {
  // Elements of an initializer list are const and can't be moved from, so d is a copy of its own,
  // which is then moved into the registration.
  for (host::DialogTemplate d :
       {PropertiesDialog(), DemolitionDialog(), ActivationDialog(), AdvancedDialog(), AnimationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}
