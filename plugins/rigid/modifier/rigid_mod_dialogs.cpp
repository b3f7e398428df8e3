// The Rigid modifier's rollout templates: Properties, Demolition, Activation,
// Advanced and Animation.
#include "panel/rigid_dialogs.h"

#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_dialog_layout.h"

namespace {

using namespace rigid_layout;

// Builds five dialog templates in code and registers them with the host. Each builder function
// makes a Layout, calls it once per row from top to bottom, and ends with Done, which closes the
// dialog under the last row. Call order is therefore the order on screen, and moving a call moves
// its row. Rows given this style lack WS_VISIBLE: their controls exist under their ids but add no
// height.
constexpr DWORD kHidden = WS_CHILD;

// Lays a rollout out top-down: each call adds one row under the last. A
// hidden row takes no room.
class Layout {
 public:
  explicit Layout(int dialogId) : id_(dialogId) {}

  // Leaves 4 units above the title and 10 for it, so a group opening at 0 puts its first row at
  // 14.
  void Group(const wchar_t* title) {
    y_ += 4;
    rigid_layout::Group(c_, title, y_, 10);
    y_ += 10;
  }
  void Spinner(const wchar_t* label, int edit, int spin, DWORD style = kShown) {
    SpinnerRow(c_, label, edit, spin, y_);
    // Counts label, edit and spinner; the number must match what SpinnerRow appends, or the style
    // would land on the wrong controls.
    Row(3, style);
  }
  // A check button drawn as a switch, or a hidden member of a group.
  void Switch(const wchar_t* label, int id, DWORD style = kShown, const wchar_t* caption = L"") {
    SwitchRow(c_, label, id, y_);
    // Relies on SwitchRow appending the button last. The caption is the button's own text, apart
    // from the label beside it.
    c_.back().text = caption;
    Row(2, style);
  }
  void Combo(int id) {
    // The height of 60 includes the dropped list; the closed box needs far less, so the next row
    // starts 14 units down.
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
    // The field ends at 56 + 42 = 98, flush with the 88-unit rows that start at 10.
    c_.push_back({id, WC_EDIT, L"", Du(56, y_, 42, 10)});
    y_ += 12;
  }

  // Moves the controls out, so a Layout can be finished only once. The height is the cursor plus a
  // 4-unit margin.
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
  // Top of the next row, also the running height of the dialog.
  int y_ = 0;
};

// The first group takes 0 to 14 and its combo 14 to 28. The four hidden type buttons then all sit
// at 28, and the Mesh title follows at 32 as if they were absent. The mesh and fraction buttons
// stack under their combos in the same way.
host::DialogTemplate PropertiesDialog() {
  Layout l(kRigidPropertiesDialog);
  l.Group(L" Type ");
  l.Combo(kRigidRigidTypeCombo);
  l.Switch(L"Static", kRigidStaticButton, kHidden);
  l.Switch(L"Dynamic", kRigidDynamicButton, kHidden);
  l.Switch(L"Kinematic", kRigidKinematicButton, kHidden);
  l.Switch(L"Dead", kRigidDeadButton, kHidden);
  l.Group(L" Mesh ");
  l.Combo(kRigidMeshTypeCombo);
  l.Switch(L"Convex", kRigidConvexButton, kHidden);
  l.Switch(L"Concave Low", kRigidConcaveLowButton, kHidden);
  l.Switch(L"Concave High", kRigidConcaveHighButton, kHidden);
  l.Spinner(L"Box Min Size :", kRigidBoxShapeMinSizeEdit, kRigidBoxShapeMinSizeSpinner);
  l.Group(L" Fraction ");
  l.Combo(kRigidFractionTypeCombo);
  l.Switch(L"Solid", kRigidSolidButton, kHidden);
  l.Switch(L"Separate", kRigidSeparateButton, kHidden);
  l.Switch(L"Clusters", kRigidClustersButton, kHidden);
  l.Group(L" Clusters ");
  l.Spinner(L"Amount :", kRigidClusterAmountEdit, kRigidClusterAmountSpinner);
  l.Spinner(L"Debris :", kRigidClusterPercentageEdit, kRigidClusterPercentageSpinner);
  l.Spinner(L"Seed :", kRigidClusterSeedEdit, kRigidClusterSeedSpinner);
  l.Group(L" Material ");
  l.Combo(kRigidMaterialCombo);
  l.Spinner(L"Density :", kRigidDensityEdit, kRigidDensitySpinner);
  l.Spinner(L"Friction :", kRigidFrictionEdit, kRigidFrictionSpinner);
  l.Spinner(L"Restitution :", kRigidRestitutionEdit, kRigidRestitutionSpinner);
  l.Spinner(L"Solidity :", kRigidSolidityEdit, kRigidSoliditySpinner);
  l.Spinner(L"Variation :", kRigidVariationEdit, kRigidVariationSpinner);
  return l.Done();
}

// The two hidden spinners at the end add nothing, so the dialog closes right under the Enable row:
// five groups (70), eighteen visible rows (216), a combo and a button (28) and the margin make
// 318.
host::DialogTemplate DemolitionDialog() {
  Layout l(kRigidDemolitionDialog);
  l.Group(L" Primary");
  l.Switch(L"To Fragments :", kRigidDemolishToFragmentsButton);
  l.Switch(L"To Clusters :", kRigidDemolishToClustersButton);
  l.Switch(L"To Elements :", kRigidCollisionSeparateButton);
  l.Group(L" Secondary");
  l.Spinner(L"Depth :", kRigidClusterizationDepthEdit, kRigidClusterizationDepthSpinner);
  l.Switch(L"To Fragments :", kRigidDemolishDeeperToFragmentsButton);
  l.Switch(L"To Clusters :", kRigidDemolishDeeperToClustersButton);
  l.Switch(L"To Elements :", kRigidDemolishDeeperToElementsButton);
  l.Group(L"Properties :");
  l.Spinner(L"Safe Frames :", kRigidTimeDelayEdit, kRigidTimeDelaySpinner);
  l.Spinner(L"Probability :", kRigidProbabilityEdit, kRigidProbabilitySpinner);
  l.Spinner(L"Min Size :", kRigidSizeLimitEdit, kRigidSizeLimitSpinner);
  l.Spinner(L"Min Speed :", kRigidSpeedLimitEdit, kRigidSpeedLimitSpinner);
  l.Spinner(L"Max Amount :", kRigidAmountLimitEdit, kRigidAmountLimitSpinner);
  l.Group(L"Fragments");
  l.Combo(kRigidFragmentationTypeCombo);
  l.Spinner(L"Amount :", kRigidNumFragmentsEdit, kRigidNumFragmentsSpinner);
  l.Spinner(L"Variation % :", kRigidFragmentsVariationEdit, kRigidFragmentsVariationSpinner);
  l.Spinner(L"Depth Fade :", kRigidDepthFadeEdit, kRigidDepthFadeSpinner);
  l.Spinner(L"Bias :", kRigidBiasEdit, kRigidBiasSpinner);
  l.Spinner(L"Mat ID :", kRigidFragmentsMaterialIdEdit, kRigidFragmentsMaterialIdSpinner);
  l.Group(L"Object to Captured :");
  l.Button(kRigidCaptureButton, L"Capture");
  l.Switch(L"Enable :", kRigidDemolishToCaptureButton);
  l.Spinner(L"MasterVol :", kRigidTestParamFloatEdit, kRigidTestParamFloatSpinner, kHidden);
  l.Spinner(L"Depth :", kRigidTestParamIntEdit, kRigidTestParamIntSpinner, kHidden);
  return l.Done();
}

// Both groups follow one pattern, an Enable switch first and its conditions after it. Two groups
// (28), thirteen rows (156) and the margin give a height of 188.
host::DialogTemplate ActivationDialog() {
  Layout l(kRigidActivationDialog);
  l.Group(L" Inactive to Dynamic ");
  l.Switch(L"Enable :", kRigidEnableDtdButton);
  l.Switch(L"Continuity :", kRigidContinuityButton);
  l.Spinner(L"By Velocity :", kRigidReviveByVelocityEdit, kRigidReviveByVelocitySpinner);
  l.Spinner(L"By Offset :", kRigidReviveByOffsetEdit, kRigidReviveByOffsetSpinner);
  l.Spinner(L"By Bias :", kRigidDtdByBiasEdit, kRigidDtdByBiasSpinner);
  l.Switch(L"By Geometry :", kRigidEnableDtdByGeometryButton);
  l.Group(L" Kinematic to Dynamic ");
  l.Switch(L"Enable :", kRigidEnableKtdButton);
  l.Switch(L"By Collision :", kRigidKtdByCollideButton);
  l.Spinner(L"By Frame :", kRigidKtdFrameEdit, kRigidKtdFrameSpinner);
  l.Spinner(L"By Force :", kRigidKtdForceEdit, kRigidKtdForceSpinner);
  l.Spinner(L"By Distance :", kRigidKtdDistanceEdit, kRigidKtdDistanceSpinner);
  l.Spinner(L"By Bias :", kRigidKtdByBiasEdit, kRigidKtdByBiasSpinner);
  l.Switch(L"By Geometry :", kRigidEnableKtdByGeometryButton);
  return l.Done();
}

// Override stands above the groups because it governs them: the eight visible rows below hold
// exactly the spinners and the switch that EnableAdvancedControls turns on and off. A visible row
// added here stays enabled regardless of Override unless its id joins that list too.
host::DialogTemplate AdvancedDialog() {
  Layout l(kRigidAdvancedDialog);
  l.Button(kRigidOverrideButton, L"Override");
  l.Group(L" Properties ");
  l.Spinner(L"Margin :", kRigidMarginEdit, kRigidMarginSpinner);
  l.Spinner(L"Impulse :", kRigidStartImpulseEdit, kRigidImpulseSpinner);
  l.Switch(L"Bad Mesh :", kRigidBadMeshButton);
  l.Group(L" Damping ");
  l.Spinner(L"Linear :", kRigidDampingLinearEdit, kRigidDampingLinearSpinner);
  l.Spinner(L"Angular :", kRigidDampingAngularEdit, kRigidDampingAngularSpinner);
  l.Group(L" Sleeping ");
  l.Spinner(L"Time (ms) :", kRigidDeactivationTimeEdit, kRigidSleepingTimeSpinner);
  l.Spinner(L"Linear :", kRigidSleepingLinearEdit, kRigidSleepingLinearSpinner);
  l.Spinner(L"Angular :", kRigidSleepingAngularEdit, kRigidSleepingAngularSpinner);
  // Hidden and unlabelled, yet it still creates its edit and spinner.
  l.Spinner(L"", kRigidHiddenCountEdit, kRigidHiddenCountSpinner, kHidden);
  return l.Done();
}

host::DialogTemplate AnimationDialog() {
  Layout l(kRigidAnimationDialog);
  l.Group(L" Playback ");
  l.Button(kRigidFitButton, L"Fit");
  l.Spinner(L"Start :", kRigidAnimationStartEdit, kRigidAnimationStartSpinner);
  l.Spinner(L"End :", kRigidAnimationEndEdit, kRigidAnimationEndSpinner);
  l.Button(kRigidResetAnimationButton, L"Reset Animation");
  l.Status(kRigidAnimInfoStatus);
  l.Group(L" Bake ");
  l.Edit(L"Suffix :", kRigidSuffixEdit);
  // These two switches pass a caption as well as a label, so their text shows on the button
  // itself; switches elsewhere keep the empty default.
  l.Switch(L"Delete :", kRigidDeleteAfterBakeButton, kShown, L"Delete After Explode");
  l.Switch(L"Colors :", kRigidRandomColorsButton, kShown, L"Assign Random Colors");
  l.Combo(kRigidExplodeTypeCombo);
  l.Button(kRigidBakeButton, L"Bake");
  return l.Done();
}

}  // namespace

// Initializer list elements are const, so the loop takes each template by value and moves its own
// copy into the host. The templates are built anew on each call.
void RegisterRigidModDialogs(HINSTANCE module) {
  for (host::DialogTemplate d :
       {PropertiesDialog(), DemolitionDialog(), ActivationDialog(), AdvancedDialog(), AnimationDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}
