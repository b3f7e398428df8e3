// The world object's settings: keys from its parameters, gravity and ground
// from its node and gizmo, the frame rules, the global advanced values, and
// the Rigid plug-in's text helpers.
#include <cmath>

#include "host/interface.h"
#include "host/units.h"
#include "panel/rigid_text.h"
#include "simulation/world_settings.h"
#include "support/host_fixtures.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;

// SyncWorldSettings is the hub: it reads the parameter block, the node and the gizmo at a given
// time and writes keyed settings, each with a changed flag. The tests alter one source, sync, and
// read the keys, clearing the scalar flags in between when they need to know what a single sync
// touched. Frame rules and the pass to listed modifiers act as soon as a parameter is set, without
// a sync. The text helpers at the end need no world.
class WorldSettings : public WorldScene {
 protected:
  void SetUp() override {
    WorldScene::SetUp();
    world = AddWorld(&node);
  }
  // As the Gravity sub-object's Move does.
  void MoveGizmo(const Point3& by) {
    // A packet built from a point is a move, and CTRL_RELATIVE adds it to the gizmo's present
    // position.
    SetXFormPacket move(by);
    world->gizmoController->SetValue(0, &move, 1, CTRL_RELATIVE);
  }
  void PlaceGizmo(const Point3& at) {
    Matrix3 m(1);
    m.SetTrans(at);
    SetXFormPacket place(m);
    // CTRL_ABSOLUTE replaces whatever earlier moves left, so the gizmo ends exactly at the given
    // point.
    world->gizmoController->SetValue(0, &place, 1, CTRL_ABSOLUTE);
  }
  glm::vec4 Vector(int key) { return world->world.vectorSettings[key].value; }
  void ClearFlags() {
    world->world.intSettings.setAllChanged(false);
    world->world.floatSettings.setAllChanged(false);
  }
  // Looks at int and float keys only; vector keys are checked one by one where they matter.
  bool AnyScalarChanged() {
    for (auto& [key, entry] : world->world.intSettings)
      if (entry.changed) return true;
    for (auto& [key, entry] : world->world.floatSettings)
      if (entry.changed) return true;
    return false;
  }

  QV_BULLET_OBJ* world = nullptr;
  INode* node = nullptr;
};

TEST_F(WorldSettings, GravityFactorFollowsFrameRateAndUnits) {
  // The factor falls as the frame rate rises: 1470 * 30 and 1764 * 25 both give 44100. The unit
  // then divides it by its length in centimetres, 100 for metres and 2.54 for inches.
  struct Case {
    int fps;
    int unit;
    float scale;
    float g;
  } cases[] = {{30, UNITS_CENTIMETERS, 1.0f, -1469.99988f},
               {25, UNITS_CENTIMETERS, 1.0f, -1764.0f},
               {30, UNITS_METERS, 1.0f, static_cast<float>(static_cast<double>(-1469.99988f) / 100.0)},
               {30, UNITS_INCHES, 1.0f, static_cast<float>(static_cast<double>(-1469.99988f) / 2.54)}};
  for (const Case& c : cases) {
    SetFrameRate(c.fps);
    SetSystemUnitInfo(c.unit, c.scale);
    EXPECT_FLOAT_EQ(WorldGravityFactor(), c.g) << c.fps << " fps, unit " << c.unit;
    world->pblock->SetValue(kWorldGravity, 0, 2.0f);
    world->SyncWorldSettings(0);
    // The key is the Gravity parameter times the factor, so 2 at 25 fps gives -3528.
    EXPECT_FLOAT_EQ(world->world.floatSettings[WorldKey::Gravity].value, 2.0f * c.g);
  }
}

TEST_F(WorldSettings, KeysCopyTheParameters) {
  IParamBlock2* pb = world->pblock;
  pb->SetValue(kWorldTimeScale, 0, 1.5f);
  pb->SetValue(kWorldSubSteps, 0, 7);
  pb->SetValue(kWorldStartFrame, 0, 3);
  pb->SetValue(kWorldEndFrame, 0, 40);
  pb->SetValue(kWorldDeactivationTime, 0, 500);
  pb->SetValue(kWorldForcesStrength, 0, 4.0f);
  world->SyncWorldSettings(0);
  auto& ints = world->world.intSettings;
  auto& floats = world->world.floatSettings;
  EXPECT_FLOAT_EQ(floats[WorldKey::TimeScale].value, 1.5f);
  EXPECT_EQ(ints[WorldKey::SubSteps].value, 7);
  EXPECT_EQ(ints[WorldKey::StartFrame].value, 3);
  EXPECT_EQ(ints[WorldKey::EndFrame].value, 40);
  EXPECT_EQ(ints[WorldKey::DeactivationTime].value, 500);
  // Ground plane and angular damping were not set above, so these two show the block's defaults
  // arriving as well.
  EXPECT_EQ(ints[WorldKey::GroundPlane].value, 1);
  EXPECT_FLOAT_EQ(floats[WorldKey::ForcesStrength].value, 4.0f);
  EXPECT_FLOAT_EQ(floats[WorldKey::DampingAngular].value, 0.2f);

  // The same values again flag nothing; a changed one flags its key.
  ClearFlags();
  world->SyncWorldSettings(0);
  EXPECT_FALSE(AnyScalarChanged());
  pb->SetValue(kWorldSubSteps, 0, 8);
  world->SyncWorldSettings(0);
  EXPECT_TRUE(ints[WorldKey::SubSteps].changed);
}

// The expected values fit a direction taken from the gizmo's position plus one unit of Z. At 0
// that is +1, at -2 it is -1, and at -1 nothing is left to normalize, so the node's Z axis is
// used.
TEST_F(WorldSettings, GizmoTiltsGravityAndOnTheOriginKeepsTheNodeAxis) {
  world->SyncWorldSettings(0);
  EXPECT_EQ(Vector(WorldKey::GravityDirection), glm::vec4(0, 0, 1, 0));
  MoveGizmo(Point3(0, 0, -2));
  world->SyncWorldSettings(0);
  EXPECT_EQ(Vector(WorldKey::GravityDirection), glm::vec4(0, 0, -1, 0));

  // Tilted node, gizmo on the node's origin: the node's Z axis, never NaN.
  Matrix3 tilted(1);
  // acos(-1) / 2 is a quarter turn, which takes the node's Z axis to (0, -1, 0). The scale by 3 on
  // the next line checks that the axis is normalized.
  tilted.RotateX(std::acos(-1.0f) / 2.0f);
  tilted.Scale(Point3(3, 3, 3), TRUE);
  node->SetNodeTM(0, tilted);
  PlaceGizmo(Point3(0, 0, -1));
  world->SyncWorldSettings(0);
  const glm::vec4 d = Vector(WorldKey::GravityDirection);
  EXPECT_NEAR(d.x, 0.0f, 1e-6f);
  EXPECT_NEAR(d.y, -1.0f, 1e-6f);
  EXPECT_NEAR(d.z, 0.0f, 1e-6f);

  // Without a node the identity stands in for its rotation.
  const glm::vec3 free = WorldGravityDirection(Matrix3(1), Matrix3(1));
  EXPECT_EQ(free, glm::vec3(0, 0, 1));
  Matrix3 onOrigin(1);
  onOrigin.SetTrans(Point3(0, 0, -1));
  EXPECT_EQ(WorldGravityDirection(onOrigin, Matrix3(1)), glm::vec3(0, 0, 1));
}

TEST_F(WorldSettings, MovingTheWorldNodeChangesOnlyVectorKeys) {
  world->SyncWorldSettings(0);
  ClearFlags();
  Matrix3 moved(1);
  moved.RotateY(0.3f);
  // Set after the rotation, which would otherwise turn the translation too and move the ground
  // point off (5, 6, 7).
  moved.SetTrans(Point3(5, 6, 7));
  node->SetNodeTM(0, moved);
  MoveGizmo(Point3(1, 0, 0));
  world->SyncWorldSettings(0);
  EXPECT_FALSE(AnyScalarChanged());
  EXPECT_TRUE(world->world.vectorSettings[WorldKey::GroundPoint].changed);
  EXPECT_EQ(Vector(WorldKey::GroundPoint), glm::vec4(5, 6, 7, 0));
  EXPECT_TRUE(world->world.vectorSettings[WorldKey::GroundNormal].changed);
  EXPECT_NEAR(glm::length(glm::vec3(Vector(WorldKey::GroundNormal))), 1.0f, 1e-6f);
}

TEST_F(WorldSettings, FrameRulesKeepEndAfterStartAndTheRangeTheirDifference) {
  IParamBlock2* pb = world->pblock;
  pb->SetValue(kWorldStartFrame, 0, 10);
  pb->SetValue(kWorldEndFrame, 0, 5);
  // An end of 5 before the start of 10 is raised to start + 1, so 11, and the range follows as 11
  // - 10 = 1.
  EXPECT_EQ(pb->GetInt(kWorldEndFrame, 0), 11);
  EXPECT_EQ(pb->GetInt(kWorldFramesRange, 0), 1);
  // Editing the range moves the end and leaves the start: 10 + 50 = 60.
  pb->SetValue(kWorldFramesRange, 0, 50);
  EXPECT_EQ(pb->GetInt(kWorldEndFrame, 0), 60);
  EXPECT_EQ(pb->GetInt(kWorldStartFrame, 0), 10);
  // A start of 70 passes the end of 60, so the end is pushed to 71 and the range drops back to 1.
  pb->SetValue(kWorldStartFrame, 0, 70);
  EXPECT_EQ(pb->GetInt(kWorldEndFrame, 0), 71);
  EXPECT_EQ(pb->GetInt(kWorldFramesRange, 0), 1);
}

TEST_F(WorldSettings, WorldDefaultsReachEveryListedModifier) {
  QV_RIGID_MOD* a = nullptr;
  QV_RIGID_MOD* b = nullptr;
  INode* first = AddRigidBox(&a);
  INode* second = AddRigidBox(&b);
  INode* plain = AddMeshNode(qvtest::MakeHostUnitCube());
  // The empty slot and the node without a modifier must be passed over without cutting the walk
  // short, so the second box comes after both.
  List(world, kWorldNodesList, {first, nullptr, plain, second});
  world->pblock->SetValue(kWorldDampingLinear, 0, 0.75f);
  world->pblock->SetValue(kWorldDeactivationTime, 0, 321);
  // Checked before any evaluation: setting a world parameter fills worldValues at once. The start
  // impulse was never set here, so unchanged values are passed along too.
  for (QV_RIGID_MOD* mod : {a, b}) {
    EXPECT_TRUE(mod->worldValues.valid);
    EXPECT_FLOAT_EQ(mod->worldValues.dampingLinear, 0.75f);
    EXPECT_EQ(mod->worldValues.deactivationTime, 321);
    EXPECT_FLOAT_EQ(mod->worldValues.startImpulse, world->pblock->GetFloat(kWorldSeparateImpulse, 0));
  }
  // With Override off the modifier's Advanced values follow on its next evaluation.
  EvalMesh(first, 0);
  EXPECT_FLOAT_EQ(a->pblock->GetFloat(kRigidDampingLinear, 0), 0.75f);
  EXPECT_EQ(a->pblock->GetInt(kRigidDeactivationTime, 0), 321);
}

// Six digits turn 1234567 into 1.23457e+06, so large values do not survive a round trip through
// text. Trailing zeros are dropped.
TEST(RigidText, FloatToStringUsesSixSignificantDigits) {
  const std::pair<float, const char*> cases[] = {{0.5f, "0.5"}, {1234567.0f, "1.23457e+06"}, {0.0f, "0"},
                                                 {-2.25f, "-2.25"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToString(value), text);
}

TEST(RigidText, NamesRoundTripThroughUtf8) {
  EXPECT_EQ(StringToWStr("").str(), L"");
  EXPECT_EQ(StringToWStr("abc").str(), L"abc");
  // The last character lies above U+FFFF: it takes four UTF-8 bytes, and two units where wchar_t
  // is 16 bits wide, so the surrogate pair has to be joined.
  const WStr name(L"Br\u00fccke \u6a4b \U0001F9F1");
  const std::string utf8 = WStrToUtf8(name);
  // The literal is split after \xbc because a hex escape would otherwise swallow the c of "cke" as
  // another digit.
  EXPECT_EQ(utf8, "Br\xc3\xbc" "cke \xe6\xa9\x8b \xf0\x9f\xa7\xb1");
  EXPECT_EQ(StringToWStr(utf8).str(), name.str());
  // Text stops at the first NUL.
  EXPECT_EQ(WStrToUtf8(WStr(std::wstring(L"ab\0cd", 5))), "ab");
}

TEST_F(WorldSettings, PushPromptShowsTheWideText) {
  // The prompt is passed as UTF-8 bytes and must reach the host as wide text, with the two bytes
  // of the u-umlaut read as one character.
  PushPrompt("Caching connections for [Br\xc3\xbc" "cke]");
  EXPECT_EQ(host::CurrentPrompt(), L"Caching connections for [Br\u00fccke]");
}

}  // namespace
