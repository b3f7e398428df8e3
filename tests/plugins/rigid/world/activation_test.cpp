// Activation of inactive and kinematic bodies, and the continuity of inactive ones.
#include <climits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "simulation/body.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_append.h"
#include "world_fixtures.h"

namespace rigid_test {
namespace {

using namespace Quarvex;
namespace Key = ControllerKey;

// Boxes touch when their ranges meet on x, y and z alike, with a shared face counting as contact.
// In the plus sign case neither box has a corner inside the other, so a test of corners alone
// would miss it.
TEST(BoxesTouch, IsAnIntervalOverlap) {
  struct Case {
    const char* name;
    glm::vec4 aMin, aMax, bMin, bMax;
    bool touch;
  };
  const Case cases[] = {
      {"plus sign", {-3, -1, -1, 0}, {3, 1, 1, 0}, {-1, -3, -1, 0}, {1, 3, 1, 0}, true},
      {"shared face", {0, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {2, 1, 1, 0}, true},
      {"inside", {0, 0, 0, 0}, {4, 4, 4, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}, true},
      {"apart on x", {0, 0, 0, 0}, {1, 1, 1, 0}, {1.01f, 0, 0, 0}, {2, 1, 1, 0}, false},
      {"apart on z only", {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 2, 0}, {1, 1, 3, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxesTouch(c.aMin, c.aMax, c.bMin, c.bMax), c.touch) << c.name;
    // The answer must not depend on the order of the boxes. Swapping matters most for the inside
    // case, where the containing and the contained box trade places.
    EXPECT_EQ(BoxesTouch(c.bMin, c.bMax, c.aMin, c.aMax), c.touch) << c.name << " swapped";
  }
}

// One unit cube body of the rigid type at (0..1)^3, every activation condition off.
struct HeldBody {
  // The node is declared before the controller that receives its address, so it is built first and
  // destroyed last.
  FakeNode node;
  QV_BT_MeshController controller{&node};
  QV_BT_Body* body = nullptr;

  // The rigid type is 1 for dynamic, 2 for kinematic and 3 for inactive. The mesh and settings
  // must be in place before PrepareLikeTheDriver, after which the body can be fetched. The body
  // pointer is borrowed from the controller's list, and at(0) throws if preparation produced no
  // body.
  explicit HeldBody(int rigidType) {
    controller.inputMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
    controller.intSettings.set(Key::RigidType, rigidType);
    // Frame 0 stands for no frame condition, not for a frame already reached: the contact case
    // without an impulse is checked at t = 0 and must not activate.
    controller.intSettings.set(Key::KinematicFrame, 0);
    controller.floatSettings.set(Key::InactiveSpeed, 0.0f);
    controller.floatSettings.set(Key::InactiveOffset, 0.0f);
    PrepareLikeTheDriver(controller);
    body = controller.bodies.at(0);
  }
  // Calls the activation check directly, without a world step, so a case sees the body just as its
  // set function left it.
  bool test(float t, const std::vector<QV_BT_Box>& boxes = {}) {
    return controller.testActivation(body, boxes, t, false, 1.0f);
  }
};

// One row of the table. The set function runs after the body has been prepared and changes
// settings or body state, t is the frame of the check, and activates is the expected answer. Being
// a plain function pointer, set accepts only lambdas without captures.
struct ActivationCase {
  const char* name;
  int rigidType;
  void (*set)(HeldBody&);
  float t;
  bool activates;
};

// Its x and z ranges lie within the cube while y runs from -3 to 3, so no corner is inside the
// cube. The box is passed in all the cases, so those that expect no activation also show that
// geometry is ignored while its switch is off.
const QV_BT_Box kTouchingBox{{0.5f, -3, 0.2f, 0}, {0.7f, 3, 0.4f, 0}};  // crosses the cube like a plus sign

TEST(Activation, Table) {
  const ActivationCase cases[] = {
      {"inactive, switch off, fast", 3, [](HeldBody& h) { h.body->setLinearVelocity(btVector3(50, 0, 0)); }, 0, false},
      {"inactive, faster than the speed", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.floatSettings.set(Key::InactiveSpeed, 10.0f);
         h.body->setLinearVelocity(btVector3(11, 0, 0));
       },
       0, true},
      {"inactive, slower than the speed", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.floatSettings.set(Key::InactiveSpeed, 10.0f);
         h.body->setLinearVelocity(btVector3(9, 0, 0));
       },
       0, false},
      {"inactive, moved past the offset", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.floatSettings.set(Key::InactiveOffset, 0.5f);
         QV_BT_TrackKey key;
         // The key at frame 0 places the body 0.6 along x from where it was built, past the limit
         // of 0.5.
         key.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.6f, 0, 0));
         h.body->track.setKey(0, key);
       },
       0, true},
      {"inactive, moved a share of its size", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.floatSettings.set(Key::InactiveOffsetBySize, 10.0f);  // 10 % of sqrt(3)
         QV_BT_TrackKey key;
         // The diagonal of the unit cube is about 1.732, so the limit is about 0.173 and a move of
         // 0.18 is just past it.
         key.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.18f, 0, 0));
         h.body->track.setKey(0, key);
       },
       0, true},
      {"inactive, activator crosses it", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.intSettings.set(Key::InactiveByGeometry, 1);
       },
       0, true},
      {"inactive, detached with continuity", 3,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::InactiveActivation, 1);
         h.controller.intSettings.set(Key::Continuity, 1);
         // A cleared flag marks a body that lost its connection to the anchor. With continuity on,
         // that is enough to activate it, although it neither moved nor gained speed.
         h.body->continuityFlag = false;
       },
       0, true},
      {"kinematic, by contact", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicByContact, 1);
         // A small total is enough, since contact asks for an impulse and sets no threshold here.
         // The next case leaves the total alone and expects no activation.
         h.body->impulseTotal = 0.1f;
       },
       0, true},
      {"kinematic, by contact without one", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicByContact, 1);
       },
       0, false},
      {"kinematic, frame 20 start 5 at t 14.9", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicFrame, 20);
         // The frame setting is a scene frame while t counts from the animation start, so the
         // limit is 20 - 5 = 15. At 14.9 the body holds, and at exactly 15 in the next case it
         // activates.
         h.controller.intSettings.set(Key::AnimationStart, 5);
       },
       14.9f, false},
      {"kinematic, frame 20 start 5 at t 15", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicFrame, 20);
         h.controller.intSettings.set(Key::AnimationStart, 5);
       },
       15.0f, true},
      {"kinematic, impulse per volume", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.floatSettings.set(Key::KinematicImpulse, 2.0f);
         // The impulse is measured against the volume, which is 1 for the unit cube: 2.5 / 1
         // exceeds the limit of 2.
         h.body->impulseTotal = 2.5f;
       },
       0, true},
      {"kinematic, node travelled", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.floatSettings.set(Key::KinematicTravel, 3.0f);
         // The node stands at x = f on frame f, so by t = 4 it has travelled 4, more than the
         // limit of 3.
         h.node.transformAt = [](float f) { return glm::translate(glm::mat4(1.0f), glm::vec3(f, 0, 0)); };
       },
       4.0f, true},
      {"kinematic, node never moved", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         // Even tiny limits must not trigger while the node stands still, however late the check:
         // here t is 40.
         h.controller.floatSettings.set(Key::KinematicTravel, 0.001f);
         h.controller.floatSettings.set(Key::KinematicTravelBySize, 0.001f);
       },
       40.0f, false},
      {"kinematic, travelled a share of its size", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.floatSettings.set(Key::KinematicTravelBySize, 100.0f);
         // At t = 18 the node has moved 0.1 * 18 = 1.8, just over 100 % of the cube's diagonal of
         // about 1.732.
         h.node.transformAt = [](float f) { return glm::translate(glm::mat4(1.0f), glm::vec3(0.1f * f, 0, 0)); };
       },
       18.0f, true},
      {"kinematic, activator crosses it", 2,
       [](HeldBody& h) {
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicByGeometry, 1);
       },
       0, true},
      {"dynamic body is never activated", 1,
       [](HeldBody& h) {
         // The switches and the crossing box would activate a kinematic body, as the case above
         // shows. The rigid type alone rules it out here.
         h.controller.intSettings.set(Key::KinematicActivation, 1);
         h.controller.intSettings.set(Key::KinematicByGeometry, 1);
       },
       0, false},
  };
  for (const ActivationCase& c : cases) {
    // Each case gets its own controller, because an activation adds a body and ends the life of
    // the old one.
    HeldBody h(c.rigidType);
    c.set(h);
    EXPECT_EQ(h.test(c.t, {kTouchingBox}), c.activates) << c.name;
    // Activation does not turn the body dynamic in place. It adds a dynamic body at index 1 and
    // ends the first body's life at the frame of the check.
    EXPECT_EQ(h.controller.bodies.size(), c.activates ? 2u : 1u) << c.name;
    if (c.activates) {
      EXPECT_EQ(h.controller.bodies[1]->rigidType, QV_BT_RigidType::Dynamic) << c.name;
      EXPECT_EQ(h.body->lifeEnd, c.t) << c.name;
    }
  }
}

// The ten separate cubes as inactive bodies with continuity on; the node's
// anchor box covers (-10..10)^3 around the node.
struct InactiveRow {
  FakeNode node;
  QV_BT_MeshController controller{&node};

  InactiveRow() {
    controller.inputMesh = TenCubes();  // cubes 3 apart: none touches another
    controller.intSettings.set(Key::RigidType, 3);
    controller.intSettings.set(Key::InactiveActivation, 1);
    controller.intSettings.set(Key::Continuity, 1);
    PrepareLikeTheDriver(controller);
  }
  // Collects the bodies alive at frame 0, the list that updateContinuity works on. It is built
  // anew on each call, so bodies created after a call are not in the earlier list.
  std::vector<btRigidBody*> live() {
    std::vector<btRigidBody*> list;
    controller.collectLiveBodies(list, 0.0f);
    return list;
  }
};

TEST(Continuity, EveryInactiveBodyOnTheAnchorStaysConnectedAloneOrNot) {
  InactiveRow row;
  // The anchor box now spans -5 to 15 on x. Since the cubes do not touch, none can be connected
  // through a neighbour and each must reach the box itself.
  row.node.transformAt = [](float) { return glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)); };
  row.controller.updateContinuity(row.live(), 0.0f, 1.0f);
  for (QV_BT_Body* body : row.controller.bodies) EXPECT_TRUE(body->continuityFlag);
  // With its flag still set, the body has no reason to activate even though the switch is on.
  EXPECT_FALSE(row.controller.testActivation(row.controller.bodies[0], {}, 0.0f, false, 1.0f));
}

TEST(Continuity, BodiesReachTheAnchorOnlyThroughTouchingBodies) {
  // Three cubes in a chain along x from 20, and one apart at 30.
  FakeNode node;
  QV_BT_MeshController controller(&node);
  // Neighbours in the chain share a whole face, at x = 21 and x = 22. The chain ends at 23, which
  // leaves a gap of 7 before the cube at 30.
  for (float x : {20.0f, 21.0f, 22.0f, 30.0f}) AppendMesh(controller.inputMesh, BoxMesh({x, 0, 0}, {x + 1, 1, 1}));
  controller.intSettings.set(Key::RigidType, 3);
  controller.intSettings.set(Key::InactiveActivation, 1);
  controller.intSettings.set(Key::Continuity, 1);
  PrepareLikeTheDriver(controller);
  // The anchor box (-10..10 around the node) ends at x = 20: it touches the first cube only.
  node.transformAt = [](float) { return glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)); };
  std::vector<btRigidBody*> live;
  controller.collectLiveBodies(live, 0.0f);
  // This must run before testActivation, which reads the flags it sets. The first cube meets the
  // anchor at x = 20 and passes the connection on to the second and third, while the last one is
  // cut off.
  controller.updateContinuity(live, 0.0f, 1.0f);
  std::vector<bool> connected;
  for (const QV_BT_Body* body : controller.bodies) connected.push_back(body->continuityFlag);
  EXPECT_EQ(connected, (std::vector<bool>{true, true, true, false}));
  EXPECT_TRUE(controller.testActivation(controller.bodies[3], {}, 0.0f, false, 1.0f));
  EXPECT_FALSE(controller.testActivation(controller.bodies[2], {}, 0.0f, false, 1.0f));
}

TEST(Continuity, DoesNothingUnlessItIsOn) {
  InactiveRow row;
  row.controller.intSettings.set(Key::Continuity, 0);
  // The flags are raised by hand and the node is then moved 500 away, where the anchor box is far
  // from the cubes. An update that ran would clear them, so flags that stay raised show that it
  // did nothing.
  for (QV_BT_Body* body : row.controller.bodies) body->continuityFlag = true;
  row.node.transformAt = [](float) { return glm::translate(glm::mat4(1.0f), glm::vec3(500, 0, 0)); };
  row.controller.updateContinuity(row.live(), 0.0f, 1.0f);
  for (QV_BT_Body* body : row.controller.bodies) EXPECT_TRUE(body->continuityFlag);
}

TEST(WorldActivation, KinematicBoxActivatesInTheWorldAndTheStepRunsAgain) {
  WorldScene scene;
  // The kinematic cube starts with its bottom at z = 5 and has no animation, so it stays there
  // until it is activated.
  SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}), 2);
  box.controller->intSettings.set(Key::KinematicActivation, 1);
  box.controller->intSettings.set(Key::KinematicFrame, 3);
  scene.run(0, 10);
  ASSERT_EQ(box.controller->bodies.size(), 2u);
  const QV_BT_Body& product = *box.controller->bodies[1];
  // The new body's life starts on the frame where the old one's ends, so the object has no gap at
  // frame 3.
  EXPECT_EQ(product.lifeStart, 3.0f);
  EXPECT_EQ(box.controller->bodies[0]->lifeEnd, 3.0f);
  // It falls from frame 3 on.
  EXPECT_NEAR(LowestPointAt(*box.controller, 3), 5.0f, 1e-4f);
  // The bound lies far outside the tolerance of 1e-4 used at frame 3, so passing it takes a real
  // fall and not rounding.
  EXPECT_LT(LowestPointAt(*box.controller, 10), 4.9f);
}

}  // namespace
}  // namespace rigid_test
