// The Rigid modifier's five rollouts opened in the command panel and driven
// as a user drives them: the controls' messages reach the parameter map and
// then the rollout's procedure.
#include <cfloat>
#include <string>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/macrorec.h"
#include "host/parammap.h"
#include "modifier/rigid_mod_rollouts.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_blocks.h"
#include "panel/rigid_param_ids.h"
#include "panel/rollout_pictures.h"
#include "rigid_fixture.h"

namespace {

// Drives the modifier's five rollouts through their window controls and checks what arrives in the
// parameter block, in the mesh controller and back in the controls. The fixture evaluates a box
// and then makes its modifier the edited object, which opens the rollouts; closing and reopening
// them goes through the same call. The helpers find a rollout by its map number and look up its
// window again on each use, because a reopened rollout is a new one. The map numbers also index
// the title and procedure tables in the tests, so their order matters.
enum Map : short { kProperties, kDemolition, kActivation, kAdvanced, kAnimation };

class RigidModRollouts : public RigidScene {
 protected:
  // The node is evaluated before the rollouts open, because the capture test needs an input mesh
  // that the controller already holds.
  void SetUp() override {
    RigidScene::SetUp();
    node = AddRigidBox(&mod);
    pb = mod->pblock;
    EvalMesh(node, 0);  // the controller gets its input mesh
    host::SetEditedObject(mod);
  }

  // Returns null while the rollouts are closed, so callers must not keep the pointer across a
  // change of the edited object.
  static IParamMap2* MapOf(short map) {
    return GetQVRigidModDesc()->GetParamMap(GetRigidModParamBlockDesc(), map);
  }
  static HWND Rollout(short map) {
    IParamMap2* m = MapOf(map);
    return m ? m->GetHWnd() : nullptr;
  }
  static HWND Item(short map, int id) { return GetDlgItem(Rollout(map), id); }
  // Sends the notification straight to the rollout, with the id in the low word and the code in
  // the high word. This lets a test deliver codes other than a click, or a click on a disabled
  // button.
  static void Command(short map, int id, WORD code = BN_CLICKED) {
    SendMessage(Rollout(map), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                reinterpret_cast<LPARAM>(Item(map, id)));
  }
  // A click on a button the template keeps hidden, as the host would deliver it.
  static void ClickHidden(short map, int id) {
    // The button is visible just for the click and is hidden again afterwards, so the rollout is
    // left as the template has it.
    ShowWindow(Item(map, id), SW_SHOW);
    host::ClickButton(Item(map, id));
    ShowWindow(Item(map, id), SW_HIDE);
  }
  // A missing control also reads as unchecked. The interface obtained here has to be released
  // again, as in the two helpers below.
  static bool Checked(short map, int id) {
    ICustButton* b = GetICustButton(Item(map, id));
    const bool on = b && b->IsChecked();
    if (b) ReleaseICustButton(b);
    return on;
  }
  // Gives -1 when there is no such button, so a missing control can't pass for one of the switch
  // pictures.
  static int Picture(short map, int id) {
    ICustButton* b = GetICustButton(Item(map, id));
    const int picture = b ? b->GetCurrentImage() : -1;
    if (b) ReleaseICustButton(b);
    return picture;
  }
  static std::wstring Caption(short map, int id) {
    ICustButton* b = GetICustButton(Item(map, id));
    // A caption that no test expects, so a missing button fails the comparison.
    if (!b) return L"?";
    wchar_t text[64] = L"";
    b->GetText(text, 64);
    ReleaseICustButton(b);
    return text;
  }
  // Syncs first, so that the settings already hold the current parameter values when their flags
  // are lowered. A later sync then raises a flag only for what has changed since; lowering the
  // flags without syncing would leave earlier differences to show up in the test.
  void ClearControllerFlags() {
    mod->SyncControllerSettings(GetCOREInterface()->GetTime());
    mod->controller->intSettings.setAllChanged(false);
    mod->controller->floatSettings.setAllChanged(false);
  }
  // Looks for a key at exactly time t in the parameter's first entry; a value that is merely
  // interpolated there does not count.
  bool KeyedAt(ParamID id, TimeValue t) const { return pb->Entries(pb->IDtoIndex(id))[0].keys.count(t) != 0; }

  INode* node = nullptr;
  QV_RIGID_MOD* mod = nullptr;
  IParamBlock2* pb = nullptr;
};

TEST_F(RigidModRollouts, FiveRolloutsOpenWithProceduresAndEveryBoundControl) {
  const wchar_t* titles[] = {L"Properties", L"Demolition", L"Activation", L"Advanced", L"Animation"};
  ParamBlockDesc2* desc = GetRigidModParamBlockDesc();
  for (short map = kProperties; map <= kAnimation; ++map) {
    SCOPED_TRACE(map);
    ASSERT_NE(Rollout(map), nullptr);
    EXPECT_NE(MapOf(map)->GetUserDlgProc(), nullptr);
    const int page = host::CommandPanel().GetPanelIndex(Rollout(map));
    EXPECT_STREQ(host::CommandPanel().GetPanelTitle(page), titles[map]);
    for (int i = 0; i < desc->Count(); ++i) {
      const ParamDef& p = desc->GetParamDefByIndex(i);
      // Parameters that belong to another rollout are checked in that rollout's own round.
      if (p.ui_map != map) continue;
      // Each control id the descriptor binds must exist in the dialog, otherwise the parameter
      // would have nothing to show it.
      for (int id : p.ctrl_ids) EXPECT_NE(GetDlgItem(Rollout(map), id), nullptr) << "parameter " << p.ID << " control " << id;
    }
  }
}

TEST_F(RigidModRollouts, OpeningAndClosingTheRolloutsAgainLeavesNoPageBehind) {
  // Several rounds, so that a page left behind by one closing would show in the count of the next.
  for (int round = 0; round < 3; ++round) {
    host::SetEditedObject(nullptr);
    EXPECT_EQ(host::CommandPanel().GetNumPanels(), 0);
    EXPECT_EQ(MapOf(kProperties), nullptr);
    host::SetEditedObject(mod);
    EXPECT_EQ(host::CommandPanel().GetNumPanels(), 5);
  }
}

TEST_F(RigidModRollouts, MaterialListWritesThePresetOfTheChosenItem) {
  // Item 8 of the list is also preset number 8: the position in the list is the value stored in
  // the parameter.
  HWND combo = Item(kProperties, kRigidMaterialCombo);
  wchar_t text[32] = L"";
  SendMessage(combo, CB_GETLBTEXT, 8, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Ice");
  ASSERT_TRUE(host::SelectComboItem(combo, 8));
  EXPECT_EQ(pb->GetInt(kRigidMaterialPreset), 8);
  EXPECT_EQ(pb->GetFloat(kRigidDensity), 1.0f);
  EXPECT_EQ(pb->GetFloat(kRigidFriction), 0.11f);
  EXPECT_EQ(pb->GetFloat(kRigidRestitution), 0.06f);
  EXPECT_EQ(pb->GetFloat(kRigidSolidity), 2.0f);
  // The spinners show what the preset wrote.
  ISpinnerControl* density = GetISpinner(Item(kProperties, 2038));
  ASSERT_NE(density, nullptr);
  EXPECT_EQ(density->GetFVal(), 1.0f);
  ReleaseISpinner(density);
}

// The selection message is sent without choosing another item, so preset 2 is applied over values
// that already match it. A sync afterwards must find nothing changed.
TEST_F(RigidModRollouts, DenseRockOnAFreshModifierRaisesNoControllerFlag) {
  ClearControllerFlags();
  Command(kProperties, kRigidMaterialCombo, CBN_SELCHANGE);
  ASSERT_EQ(pb->GetInt(kRigidMaterialPreset), 2);
  mod->SyncControllerSettings(0);
  EXPECT_FALSE(mod->controller->floatSettings.anyChanged());
  EXPECT_FALSE(mod->controller->intSettings.anyChanged());
}

TEST_F(RigidModRollouts, PresetsKeyWhatTheyChangeWhileAnimating) {
  // Picked with animation off, so this sets plain values and brings Solidity to 100 without a key.
  host::SelectComboItem(Item(kProperties, kRigidMaterialCombo), 7);  // Rubber at frame 0
  ASSERT_EQ(pb->GetFloat(kRigidSolidity), 100.0f);

  const TimeValue f20 = 20 * GetTicksPerFrame();
  GetCOREInterface()->SetTime(f20);
  AnimateOn();
  host::SelectComboItem(Item(kProperties, kRigidMaterialCombo), 0);  // Heavy Metal keeps Solidity 100
  AnimateOff();
  for (ParamID id : {kRigidDensity, kRigidFriction, kRigidRestitution}) EXPECT_TRUE(KeyedAt(id, f20)) << id;
  // Both presets have Solidity 100, so the pick has nothing to write there and must not leave a
  // key.
  EXPECT_FALSE(KeyedAt(kRigidSolidity, f20));
  EXPECT_EQ(pb->GetFloat(kRigidSolidity, f20), 100.0f);
  EXPECT_EQ(pb->GetFloat(kRigidDensity, f20), 11.0f);

  // Ice at frame 20 keys all four there.
  AnimateOn();
  // Density, friction and restitution already have keys at frame 20, so Solidity, going from 100
  // to 2, is the one that gains a key here.
  host::SelectComboItem(Item(kProperties, kRigidMaterialCombo), 8);
  AnimateOff();
  for (ParamID id : {kRigidDensity, kRigidFriction, kRigidRestitution, kRigidSolidity})
    EXPECT_TRUE(KeyedAt(id, f20)) << id;
  EXPECT_EQ(pb->GetFloat(kRigidSolidity, f20), 2.0f);
}

TEST_F(RigidModRollouts, HiddenGroupsKeepOneMemberOn) {
  // The params and buttons run in parallel, and pressed is an index into both.
  struct Case {
    const char* name;
    std::vector<ParamID> params;
    std::vector<int> buttons;
    std::size_t pressed;
  };
  const Case cases[] = {
      {"Solid", {54, 55, 56}, {kRigidSolidButton, kRigidSeparateButton, kRigidClustersButton}, 0},
      {"Clusters", {54, 55, 56}, {kRigidSolidButton, kRigidSeparateButton, kRigidClustersButton}, 2},
      {"Dead", {7, 8, 9, 10}, {kRigidStaticButton, kRigidDynamicButton, kRigidKinematicButton, kRigidDeadButton}, 3},
      {"Static", {7, 8, 9, 10}, {kRigidStaticButton, kRigidDynamicButton, kRigidKinematicButton, kRigidDeadButton}, 0},
  };
  // The two groups, 54 to 56 and 7 to 10, behave alike: the pressed member ends at 1 and its
  // neighbours at 0, in the parameter block as well as on the buttons.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every member on first, so that each release shows.
    for (std::size_t i = 0; i < c.params.size(); ++i) pb->SetValue(c.params[i], 0, 1);
    ClickHidden(kProperties, c.buttons[c.pressed]);  // a click turns the pressed one off: on again
    ClickHidden(kProperties, c.buttons[c.pressed]);
    for (std::size_t i = 0; i < c.params.size(); ++i) {
      EXPECT_EQ(pb->GetInt(c.params[i]), i == c.pressed ? 1 : 0) << i;
      EXPECT_EQ(Checked(kProperties, c.buttons[i]), i == c.pressed) << i;
    }
  }
  // Another notification than a click leaves the group alone.
  pb->SetValue(55, 0, 1);
  pb->SetValue(56, 0, 1);
  // Code 5 is not BN_CLICKED. Taken for a click it would release 55 and 56, as the Solid case
  // above shows.
  Command(kProperties, kRigidSolidButton, 5);
  EXPECT_EQ(pb->GetInt(55), 1);
  EXPECT_EQ(pb->GetInt(56), 1);
}

TEST_F(RigidModRollouts, CaptureShowsTheFacesItCaptured) {
  EXPECT_EQ(Caption(kDemolition, kRigidCaptureButton), L"Capture<NONE>");
  // The box has six sides of two triangles each; the caption expected below repeats this count.
  ASSERT_EQ(mod->controller->inputMesh.geometry.faceCount(), 12);
  ASSERT_TRUE(host::ClickButton(Item(kDemolition, kRigidCaptureButton)));
  EXPECT_EQ(pb->GetInt(25), 1);
  EXPECT_EQ(mod->controller->capturedMesh.geometry.faces, mod->controller->inputMesh.geometry.faces);
  EXPECT_EQ(Caption(kDemolition, kRigidCaptureButton), L"Captured: 12 faces");

  // The rollout opens again showing the capture it holds.
  host::SetEditedObject(nullptr);
  // The caption is not a parameter, so on opening it has to be made again from the mesh the
  // controller holds.
  host::SetEditedObject(mod);
  EXPECT_EQ(Caption(kDemolition, kRigidCaptureButton), L"Captured: 12 faces");

  // The button works as a toggle: a second click drops the captured mesh and brings the first
  // caption back.
  host::ClickButton(Item(kDemolition, kRigidCaptureButton));
  EXPECT_TRUE(mod->controller->capturedMesh.geometry.faces.empty());
  EXPECT_EQ(Caption(kDemolition, kRigidCaptureButton), L"Capture<NONE>");
}

TEST_F(RigidModRollouts, SwitchesShowTheirStateAfterEveryClick) {
  // Pairs each switch button with the rollout it sits in and the parameter it drives.
  struct Case {
    short map;
    int button;
    ParamID param;
  };
  const Case cases[] = {{kDemolition, 2136, kRigidDemolishToFragments},
                        {kDemolition, 2126, kRigidDemolishToClusters},
                        {kDemolition, 1007, kRigidCollisionSeparate},
                        {kDemolition, 2137, kRigidDemolishDeeperToFragments},
                        {kDemolition, 2128, kRigidDemolishDeeperToClusters},
                        {kDemolition, 2127, kRigidDemolishDeeperToElements},
                        {kDemolition, 1012, kRigidDemolishToCapture},
                        {kActivation, 2123, kRigidEnableDtd},
                        {kActivation, 1006, kRigidContinuity},
                        {kActivation, 2167, kRigidEnableDtdByGeometry},
                        {kActivation, 2105, kRigidEnableKtd},
                        {kActivation, 2111, kRigidKtdByCollide},
                        {kActivation, 2168, kRigidEnableKtdByGeometry},
                        {kAnimation, kRigidDeleteAfterBakeButton, kRigidExplodeDel},
                        {kAnimation, kRigidRandomColorsButton, kRigidExplodeRandColors}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The listed switches start off, so one click must give 1 and the on picture, and the second
    // click must bring the off picture back.
    EXPECT_EQ(Picture(c.map, c.button), kSwitchOff);
    ASSERT_TRUE(host::ClickButton(Item(c.map, c.button)));
    EXPECT_EQ(pb->GetInt(c.param), 1);
    EXPECT_EQ(Picture(c.map, c.button), kSwitchOn);
    host::ClickButton(Item(c.map, c.button));
    EXPECT_EQ(Picture(c.map, c.button), kSwitchOff);
  }
}

TEST_F(RigidModRollouts, OverrideEnablesTheAdvancedValues) {
  // The controls that follow Override; the last one is a switch button, so its picture is checked
  // as well.
  const int controls[] = {kRigidImpulseSpinner,        kRigidMarginSpinner,         kRigidDampingLinearSpinner,
                          kRigidDampingAngularSpinner, kRigidSleepingLinearSpinner, kRigidSleepingAngularSpinner,
                          kRigidSleepingTimeSpinner,   kRigidBadMeshButton};
  // Expects Bad Mesh to be off whenever it is enabled, so kRigidHideCorrupted must be 0 when this
  // is called with true.
  const auto expectEnabled = [&](bool on) {
    for (int id : controls) EXPECT_EQ(IsWindowEnabled(Item(kAdvanced, id)) != FALSE, on) << id;
    EXPECT_EQ(Picture(kAdvanced, kRigidBadMeshButton), on ? kSwitchOff : kSwitchDisabled);
  };
  ASSERT_EQ(pb->GetInt(kRigidOverride), 0);
  expectEnabled(false);
  // A disabled Bad Mesh stays dimmed whatever its state.
  pb->SetValue(kRigidHideCorrupted, 0, 1);
  // Sent to the rollout directly, because the button itself is disabled at this point.
  Command(kAdvanced, kRigidBadMeshButton);
  EXPECT_EQ(Picture(kAdvanced, kRigidBadMeshButton), kSwitchDisabled);
  // Put back to 0, since expectEnabled looks for the off picture once the button is enabled.
  pb->SetValue(kRigidHideCorrupted, 0, 0);

  ASSERT_TRUE(host::ClickButton(Item(kAdvanced, kRigidOverrideButton)));
  expectEnabled(true);
  host::ClickButton(Item(kAdvanced, kRigidOverrideButton));
  expectEnabled(false);

  // The rollout opens with the state Override has.
  pb->SetValue(kRigidOverride, 0, 1);
  // The parameter was set from outside, so closing and reopening makes the rollout read Override
  // while it opens instead of reacting to a click.
  host::SetEditedObject(nullptr);
  host::SetEditedObject(mod);
  expectEnabled(true);
}

TEST_F(RigidModRollouts, FitSetsTheEndToTheRecordedFrames) {
  // The end starts far beyond the result, which shows that Fit may shorten the range.
  pb->SetValue(kRigidAnimationStart, 0, 10);
  pb->SetValue(kRigidAnimationEnd, 0, 500);
  ASSERT_TRUE(mod->controller->meshSizeTrack.empty());
  host::ClickButton(Item(kAnimation, kRigidFitButton));
  // With nothing recorded the end falls to start + 1, here 10 + 1 = 11, so the range never
  // collapses to a single frame.
  EXPECT_EQ(pb->GetInt(kRigidAnimationEnd), 11);

  for (int f = 0; f < 50; ++f) mod->controller->meshSizeTrack[static_cast<float>(f)] = {};
  host::ClickButton(Item(kAnimation, kRigidFitButton));
  // Fifty recorded frames run from 0 to 49 and playback begins at 10, so the last one is shown at
  // 10 + 49 = 59.
  EXPECT_EQ(pb->GetInt(kRigidAnimationEnd), 59);
  // The spinner shows it.
  ISpinnerControl* end = GetISpinner(Item(kAnimation, 2073));
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->GetIVal(), 59);
  ReleaseISpinner(end);
}

TEST_F(RigidModRollouts, ResetAnimationDropsTheResultsAndRedraws) {
  // Empty entries are enough, as the test is about the track being cleared and not about its
  // contents.
  for (int f = 0; f < 5; ++f) mod->controller->meshSizeTrack[static_cast<float>(f)] = {};
  const int redraws = host::RedrawCount();
  host::ClearMacroRecorderSwitches();
  // Lowered here so that the 1 found after the click must come from the click.
  mod->controller->skipNextBuild = 0;
  host::ClickButton(Item(kAnimation, kRigidResetAnimationButton));
  EXPECT_TRUE(mod->controller->meshSizeTrack.empty());
  EXPECT_GT(host::RedrawCount(), redraws);
  // The modifier was asked to rebuild, unrecorded.
  EXPECT_EQ(mod->controller->skipNextBuild, 1);
  // The macro recorder is switched off and then on again, in that order, so the internal parameter
  // change is not recorded.
  EXPECT_EQ(host::MacroRecorderSwitches(), (std::vector<bool>{false, true}));
}

TEST_F(RigidModRollouts, TypedSuffixIsStoredQuietlyWithShortcutsOff) {
  HWND edit = Item(kAnimation, kRigidSuffixEdit);
  wchar_t shown[32] = L"";
  GetWindowText(edit, shown, 32);
  EXPECT_STREQ(shown, L"_b_");

  // Keyboard shortcuts are off while the edit has the focus; otherwise typed letters could trigger
  // commands of the host.
  ASSERT_TRUE(host::FocusEdit(edit, true));
  EXPECT_FALSE(host::AcceleratorsEnabled());
  host::ClearMacroRecorderSwitches();
  mod->controller->skipNextBuild = 0;
  ASSERT_TRUE(host::TypeText(edit, L"_piece_"));
  EXPECT_STREQ(pb->GetStr(kRigidExplodeSuffix), L"_piece_");
  EXPECT_EQ(mod->controller->skipNextBuild, 0);  // no notification reached the modifier
  EXPECT_EQ(host::MacroRecorderSwitches(), (std::vector<bool>{false, true}));
  // Notifications are held back just for the write. Left disabled, later changes of the block
  // would no longer reach the modifier.
  EXPECT_TRUE(pb->NotificationsEnabled());

  // Leaving the field turns the shortcuts on again and must not write the text a second time.
  host::FocusEdit(edit, false);
  EXPECT_TRUE(host::AcceleratorsEnabled());
  EXPECT_EQ(mod->controller->skipNextBuild, 0);  // the parameter map leaves the plain edit alone
  EXPECT_STREQ(pb->GetStr(kRigidExplodeSuffix), L"_piece_");

  // An empty suffix is a suffix too.
  host::TypeText(edit, L"");
  EXPECT_STREQ(pb->GetStr(kRigidExplodeSuffix), L"");

  // Written past the edit control, so the new text can appear only if the rollout fills the field
  // when it opens.
  pb->SetValue(kRigidExplodeSuffix, 0, L"_k_");
  host::SetEditedObject(nullptr);
  host::SetEditedObject(mod);
  GetWindowText(Item(kAnimation, kRigidSuffixEdit), shown, 32);
  EXPECT_STREQ(shown, L"_k_");
}

TEST_F(RigidModRollouts, BakeButtonBakesAndWithDeleteReplacesTheSourceInOneUndoStep) {
  const std::size_t before = host::SceneNodes().size();
  ASSERT_TRUE(host::ClickButton(Item(kAnimation, kRigidBakeButton)));
  EXPECT_EQ(host::SceneNodes().size(), before + 1);  // one copy of the never-simulated input
  EXPECT_FALSE(node->IsDeleted());

  // Delete after baking is a switch of its own; the first bake above ran without it and kept the
  // source node.
  host::ClickButton(Item(kAnimation, kRigidDeleteAfterBakeButton));
  ASSERT_EQ(pb->GetInt(kRigidExplodeDel), 1);
  host::ClickButton(Item(kAnimation, kRigidBakeButton));
  EXPECT_TRUE(node->IsDeleted());
  Interface* ip = GetCOREInterface();
  // The bake leaves its new node as the selection in place of the deleted source.
  ASSERT_EQ(ip->GetSelNodeCount(), 1);
  EXPECT_NE(ip->GetSelNode(0), node);
  // A single undo must bring the source back, so the bake and the deletion have to share one undo
  // step.
  ASSERT_TRUE(host::Undo());
  EXPECT_FALSE(node->IsDeleted());
}

TEST_F(RigidModRollouts, ProceduresWithoutAModifierDoNothing) {
  QV_RIGID_MOD_Params_DlgProc props(nullptr);
  QV_RIGID_MOD_Demolition_DlgProc demolition(nullptr);
  QV_RIGID_MOD_DeadRevive_DlgProc activation(nullptr);
  QV_RIGID_MOD_Advanced_DlgProc advanced(nullptr);
  QV_RIGID_MOD_Explode_DlgProc animation(nullptr);
  // In the order of the Map values, since the loop below uses the map number as the index.
  RigidModDlgProc* procs[] = {&props, &demolition, &activation, &advanced, &animation};
  for (short map = kProperties; map <= kAnimation; ++map)
    for (UINT msg : {WM_INITDIALOG, WM_COMMAND}) {
      // Picks an id the rollout could act on, such as the bake button or the material list, so
      // that a null modifier is really met. The zero high word makes the command a click.
      const int id = map == kAnimation ? kRigidBakeButton : map == kProperties ? kRigidMaterialCombo : 2053;
      // FALSE tells the caller that the message was not handled.
      EXPECT_EQ(procs[map]->DlgProc(0, MapOf(map), Rollout(map), msg, MAKEWPARAM(id, 0), 0), FALSE);
    }
}

}  // namespace
