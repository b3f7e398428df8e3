// The Rigid modifier's rollout templates: Properties, Demolition, Activation,
// Advanced and Animation.
#include "panel/rigid_dialogs.h"

#include "modifier/rigid_mod_dialog_ids.h"
#include "panel/rigid_dialog_layout.h"

namespace {

using namespace rigid_layout;

constexpr DWORD kHidden = WS_CHILD;

// Lays a rollout out top-down: each call adds one row under the last. A
// hidden row takes no room.
class Layout {
 public:
  explicit Layout(int dialogId) : id_(dialogId) {}

  void Group(const wchar_t* title) {
    y_ += 4;
    rigid_layout::Group(c_, title, y_, 10);
    y_ += 10;
  }
  void Spinner(const wchar_t* label, int edit, int spin, DWORD style = kShown) {
    SpinnerRow(c_, label, edit, spin, y_);
    Row(3, style);
  }
  // A check button drawn as a switch, or a hidden member of a group.
  void Switch(const wchar_t* label, int id, DWORD style = kShown, const wchar_t* caption = L"") {
    SwitchRow(c_, label, id, y_);
    c_.back().text = caption;
    Row(2, style);
  }
  void Combo(int id) {
    c_.push_back({id, WC_COMBOBOX, L"", Du(10, y_, 88, 60)});
    y_ += 14;
  }
  void Button(int id, const wchar_t* text) {
    rigid_layout::Button(c_, id, text, 10, y_, 88);
    y_ += 14;
  }
  void Status(int id) {
    c_.push_back({id, CUSTSTATUSWINDOWCLASS, L"", Du(10, y_, 88, 10)});
    y_ += 12;
  }
  void Edit(const wchar_t* label, int id) {
    Label(c_, -1, label, 10, y_);
    c_.push_back({id, WC_EDIT, L"", Du(56, y_, 42, 10)});
    y_ += 12;
  }

  host::DialogTemplate Done() {
    host::DialogTemplate d = Dialog(id_, y_ + 4);
    d.controls = std::move(c_);
    return d;
  }

 private:
  // The last count controls make one row of style.
  void Row(std::size_t count, DWORD style) {
    for (std::size_t i = c_.size() - count; i < c_.size(); ++i) c_[i].style = style;
    if (style & WS_VISIBLE) y_ += 12;
  }

  int id_;
  Controls c_;
  int y_ = 0;
};

host::DialogTemplate PropertiesDialog() {
  Layout l(kRigidPropertiesDialog);
  l.Group(L" Type ");
  l.Combo(2193);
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
  l.Switch(L"Delete :", kRigidDeleteAfterBakeButton, kShown, L"Delete After Explode");
  l.Switch(L"Colors :", kRigidRandomColorsButton, kShown, L"Assign Random Colors");
  l.Combo(2077);
  l.Button(kRigidBakeButton, L"Bake");
  return l.Done();
}

}  // namespace

void RegisterRigidModDialogs(HINSTANCE module) {
  for (host::DialogTemplate d :
       {PropertiesDialog(), DemolitionDialog(), ActivationDialog(), AdvancedDialog(), AnimationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}
