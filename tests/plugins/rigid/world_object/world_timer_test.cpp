// The simulation timer pumped tick by tick over a wall of ten bricks with a
// Rigid modifier, started and stopped as the World rollout does.
#include <algorithm>
#include <cfloat>

#include "host/custcont.h"
#include "host/dialog.h"
#include "host/win.h"
#include "simulation/mesh_controller.h"
#include "simulation/world_settings.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;

// Drives the timer by hand. Press starts a run, each Tick gives it one turn and Release ends it.
// Two positions are compared throughout: Frame is where the time slider stands, CurrentFrame is
// the frame the run takes next. In a Range run that has not reached its end they differ by one
// after a tick: six ticks from frame 0 leave the slider at 5 and CurrentFrame at 6.
class WorldTimer : public WorldScene {
 protected:
  void SetUp() override {
    WorldScene::SetUp();
    world = AddWorld(&worldNode);
    wall = AddMeshNode(MakeWall(5, kBrick));
    ASSERT_TRUE(AddRigidModifier(wall));
    mod = FindRigidModifier(wall->GetObjectRef());
    List(world, kWorldNodesList, {wall});
    world->pblock->SetValue(kWorldStartFrame, 0, 0);
    world->pblock->SetValue(kWorldEndFrame, 0, 100);
    // Shorter than the world's end frame of 100, so a run that lengthens the animation range can
    // be told from one that leaves it alone.
    GetCOREInterface()->SetAnimRange(Interval(0, 50 * GetTicksPerFrame()));
    // The viewport has shown the wall: its modifier holds the input mesh.
    EvalMesh(wall, 0);
  }
  static constexpr float kBrick = 10.0f;
  int Frame() const { return GetCOREInterface()->GetTime() / GetTicksPerFrame(); }
  // Counts recorded frames, the start frame included, so a run of 100 steps gives 101.
  int Recorded() const { return static_cast<int>(mod->controller->meshSizeTrack.size()); }
  // Starts as the rollout's checked button does: its parameter on, then the run.
  void Press(ParamID id, int mode) {
    world->pblock->SetValue(id, 0, 1);
    // Relax alone resets before it starts. The second argument is false here; the Relax test
    // passes true when it wants the start keys dropped.
    if (mode == kSimulateRelax) world->ResetSimulation(-FLT_MAX, false);
    QV_BULLET_OBJ::StartSimulation(world, mode);
  }
  // The parameter is cleared on the fixture's world, but StopSimulation takes no world and ends
  // whichever run is active. The test with two worlds uses this to stop the other world's run.
  void Release(ParamID id) {
    world->pblock->SetValue(id, 0, 0);
    QV_BULLET_OBJ::StopSimulation();
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) host::PumpMessages(1);
  }

  QV_BULLET_OBJ* world = nullptr;
  INode* worldNode = nullptr;
  INode* wall = nullptr;
  QV_RIGID_MOD* mod = nullptr;
};

TEST_F(WorldTimer, RangeSimulatesEveryFrameOnceThenStopsAtTheEnd) {
  const double volume = MeshVolume(EvalMesh(wall, 0));
  // 20 * 10 * 10 * 10 = 20000 for the ten bricks together. This is the reference for the volume
  // checks after the fall.
  ASSERT_NEAR(volume, 20.0 * kBrick * kBrick * kBrick, 1e-2);
  Press(kWorldSimulateRange, kSimulateRange);
  // Switched on after the start, so the end of the run has two parameters to clear and not just
  // the one it was started with.
  world->pblock->SetValue(kWorldSimulateExtend, 0, 1);
  std::vector<int> frames;
  // The limit of 200 ends the loop if the run fails to stop by itself; the count below then fails
  // instead of the test hanging.
  while (QV_BULLET_OBJ::IsSimulating() && frames.size() < 200) {
    Tick();
    frames.push_back(Frame());
  }
  // The first tick shows frame 0 before anything has moved, so frames 0 to 100 take 101 ticks.
  ASSERT_EQ(frames.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(frames[i], i);
  EXPECT_EQ(Recorded(), 101);  // frame 0 and the end of each of the 100 steps
  EXPECT_EQ(world->pblock->GetInt(kWorldSimulateRange, 0), 0);
  EXPECT_EQ(world->pblock->GetInt(kWorldSimulateExtend, 0), 0);
  EXPECT_EQ(GetCOREInterface()->GetAnimRange().End(), 100 * GetTicksPerFrame());
  EXPECT_EQ(mod->pblock->GetInt(kRigidAnimationEnd, 0), 100);
  EXPECT_EQ(host::ActiveTimerCount(), 0);

  // The bricks fell onto the ground at the world's node and kept their volume.
  for (int frame : {1, 50, 100}) {
    const Mesh m = EvalMesh(wall, frame);
    float lowest = FLT_MAX;
    for (const Point3& p : m.verts) lowest = std::min(lowest, p.z);
    // Contact may sink a little: 0.02 * 10 allows 0.2 units below the ground. The volume may drift
    // by one percent, 200 of 20000.
    EXPECT_GT(lowest, -0.02f * kBrick) << "frame " << frame;
    EXPECT_NEAR(MeshVolume(m), volume, 1e-2 * volume) << "frame " << frame;
  }
}

TEST_F(WorldTimer, TheEndOfARangeRunUnchecksTheRolloutsButtons) {
  HWND rollout = host::CreateWindowStandIn(nullptr, 0, L"World");
  auto button = [&](int id) {
    HWND hb = CreateWindowEx(0, CUSTBUTTONWINDOWCLASS, L"", WS_CHILD, 0, 0, 40, 16, rollout,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    ICustButton* b = GetICustButton(hb);
    b->SetType(CBT_CHECK);
    // Both buttons begin checked, so an unchecked one at the end was changed by the run.
    b->SetCheck(TRUE);
    return b;
  };
  ICustButton* range = button(kButtonRange);
  ICustButton* loop = button(kButtonLoop);
  world->rolloutWindow = rollout;
  world->pblock->SetValue(kWorldEndFrame, 0, 2);
  Press(kWorldSimulateRange, kSimulateRange);
  // Frames 0, 1 and 2 take one tick each; the limit of 10 is not reached.
  EXPECT_EQ(PumpUntilStopped(10), 3);
  EXPECT_FALSE(range->IsChecked());
  EXPECT_TRUE(loop->IsChecked());  // not one of the Range run's buttons
  ReleaseICustButton(range);
  ReleaseICustButton(loop);
  // Cleared before the window is destroyed, so the world is not left with the handle of a dead
  // window.
  world->rolloutWindow = nullptr;
  DestroyWindow(rollout);
}

TEST_F(WorldTimer, MovingTheWorldNodeDuringARunRestartsNothing) {
  Press(kWorldSimulateRange, kSimulateRange);
  Tick(5);
  Matrix3 moved(1);
  moved.RotateX(0.2f);
  moved.SetTrans(Point3(0, 0, -3));
  worldNode->SetNodeTM(0, moved);
  Tick();
  // A restart would have put the slider back at 0 and CurrentFrame at 1.
  EXPECT_EQ(Frame(), 5);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 6);
  Release(kWorldSimulateRange);
}

TEST_F(WorldTimer, LoopWrapsInOneTickWithoutAStep) {
  world->pblock->SetValue(kWorldEndFrame, 0, 3);
  Press(kWorldSimulateLoop, kSimulateLoop);
  // Three ticks show frames 0, 1 and 2 and leave frame 3, the end, still to be shown.
  Tick(3);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 3);
  const int recorded = Recorded();
  Tick();  // at the end: back to the start, nothing simulated
  // The wrapping tick still shows frame 3 while CurrentFrame already goes back to 0. The slider
  // follows one tick later, when frame 0 is simulated again.
  EXPECT_EQ(Frame(), 3);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 0);
  EXPECT_EQ(Recorded(), recorded);
  Tick();
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 1);
  EXPECT_TRUE(QV_BULLET_OBJ::IsSimulating());
  Release(kWorldSimulateLoop);
}

TEST_F(WorldTimer, QuietlyCatchesUpWithTheSliderAndRefreshesOnlyThatFrame) {
  GetCOREInterface()->SetTime(5 * GetTicksPerFrame(), FALSE);
  Press(kWorldSimulateQuietly, kSimulateQuietly);
  Tick(4);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 4);
  EXPECT_EQ(mod->controller->quiet, 1);
  // Read just before the tick that reaches the slider at frame 5, so only that tick can account
  // for the increase.
  const int redraws = host::RedrawCount();
  Tick();
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 5);
  EXPECT_GT(host::RedrawCount(), redraws);
  Tick(3);  // caught up: nothing more until the slider moves
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 5);
  EXPECT_EQ(Frame(), 5);
  EXPECT_TRUE(QV_BULLET_OBJ::IsSimulating());
  GetCOREInterface()->SetTime(7 * GetTicksPerFrame(), FALSE);
  // Two frames behind after the slider moved from 5 to 7, so two ticks close the gap.
  Tick(2);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 7);
  Release(kWorldSimulateQuietly);
  EXPECT_EQ(mod->controller->quiet, 0);
}

TEST_F(WorldTimer, RelaxRepeatsTheFirstFrameAndLeavesStartKeys) {
  Press(kWorldSimulateRelax, kSimulateRelax);
  Tick(3);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 0);
  Release(kWorldSimulateRelax);
  const auto& bodies = mod->controller->bodies;
  // all_of is true for an empty list, so the check on the start keys means something only if there
  // are bodies.
  ASSERT_FALSE(bodies.empty());
  EXPECT_TRUE(std::all_of(bodies.begin(), bodies.end(), [](QV_BT_Body* b) { return !b->noStartKey; }));
  // Erase drops them again.
  world->ResetSimulation(-FLT_MAX, true);
  EXPECT_TRUE(std::all_of(mod->controller->bodies.begin(), mod->controller->bodies.end(),
                          [](QV_BT_Body* b) { return b->noStartKey; }));
}

TEST_F(WorldTimer, ExtendContinuesWhereTheUserStoppedAndAChangeRestarts) {
  Press(kWorldSimulateRange, kSimulateRange);
  // Frames 0 to 40 are shown, which leaves 41 as the frame where Extend has to pick up.
  Tick(41);
  Release(kWorldSimulateRange);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 41);
  Press(kWorldSimulateExtend, kSimulateExtend);
  Tick();
  EXPECT_EQ(Frame(), 41);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 42);
  Release(kWorldSimulateExtend);

  // A changed setting makes the next tick start over at StartFrame.
  world->pblock->SetValue(kWorldSubSteps, 0, 6);
  // Nothing is running when the setting changes, so the change has to be remembered until this
  // start. Without it the tick would show frame 42.
  Press(kWorldSimulateExtend, kSimulateExtend);
  Tick();
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 1);
  Release(kWorldSimulateExtend);
}

TEST_F(WorldTimer, ASecondWorldStopsTheFirstAndRunsItself) {
  INode* otherNode = nullptr;
  QV_BULLET_OBJ* other = AddWorld(&otherNode);
  other->pblock->SetValue(kWorldStartFrame, 0, 20);
  other->pblock->SetValue(kWorldEndFrame, 0, 30);
  Press(kWorldSimulateLoop, kSimulateLoop);
  Tick(5);
  // Set directly because Press works on the fixture's world only.
  other->pblock->SetValue(kWorldSimulateRange, 0, 1);
  QV_BULLET_OBJ::StartSimulation(other, kSimulateRange);
  EXPECT_EQ(QV_BULLET_OBJ::ActiveWorld(), other);
  EXPECT_EQ(world->pblock->GetInt(kWorldSimulateLoop, 0), 0);
  // The first world had reached frame 5, so 20 can only come from the second world's own start
  // frame.
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 20);
  Tick();
  EXPECT_EQ(Frame(), 20);
  // The second run must not leave the first one's timer ticking beside its own.
  EXPECT_EQ(host::ActiveTimerCount(), 1);
  // Extend from the first world does not continue the second world's frame.
  Release(kWorldSimulateRange);
  // Differs from both the second world's frame and the first world's old start of 0, so the 2 read
  // below has one possible source.
  world->pblock->SetValue(kWorldStartFrame, 0, 2);
  QV_BULLET_OBJ::StartSimulation(world, kSimulateExtend);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 2);
  QV_BULLET_OBJ::StopSimulation();
}

TEST_F(WorldTimer, DeletingTheRunningWorldUnhooksIt) {
  Press(kWorldSimulateRange, kSimulateRange);
  Tick(3);
  GetCOREInterface()->DeleteNode(worldNode);
  // Pumps once after the deletion, so a timer message still waiting would arrive with its world
  // gone.
  Tick();
  EXPECT_EQ(QV_BULLET_OBJ::ActiveWorld(), nullptr);
  EXPECT_FALSE(QV_BULLET_OBJ::IsSimulating());
  EXPECT_EQ(host::ActiveTimerCount(), 0);
  // With no active world the refresh must not carry the quiet setting into a modifier that is
  // still in the scene.
  SetSimulationQuiet(true);
  QV_BULLET_OBJ::RefreshModifiers();
  EXPECT_EQ(mod->controller->quiet, 0);
  // Extend of a new world after that starts at its StartFrame.
  QV_BULLET_OBJ* fresh = AddWorld();
  // The deleted world stopped at frame 3, so a start at 4 shows that its position was not carried
  // over.
  fresh->pblock->SetValue(kWorldStartFrame, 0, 4);
  QV_BULLET_OBJ::StartSimulation(fresh, kSimulateExtend);
  EXPECT_EQ(QV_BULLET_OBJ::CurrentFrame(), 4);
  QV_BULLET_OBJ::StopSimulation();
}

TEST_F(WorldTimer, ResettingTheSceneWhileItRunsLeavesNothingToTick) {
  Press(kWorldSimulateLoop, kSimulateLoop);
  Tick(2);
  // World, wall and mod belong to the scene cleared here, so from this point the test makes static
  // calls only and leaves those pointers alone.
  host::ResetScene();
  EXPECT_EQ(QV_BULLET_OBJ::ActiveWorld(), nullptr);
  EXPECT_FALSE(QV_BULLET_OBJ::IsSimulating());
  Tick(3);
  SetSimulationQuiet(true);
  QV_BULLET_OBJ::RefreshModifiers();
}

}  // namespace
