// The controller's settings keys as the modifier writes them: sources,
// conversions, write order and changed flags.
#include <climits>

#include "host/units.h"
#include "modifier/controller_settings_sync.h"
#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"

namespace {

using Quarvex::QV_BT_Settings;

// Each test starts with a new modifier and two empty maps. The maps live as long as the test and
// every Sync() writes into the same pair, so a later Sync() is judged against the values the
// earlier ones left. That is what makes the changed flags testable.
class RigidSettingsSync : public RigidScene {
 protected:
  void SetUp() override {
    RigidScene::SetUp();
    mod = NewRigidMod();
  }
  // The modifier goes before the scene, the reverse of SetUp, so it is never left alive in a scene
  // that has been torn down.
  void TearDown() override {
    mod->DeleteThis();
    RigidScene::TearDown();
  }
  // Time 0 is also the time the tests pass to SetValue, so a value set just before is the one that
  // gets copied.
  void Sync() { SyncControllerSettings(mod->pblock, 0, ints, floats); }
  bool AnyChanged() const { return ints.anyChanged() || floats.anyChanged(); }
  // Lowers the flags but keeps the values, so a flag seen after the next Sync() was raised by that
  // call and not by the first filling of the maps.
  void ClearFlags() {
    ints.setAllChanged(false);
    floats.setAllChanged(false);
  }

  QV_RIGID_MOD* mod = nullptr;
  QV_BT_Settings<int> ints;
  QV_BT_Settings<float> floats;
};

TEST_F(RigidSettingsSync, DefaultsGiveTheKeyTable) {
  Sync();
  struct IntKey {
    int key, value;
  };
  // Key 4 is INT_MAX here because the default fraction type is 0. Key 5 holds the cluster amount,
  // 25, whatever the type; TypeConversions walks through both.
  const IntKey intKeys[] = {{2, 1},  {3, 0},  {4, INT_MAX}, {5, 25}, {6, 0},     {7, 10},  {12, 25}, {13, 0},
                            {14, 0}, {15, 0}, {16, 0},      {17, 0}, {18, 0},    {19, 0},  {20, 1},  {21, 2},
                            {22, 100}, {25, 4000}, {26, 5}, {27, 30}, {30, 1},   {31, 0},  {32, 0},  {35, 0},
                            {36, 0}, {37, 0}, {38, 0},      {41, 0}, {45, 1000}};
  struct FloatKey {
    int key;
    float value;
  };
  const FloatKey floatKeys[] = {{8, 4.0f},   {9, 0.82f},  {10, 0.04f}, {11, 22.0f}, {23, 0.0f}, {24, 0.0f},
                                {28, 0.5f},  {29, 0.0f},  {33, 10.0f}, {34, 10.0f}, {39, 0.0f}, {40, 0.0f},
                                {42, 0.0f},  {43, 0.0f},  {44, 0.2f},  {46, 1.0f},  {47, 1.0f}, {48, 1.0f},
                                {51, 0.0f},  {52, 0.0f}};
  // The size checks close the tables: with 29 int keys and 20 float keys expected and each one
  // looked up below, a key the sync adds fails here even though no row names it.
  EXPECT_EQ(ints.size(), std::size(intKeys));
  EXPECT_EQ(floats.size(), std::size(floatKeys));
  for (const IntKey& k : intKeys) {
    SCOPED_TRACE(k.key);
    // A missing key ends the test here, before at() is asked for it.
    ASSERT_TRUE(ints.count(k.key));
    EXPECT_EQ(ints.at(k.key).value, k.value);
    // The first write of a key counts as a change even when the value is 0, as for key 3.
    EXPECT_TRUE(ints.at(k.key).changed);
  }
  for (const FloatKey& k : floatKeys) {
    SCOPED_TRACE(k.key);
    ASSERT_TRUE(floats.count(k.key));
    EXPECT_EQ(floats.at(k.key).value, k.value);
  }
  // The playback range is not part of the copy.
  EXPECT_FALSE(ints.count(49));
  // Keys 49 and 50 come from WritePlaybackRange, which the last test calls by itself.
  EXPECT_FALSE(ints.count(50));
}

// Moves one parameter at a time off its current value and looks for exactly one raised flag. The
// floats listed here arrive as stored, without unit conversion; the size and speed limits are
// converted and have their own test.
TEST_F(RigidSettingsSync, EveryParameterReachesItsKey) {
  struct Source {
    ParamID param;
    bool isFloat;  // float map
    int key;
  };
  const Source sources[] = {
      {kRigidClusterSeed, false, 6},  {kRigidClusterPercentage, false, 7}, {kRigidDensity, true, 8},
      {kRigidFriction, true, 9},      {kRigidRestitution, true, 10},        {kRigidSolidity, true, 11},
      {kRigidVariation, false, 12},   {kRigidClusterizationDepth, false, 20}, {kRigidTimeDelay, false, 21},
      {kRigidProbability, false, 22}, {kRigidAmountLimit, false, 25},      {kRigidNumFragments, false, 26},
      {kRigidFragmentsVariation, false, 27}, {kRigidDepthFade, true, 28},  {kRigidBias, true, 29},
      {kRigidFragmentsMaterialId, false, 30}, {kRigidReviveByVelocity, true, 33}, {kRigidReviveByOffset, true, 34},
      {kRigidKtdFrame, false, 38},    {kRigidKtdForce, true, 39},           {kRigidKtdDistance, true, 40},
      {kRigidMargin, true, 42},       {kRigidDampingLinear, true, 43},      {kRigidDampingAngular, true, 44},
      {kRigidDeactivationTime, false, 45}, {kRigidSleepingLinear, true, 46}, {kRigidSleepingAngular, true, 47},
      {kRigidStartImpulse, true, 48},
  };
  // Fills the maps first. Without this the first pass of the loop would create all the keys at
  // once and raise far more than one flag.
  Sync();
  for (const Source& s : sources) {
    SCOPED_TRACE(s.key);
    ClearFlags();
    if (s.isFloat) {
      // Adding to the current value guarantees a difference. Density, for instance, goes from 4.0
      // to 4.5 and key 8 must follow. Earlier rows keep their raised values, which the next Sync()
      // finds equal and leaves quiet.
      mod->pblock->SetValue(s.param, 0, mod->pblock->GetFloat(s.param) + 0.5f);
      Sync();
      EXPECT_EQ(floats.at(s.key).value, mod->pblock->GetFloat(s.param));
      EXPECT_TRUE(floats.at(s.key).changed);
    } else {
      mod->pblock->SetValue(s.param, 0, mod->pblock->GetInt(s.param) + 1);
      Sync();
      EXPECT_EQ(ints.at(s.key).value, mod->pblock->GetInt(s.param));
      EXPECT_TRUE(ints.at(s.key).changed);
    }
    // Only that one key moved.
    int raised = 0;
    // Both maps are counted, so a value that also leaked into the other map, or into a second key,
    // makes the sum 2.
    for (const auto& [k, e] : ints) raised += e.changed;
    for (const auto& [k, e] : floats) raised += e.changed;
    EXPECT_EQ(raised, 1);
  }
}

TEST_F(RigidSettingsSync, SwitchesAreZeroOrOne) {
  const std::pair<ParamID, int> switches[] = {
      {kRigidDemolishToCapture, 13}, {kRigidDemolishToFragments, 14}, {kRigidDemolishToClusters, 15},
      {kRigidCollisionSeparate, 16}, {kRigidDemolishDeeperToFragments, 17}, {kRigidDemolishDeeperToClusters, 18},
      {kRigidDemolishDeeperToElements, 19}, {kRigidEnableDtd, 31}, {kRigidContinuity, 32},
      {kRigidEnableDtdByGeometry, 35}, {kRigidEnableKtd, 36}, {kRigidKtdByCollide, 37},
      {kRigidEnableKtdByGeometry, 41}};
  for (const auto& [param, key] : switches) {
    SCOPED_TRACE(key);
    // 5 is neither 0 nor 1, so a plain copy of the parameter would show up as 5 in the map.
    mod->pblock->SetValue(param, 0, 5);
    Sync();
    EXPECT_EQ(ints.at(key).value, 1);
    mod->pblock->SetValue(param, 0, 0);
    Sync();
    EXPECT_EQ(ints.at(key).value, 0);
  }
}

TEST_F(RigidSettingsSync, TypeConversions) {
  struct Case {
    ParamID param;
    int value, key, expected;
  };
  // Values outside the known types fall back: rigid type 7 or -1 gives 1 and mesh type 4 gives 0,
  // the same values an untouched modifier has. Mesh type 3 still passes through unchanged.
  const Case cases[] = {
      {kRigidRigidType, 0, 2, 0},   {kRigidRigidType, 1, 2, 1},   {kRigidRigidType, 2, 2, 2},
      {kRigidRigidType, 3, 2, 3},   {kRigidRigidType, 7, 2, 1},   {kRigidRigidType, -1, 2, 1},
      {kRigidMeshType, 0, 3, 0},    {kRigidMeshType, 1, 3, 1},    {kRigidMeshType, 2, 3, 2},
      {kRigidMeshType, 3, 3, 3},    {kRigidMeshType, 4, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.param << "=" << c.value);
    mod->pblock->SetValue(c.param, 0, c.value);
    Sync();
    EXPECT_EQ(ints.at(c.key).value, c.expected);
  }
  // Key 4 per fraction type, Clusters taking the Amount.
  mod->pblock->SetValue(kRigidClusterAmount, 0, 7);
  // With the amount at 7, type 0 gives INT_MAX, type 1 gives the 7 and type 2 gives 1. Key 5 must
  // stay 7 in all three.
  const std::pair<int, int> fractions[] = {{0, INT_MAX}, {1, 7}, {2, 1}};
  for (const auto& [type, key4] : fractions) {
    mod->pblock->SetValue(kRigidFractionType, 0, type);
    Sync();
    EXPECT_EQ(ints.at(4).value, key4) << type;
    EXPECT_EQ(ints.at(5).value, 7);
  }
  // The two bias ints go into the float map.
  mod->pblock->SetValue(kRigidDtdByBias, 0, 150);
  mod->pblock->SetValue(kRigidKtdByBias, 0, 300);
  Sync();
  EXPECT_EQ(floats.at(51).value, 150.0f);
  EXPECT_EQ(floats.at(52).value, 300.0f);
}

// The limits are stored in system units and multiplied into centimetres. The scene starts in
// inches, so 10 becomes 10 * 2.54 = 25.4 and 2 becomes 5.08.
TEST_F(RigidSettingsSync, DemolitionLimitsInCentimetres) {
  mod->pblock->SetValue(kRigidSizeLimit, 0, 10.0f);
  mod->pblock->SetValue(kRigidSpeedLimit, 0, 2.0f);
  Sync();
  EXPECT_FLOAT_EQ(floats.at(23).value, 25.4f);
  EXPECT_FLOAT_EQ(floats.at(24).value, 5.08f);
  // The factor has to be read again at each sync: the same stored 10 is 1000 once the unit is the
  // metre, and the stored 2 is 0.2 in millimetres.
  ASSERT_TRUE(SetSystemUnitInfo(UNITS_METERS, 1.0f));
  Sync();
  EXPECT_FLOAT_EQ(floats.at(23).value, 1000.0f);
  ASSERT_TRUE(SetSystemUnitInfo(UNITS_MILLIMETERS, 1.0f));
  Sync();
  EXPECT_FLOAT_EQ(floats.at(24).value, 0.2f);
}

TEST_F(RigidSettingsSync, EqualValuesRaiseNoFlagAndThePlaybackRangeIsQuiet) {
  Sync();
  ClearFlags();
  Sync();
  EXPECT_FALSE(AnyChanged());
  // 4.0 is already the density default. Writing a parameter is not enough to raise a flag; the
  // value itself has to differ.
  mod->pblock->SetValue(kRigidDensity, 0, 4.0f);
  Sync();
  EXPECT_FALSE(AnyChanged());

  mod->pblock->SetValue(kRigidAnimationStart, 0, 12);
  mod->pblock->SetValue(kRigidAnimationEnd, 0, 80);
  Sync();
  EXPECT_FALSE(AnyChanged());
  EXPECT_FALSE(ints.count(49));
  // Unlike a first Sync(), this creates keys 49 and 50 with their flags down, so a new playback
  // range does not look like a changed setting.
  WritePlaybackRange(mod->pblock, 0, ints);
  EXPECT_EQ(ints.at(49).value, 12);
  EXPECT_EQ(ints.at(50).value, 80);
  EXPECT_FALSE(AnyChanged());
}

}  // namespace
