// Stand-in scenes: triangle-mesh boxes carrying real Rigid modifiers,
// simulated tick by tick as the world object drives them, checked by
// invariants of the motion rather than by trajectories.
#include <algorithm>
#include <cfloat>
#include <set>

#include <gtest/gtest.h>

#include "falling_scene.h"
#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"
#include "simulation/body.h"
#include "simulation/controller_settings.h"
#include "simulation/world_settings.h"
#include "support/host_fixtures.h"
#include "world/world.h"
#include "world_fixtures.h"

namespace {

using namespace Quarvex;

// Builds scenes of boxes with real modifiers, steps the world one frame at a time and checks what
// must hold of the motion: where a box rests, that it follows its node or stays still, that a
// rerun repeats, that fragments fill the whole. Tests add their boxes first and then call run,
// which evaluates each node, copies the settings before each step and calls afterTick once the
// step is done. Nodes and modifiers are kept in two lists in the same order, so an index means the
// same box in both.
class RigidSceneRun : public FallingScene {
 protected:

  // A box node with a Rigid modifier of the rigid type whose input reached the controller.
  QV_RIGID_MOD* addBox(Point3 low, Point3 high, int rigidType = 1, INode** nodeOut = nullptr) {
    // In the tests below, type 1 falls freely, 2 follows its node and 3 stays frozen.
    INode* node = AddMeshNode(qvtest::MakeHostBox(low, high));
    EXPECT_TRUE(AddRigidModifier(node));
    QV_RIGID_MOD* mod = FindRigidModifier(node->GetObjectRef());
    mod->pblock->SetValue(kRigidRigidType, 0, rigidType);
    nodes.push_back(node);
    mods.push_back(mod);
    if (nodeOut) *nodeOut = node;
    return mod;
  }
  std::vector<QV_BT_MeshController*> controllers() {
    std::vector<QV_BT_MeshController*> list;
    // The pointers are borrowed from the modifiers, which keep ownership, and follow the order in
    // which the boxes were added.
    for (QV_RIGID_MOD* mod : mods) list.push_back(mod->controller.get());
    return list;
  }
  // One tick per frame: the modifiers copy their settings, the world steps a
  // frame, the world's flags are cleared.
  void run(int from, int to) {
    // Each node is evaluated at the start frame first, so that its controller has an input mesh
    // when the world begins to step.
    for (INode* node : nodes) EvalMesh(node, from);
    for (int f = from; f < to; ++f) {
      for (QV_RIGID_MOD* mod : mods) mod->SyncControllerSettings(f * GetTicksPerFrame());
      world.simulate(false, controllers(), static_cast<float>(f), static_cast<float>(f + 1), 1.0f, false);
      world.intSettings.setAllChanged(false);
      world.floatSettings.setAllChanged(false);
      // The hook receives the frame just reached, so the step from 0 to 1 reports 1.
      afterTick(f + 1);
    }
  }
  virtual void afterTick(int) {}

  static float Lowest(const Mesh& mesh) {
    // A mesh without vertices gives FLT_MAX, which fails the checks for a low position and does
    // not pass as resting on the ground.
    float lowest = FLT_MAX;
    for (int i = 0; i < mesh.getNumVerts(); ++i) lowest = std::min(lowest, mesh.getVert(i).z);
    return lowest;
  }

  std::vector<INode*> nodes;
  std::vector<QV_RIGID_MOD*> mods;
};

TEST_F(RigidSceneRun, DroppedBoxRestsOnTheGroundPlane) {
  INode* node = nullptr;
  QV_RIGID_MOD* mod = addBox(Point3(-1, -1, 10), Point3(1, 1, 12), 1, &node);
  run(0, 100);
  // The box starts with its underside at 10, and after 100 frames that must lie within 0.02 of the
  // plane at 0.
  EXPECT_NEAR(Lowest(EvalMesh(node, 100)), 0.0f, 0.02f);
  const QV_BT_Body& body = *mod->controller->bodies.at(0);
  // Height alone could also match a box still passing through, so the recorded speed must be under
  // the controller's own sleeping threshold.
  EXPECT_LT(glm::length(body.track.sample(100).linearVelocity),
            mod->controller->floatSettings[ControllerKey::SleepingLinear].value);
}

TEST_F(RigidSceneRun, WithoutTheGroundPlaneTheBoxFallsPastMinus100) {
  world.intSettings.set(WorldKey::GroundPlane, 0);
  INode* node = nullptr;
  addBox(Point3(-1, -1, 10), Point3(1, 1, 12), 1, &node);
  run(0, 100);
  // From an underside of 10 this takes a fall of more than 110 units, which nothing in the scene
  // stops.
  EXPECT_LT(Lowest(EvalMesh(node, 100)), -100.0f);
}

// Adds a check after each frame that the body sits where its node was, so a lag in the middle of
// the run is caught and not only a wrong end position.
class KinematicSceneRun : public RigidSceneRun {
 protected:
  void afterTick(int frame) override {
    // The last sub-step of the frame step placed the body at its node, at
    // the sub-step's end time as the driver sums it.
    float end = static_cast<float>(frame - 1);
    // Adding 0.2 five times in float can differ slightly from the whole frame number, and the node
    // is moving, so the sum is repeated here in the same way.
    for (int k = 0; k < 5; ++k) end += 0.2f;
    const QV_BT_Body& body = *mods[0]->controller->bodies.at(0);
    const glm::vec4 node = mods[0]->getNodeTransform(end, 1.0f)[3];
    const btVector3 origin = body.getWorldTransform().getOrigin();
    EXPECT_NEAR(origin.x(), node.x, 1e-4f) << "frame " << frame;
    // The body's origin is the centre of the box, which spans heights 5 to 6, and so lies 5.5
    // above the node.
    EXPECT_NEAR(origin.z(), node.z + 5.5f, 1e-4f) << "frame " << frame;
  }
};

TEST_F(KinematicSceneRun, KinematicBoxFollowsItsAnimatedNode) {
  INode* node = nullptr;
  addBox(Point3(-0.5f, -0.5f, 5.0f), Point3(0.5f, 0.5f, 6.0f), 2, &node);
  const int tpf = GetTicksPerFrame();
  // Animate mode has to be on while the transforms are set, so that they become keys at frames 0
  // and 20 and do not simply move the node.
  AnimateOn();
  node->SetNodeTM(0, Matrix3());
  node->SetNodeTM(20 * tpf, TransMatrix(Point3(20.0f, 0.0f, 3.0f)));
  AnimateOff();
  run(0, 20);
  // Its mesh rides with the node: in the node's frame it stays where it was made.
  EXPECT_NEAR(Lowest(EvalMesh(node, 20)), 5.0f, 1e-3f);
}

TEST_F(RigidSceneRun, InactiveBoxStaysFrozen) {
  INode* node = nullptr;
  addBox(Point3(-1, -1, 4), Point3(1, 1, 6), 3, &node);
  const Mesh before = EvalMesh(node, 0);
  run(0, 20);
  const Mesh after = EvalMesh(node, 20);
  ASSERT_EQ(after.getNumVerts(), before.getNumVerts());
  // Exact equality is intended: a frozen box must not drift even by rounding.
  for (int i = 0; i < before.getNumVerts(); ++i) EXPECT_EQ(after.getVert(i), before.getVert(i));
}

TEST_F(RigidSceneRun, ToNotAfterFromRunsNoStepButPreparesAndClearsTheFlags) {
  QV_RIGID_MOD* mod = addBox(Point3(-1, -1, 4), Point3(1, 1, 6));
  EvalMesh(nodes[0], 0);
  mod->SyncControllerSettings(0);
  // Start and end are both 5, so there is no step to run. The flags checked below are cleared by
  // this call itself, as the test clears none.
  world.simulate(false, controllers(), 5.0f, 5.0f, 1.0f, false);
  QV_BT_MeshController& c = *mod->controller;
  EXPECT_EQ(c.bodies.size(), 1u);
  EXPECT_TRUE(c.meshSizeTrack.empty());
  EXPECT_FALSE(c.intSettings.anyChanged());
  EXPECT_FALSE(c.floatSettings.anyChanged());
}

TEST_F(RigidSceneRun, RewindingAndRunningAgainGivesIdenticalKeys) {
  addBox(Point3(-1, -1, 3), Point3(1, 1, 5));
  // The second box hangs above the first and is shifted sideways, so the two meet off centre and
  // the rerun has to repeat a contact between bodies as well as a fall.
  addBox(Point3(-0.5f, -0.6f, 7.0f), Point3(1.5f, 1.4f, 9.0f));
  run(0, 40);
  std::vector<QV_BT_TransformTrack> first;
  // The tracks are copied because the second run, which starts again at frame 0, records into the
  // same controllers.
  for (QV_RIGID_MOD* mod : mods) first.push_back(mod->controller->bodies.at(0)->track);
  run(0, 40);
  for (std::size_t i = 0; i < mods.size(); ++i) {
    const QV_BT_TransformTrack& again = mods[i]->controller->bodies.at(0)->track;
    const QV_BT_TransformTrack& before = first[i];
    // The sizes must agree first, since the loop below watches only the end of the new track.
    ASSERT_EQ(again.size(), before.size());
    for (auto x = again.begin(), y = before.begin(); x != again.end(); ++x, ++y)
      EXPECT_EQ(x->second.transform, y->second.transform) << "box " << i << " at " << x->first;
  }
}

TEST_F(RigidSceneRun, OnePieceBoxBreaksIntoFragmentsOnImpact) {
  INode* node = nullptr;
  QV_RIGID_MOD* mod = addBox(Point3(-1, -1, 3), Point3(1, 1, 5), 1, &node);
  mod->pblock->SetValue(kRigidDemolishToFragments, 0, 1);
  mod->pblock->SetValue(kRigidSolidity, 0, 0.5f);
  mod->pblock->SetValue(kRigidNumFragments, 0, 6);
  mod->pblock->SetValue(kRigidFragmentsVariation, 0, 0);
  run(0, 40);
  QV_BT_MeshController& c = *mod->controller;
  // Body 0 is the whole box, so more than two bodies means at least two fragments.
  ASSERT_GT(c.bodies.size(), 2u) << "the box never broke";
  const QV_BT_Body& whole = *c.bodies[0];
  EXPECT_EQ(whole.fragmented, 1);
  double volume = 0.0;
  for (std::size_t i = 1; i < c.bodies.size(); ++i) {
    // Each fragment begins exactly when the whole ends, so no frame shows both and none shows
    // neither.
    EXPECT_EQ(c.bodies[i]->lifeStart, whole.lifeEnd);
    const std::vector<int> faces = c.bodies[i]->getShapeFaceIds();
    EXPECT_TRUE(rigid_test::Closed(c.currentMesh, faces));
    volume += rigid_test::MeshVolume(c.currentMesh, faces);
  }
  // The box measures 2 by 2 by 2, a volume of 8. The closed fragments must add up to that within
  // one percent, which rules out gaps and overlaps of any size that matters.
  EXPECT_NEAR(volume, 8.0, 0.08);
  // The object's mesh after the impact holds the fragments' faces too.
  EXPECT_GT(EvalMesh(node, 40).getNumFaces(), 12);
}

}  // namespace
