// The world's settings, its blob, impact accumulation and the force pass.
#include <cmath>
#include <cstring>
#include <limits>

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btDefaultMotionState.h>
#include <gtest/gtest.h>

#include "simulation/body.h"
#include "simulation/world_settings.h"
#include "world_fixtures.h"

namespace rigid_test {
namespace {

using namespace Quarvex;

TEST(ImpactAccumulation, WeighsContactPointsByTheirImpulses) {
  QV_BT_Body_Data body;
  body.accumulateImpact(1.0f, {0, 0, 0, 0});
  body.accumulateImpact(1.0f, {2, 4, 6, 0});
  EXPECT_EQ(body.impactPoint, glm::vec4(1, 2, 3, 0));
  EXPECT_EQ(body.impulseTotal, 2.0f);
  // A zero or NaN impulse is dropped whole; a NaN added in would stay in the total and the point
  // for good.
  body.accumulateImpact(0.0f, {100, 100, 100, 0});
  body.accumulateImpact(std::numeric_limits<float>::quiet_NaN(), {100, 100, 100, 0});
  EXPECT_EQ(body.impactPoint, glm::vec4(1, 2, 3, 0));
  EXPECT_EQ(body.impulseTotal, 2.0f);
  // The old mean keeps its weight of 2, so x becomes (2 x 1 + 2 x 5) / 4 = 3. The fourth component
  // is not averaged: it would be 0.5 here but stays 0.
  body.accumulateImpact(-2.0f, {5, 6, 7, 1});  // the size of the impulse counts
  EXPECT_EQ(body.impulseTotal, 4.0f);
  EXPECT_EQ(body.impactPoint, glm::vec4(3, 4, 5, 0));
}

TEST(WorldSettings, DefaultsAreFlaggedAndVectorKeysAloneDoNotRestart) {
  QV_BT_World world;
  EXPECT_EQ(world.intSettings.size(), 6u);
  EXPECT_EQ(world.floatSettings.size(), 11u);
  EXPECT_EQ(world.vectorSettings.size(), 3u);
  EXPECT_TRUE(world.needsRestart({}));
  world.intSettings.setAllChanged(false);
  world.floatSettings.setAllChanged(false);
  EXPECT_FALSE(world.needsRestart({}));
  world.vectorSettings.set(WorldKey::GravityDirection, {0, 0, -1, 0});
  EXPECT_FALSE(world.needsRestart({}));
  world.floatSettings.set(WorldKey::SleepingAngular, 0.2f);  // the same value: no change
  EXPECT_FALSE(world.needsRestart({}));
}

TEST(WorldBlob, RoundTripsWithVectorFlagsFalse) {
  QV_BT_World world;
  world.intSettings.set(WorldKey::EndFrame, 250);
  world.floatSettings.set(WorldKey::Gravity, 9.5f);
  world.vectorSettings.set(WorldKey::GroundPoint, {1, 2, 3, 4});
  std::vector<char> blob;
  world.serialize(blob);
  // Each of the three sections is a 4-byte count followed by its entries: key 4, value 4 and flag
  // 1 make 9 bytes, and a vector value of 16 makes 21. With 12 bytes outside the sections that is
  // 12 + 58 + 103 + 67 = 240.
  EXPECT_EQ(blob.size(), 3 * 4 + (4 + 9 * 6) + (4 + 9 * 11) + (4 + 21 * 3));
  QV_BT_World loaded;
  // Key 99 is not in the blob; equal sizes after the load show that reading replaces the settings
  // instead of merging into them.
  loaded.intSettings.set(99, 1);
  ASSERT_EQ(loaded.deserialize(blob), WorldReadResult::Ok);
  EXPECT_EQ(loaded.intSettings.size(), world.intSettings.size());
  for (const auto& [key, setting] : world.intSettings) EXPECT_EQ(loaded.intSettings[key].value, setting.value);
  for (const auto& [key, setting] : world.floatSettings) EXPECT_EQ(loaded.floatSettings[key].value, setting.value);
  for (const auto& [key, setting] : loaded.vectorSettings) {
    EXPECT_EQ(setting.value, world.vectorSettings[key].value);
    EXPECT_FALSE(setting.changed);
  }
  EXPECT_FALSE(loaded.intSettings.anyChanged());
}

TEST(WorldBlob, DamagedBlobIsRefusedAndKeepsThePreviousSettings) {
  QV_BT_World source;
  source.intSettings.set(WorldKey::EndFrame, 250);
  std::vector<char> blob;
  source.serialize(blob);
  QV_BT_World world;
  world.intSettings.set(WorldKey::StartFrame, 7);
  std::vector<char> before;
  world.serialize(before);
  auto unchanged = [&] {
    std::vector<char> now;
    world.serialize(now);
    return now == before;
  };
  // Every cut-short blob.
  for (std::size_t size = 0; size < blob.size(); ++size) {
    EXPECT_NE(world.deserialize(blob.data(), size), WorldReadResult::Ok) << size;
    EXPECT_TRUE(unchanged()) << size;
  }
  std::vector<char> longer = blob;
  longer.push_back(0);
  EXPECT_EQ(world.deserialize(longer), WorldReadResult::TrailingBytes);
  // A vector count past its section.
  std::vector<char> badCount = blob;
  const std::size_t vectorSection = blob.size() - (4 + 21 * 3);
  // Four entries would need 4 + 21 x 4 = 88 bytes where the section has 67, so the count has to be
  // held against what is left of the blob.
  badCount[vectorSection] = 4;
  EXPECT_EQ(world.deserialize(badCount), WorldReadResult::Truncated);
  // A negative int count.
  std::vector<char> negative = blob;
  // The int section's count lies at bytes 4 to 7, lowest byte first; setting the top bit of byte 7
  // makes it negative.
  negative[4 + 3] = static_cast<char>(0x80);
  EXPECT_EQ(world.deserialize(negative), WorldReadResult::BadIntSettings);
  EXPECT_TRUE(unchanged());
  EXPECT_STRNE(DescribeWorldRead(WorldReadResult::Truncated), DescribeWorldRead(WorldReadResult::Ok));

  // A gravity direction or ground position that is no number: the values
  // are the section's last 3 x 16 bytes before its 3 flag bytes.
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    for (int entry = 0; entry < 3; ++entry) {
      std::vector<char> damaged = blob;
      // Damages a different component in each value: x of the first, y of the second, z of the
      // third. The values lie together ahead of all the flags, hence steps of 16 and not 21.
      std::memcpy(damaged.data() + blob.size() - 3 - 16 * (3 - entry) + 4 * entry, &bad, 4);
      EXPECT_EQ(world.deserialize(damaged), WorldReadResult::NotFinite) << entry;
    }
  }
  EXPECT_TRUE(unchanged());
}

// Mass 1 and inertia 1 on each axis make a velocity change equal to the impulse. The body holds
// pointers to motion and shape, so it is declared last: built after them and destroyed before
// them.
struct LooseBody {
  btDefaultMotionState motion;
  btSphereShape shape{1.0f};
  btRigidBody body{1.0f, &motion, &shape, btVector3(1, 1, 1)};
};

TEST(ForcePass, SpaceWarpAndBombPushesWithTheBombSpinTwice) {
  QV_BT_World world;
  FakeWorldObject forces;
  world.api = &forces;
  world.floatSettings.set(WorldKey::ForcesStrength, 2.0f);
  world.floatSettings.set(WorldKey::ScaleFactor, 3.0f);
  forces.spaceWarp = {1, 0, 0};
  forces.linear = {0, 1, 0};
  forces.angular = {0, 0, 1};
  LooseBody loose, kinematic, still;
  kinematic.body.setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
  still.body.setMassProps(0.0f, btVector3(0, 0, 0));
  still.body.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  world.applyForces(2.0f, 3.0f, {&loose.body, &kinematic.body, &still.body});
  EXPECT_EQ(loose.body.getLinearVelocity(), btVector3(6, 6, 0));  // (warp + bomb) x strength x scale
  // The spin of 1 comes out as 2, not as the 6 that the push's strength times scale would give.
  EXPECT_EQ(loose.body.getAngularVelocity(), btVector3(0, 0, 2));
  EXPECT_EQ(kinematic.body.getLinearVelocity(), btVector3(0, 0, 0));
  EXPECT_EQ(still.body.getLinearVelocity(), btVector3(0, 0, 0));
  // One entry for three bodies: the kinematic and the static one are passed over before the forces
  // are even asked for.
  EXPECT_EQ(forces.forceTimes.size(), 1u);
}

TEST(ForcePass, ABodyAtTheStartFrameIsWokenWithoutAnyForce) {
  QV_BT_World world;
  LooseBody loose;
  loose.body.setActivationState(ISLAND_SLEEPING);
  // Frame 1 goes first, while the body still sleeps; after the wake at frame 0 the two outcomes
  // could not be told apart. No api is set, so no force takes part.
  world.applyForces(1.0f, 1.0f, {&loose.body});
  EXPECT_EQ(loose.body.getActivationState(), ISLAND_SLEEPING);
  world.applyForces(0.0f, 1.0f, {&loose.body});
  EXPECT_EQ(loose.body.getActivationState(), ACTIVE_TAG);
}

TEST(ForcePass, SpaceWarpVelocityIsTakenOffAfterTheStepWhileTheBombPushStays) {
  for (bool bomb : {false, true}) {
    WorldScene scene(0.0f);
    scene.world.intSettings.set(WorldKey::GroundPlane, 0);
    (bomb ? scene.worldObject.linear : scene.worldObject.spaceWarp) = {0.1f, 0, 0};
    SimObject& box = scene.add(BoxMesh({0, 0, 5}, {1, 1, 6}));
    scene.run(0, 1);
    // The key at frame 1 shows the state after the step: the box has moved 0.1 / 40 = 0.0025 in
    // both cases, but the space warp's speed is gone again, so it cannot pile up from frame to
    // frame.
    const QV_BT_TrackKey key = box.controller->bodies.at(0)->track.sample(1.0f);
    EXPECT_NEAR(key.linearVelocity.x, bomb ? 0.1f : 0.0f, 1e-5f) << (bomb ? "bomb" : "space warp");
    EXPECT_NEAR(key.transform[3].x, 0.1f / 40.0f, 1e-5f) << "moved for the frame step either way";
  }
}

}  // namespace
}  // namespace rigid_test

namespace rigid_test {
namespace {

TEST(WorldReset, DropsVersion20DataOnlyWhereThereIsSome) {
  FakeNode node;
  Quarvex::QV_BT_MeshController loaded(&node), fresh(&node);
  for (Quarvex::QV_BT_MeshController* c : {&loaded, &fresh}) {
    c->currentMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
    c->pendingPieces.push_back({0, {0, 1}});
    c->blobVersion = 2.0f;
    c->blobBytes = {1, 2, 3};
  }
  loaded.legacy.fragments = {4, 5};
  loaded.legacy.pending = true;
  Quarvex::QV_BT_World::ResetMeshControllers({&loaded, &fresh});
  EXPECT_FALSE(loaded.legacy.present());
  EXPECT_FALSE(loaded.legacy.pending);
  EXPECT_TRUE(loaded.pendingPieces.empty());
  EXPECT_EQ(loaded.blobVersion, -1.0f);
  EXPECT_TRUE(loaded.blobBytes.empty());
  EXPECT_TRUE(loaded.currentMesh.geometry.faces.empty());
  // Both controllers carry the same blob version and pending pieces; only the legacy data set on
  // loaded decides, so fresh must come through untouched.
  EXPECT_EQ(fresh.blobVersion, 2.0f);
  EXPECT_EQ(fresh.pendingPieces.size(), 1u);
  EXPECT_FALSE(fresh.currentMesh.geometry.faces.empty());
}

}  // namespace
}  // namespace rigid_test
