// Runs of the world over controllers: invariants of the motion, not trajectories.
#include <cfloat>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "simulation/body.h"
#include "simulation/controller_settings.h"
#include "simulation/transform_utils.h"
#include "simulation/world_settings.h"
#include "world_fixtures.h"

namespace rigid_test {
namespace {

using namespace Quarvex;

// The box starts 10 above the ground and gets 100 frames to land and settle. Two things must hold
// at the end: its lowest point is on the ground, and it has nearly stopped.
TEST(WorldRun, DroppedBoxComesToRestOnTheGround) {
  WorldScene scene;
  SimObject& box = scene.add(BoxMesh({0, 0, 10}, {2, 2, 12}));
  scene.run(0, 100);
  const float lowest = LowestPointAt(*box.controller, 100);
  EXPECT_NEAR(lowest, 0.0f, 0.02f);  // 1 % of the box's size of 2
  const QV_BT_Body& body = *box.controller->bodies.at(0);
  // The height alone could also be right for a box still bouncing or sliding, so the speed stored
  // for the last frame has to be below the controller's own sleeping threshold.
  const QV_BT_TrackKey last = body.track.sample(100);
  EXPECT_LT(glm::length(last.linearVelocity), box.controller->floatSettings[ControllerKey::SleepingLinear].value);
}

TEST(WorldRun, WithoutTheGroundABoxFallsWithoutLimit) {
  WorldScene scene;
  // With the plane switched off nothing stops the fall. The limit of -100 is only a loose bound,
  // so the test does not depend on an exact trajectory.
  scene.world.intSettings.set(WorldKey::GroundPlane, 0);
  SimObject& box = scene.add(BoxMesh({0, 0, 10}, {2, 2, 12}));
  scene.run(0, 100);
  EXPECT_LT(LowestPointAt(*box.controller, 100), -100.0f);
}

TEST(WorldRun, KinematicBoxFollowsItsNodeAtEverySubStepEnd) {
  WorldScene scene;
  // The last argument chooses how the body is moved: 2 gives a body that follows its node, while
  // the inactive test below passes 3 for a frozen one.
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}), 2);
  box.node.transformAt = [](float f) { return glm::translate(glm::mat4(1.0f), glm::vec3(0.5f * f, 0, 0)); };
  std::vector<float> times;
  // The original function is copied before the member is replaced. Calling box.node.transformAt
  // from inside the recording wrapper would make it call itself without end.
  auto follow = box.node.transformAt;
  box.node.transformAt = [&, follow](float f) {
    times.push_back(f);
    return follow(f);
  };
  scene.run(0, 3);
  // Every sub-step end of every frame step asked the node (5 sub-steps).
  for (int frame = 0; frame < 3; ++frame)
    for (int k = 1; k <= 5; ++k) {
      // For frame 1 and k = 2 this gives 1 + 0.2 * 2 = 1.4. Such sums are not exact in float, so
      // the search accepts any recorded time within 1e-4.
      const float tk = static_cast<float>(frame) + 0.2f * static_cast<float>(k);
      EXPECT_NE(std::find_if(times.begin(), times.end(), [&](float t) { return std::fabs(t - tk) < 1e-4f; }),
                times.end())
          << "sub-step end " << tk;
    }
  const QV_BT_Body& body = *box.controller->bodies.at(0);
  const btVector3 origin = body.getWorldTransform().getOrigin();
  EXPECT_NEAR(origin.x(), 0.5f * 3.0f + 0.5f, 1e-4f);  // node at frame 3, shifted by the centre
  // The body's origin is the box's centre, so a box from z = 5 to z = 6 has it at 5.5, while its
  // lowest point stays at 5.
  EXPECT_NEAR(origin.z(), 5.5f, 1e-4f);
  EXPECT_NEAR(LowestPointAt(*box.controller, 3), 5.0f, 1e-4f);
}

TEST(WorldRun, InactiveBoxStaysFrozen) {
  WorldScene scene;
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}), 3);
  scene.run(0, 20);
  EXPECT_NEAR(LowestPointAt(*box.controller, 20), 5.0f, 1e-5f);
  EXPECT_EQ(box.controller->bodies.at(0)->getLinearVelocity().length(), 0.0f);
}

TEST(WorldRun, NoStepWhenToIsNotAfterFromYetTheControllersArePrepared) {
  WorldScene scene;
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}));
  // Changes a setting first, so that the anyChanged checks below have a change that the call must
  // have taken over.
  box.controller->floatSettings.set(ControllerKey::Friction, 0.5f);
  // From and to are both 4, so no frame is simulated: the controller gets its one body, yet no
  // mesh size key is written.
  scene.world.simulate(false, scene.controllers(), 4.0f, 4.0f, 1.0f, false);
  EXPECT_EQ(box.controller->bodies.size(), 1u);
  EXPECT_TRUE(box.controller->meshSizeTrack.empty());
  EXPECT_FALSE(box.controller->intSettings.anyChanged());
  EXPECT_FALSE(box.controller->floatSettings.anyChanged());
}

TEST(WorldRun, RewindingAndRunningAgainGivesIdenticalKeys) {
  WorldScene scene;
  SimObject& a = scene.add(BoxMesh({0, 0, 3}, {1, 1, 4}));
  scene.add(BoxMesh({0.3f, 0.2f, 5}, {1.3f, 1.2f, 6}));
  scene.run(0, 40);
  // Holds copies of the tracks, because the second run writes into the same controllers.
  std::vector<QV_BT_TransformTrack> first;
  for (auto& object : scene.objects) first.push_back(object->controller->bodies.at(0)->track);
  scene.run(0, 40);
  for (std::size_t i = 0; i < scene.objects.size(); ++i) {
    const QV_BT_TransformTrack& again = scene.objects[i]->controller->bodies.at(0)->track;
    const QV_BT_TransformTrack& before = first[i];
    ASSERT_EQ(again.size(), before.size());
    // The sizes were asserted equal, so y cannot run past its end while only x is tested. Keys are
    // compared without tolerance: a repeated run has to give the same numbers, not merely similar
    // ones.
    for (auto x = again.begin(), y = before.begin(); x != again.end(); ++x, ++y) {
      EXPECT_EQ(x->first, y->first);
      EXPECT_EQ(x->second.transform, y->second.transform) << "object " << i << " at " << x->first;
      EXPECT_EQ(x->second.linearVelocity, y->second.linearVelocity);
    }
  }
  // One key for each frame from 0 to 40, both ends included, makes 41.
  EXPECT_EQ(a.controller->meshSizeTrack.size(), 41u);
}

TEST(WorldRun, SubStepsBelowOneRunOne) {
  WorldScene scene;
  scene.world.intSettings.set(WorldKey::SubSteps, 0);
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}), 2);
  std::vector<float> times;
  box.node.transformAt = [&](float f) {
    times.push_back(f);
    return glm::mat4(1.0f);
  };
  scene.run(0, 1);
  // A single sub-step ends exactly on frame 1, so that time is found by plain equality, and no
  // time strictly between 0 and 1 may have been asked for.
  EXPECT_NE(std::find(times.begin(), times.end(), 1.0f), times.end());
  EXPECT_EQ(std::find_if(times.begin(), times.end(), [](float t) { return t > 0.0f && t < 1.0f; }), times.end());
}

// Restarts: (what changes, whether the run starts again).
struct RestartCase {
  const char* name;
  // A plain function pointer is enough as long as the lambdas in the table capture nothing; what
  // they change reaches them as arguments.
  void (*change)(WorldScene&, SimObject&);
  bool restarts;
};

// Each case runs frames 0 to 3, makes one change, asks whether a restart is needed and then
// simulates on from 3 to 4 to see that the run really behaves that way.
TEST(WorldRun, RestartTable) {
  const RestartCase cases[] = {
      {"nothing", [](WorldScene&, SimObject&) {}, false},
      {"world int", [](WorldScene& s, SimObject&) { s.world.intSettings.set(WorldKey::SubSteps, 7); }, true},
      {"world float without reader",
       [](WorldScene& s, SimObject&) { s.world.floatSettings.set(WorldKey::Margin, 0.5f); }, true},
      {"controller setting",
       [](WorldScene&, SimObject& o) { o.controller->floatSettings.set(ControllerKey::Friction, 0.1f); }, true},
      {"invalid mesh", [](WorldScene&, SimObject& o) { o.controller->intSettings.setQuiet(0, 0); }, true},
      {"scale change",
       [](WorldScene&, SimObject& o) {
         o.node.transformAt = [](float) { return glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)); };
       },
       true},
      {"moved node", [](WorldScene&, SimObject& o) { o.node.moved = true; }, true},
      {"gravity direction",
       [](WorldScene& s, SimObject&) { s.world.vectorSettings.set(WorldKey::GravityDirection, {1, 0, 0, 0}); }, false},
      {"ground point and normal",
       [](WorldScene& s, SimObject&) {
         // Vector settings are expected to take effect in the running simulation, unlike the int
         // and float settings above, which start it again.
         s.world.vectorSettings.set(WorldKey::GroundPoint, {0, 0, -3, 0});
         s.world.vectorSettings.set(WorldKey::GroundNormal, {0, 1, 0, 0});
       },
       false},
  };
  for (const RestartCase& c : cases) {
    // A new scene for each case keeps one case's change from causing the next one's restart.
    WorldScene scene;
    SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}));
    scene.run(0, 3);
    c.change(scene, box);
    // This has to be asked before simulate, which takes over pending changes and leaves the
    // settings reporting none.
    EXPECT_EQ(scene.world.needsRestart(scene.controllers()), c.restarts) << c.name;
    // A restart takes the run back to its start: the simulated frames are gone.
    scene.world.simulate(false, scene.controllers(), 3.0f, 4.0f, 1.0f, false);
    // Without a restart the first key is still the 0 of the earlier run. After one, the old keys
    // are gone and the track begins at 3.
    EXPECT_EQ(box.controller->meshSizeTrack.begin()->first, c.restarts ? 3.0f : 0.0f) << c.name;
  }
}

TEST(WorldRun, ReRunsOfAStepAreBounded) {
  // Every run of the step demolishes again: solidity 0 passes without any
  // contact, the fracture always succeeds and the products never fade.
  WorldScene scene(0.0f);
  scene.world.intSettings.set(WorldKey::GroundPlane, 0);
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}));
  QV_BT_MeshController& c = *box.controller;
  c.intSettings.set(ControllerKey::DemolishToFragments, 1);
  c.intSettings.set(ControllerKey::DemolishDeeperToFragments, 1);
  // Depth and body limit are set as high as they go, so neither can end the chain of demolitions
  // before the re-run bound does.
  c.intSettings.set(ControllerKey::DemolitionDepth, INT_MAX);
  c.intSettings.set(ControllerKey::DemolitionDelay, 0);
  c.intSettings.set(ControllerKey::BodyLimit, INT_MAX);
  c.floatSettings.set(ControllerKey::Solidity, 0.0f);
  c.floatSettings.set(ControllerKey::FragmentDepthFade, 1.0f);
  // Reports success without touching the mesh, so the result does not depend on any real
  // fracturing.
  c.fractureMesh = [](QV_BT_Mesh&, int, float, int, const glm::vec3&) { return true; };
  scene.run(0, 2);
  // Each of the two steps has one first run and kMaxReRunsPerStep re-runs, each adding one body,
  // and the last 1 is the original box. With a bound of 3 that would be 2 * (3 + 1) + 1 = 9.
  EXPECT_EQ(c.bodies.size(), static_cast<std::size_t>(2 * (QV_BT_World::kMaxReRunsPerStep + 1) + 1));
  // Reaching the bound must not end the simulation: the run still gets to frame 2.
  EXPECT_EQ(c.meshSizeTrack.rbegin()->first, 2.0f);
}

}  // namespace
}  // namespace rigid_test
