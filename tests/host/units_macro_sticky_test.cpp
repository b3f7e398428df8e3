// System units, the macro recorder's switch, and sticky defaults of
// parameters without P_RESET_DEFAULT.
#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/macrorec.h"
#include "host/units.h"
#include "test_classes.h"

using namespace testing_host;

TEST(SystemUnits, ScaleInEveryUnitType) {
  ASSERT_TRUE(SetSystemUnitInfo(UNITS_INCHES, 1.0f));
  // perInch is how many of the given unit make one inch, the system unit set above. The tolerance
  // is scaled by the expected value, because the figures run from 25.4 down to about 0.000016.
  struct Case {
    int type;
    double perInch;
  };
  const Case cases[] = {{UNITS_INCHES, 1.0},          {UNITS_FEET, 1.0 / 12},      {UNITS_MILES, 1.0 / 63360},
                        {UNITS_MILLIMETERS, 25.4},    {UNITS_CENTIMETERS, 2.54},   {UNITS_METERS, 0.0254},
                        {UNITS_KILOMETERS, 0.0000254}};
  for (const Case& c : cases) EXPECT_NEAR(GetSystemUnitScale(c.type), c.perInch, c.perInch * 1e-12) << c.type;
  // One system unit is now 2 metres, so it measures 200 centimetres.
  ASSERT_TRUE(SetSystemUnitInfo(UNITS_METERS, 2.0f));
  EXPECT_DOUBLE_EQ(GetSystemUnitScale(UNITS_CENTIMETERS), 200.0);
  int type = -1;
  float scale = 0.0f;
  EXPECT_TRUE(GetSystemUnitInfo(&type, &scale));
  EXPECT_EQ(type, UNITS_METERS);
  EXPECT_EQ(scale, 2.0f);
  // Bad settings change nothing.
  EXPECT_FALSE(SetSystemUnitInfo(7, 1.0f));
  EXPECT_FALSE(SetSystemUnitInfo(UNITS_FEET, 0.0f));
  EXPECT_FALSE(SetSystemUnitInfo(UNITS_FEET, -1.0f));
  EXPECT_EQ(GetSystemUnitScale(-1), 0.0);
  // Still 2, which shows that the rejected calls above left both the type and the scale alone.
  EXPECT_DOUBLE_EQ(GetSystemUnitScale(UNITS_METERS), 2.0);
  // The system unit is shared by the whole process, so it is put back to inches for the tests that
  // follow.
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
}

TEST(MacroRecorder, SwitchesAreRecorded) {
  MacroRecorder* r = GetCOREInterface()->GetMacroRecorder();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(GetCOREInterface()->GetMacroRecorder(), r);
  host::ClearMacroRecorderSwitches();
  EXPECT_TRUE(r->Enabled());
  r->Disable();
  EXPECT_FALSE(r->Enabled());
  r->Enable();
  EXPECT_TRUE(r->Enabled());
  // Just the two switches, in order: asking whether the recorder is enabled adds no entry.
  EXPECT_EQ(host::MacroRecorderSwitches(), (std::vector<bool>{false, true}));
}

TEST(ParamBlock, StickyDefaultsOnlyWithoutResetDefault) {
  FreshHost();
  auto* first = new OffsetModifier;
  first->pblock->SetValue(kLabel, 0, L"kept");
  first->pblock->SetValue(kOffset, 0, 7);
  auto* second = new OffsetModifier;
  EXPECT_STREQ(second->pblock->GetStr(kLabel), L"kept");
  // The offset has P_RESET_DEFAULT, so the 7 set on the first modifier is not carried over and the
  // declared 2 is used.
  EXPECT_EQ(second->pblock->GetInt(kOffset), 2);
  // The declared default stays what the descriptor says.
  EXPECT_EQ(GetOffsetBlockDesc()->GetParamDef(kLabel).def_s, MSTR(L"abc"));
  // Neither modifier was put into the scene, so the test deletes them itself.
  delete first;
  delete second;
}
