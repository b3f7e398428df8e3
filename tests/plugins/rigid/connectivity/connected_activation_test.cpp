/*
 * Drives the activation half of a simulation step on short rows of cubes and checks which clusters
 * end, which start and which bodies are reported as removed, added or released. The fixture builds
 * a scene, caches its links at time 0, then gives one cube a speed above its threshold and runs
 * activate followed by afterStep. Later steps need the cache refreshed first, since it decides the
 * active clusters and free bodies. The outputs gather in fixture fields that the tests clear
 * between steps. The last tests call makeClusterBody directly to check its inertia and centre.
 */
#include <cmath>
#include <memory>
#include <unordered_set>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>

#include "connectivity/connectivity.h"
#include "cube_scene.h"
#include "simulation/controller_settings.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;

glm::vec3 OriginOf(const QV_BT_Body* b) {
  const btVector3& o = b->getWorldTransform().getOrigin();
  return {o.x(), o.y(), o.z()};
}

// A row of unit cubes along x linked By BBox, inactive, whose speed
// threshold is 10 (their controller's own, the override is off).
struct ChainTest : ::testing::Test {
  // Cube i spans i to i + 1 along x, so neighbours share a face and a row of n cubes has n - 1
  // links. The boxes are kept in the fixture because later calls to cache() pass them again.
  // Caching at time 0 is what builds the clusters.
  void build(int count, std::vector<QV_BT_Box> boxes) {
    std::vector<glm::vec3> lows;
    for (int i = 0; i < count; ++i) lows.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    scene = std::make_unique<BoxScene>(BoxScene::UnitCubes(lows));
    scene->controller.floatSettings.set(ControllerKey::InactiveSpeed, 10.0f);
    record.intSettings.set(Key::ConnectivityType, 0);
    // SolidityTest depends on this value: a chunk of two unit cubes has volume 2, so its limit is
    // 22 * 2 = 44.
    record.floatSettings.set(Key::Solidity, 22.0f);
    unyielding = std::move(boxes);
    cache(0.0f);
  }
  // The body list is filled again before each caching because cacheConnections leaves it empty.
  void cache(float time) {
    record.bodies = scene->bodies();
    record.cacheConnections(unyielding, time, 1.0f, false);
  }
  // One step at time: body i (if any) moves faster than its threshold.
  void step(float time, int firing) {
    // 10.5 is just above the threshold of 10. A negative index leaves the velocities alone, and a
    // speed set by an earlier step is not reset here.
    if (firing >= 0) scene->body(static_cast<std::size_t>(firing))->setLinearVelocity(btVector3(10.5f, 0, 0));
    // activate breaks links and sets the changes up; afterStep then reports them, so the order
    // matters. The three output containers are not cleared here, and a test that checks a second
    // step must do it.
    record.activate({}, 1.0f, time);
    record.afterStep(removed, added, released, time, 1.0f);
  }
  // The box sits at the centre of the cube and is small enough to stay inside it, so it anchors
  // that cube without touching a neighbour.
  QV_BT_Box around(int cube) const { return BoxAround({cube + 0.5f, 0.5f, 0.5f}, 0.4f); }
  // New clusters are appended, so the newest is at the back. There must be at least one cluster.
  QV_BT_Cluster* lastCluster() const { return record.clusters.back().get(); }

  std::unique_ptr<BoxScene> scene;
  QV_BT_Connectivity record;
  std::vector<QV_BT_Box> unyielding;
  std::vector<QV_BT_Body*> removed, added;
  std::unordered_set<QV_BT_Body*> released;
};

// The middle cube is an end of both links, so its firing leaves three single cubes. No group of
// two or more remains to become a cluster, and even the cube inside the box is released.
TEST_F(ChainTest, AThreeChainWhoseMiddleFiresReleasesAllThree) {
  build(3, {around(0)});
  ASSERT_EQ(record.activeClusters.size(), 1u);
  step(0.0f, 1);
  EXPECT_EQ(record.clusters.size(), 1u);
  EXPECT_EQ(record.clusters[0]->end, 0.0f);
  const std::vector<QV_BT_Body*> all = scene->bodies();
  EXPECT_EQ(released, (std::unordered_set<QV_BT_Body*>(all.begin(), all.end())));
  EXPECT_TRUE(removed.empty() && added.empty());
}

// The comparison is strict: 10.0 against a threshold of 10 breaks nothing, and both links stay.
TEST_F(ChainTest, ASpeedAtTheThresholdDoesNotFire) {
  build(3, {around(0)});
  scene->body(1)->setLinearVelocity(btVector3(10.0f, 0, 0));
  record.activate({}, 1.0f, 0.0f);
  EXPECT_FALSE(record.changed);
  EXPECT_EQ(record.clusters[0]->links.size(), 2u);
}

// Cube 0 loses its link to cube 1, leaving 1, 2 and 3 joined by two links. Cube 3 is in the box,
// so the group goes on as an anchored cluster, which has no body of its own.
TEST_F(ChainTest, AFourChainWhoseEndFiresLeavesAnAnchoredGroupWhereItTouchesTheBoxes) {
  build(4, {around(3)});
  step(0.0f, 0);
  ASSERT_EQ(record.clusters.size(), 2u);
  const QV_BT_Cluster& group = *lastCluster();
  EXPECT_EQ(group.members, (QV_BT_BodySet{scene->body(1), scene->body(2), scene->body(3)}));
  EXPECT_EQ(group.unyielding, (QV_BT_BodySet{scene->body(3)}));
  EXPECT_EQ(group.body, nullptr);
  EXPECT_EQ(group.start, 0.0f);
  EXPECT_EQ(group.links.size(), 2u);
  EXPECT_EQ(released, (std::unordered_set<QV_BT_Body*>{scene->body(0)}));
}

// Here the box holds the cube that fires, so the remaining group of 1, 2 and 3 touches no box.
// With Clusterize on it gets one body with the mass of three cubes, centred at (1.5 + 2.5 + 3.5) /
// 3 = 2.5 along x.
TEST_F(ChainTest, AFourChainWhoseEndFiresBecomesAChunkWithClusterize) {
  build(4, {around(0)});
  record.intSettings.set(Key::Clusterize, 1);
  step(0.0f, 0);
  ASSERT_EQ(record.clusters.size(), 2u);
  const QV_BT_Cluster& chunk = *lastCluster();
  ASSERT_NE(chunk.body, nullptr);
  EXPECT_EQ(chunk.body->controller, nullptr);
  EXPECT_FLOAT_EQ(chunk.body->getMass(), 3 * scene->body(1)->getMass());
  EXPECT_NEAR(glm::distance(OriginOf(chunk.body), glm::vec3(2.5f, 0.5f, 0.5f)), 0.0f, 1e-5f);
  // A key where it was made, and one at the end of the step.
  EXPECT_EQ(chunk.body->track.size(), 2u);
  EXPECT_EQ(released, (std::unordered_set<QV_BT_Body*>{scene->body(0)}));
  // The next step puts the chunk's body in the world, not its members.
  cache(1.0f);
  EXPECT_EQ(record.activeClusters, (std::vector<QV_BT_Cluster*>{lastCluster()}));
  EXPECT_EQ(record.freeBodies, (std::vector<QV_BT_Body*>{scene->body(0)}));
}

// Same break as in the test before, but Clusterize is not set, so the unanchored group of three is
// released along with the cube that fired.
TEST_F(ChainTest, AFourChainWhoseEndFiresDissolvesWithoutClusterize) {
  build(4, {around(0)});
  step(0.0f, 0);
  EXPECT_EQ(record.clusters.size(), 1u);
  EXPECT_EQ(released.size(), 4u);
}

TEST_F(ChainTest, AnIntactChunkSwapsItsBodyForItsMembersWhereTheBodyMoved) {
  build(4, {around(0)});
  record.intSettings.set(Key::Clusterize, 1);
  step(0.0f, 0);
  // This pointer is compared later with the removed list, so it is taken while the chunk is still
  // the newest cluster.
  QV_BT_Body* chunkBody = lastCluster()->body;
  cache(1.0f);
  released.clear();

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, 0, -10));
  world.addRigidBody(chunkBody);
  // With zero substeps Bullet advances by exactly the 0.1 passed in. Speed grows by 1 per step, so
  // without damping the fall is 0.1 * (1 + 2 + ... + 10) = 5.5; the check below asks only for more
  // than 1.
  for (int i = 0; i < 10; ++i) world.stepSimulation(0.1f, 0);
  // Taking the body out detaches it from the broadphase, which is local to this test.
  world.removeRigidBody(chunkBody);
  const float drop = 0.5f - OriginOf(chunkBody).z;
  ASSERT_GT(drop, 1.0f);

  removed.clear();
  added.clear();
  record.activate({}, 1.0f, 1.0f);
  record.afterStep(removed, added, released, 1.0f, 1.0f);
  EXPECT_EQ(removed, (std::vector<QV_BT_Body*>{chunkBody}));
  EXPECT_EQ(added, (std::vector<QV_BT_Body*>{scene->body(1), scene->body(2), scene->body(3)}));
  // Members are placed by their offsets from the chunk's body, so they keep their x and y and
  // share its drop.
  for (int i = 1; i < 4; ++i)
    EXPECT_NEAR(glm::distance(OriginOf(scene->body(static_cast<std::size_t>(i))), glm::vec3(i + 0.5f, 0.5f, 0.5f - drop)),
                0.0f, 1e-4f);
  EXPECT_TRUE(released.empty());
  // The closing key lies at the end of the step: start 1 plus length 1.
  EXPECT_FLOAT_EQ(chunkBody->track.rbegin()->first, 2.0f);
  EXPECT_FLOAT_EQ(record.remainingConnections, 0.0f);  // links of chunks do not count
}

struct SolidityCase {
  float impulse;
  int demolishable;
  bool breaks;
};

// Inherits the chain fixture, so each impulse case starts from a new scene and record.
class SolidityTest : public ChainTest, public ::testing::WithParamInterface<SolidityCase> {};

// The limit itself does not break the chunk: 44.0 holds and 44.5 breaks. An impulse of 45 does
// nothing while Demolishable is 0.
TEST_P(SolidityTest, AChunkOfVolumeTwoBreaksAboveFortyFourOnlyWhenDemolishable) {
  build(3, {around(0)});
  record.intSettings.set(Key::Clusterize, 1);
  record.intSettings.set(Key::Demolishable, GetParam().demolishable);
  step(0.0f, 0);
  QV_BT_Cluster* chunk = lastCluster();
  ASSERT_NE(chunk->body, nullptr);
  cache(1.0f);
  // Sets by hand the impulse total that activate compares with the limit, so no collision has to
  // be simulated.
  chunk->body->impulseTotal = GetParam().impulse;
  chunk->body->setLinearVelocity(btVector3(0, 0, -3));
  released.clear();
  record.activate({}, 1.0f, 1.0f);
  record.afterStep(removed, added, released, 1.0f, 1.0f);
  EXPECT_EQ(chunk->end == 1.0f, GetParam().breaks);
  EXPECT_EQ(released.size(), GetParam().breaks ? 2u : 0u);
  if (GetParam().breaks) {
    // Members of a broken chunk carry on with its velocity instead of starting from rest.
    EXPECT_FLOAT_EQ(scene->body(1)->getLinearVelocity().z(), -3.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Impulses, SolidityTest,
                         ::testing::Values(SolidityCase{44.0f, 1, false}, SolidityCase{44.5f, 1, true},
                                           SolidityCase{45.0f, 0, false}));

// With neither boxes nor Invert there is no cluster, so a cube above its speed threshold has no
// link to break.
TEST_F(ChainTest, NoActiveClusterLeavesTheOutputsAndNoRemainingConnections) {
  build(2, {});
  ASSERT_TRUE(record.activeClusters.empty());
  step(0.0f, 0);
  EXPECT_TRUE(removed.empty() && added.empty() && released.empty());
  EXPECT_EQ(record.remainingConnections, 0.0f);
}

// Each cube is 0.5 from the common centre along x, which adds m * 0.5 * 0.5 = 0.25 m about y and z
// and nothing about x.
TEST_F(ChainTest, AClusterBodyTakesEachMembersParallelAxisTerm) {
  build(2, {});
  QV_BT_Cluster cluster;
  QV_BT_Body* body = QV_BT_Connectivity::makeClusterBody({scene->body(0), scene->body(1)}, cluster);
  const float m = scene->body(0)->getMass();
  const btVector3 own = scene->body(0)->getLocalInertia();
  const btVector3 inertia = body->getLocalInertia();
  // The members sit 0.5 either side of the centre along x.
  EXPECT_NEAR(inertia.x(), 2 * own.x(), 1e-4f);
  EXPECT_NEAR(inertia.y(), 2 * (own.y() + m * 0.25f), 1e-4f);
  EXPECT_NEAR(inertia.z(), 2 * (own.z() + m * 0.25f), 1e-4f);
  EXPECT_EQ(cluster.localTransforms.size(), 2u);
}

TEST_F(ChainTest, AClusterBodyWithoutVolumeCentresOnTheMeanOfTheMembers) {
  build(2, {});
  // Zero volumes leave nothing to weight the centre by, so the plain mean is expected: (0.5 + 1.5)
  // / 2 = 1 along x.
  for (QV_BT_Body* b : scene->bodies()) static_cast<QV_BT_CompoundShape*>(b->compound())->volume = 0.0f;
  QV_BT_Cluster cluster;
  QV_BT_Body* body = QV_BT_Connectivity::makeClusterBody({scene->body(0), scene->body(1)}, cluster);
  EXPECT_NEAR(glm::distance(OriginOf(body), glm::vec3(1.0f, 0.5f, 0.5f)), 0.0f, 1e-6f);
}

}  // namespace
