// The bomb force law on Bomb objects of the loaded Bomb module.
#include <cmath>
#include <numbers>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "forces/bomb_impulse.h"
#include "host/crt.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/matrix3.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/strings.h"
#include "simulation/world_settings.h"
#include "world_fixtures.h"

namespace rigid_test {
namespace {

using namespace Quarvex;

// A Bomb object from the loaded module is placed in the scene, its parameter block is set, and
// ComputeBombImpulse is asked for the push on a body at a chosen point. The fixture resets the
// bomb to a plain spherical blast at frame 0, so a test changes just the parameters it is about.
// Outputs are filled with a marker beforehand, which separates a bomb that wrote nothing from one
// that wrote a zero push. The last test passes the same law through a world object into a stepped
// simulation.
constexpr Class_ID kBombClass(0x21665a78, 0x56a44a2b);
enum : ParamID { kIconType = 0, kRange = 2, kAngle = 3, kFrame = 7, kStrength = 8, kChaos = 9, kSpin = 10,
                 kShockwave = 11, kRangeType = 12 };
// This is 264 before falloff, and strength scales it: 0.01 gives 2.64.
constexpr float kPush = 8.0f * 33.0f;  // linear push of strength 1
// Zero could not serve as the marker, because a bomb out of range or outside its cone writes
// zeros.
const glm::vec4 kUntouched(-7, -7, -7, -7);

class BombLaw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The function-local static loads the module once per process, even if the suite is set up
    // again in a repeated run.
    static const host::LoadResult loaded = host::LoadPlugin(host::utf8_to_wide(QV_BOMB_MODULE));
    ASSERT_TRUE(loaded.ok);
  }
  void SetUp() override {
    host::ResetScene();
    auto* object = static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, kBombClass));
    ASSERT_NE(object, nullptr);
    bomb = GetCOREInterface()->CreateObjectNode(object);
    block = object->GetParamBlock(0);
    // Spherical, all round, unlimited range, no shock wave, chaos or spin, blast at frame 0.
    set(kIconType, 0);
    set(kAngle, 2.0f * std::numbers::pi_v<float>);
    set(kRangeType, 0);
    set(kShockwave, 0.0f);
    set(kChaos, 0);
    set(kSpin, 0.0f);
    set(kFrame, 0);
    set(kStrength, 1.0f);
  }
  void TearDown() override { host::ResetScene(); }

  // The argument's type picks the overload and so the type stored: 0 writes an integer, 0.0f a
  // float. A double would be ambiguous and not compile.
  void set(ParamID id, int v) { block->SetValue(id, 0, v); }
  void set(ParamID id, float v) { block->SetValue(id, 0, v); }
  // The push at the frame for a body at p; kUntouched where the bomb does not push.
  glm::vec4 linearAt(float frame, const Point3& p, int subSteps = 5) {
    glm::vec4 linear = kUntouched, angular = kUntouched;
    ComputeBombImpulse(frame, bomb, subSteps, p, linear, angular);
    return linear;
  }

  INode* bomb = nullptr;
  IParamBlock2* block = nullptr;
};

TEST_F(BombLaw, RecognisesBombNodesOnly) {
  EXPECT_TRUE(IsBombNode(bomb));
  EXPECT_FALSE(IsBombNode(nullptr));
  glm::vec4 linear = kUntouched, angular = kUntouched;
  ComputeBombImpulse(0, nullptr, 5, Point3(1, 0, 0), linear, angular);
  EXPECT_EQ(linear, kUntouched);
}

TEST_F(BombLaw, ShockwaveShellsGrowByTheirSpeedPerFrame) {
  set(kShockwave, 10.0f);  // shells 10 / 5 = 2 thick
  struct Case {
    float frame, distance;
    bool pushed;
  };
  // The shell covers distances from 10 * frame up to, but not including, 10 * frame + 2. Frame 0
  // pushes from 0 to below 2, and frame 1 from 10 to below 12.
  const Case cases[] = {{0, 0.5f, true}, {0, 1.99f, true},  {0, 2.0f, false},  {0, 5.0f, false},
                        {1, 9.99f, false}, {1, 10.0f, true}, {1, 11.9f, true}, {1, 12.0f, false}};
  for (const Case& c : cases) {
    const glm::vec4 linear = linearAt(c.frame, Point3(c.distance, 0.0f, 0.0f));
    if (c.pushed)
      EXPECT_NEAR(linear.x, kPush, 1e-3f) << c.frame << " at " << c.distance;
    else
      EXPECT_EQ(linear, kUntouched) << c.frame << " at " << c.distance;
  }
}

TEST_F(BombLaw, WithoutAShockwaveOnlyTheBlastFramePushes) {
  set(kFrame, 3);
  EXPECT_EQ(linearAt(2, Point3(4, 0, 0)), kUntouched);
  EXPECT_EQ(linearAt(4, Point3(4, 0, 0)), kUntouched);
  // The frame must match exactly. 3.5 is not rounded down to the blast frame 3.
  EXPECT_EQ(linearAt(3.5f, Point3(4, 0, 0)), kUntouched);
  EXPECT_NEAR(linearAt(3, Point3(4, 0, 0)).x, kPush, 1e-3f);
}

TEST_F(BombLaw, PlanarBombPushesAwayFromItsPlaneAlongItsAxis) {
  set(kIconType, 1);
  // The side of the plane alone decides the direction: the offsets 5 and 2 within the plane
  // neither tilt nor weaken the push.
  EXPECT_EQ(linearAt(0, Point3(5, 2, -3)), glm::vec4(0, 0, -kPush, 0));
  EXPECT_EQ(linearAt(0, Point3(5, 2, 3)), glm::vec4(0, 0, kPush, 0));
  // Turned upside down, its Z axis points down.
  bomb->SetNodeTM(0, RotateXMatrix(std::numbers::pi_v<float>));
  // World height 3 is now -3 along the bomb's own axis. The push goes down that axis, which is up
  // in the world.
  const glm::vec4 behind = linearAt(0, Point3(0, 0, 3));
  EXPECT_NEAR(behind.z, kPush, 1e-2f);
}

TEST_F(BombLaw, FalloffsAndRanges) {
  struct Case {
    int rangeType;
    float range, distance, g;
  };
  // Type 0 ignores the range. Type 1 falls off linearly, 1 - 5/10 = 0.5, and stays at 0 beyond the
  // range instead of turning into a pull. Type 2 gives the square of that, 0.25. A range of zero
  // or less gives no push.
  const Case cases[] = {{0, 10, 1000, 1}, {1, 10, 5, 0.5f}, {1, 10, 20, 0}, {2, 10, 5, 0.25f},
                        {1, 0, 5, 0},     {2, -3, 5, 0}};
  for (const Case& c : cases) {
    set(kRangeType, c.rangeType);
    set(kRange, c.range);
    const glm::vec4 linear = linearAt(0, Point3(0.0f, c.distance, 0.0f));
    EXPECT_NE(linear, kUntouched) << "written even without strength";
    EXPECT_NEAR(linear.y, kPush * c.g, 1e-2f) << c.rangeType << " range " << c.range << " at " << c.distance;
  }
}

TEST_F(BombLaw, SphericalConeLimitsTheDirection) {
  set(kAngle, std::numbers::pi_v<float> / 2.0f);  // 45 degrees either side of Z
  // The offset (0, 1, 3) lies about 18 degrees off Z, inside the cone, and 3/sqrt(10) is the Z
  // share of its direction. The offset (3, 0, 1) below is about 72 degrees off and gets a written
  // zero.
  EXPECT_NEAR(linearAt(0, Point3(0, 1, 3)).z, kPush * 3.0f / std::sqrt(10.0f), 1e-2f);
  EXPECT_EQ(linearAt(0, Point3(3, 0, 1)), glm::vec4(0.0f));
}

TEST_F(BombLaw, CylindricalBombPushesAwayFromItsOwnAxis) {
  set(kIconType, 2);
  // The height 7 is dropped, leaving (3, 4) with length 5 and direction (0.6, 0.8). The push is
  // 0.3 of the spherical one and does not weaken with distance here.
  EXPECT_EQ(linearAt(0, Point3(3, 4, 7)), glm::vec4(0.6f * 0.3f * kPush, 0.8f * 0.3f * kPush, 0, 0));
  // Tilted onto the Y axis: an offset along world Y is along its axis.
  bomb->SetNodeTM(0, RotateXMatrix(std::numbers::pi_v<float> / 2.0f));
  const glm::vec4 radial = linearAt(0, Point3(0, 5, 2));
  EXPECT_NEAR(radial.y, 0.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(radial.z), 0.3f * kPush, 1e-2f);
  EXPECT_EQ(linearAt(0, Point3(0, 5, 0)), glm::vec4(0.0f)) << "on the axis";
}

TEST_F(BombLaw, ABodyAtTheBlastCentreIsNotPushed) {
  for (int type : {0, 2}) {
    set(kIconType, type);
    // The body has no direction from the centre or the axis, so the law must give zero, not the
    // result of normalising a zero vector.
    const glm::vec4 linear = linearAt(0, Point3(0, 0, 0));
    EXPECT_EQ(linear, glm::vec4(0.0f)) << type;
  }
}

TEST_F(BombLaw, ChaosAndSpinDrawFromTheRuntimeRandInOrder) {
  auto nextDraw = [] { return host::crt_rand(); };
  host::crt_srand(11);
  const int first = nextDraw();
  host::crt_srand(11);
  linearAt(0, Point3(1, 0, 0));
  EXPECT_EQ(nextDraw(), first) << "chaos 0 and spin 0 draw nothing";

  set(kChaos, 100);
  set(kSpin, 0.5f);
  host::crt_srand(11);
  std::vector<int> draws;
  // Five values are recorded and the seed is set again, so the law sees the same sequence. If the
  // next draw afterwards is the fifth value, exactly four were used.
  for (int i = 0; i < 5; ++i) draws.push_back(nextDraw());
  host::crt_srand(11);
  glm::vec4 linear = kUntouched, angular = kUntouched;
  ComputeBombImpulse(0, bomb, 5, Point3(2, 0, 0), linear, angular);
  EXPECT_EQ(nextDraw(), draws[4]) << "four draws";
  // Chaos 100 takes the first draw modulo 100 as a percentage on top: a draw of 12345 gives 45 and
  // a factor of 1.45.
  EXPECT_FLOAT_EQ(linear.x, kPush * (1.0f + static_cast<float>(draws[0] % 100) * 0.01f));
  // Draws from 0 to 32767 map onto 0 to 1 here. Less 0.5 and times 8, the spin lies between -4 and
  // 4.
  const float q = static_cast<float>(2.0f * 0.5f / 32767.0);
  EXPECT_FLOAT_EQ(angular.z, (static_cast<float>(draws[1]) * q - 0.5f) * 8.0f);
  EXPECT_FLOAT_EQ(angular.x, (static_cast<float>(draws[3]) * q - 0.5f) * 8.0f);
  EXPECT_LE(std::fabs(angular.y), 0.5f * 8.0f);
}

// The world object's forces as the world object gathers them: every bomb node
// through the force law at the absolute frame.
class BombWorldObject : public FakeWorldObject {
 public:
  void getForcesAt(float t, const glm::vec3& p, int&, glm::vec3&, glm::vec3& linear, glm::vec3& angular) override {
    for (INode* node : bombs) {
      // These start at zero, not at the marker, because a bomb that does not push leaves them
      // alone and they are added to the sums regardless.
      glm::vec4 lin(0.0f), ang(0.0f);
      ComputeBombImpulse(t + static_cast<float>(startFrame), node, subSteps, Point3(p.x, p.y, p.z), lin, ang);
      linear += glm::vec3(lin);
      angular += glm::vec3(ang);
    }
  }
  std::vector<INode*> bombs;
  int startFrame = 0;
  int subSteps = 5;
};

TEST_F(BombLaw, ABombPushesABodyInTheWorldAndThePushStays) {
  WorldScene scene(0.0f);
  BombWorldObject forces;
  forces.bombs = {bomb};
  scene.world.api = &forces;
  set(kStrength, 0.01f);
  // The bomb is level with the box's centre at (0.5, 0.5, 0.5), so the push is purely along X.
  bomb->SetNodeTM(0, TransMatrix(Point3(-4.0f, 0.5f, 0.5f)));
  SimObject& box = scene.add(BoxMesh({0, 0, 0}, {1, 1, 1}));
  scene.run(0, 3);
  // The blast acts at frame 0 alone, so the 2.64 still found at frame 3 is velocity the body has
  // kept.
  const QV_BT_TrackKey key = box.controller->bodies.at(0)->track.sample(3.0f);
  EXPECT_NEAR(key.linearVelocity.x, 0.01f * kPush, 1e-3f);
  EXPECT_NEAR(key.linearVelocity.y, 0.0f, 1e-4f);
  EXPECT_GT(key.transform[3].x, 0.0f);
}

}  // namespace
}  // namespace rigid_test
