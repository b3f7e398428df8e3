// The World rollout as a user drives it: the five simulation buttons start
// their modes and release each other; Slider, Reset and Erase rewind.
#include <cfloat>
#include <string>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/parammap.h"
#include "simulation/mesh_controller.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;

// Clicks go to the real controls of the World rollout, and the tests then compare three things
// that must agree: the button's check, its simulate parameter and the running mode. A table ties
// each button to the other two. The fixture sets up a world with one listed rigid wall and opens
// it for editing, which is what makes the rollout exist. Whether a click rewound is read from the
// number of mesh sizes recorded in the wall's controller.
struct SimButton {
  int id;
  ParamID param;
  int mode;  // as the run keeps it: Extend runs as Range
};
constexpr SimButton kButtons[] = {{kButtonRange, kWorldSimulateRange, kSimulateRange},
                                  {kButtonLoop, kWorldSimulateLoop, kSimulateLoop},
                                  {kButtonQuietly, kWorldSimulateQuietly, kSimulateQuietly},
                                  {kButtonRelax, kWorldSimulateRelax, kSimulateRelax},
                                  {kButtonExtend, kWorldSimulateExtend, kSimulateRange}};

class WorldRollout : public WorldScene {
 protected:
  // The order counts: the modifier must be on the wall before it can be looked up, and the world
  // must be under edit before the command panel has a World rollout to find.
  void SetUp() override {
    WorldScene::SetUp();
    world = AddWorld();
    wall = AddMeshNode(MakeWall(3, 10.0f));
    ASSERT_TRUE(AddRigidModifier(wall));
    mod = FindRigidModifier(wall->GetObjectRef());
    List(world, kWorldNodesList, {wall});
    EvalMesh(wall, 0);
    host::SetEditedObject(world);
    const IRollupWindow& panel = host::CommandPanel();
    for (int i = 0; i < panel.GetNumPanels(); ++i)
      if (std::wstring(panel.GetPanelTitle(i)) == L"World") rollout = panel.GetPanelDlg(i);
    ASSERT_NE(rollout, nullptr);
  }
  void TearDown() override {
    // Editing ends while the world still exists, before the base class tears the scene down.
    host::SetEditedObject(nullptr);
    WorldScene::TearDown();
  }
  // A control that cannot be found reads as unchecked. Each button obtained is released again, as
  // the custom control interface requires.
  bool Checked(int id) const {
    ICustButton* b = GetICustButton(GetDlgItem(rollout, id));
    const bool on = b && b->IsChecked();
    if (b) ReleaseICustButton(b);
    return on;
  }
  // Changes only the button; a test that wants the matching parameter set as well does so
  // separately.
  void SetChecked(int id, bool on) {
    ICustButton* b = GetICustButton(GetDlgItem(rollout, id));
    b->SetCheck(on ? TRUE : FALSE);
    ReleaseICustButton(b);
  }
  bool Click(int id) { return host::ClickButton(GetDlgItem(rollout, id)); }
  // Sends a notification with a code of the caller's choice: control id in the low word, code in
  // the high word. Click covers only the ordinary press.
  void Command(int id, WORD code) {
    SendMessage(rollout, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code),
                reinterpret_cast<LPARAM>(GetDlgItem(rollout, id)));
  }
  int Recorded() const { return static_cast<int>(mod->controller->meshSizeTrack.size()); }
  // Leaves a finished run behind, with one entry per frame including the start: 40 frames give 41.
  // The five extra pumps are slack for the run to end. A failed ASSERT here returns from this
  // helper only, and the calling test carries on.
  void RunRange(int frames) {
    world->pblock->SetValue(kWorldEndFrame, 0, frames);
    ASSERT_TRUE(Click(kButtonRange));
    PumpUntilStopped(frames + 5);
    ASSERT_FALSE(QV_BULLET_OBJ::IsSimulating());
    ASSERT_EQ(Recorded(), frames + 1);
  }

  QV_BULLET_OBJ* world = nullptr;
  INode* wall = nullptr;
  QV_RIGID_MOD* mod = nullptr;
  HWND rollout = nullptr;
};

TEST_F(WorldRollout, EachSimulationButtonStartsItsModeAndReleasesTheOthers) {
  for (const SimButton& pressed : kButtons) {
    SCOPED_TRACE(pressed.id);
    // The other four checked, as if left on.
    for (const SimButton& other : kButtons)
      if (other.id != pressed.id) {
        // Parameter and button are both set because the click has to release both.
        world->pblock->SetValue(other.param, 0, 1);
        SetChecked(other.id, true);
      }
    ASSERT_TRUE(Click(pressed.id));
    EXPECT_TRUE(Checked(pressed.id));
    EXPECT_EQ(world->pblock->GetInt(pressed.param, 0), 1);
    EXPECT_TRUE(QV_BULLET_OBJ::IsSimulating());
    EXPECT_EQ(QV_BULLET_OBJ::CurrentMode(), pressed.mode);
    EXPECT_EQ(QV_BULLET_OBJ::ActiveWorld(), world);
    EXPECT_EQ(world->rolloutWindow, rollout);
    for (const SimButton& other : kButtons)
      if (other.id != pressed.id) {
        EXPECT_FALSE(Checked(other.id)) << other.id;
        EXPECT_EQ(world->pblock->GetInt(other.param, 0), 0) << other.id;
      }
    // Unpressing the checked button stops the run.
    ASSERT_TRUE(Click(pressed.id));
    EXPECT_FALSE(QV_BULLET_OBJ::IsSimulating());
    EXPECT_EQ(world->pblock->GetInt(pressed.param, 0), 0);
  }
}

TEST_F(WorldRollout, ANotificationOtherThanAClickReleasesButNeitherStartsNorStops) {
  world->pblock->SetValue(kWorldSimulateRange, 0, 1);
  SetChecked(kButtonRange, true);
  SetChecked(kButtonLoop, true);
  // Code 1 is not BN_CLICKED, which is 0, so only the release of the other buttons may happen.
  Command(kButtonLoop, 1);
  EXPECT_FALSE(Checked(kButtonRange));
  EXPECT_EQ(world->pblock->GetInt(kWorldSimulateRange, 0), 0);
  EXPECT_FALSE(QV_BULLET_OBJ::IsSimulating());

  ASSERT_TRUE(Click(kButtonQuietly));
  ASSERT_TRUE(QV_BULLET_OBJ::IsSimulating());
  // The button now looks released while its run goes on; without a click that must not stop the
  // run.
  SetChecked(kButtonQuietly, false);
  Command(kButtonQuietly, 1);
  EXPECT_TRUE(QV_BULLET_OBJ::IsSimulating());
  QV_BULLET_OBJ::StopSimulation();
}

TEST_F(WorldRollout, SliderRewindsToTheSlidersWholeFrame) {
  RunRange(40);
  GetCOREInterface()->SetTime(4150, FALSE);  // frame 25.9 at 160 ticks a frame
  ASSERT_EQ(GetTicksPerFrame(), 160);
  ASSERT_TRUE(Click(1058));
  // 4150 / 160 is 25.9, cut to 25. Rounding to 26 would leave 27 entries.
  EXPECT_EQ(Recorded(), 26);  // frames 0 to 25
}

TEST_F(WorldRollout, ResetAndEraseDifferOnlyInTheRelaxedStartKeys) {
  for (int erase : {0, 1}) {
    SCOPED_TRACE(erase);
    RunRange(10);
    // Pressing Relax, pumping one message step and pressing again gives a short relax run, after
    // which every body has noStartKey false. Both buttons must start from that state for the
    // comparison to mean anything.
    ASSERT_TRUE(Click(kButtonRelax));
    host::PumpMessages(1);
    ASSERT_TRUE(Click(kButtonRelax));
    ASSERT_FALSE(QV_BULLET_OBJ::IsSimulating());
    ASSERT_FALSE(mod->controller->bodies.empty());
    for (QV_BT_Body* b : mod->controller->bodies) ASSERT_FALSE(b->noStartKey);
    ASSERT_TRUE(Click(erase ? 2163 : 2110));
    EXPECT_LE(Recorded(), 1);
    // Erase sets noStartKey on every body, while Reset leaves it false; the rewind checked above
    // is the same for both.
    for (QV_BT_Body* b : mod->controller->bodies) EXPECT_EQ(b->noStartKey, erase == 1);
  }
}

TEST_F(WorldRollout, RelaxRewindsFirstTheOtherButtonsDoNot) {
  RunRange(10);
  ASSERT_TRUE(Click(kButtonLoop));
  // No messages are pumped after the click, so the 11 entries are frames 0 to 10 of the earlier
  // range run, untouched by starting Loop.
  EXPECT_EQ(Recorded(), 11);
  ASSERT_TRUE(Click(kButtonRelax));  // releases Loop, rewinds, starts
  EXPECT_LE(Recorded(), 1);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentMode(), kSimulateRelax);
  // Stops the run so that none is active at teardown.
  ASSERT_TRUE(Click(kButtonRelax));
}

}  // namespace
