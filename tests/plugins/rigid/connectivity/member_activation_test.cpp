// Which member of an anchored cluster fires, by its own thresholds or by the
// record's: a fired member loses its links.
#include <functional>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "connectivity/connectivity.h"
#include "cube_scene.h"
#include "simulation/controller_settings.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;
namespace CKey = ControllerKey;

// Two touching cubes anchored by a box around the first; the second is tested.
// The controller's frame threshold, on by default, starts off here.
struct Pair {
  // The frame threshold goes off and the bodies go in before the caching, which forms the one
  // cluster and its single link. The box spans 0.1 to 0.9, so it anchors the first cube and misses
  // the second.
  explicit Pair(int rigidType) : scene(BoxScene::UnitCubes({{0, 0, 0}, {1, 0, 0}}), rigidType) {
    scene.controller.intSettings.set(ControllerKey::KinematicFrame, 0);
    record.intSettings.set(Key::ConnectivityType, 0);
    record.bodies = scene.bodies();
    record.cacheConnections({BoxAround({0.5f, 0.5f, 0.5f}, 0.4f)}, 0.0f, 1.0f, false);
  }
  QV_BT_Body& tested() { return *scene.body(1); }
  // Writes a track key, not a world transform: offsetBy(0.6f, 1) gives the second cube an offset
  // of 0.6 along x at time 1.
  void offsetBy(float x, float time) {
    QV_BT_TrackKey key;
    key.transform = glm::translate(glm::mat4(1.0f), glm::vec3(x, 0, 0));
    tested().track.setKey(time, key);
  }
  BoxScene scene;
  QV_BT_Connectivity record;
  std::vector<QV_BT_Box> activators;
};

// The setup runs after the cluster is formed and just before activate, so it can change
// thresholds, motion or activators without affecting how the links were found.
struct FiringCase {
  const char* name;
  int rigidType;
  float time;
  std::function<void(Pair&)> setup;
  bool fires;
};

class MemberActivation : public ::testing::TestWithParam<FiringCase> {};

TEST_P(MemberActivation, FiresAsItsThresholdsSay) {
  const FiringCase& c = GetParam();
  Pair pair(c.rigidType);
  ASSERT_EQ(pair.record.activeClusters.size(), 1u);
  c.setup(pair);
  pair.record.activate(pair.activators, 1.0f, c.time);
  EXPECT_EQ(pair.record.changed, c.fires);
  // The pair has a single link, so the links are empty exactly when the member fired.
  EXPECT_EQ(pair.record.clusters[0]->links.empty(), c.fires);
}

// Sets a threshold on the controller, in contrast to the record's own thresholds, which count once
// Override is on.
void Own(Pair& p, int key, float value) { p.scene.controller.floatSettings.set(key, value); }
void OwnInt(Pair& p, int key, int value) { p.scene.controller.intSettings.set(key, value); }
void Override(Pair& p) { p.record.intSettings.set(Key::ActiveOverride, 1); }

constexpr int kInactive = 3, kKinematic = 2;

// Several cases come in pairs around a limit. An offset limit of 0.5 fires at 0.6 and not at 0.4;
// an impulse limit of 5 does not fire at 5.0, so the value has to exceed it. A kinematic frame of
// 30 with the animation starting at 10 fires at time 20, and 19.5 is too early.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, MemberActivation,
    ::testing::Values(
        FiringCase{"InactiveOffsetAbove", kInactive, 1,
                   [](Pair& p) { Own(p, CKey::InactiveOffset, 0.5f), p.offsetBy(0.6f, 1); }, true},
        FiringCase{"InactiveOffsetBelow", kInactive, 1,
                   [](Pair& p) { Own(p, CKey::InactiveOffset, 0.5f), p.offsetBy(0.4f, 1); }, false},
        FiringCase{"OverrideIgnoresTheControllersSpeed", kInactive, 1,
                   [](Pair& p) {
                     // The speed of 15 is above the controller's limit of 1 but below the record's
                     // 20, and with the override the record's limit counts.
                     Own(p, CKey::InactiveSpeed, 1.0f), Override(p);
                     p.record.floatSettings.set(Key::InactiveVelocity, 20.0f);
                     p.tested().setLinearVelocity(btVector3(15, 0, 0));
                   },
                   false},
        FiringCase{"InactiveBiasWithOverride", kInactive, 1,
                   [](Pair& p) {
                     // Same offset and bias as the next case, which leaves the override off and
                     // does not fire.
                     Override(p), p.record.floatSettings.set(Key::InactiveBias, 50.0f), p.offsetBy(0.9f, 1);
                   },
                   true},
        FiringCase{"NoBiasTestWithoutOverride", kInactive, 1,
                   [](Pair& p) { p.record.floatSettings.set(Key::InactiveBias, 50.0f), p.offsetBy(0.9f, 1); }, false},
        FiringCase{"InactiveGeometry", kInactive, 1,
                   [](Pair& p) {
                     OwnInt(p, CKey::InactiveByGeometry, 1);
                     // This box spans x 1.4 to 1.6, inside the second cube and clear of the first.
                     p.activators = {BoxAround({1.5f, 0.5f, 0.5f}, 0.1f)};
                   },
                   true},
        FiringCase{"KinematicFrameReached", kKinematic, 20,
                   [](Pair& p) { OwnInt(p, CKey::KinematicFrame, 30), OwnInt(p, CKey::AnimationStart, 10); }, true},
        FiringCase{"KinematicFrameNotYet", kKinematic, 19.5f,
                   [](Pair& p) { OwnInt(p, CKey::KinematicFrame, 30), OwnInt(p, CKey::AnimationStart, 10); }, false},
        FiringCase{"KinematicFrameZeroNeverFires", kKinematic, 1e6f,
                   [](Pair& p) { OwnInt(p, CKey::AnimationStart, 10); }, false},
        FiringCase{"KinematicCollision", kKinematic, 1,
                   [](Pair& p) { OwnInt(p, CKey::KinematicByContact, 1), p.tested().impulseTotal = 0.1f; }, true},
        FiringCase{"KinematicForceAbove", kKinematic, 1,
                   [](Pair& p) { Own(p, CKey::KinematicImpulse, 5.0f), p.tested().impulseTotal = 5.5f; }, true},
        FiringCase{"KinematicForceAt", kKinematic, 1,
                   [](Pair& p) { Own(p, CKey::KinematicImpulse, 5.0f), p.tested().impulseTotal = 5.0f; }, false},
        FiringCase{"KinematicDistance", kKinematic, 2,
                   [](Pair& p) {
                     Own(p, CKey::KinematicTravel, 1.0f);
                     // The node moves one unit a frame, so at time 2 it stands at x = 2, with a
                     // travel limit of 1.
                     p.scene.node.transformAt = [](float f) { return glm::translate(glm::mat4(1.0f), {f, 0, 0}); };
                   },
                   true},
        FiringCase{"KinematicBiasWithOverride", kKinematic, 1,
                   [](Pair& p) {
                     Override(p), p.record.floatSettings.set(Key::KinematicBias, 50.0f);
                     p.scene.node.transformAt = [](float f) { return glm::translate(glm::mat4(1.0f), {f, 0, 0}); };
                   },
                   true}),
    [](const ::testing::TestParamInfo<FiringCase>& info) { return std::string(info.param.name); });

TEST(MemberActivation, AFiredMemberWhoseLinksAllJoinUnyieldingMembersKeepsThemWithoutActivatable) {
  Pair pair(kInactive);
  QV_BT_Cluster& cluster = *pair.record.clusters[0];
  // With both cubes unyielding, the one link joins two unyielding members, the kind a fired member
  // keeps.
  cluster.unyielding.insert(pair.scene.body(1));
  pair.scene.controller.floatSettings.set(CKey::InactiveSpeed, 1.0f);
  pair.tested().setLinearVelocity(btVector3(2, 0, 0));
  pair.record.activate({}, 1.0f, 1.0f);
  // The speed of 2 passes the limit of 1, so the member counts as fired and sets changed, though
  // the link stays and the cluster does not end.
  EXPECT_TRUE(pair.record.changed);
  EXPECT_EQ(cluster.links.size(), 1u);
  EXPECT_EQ(pair.record.clusters.size(), 1u);
  EXPECT_EQ(cluster.end, FLT_MAX);
}

}  // namespace
