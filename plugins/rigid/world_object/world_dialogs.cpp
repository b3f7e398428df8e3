// The world object's rollout templates: World, Simulation Objects, Global
// Advanced, Supporting Objects and About.
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_dialog_layout.h"
#include "panel/rigid_dialogs.h"
#include "world_object/world_node_lists.h"
#include "world_object/world_rollouts.h"

namespace {

using namespace rigid_layout;

// Groups take a top and a height, and rows step by 12 units. Properties spans 4 to 88 and
// Simulation 92 to 222, which leaves 4 units of the 226 below. A row added to the first group has
// to move everything under it and raise the dialog's height.
host::DialogTemplate WorldDialog() {
  host::DialogTemplate d = Dialog(kWorldDialog, 226);
  Controls& c = d.controls;
  Group(c, L" Properties ", 4, 84);
  SpinnerRow(c, L"Size :", kWorldSizeEdit, kWorldSizeSpinner, 14, kWorldSizeLabel);
  SpinnerRow(c, L"Time Scale :", kWorldTimeScaleEdit, kWorldTimeScaleSpinner, 26);
  SpinnerRow(c, L"Size Scale :", kWorldScaleFactorEdit, kWorldScaleFactorSpinner, 38);
  SpinnerRow(c, L"Sub Steps :", kWorldSubStepsEdit, kWorldSubStepsSpinner, 50);
  SpinnerRow(c, L"Gravity :", kWorldGravityEdit, kWorldGravitySpinner, 62);
  SwitchRow(c, L"Ground :", kWorldGroundButton, 74);
  Group(c, L" Simulation ", 92, 130);
  SpinnerRow(c, L"Start :", kWorldStartFrameEdit, kWorldStartFrameSpinner, 102);
  SpinnerRow(c, L"End :", kWorldEndFrameEdit, kWorldEndFrameSpinner, 114);
  SpinnerRow(c, L"Range :", kWorldFramesRangeEdit, kWorldFramesRangeSpinner, 126);
  // Range, Extend, Loop, Quiet and Relax carry the ids listed in kSimulateButtons, which ties each
  // to its switch parameter and mode; Restart sits among them but is not in that table.
  Button(c, kButtonRange, L"Range", 10, 142, 42, 14);
  Button(c, kButtonExtend, L"Extend", 56, 142, 42, 14);
  Button(c, kButtonLoop, L"Loop", 10, 158, 42, 14);
  Button(c, kWorldRestartButton, L"Restart", 56, 158, 42, 14);
  Button(c, kButtonQuietly, L"Quiet", 10, 174, 42, 14);
  Button(c, kButtonRelax, L"Relax", 56, 174, 42, 14);
  // Three buttons share this row, so they are 28 wide with gaps of 2: 10 to 38, 40 to 68 and 70 to
  // 98, ending level with the two-column rows above (56 + 42 = 98).
  Button(c, kWorldEraseButton, L"Erase", 10, 190, 28, 14);
  Button(c, kWorldResetButton, L"Reset", 40, 190, 28, 14);
  Button(c, kWorldSliderButton, L"Slider", 70, 190, 28, 14);
  return d;
}

// A node-list rollout with room for rows under its buttons.
host::DialogTemplate NodeListDialog(int id, const NodeListMember& member, int height) {
  host::DialogTemplate d = Dialog(id, height);
  NodeListControls(d.controls, member, 4);
  return d;
}

// These are the global values that PushWorldDefaults writes into the listed modifiers, for example
// when editing ends. The groups follow each other with 4 units between them: 4 to 64, 68 to 104
// and 108 to 156.
host::DialogTemplate AdvancedDialog() {
  host::DialogTemplate d = Dialog(kWorldAdvancedDialog, 170);
  Controls& c = d.controls;
  Group(c, L" Properties ", 4, 60);
  SpinnerRow(c, L"Solidity :", kWorldGlobalSolidityEdit, kWorldGlobalSoliditySpinner, 14);
  SpinnerRow(c, L"Margin :", kWorldMarginEdit, kWorldMarginSpinner, 26);
  SpinnerRow(c, L"Impulse :", kWorldSeparateImpulseEdit, kWorldSeparateImpulseSpinner, 38);
  SwitchRow(c, L"Bad Mesh :", kWorldBadMeshButton, 50);
  Group(c, L" Damping ", 68, 36);
  SpinnerRow(c, L"Linear :", kWorldDampingLinearEdit, kWorldDampingLinearSpinner, 78);
  SpinnerRow(c, L"Angular :", kWorldDampingAngularEdit, kWorldDampingAngularSpinner, 90);
  Group(c, L" Sleeping ", 108, 48);
  SpinnerRow(c, L"Time (ms) :", kWorldDeactivationTimeEdit, kWorldDeactivationTimeSpinner, 118);
  SpinnerRow(c, L"Linear :", kWorldSleepingLinearEdit, kWorldSleepingLinearSpinner, 130);
  SpinnerRow(c, L"Angular :", kWorldSleepingAngularEdit, kWorldSleepingAngularSpinner, 142);
  return d;
}

host::DialogTemplate AboutDialog() {
  host::DialogTemplate d = Dialog(kWorldAboutDialog, 40);
  // The id -1 is the usual one for static text that no code looks up.
  Label(d.controls, -1, L"Quarvex Bullet", 10, 6, 88);
  Label(d.controls, -1, L"Version 2.3", 10, 20, 88);
  return d;
}

}  // namespace

// Has to run before the world's rollouts open: a rollout without its template does not open, and
// BeginEditParams then deletes the procedure meant for it.
void RegisterWorldDialogs(HINSTANCE module) {
  host::DialogTemplate supporting = NodeListDialog(kWorldForcesDialog, SupportingObjectsMember(), 122);
  // Added below the shared node-list controls, at 108, which is why this dialog is 122 high while
  // the Simulation Objects one ends at 108.
  SpinnerRow(supporting.controls, L"Srength :", kWorldForcesStrengthEdit, kWorldForcesStrengthSpinner, 108);
  // The elements of a braced list are const, so each is copied into d, and that copy can then be
  // moved into the registration. The local supporting template is moved from here and must not be
  // used afterwards.
  for (host::DialogTemplate d : {WorldDialog(), NodeListDialog(kWorldNodesDialog, SimulationObjectsMember(), 108),
                                 AdvancedDialog(), std::move(supporting), AboutDialog()})
    host::RegisterDialogTemplate(module, std::move(d));
}
