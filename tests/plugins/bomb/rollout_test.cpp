// The bomb's rollout in the command panel: dialog 101 bound to block 0, and
// the Angle spinner enabled only for a Spherical bomb.
#include <string>

#include "bomb_fixture.h"
#include "bomb_param_ids.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/parammap.h"

namespace {

// Adds helpers to BombScene that open a bomb for editing and read its spinners. Spinner interfaces
// are fetched and released within one call, so tests handle window handles and plain values only.
class BombRollout : public BombScene {
 protected:
  // Opens bomb in the command panel; its rollout window.
  HWND Open(qvBomb_obj* bomb) {
    // This must come before GetMap: the block has a map only while its object is being edited.
    host::SetEditedObject(bomb);
    IParamMap2* map = bomb->pblock->GetMap(0);
    return map ? map->GetHWnd() : nullptr;
  }
  // Gives false for a missing spinner as well as a disabled one.
  static bool AngleEnabled(HWND rollout) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(rollout, IDC_ANGLE_SPIN));
    const bool on = s && s->IsEnabled();
    ReleaseISpinner(s);
    return on;
  }
  // Returns -1 when there is no spinner, a value that none of the tests here expects. Angles come
  // back in degrees, as shown to the user.
  static float SpinnerValue(HWND rollout, int id) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(rollout, id));
    const float v = s ? s->GetFVal() : -1.0f;
    ReleaseISpinner(s);
    return v;
  }
};

TEST_F(BombRollout, OpensOneParametersRolloutBoundToTheBlock) {
  qvBomb_obj* bomb = nullptr;
  AddBombNode(&bomb);
  HWND rollout = Open(bomb);
  ASSERT_NE(rollout, nullptr);
  IRollupWindow& panel = host::CommandPanel();
  ASSERT_EQ(panel.GetNumPanels(), 1);
  EXPECT_STREQ(panel.GetPanelTitle(0), L"Parameters");
  EXPECT_TRUE(panel.IsPanelOpen(0));
  EXPECT_TRUE(bomb->TestAFlag(A_OBJ_BEING_EDITED));

  EXPECT_FLOAT_EQ(SpinnerValue(rollout, IDC_FRAME_SPIN), 20.0f);
  EXPECT_FLOAT_EQ(SpinnerValue(rollout, IDC_CHAOS_SPIN), 100.0f);
  // The block holds this angle as about 6.2832 radians; the spinner shows it as 360 degrees.
  EXPECT_FLOAT_EQ(SpinnerValue(rollout, IDC_ANGLE_SPIN), 360.0f);
  EXPECT_NEAR(SpinnerValue(rollout, IDC_SPIN_SPIN), 10.0f, 1e-4f);
  // The defaults are icon type 0 and range type 1, which are the Spherical and Linear buttons.
  EXPECT_EQ(IsDlgButtonChecked(rollout, IDC_TYPE_SPHERICAL), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(rollout, IDC_RANGE_LINEAR), BST_CHECKED);

  // The spinners set their parameters within the ranges; angles in degrees.
  host::DragSpinner(GetDlgItem(rollout, IDC_ANGLE_SPIN), 1.0f);
  // The drag asks for 1 degree, the range stops it at 5, and the block receives that as about
  // 0.0873 radians.
  EXPECT_NEAR(bomb->pblock->GetFloat(kBombAngle, 0), 5.0f * 3.14159265f / 180.0f, 1e-6f);
  host::DragSpinner(GetDlgItem(rollout, IDC_RANGE_SPIN), 75.0f);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombRange, 0), 75.0f);
  host::ClickButton(GetDlgItem(rollout, IDC_RANGE_UNLIMITED));
  EXPECT_EQ(bomb->pblock->GetInt(kBombRangeType, 0), kBombUnlimitedRange);

  // Ending the edit must undo all that opening did: the panel, the edited flag and the block's
  // map.
  host::SetEditedObject(nullptr);
  EXPECT_EQ(panel.GetNumPanels(), 0);
  EXPECT_FALSE(bomb->TestAFlag(A_OBJ_BEING_EDITED));
  EXPECT_EQ(bomb->pblock->GetMap(0), nullptr);
}

TEST_F(BombRollout, AngleSpinnerIsEnabledOnlyForSpherical) {
  qvBomb_obj* bomb = nullptr;
  AddBombNode(&bomb);
  HWND rollout = Open(bomb);
  ASSERT_NE(rollout, nullptr);
  EXPECT_TRUE(AngleEnabled(rollout));
  // Spherical comes up twice, so the spinner has to be enabled again after both Planar and
  // Cylindrical.
  const struct {
    int button, type;
    bool enabled;
  } clicks[] = {{IDC_TYPE_PLANAR, kBombPlanar, false},
                {IDC_TYPE_SPHERICAL, kBombSpherical, true},
                {IDC_TYPE_CYLINDRICAL, kBombCylindrical, false},
                {IDC_TYPE_SPHERICAL, kBombSpherical, true}};
  for (const auto& c : clicks) {
    host::ClickButton(GetDlgItem(rollout, c.button));
    EXPECT_EQ(bomb->pblock->GetInt(kBombIconType, 0), c.type);
    EXPECT_EQ(AngleEnabled(rollout), c.enabled) << c.button;
  }
}

TEST_F(BombRollout, PlanarBombOpensWithTheAngleSpinnerDisabled) {
  qvBomb_obj* planar = nullptr;
  AddBombNode(&planar);
  // Set before the rollout opens, so no change arrives while it is open. The disabled state has to
  // come from the set-up of the dialog.
  planar->pblock->SetValue(kBombIconType, 0, kBombPlanar);
  HWND rollout = Open(planar);
  ASSERT_NE(rollout, nullptr);
  EXPECT_FALSE(AngleEnabled(rollout));
  // The next bomb opened gets its own procedure.
  qvBomb_obj* sphere = nullptr;
  AddBombNode(&sphere);
  // Opens the second bomb without closing the first, so the state left by the planar one must not
  // carry over.
  rollout = Open(sphere);
  EXPECT_TRUE(AngleEnabled(rollout));
}

TEST_F(BombRollout, DisplaySwitchesAreHiddenButFollowTheBlock) {
  qvBomb_obj* bomb = nullptr;
  AddBombNode(&bomb);
  HWND rollout = Open(bomb);
  ASSERT_NE(rollout, nullptr);
  for (int id : {IDC_SHOW_ICON, IDC_SHOW_RANGE, IDC_CONSTANT_SCREEN_SIZE}) {
    // The control must exist before its visibility means anything: these switches are hidden, not
    // absent.
    ASSERT_NE(GetDlgItem(rollout, id), nullptr) << id;
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(rollout, id))) << id;
  }
  // Shows that the rollout itself is visible. IsWindowVisible is also false for a child of a
  // hidden window, so without this the checks above could pass for the wrong reason.
  for (int id : {IDC_ANGLE_SPIN, IDC_TYPE_PLANAR, IDC_ICON_SIZE_EDIT}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(rollout, id)));
  EXPECT_EQ(IsDlgButtonChecked(rollout, IDC_SHOW_ICON), BST_CHECKED);
  // Writes go straight to the block, and the open checkboxes must follow without a reopening.
  bomb->pblock->SetValue(kBombShowIcon, 0, 0);
  bomb->pblock->SetValue(kBombConstantScreenSize, 0, 1);
  EXPECT_EQ(IsDlgButtonChecked(rollout, IDC_SHOW_ICON), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(rollout, IDC_CONSTANT_SCREEN_SIZE), BST_CHECKED);
}

}  // namespace
