// The bomb's block 0 as the Rigid simulation reads it: ids, names, types,
// flags, defaults, ranges and rollout controls, and the object's answers
// about its block.
#include <numbers>
#include <string>
#include <vector>

#include "bomb_classdesc.h"
#include "bomb_fixture.h"
#include "bomb_param_ids.h"
#include "host/ref.h"

namespace {

// Factor from degrees to radians, the unit in which the block holds its angles: 360 * kDeg is
// about 6.2832.
constexpr double kDeg = std::numbers::pi / 180.0;

// One expected parameter. Numbers of every type sit in doubles, so the tests cast them to int or
// float according to IsIntType before comparing. lo and hi count only when ranged is true, and
// editType only when ctrl is a spinner.
struct ParamRow {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  int flags;
  double def;
  bool ranged;
  double lo, hi;
  int label;
  ControlType2 ctrl;
  int editType;
  std::vector<int> ids;
};

// Flags of the rows that can be keyed, which are the spinner rows. The radio and checkbox rows
// carry P_RESET_DEFAULT alone.
constexpr int kAR = P_ANIMATABLE | P_RESET_DEFAULT;

// Row order matters: the descriptor is compared by index, so row i must describe the parameter at
// index i. Angles are in radians, so the spin default 0.17453292 is 10 degrees and the angle range
// runs from 5 to 360 degrees.
const ParamRow kParams[] = {
    {0, L"iconType", TYPE_INT, P_RESET_DEFAULT, 0, true, 0, 2, 9, TYPE_RADIO, 0, {1006, 1007, 1008}},
    {1, L"iconSize", TYPE_WORLD, kAR, 20.0, true, 0, 999999, 7, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1001, 1002}},
    {2, L"range", TYPE_WORLD, kAR, 20.0, true, 0, 999999, 8, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1003, 1004}},
    {3, L"angle", TYPE_ANGLE, kAR, 360 * kDeg, true, 5 * kDeg, 360 * kDeg, 13, TYPE_SPINNER, EDITTYPE_POS_FLOAT, {1009, 1010}},
    {4, L"showIcon", TYPE_BOOL, P_RESET_DEFAULT, 1, false, 0, 0, 14, TYPE_SINGLECHEKBOX, 0, {1011}},
    {5, L"showRange", TYPE_BOOL, P_RESET_DEFAULT, 1, false, 0, 0, 15, TYPE_SINGLECHEKBOX, 0, {1012}},
    {6, L"constantScreenSize", TYPE_BOOL, P_RESET_DEFAULT, 0, false, 0, 0, 16, TYPE_SINGLECHEKBOX, 0, {1013}},
    {7, L"frame", TYPE_INT, kAR, 20, true, -999999, 999999, 17, TYPE_SPINNER, EDITTYPE_INT, {1014, 1015}},
    {8, L"strength", TYPE_FLOAT, kAR, 1.0, true, -100, 100, 18, TYPE_SPINNER, EDITTYPE_FLOAT, {1016, 1017}},
    {9, L"chaos", TYPE_INT, kAR, 100, true, 0, 1000, 19, TYPE_SPINNER, EDITTYPE_INT, {1018, 1019}},
    {10, L"spin", TYPE_ANGLE, kAR, 0.17453292, true, 0, 720 * kDeg, 20, TYPE_SPINNER, EDITTYPE_POS_FLOAT, {1020, 1021}},
    {11, L"shockwave", TYPE_FLOAT, kAR, 0.0, true, 0, 999999, 21, TYPE_SPINNER, EDITTYPE_FLOAT, {1022, 1023}},
    {12, L"rangeType", TYPE_INT, P_RESET_DEFAULT, 1, true, 0, 2, 22, TYPE_RADIO, 0, {1024, 1025, 1026}},
};

// Booleans are kept as integers in the block, so they share def_i and GetInt with TYPE_INT. The
// other types in the table (world, angle, float) go through the float members.
bool IsIntType(ParamType2 t) { return t == TYPE_INT || t == TYPE_BOOL; }

TEST(BombParamBlockDesc, MatchesTheContractTable) {
  ParamBlockDesc2* d = GetQVBombParamBlockDesc();
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  EXPECT_EQ(d->local_name, 0);
  EXPECT_EQ(d->cd, GetQVBombObjDesc());
  EXPECT_EQ(d->flags, 0x26);
  EXPECT_EQ(d->ref_no, 0);
  // Stops the test here on a wrong count, because the next lines index maps[0].
  ASSERT_EQ(d->maps.size(), 1u);
  EXPECT_EQ(d->maps[0].id, 0);
  EXPECT_EQ(d->maps[0].dlg_template, 101);
  EXPECT_EQ(d->maps[0].title, 6);
  EXPECT_EQ(d->maps[0].flags, 0);
  EXPECT_EQ(d->maps[0].rollup_flags, 0);
  EXPECT_EQ(d->maps[0].proc, nullptr);

  // Both counts must agree before the loop, since it runs to the descriptor's count and indexes
  // kParams with the same i.
  ASSERT_EQ(d->Count(), static_cast<int>(std::size(kParams)));
  for (int i = 0; i < d->Count(); ++i) {
    const ParamRow& row = kParams[i];
    const ParamDef& p = d->GetParamDefByIndex(i);
    // Puts the parameter's name into any failure message of this turn. The wide name is narrowed
    // character by character, which works because the names are plain ASCII.
    SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
    EXPECT_EQ(p.ID, row.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), row.name);
    EXPECT_EQ(p.type, row.type);
    EXPECT_EQ(p.flags, row.flags);
    EXPECT_EQ(p.local_name, row.label);
    if (IsIntType(row.type)) {
      EXPECT_EQ(p.def_i, static_cast<int>(row.def));
    } else {
      // The row holds a double and the descriptor a float, so the expected value is narrowed
      // first. The comparison then allows a few units in the last place.
      EXPECT_FLOAT_EQ(p.def_f, static_cast<float>(row.def));
    }
    // Whether a range exists is checked for every row, but the limits only for ranged ones: the
    // zeros in the checkbox rows are filler.
    EXPECT_EQ(p.has_range, row.ranged);
    if (row.ranged && IsIntType(row.type)) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(row.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(row.hi));
    } else if (row.ranged) {
      EXPECT_FLOAT_EQ(p.range_low_f, static_cast<float>(row.lo));
      EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(row.hi));
    }
    EXPECT_EQ(p.ui_map, 0);
    EXPECT_EQ(p.ctrl_type, row.ctrl);
    EXPECT_EQ(p.ctrl_ids, row.ids);
    // Edit type and scale belong to spinners. Radio and checkbox rows hold a 0 there that is not
    // compared.
    if (row.ctrl == TYPE_SPINNER) {
      EXPECT_EQ(p.edit_type, row.editType);
      EXPECT_EQ(p.spin_scale, SPIN_AUTOSCALE);
    }
  }
}

class BombBlock : public BombScene {};

TEST_F(BombBlock, ObjectAnswersWithItsOneBlock) {
  qvBomb_obj* bomb = NewBomb();
  IParamBlock2* pb = bomb->pblock;
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(bomb->GetParamBlockByID(0), pb);
  EXPECT_EQ(bomb->GetParamBlockByID(1), nullptr);
  // Lookup by index gives the same block for 0, 1 and 7, unlike lookup by id or by reference,
  // where 1 gives null.
  for (int i : {0, 1, 7}) {
    EXPECT_EQ(bomb->GetParamBlock(i), pb);
    EXPECT_EQ(bomb->SubAnim(i), pb);
  }
  EXPECT_EQ(bomb->NumRefs(), 1);
  EXPECT_EQ(bomb->GetReference(0), pb);
  EXPECT_EQ(bomb->GetReference(1), nullptr);
  // The second argument chooses between localized and fixed names; both must read the same.
  EXPECT_EQ(bomb->SubAnimName(0, true), MSTR(L"Parameters"));
  EXPECT_EQ(bomb->SubAnimName(0, false), MSTR(L"Parameters"));
  bomb->DeleteThis();
}

// Edits to one bomb must not leak into the defaults of the next. The four values written differ
// from their defaults (77 against 20, 2 against 0, 0 against 1, 5 against 100), so a leak would
// show. The first bomb is still alive when the second is made.
TEST_F(BombBlock, NewBombStartsFromTheDefaultsAfterTheLastWasEdited) {
  qvBomb_obj* first = NewBomb();
  first->pblock->SetValue(kBombRange, 0, 77.0f);
  first->pblock->SetValue(kBombIconType, 0, 2);
  first->pblock->SetValue(kBombShowIcon, 0, 0);
  first->pblock->SetValue(kBombChaos, 0, 5);
  qvBomb_obj* second = NewBomb();
  for (const ParamRow& row : kParams) {
    if (IsIntType(row.type)) {
      EXPECT_EQ(second->pblock->GetInt(row.id, 0), static_cast<int>(row.def)) << row.id;
    } else {
      EXPECT_FLOAT_EQ(second->pblock->GetFloat(row.id, 0), static_cast<float>(row.def)) << row.id;
    }
  }
  first->DeleteThis();
  second->DeleteThis();
}

TEST_F(BombBlock, CloneHasItsOwnBlockWithTheSameValues) {
  qvBomb_obj* bomb = NewBomb();
  bomb->pblock->SetValue(kBombStrength, 0, 3.5f);
  bomb->pblock->SetValue(kBombRangeType, 0, 2);
  RemapDir* remap = NewRemapDir();
  auto* copy = dynamic_cast<qvBomb_obj*>(bomb->Clone(*remap));
  // The remap directory serves just the one Clone call, so it can go before the copy is looked at.
  remap->DeleteThis();
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->pblock, nullptr);
  EXPECT_NE(copy->pblock, bomb->pblock);
  EXPECT_EQ(copy->GetParamBlockByID(0), copy->pblock);
  EXPECT_FLOAT_EQ(copy->pblock->GetFloat(kBombStrength, 0), 3.5f);
  EXPECT_EQ(copy->pblock->GetInt(kBombRangeType, 0), 2);
  // Independence is tested in both directions: strength is changed on the copy and read on the
  // original, then range type is changed on the original and read on the copy.
  copy->pblock->SetValue(kBombStrength, 0, -1.0f);
  EXPECT_FLOAT_EQ(bomb->pblock->GetFloat(kBombStrength, 0), 3.5f);
  bomb->pblock->SetValue(kBombRangeType, 0, 0);
  EXPECT_EQ(copy->pblock->GetInt(kBombRangeType, 0), 2);
  copy->DeleteThis();
  bomb->DeleteThis();
}

// What the Rigid simulation does: find the bomb by class, then read block 0
// by id at a time of its choosing.
TEST_F(BombBlock, RigidShapedReaderGetsWorldUnitsRadiansAndBooleans) {
  qvBomb_obj* made = nullptr;
  INode* node = AddBombNode(&made);
  IParamBlock2* pb = made->pblock;
  // Angles are written in radians; 90 degrees is about 1.5708.
  pb->SetValue(kBombAngle, 0, static_cast<float>(90 * kDeg));
  pb->SetValue(kBombSpin, 0, static_cast<float>(45 * kDeg));
  pb->SetValue(kBombShowRange, 0, 0);
  pb->SetValue(kBombConstantScreenSize, 0, 1);
  // With animation on, SetValue makes keys, here at frames 0 and 10. The four values above are set
  // before this and so stay constant over time.
  AnimateOn();
  pb->SetValue(kBombRange, 0, 10.0f);
  pb->SetValue(kBombRange, 10 * GetTicksPerFrame(), 40.0f);
  AnimateOff();

  Object* obj = node->EvalWorldState(0).obj;
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->SuperClassID(), GEOMOBJECT_CLASS_ID);
  ASSERT_EQ(obj->ClassID(), Class_ID(0x21665a78, 0x56a44a2b));
  IParamBlock2* read = obj->GetParamBlockByID(0);
  // The block must be the very one edited above, not a copy, or later edits would not reach the
  // reader.
  ASSERT_EQ(read, pb);
  // Frame 5 is midway between the two range keys, so the range read there is 10 + (40 - 10) / 2 =
  // 25.
  const TimeValue t = 5 * GetTicksPerFrame();
  // Ids pair by position with wantInts. Ids 5 and 6 give the switches set above (0 and 1); the
  // rest give defaults, such as 20 for frame and 100 for chaos.
  const int ints[] = {0, 4, 5, 6, 7, 9, 12};
  const int wantInts[] = {0, 1, 0, 1, 20, 100, 1};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(read->GetInt(ints[i], t), wantInts[i]) << ints[i];
  EXPECT_FLOAT_EQ(read->GetFloat(1, t), 20.0f);
  EXPECT_FLOAT_EQ(read->GetFloat(2, t), 25.0f);
  EXPECT_FLOAT_EQ(read->GetFloat(3, t), static_cast<float>(90 * kDeg));
  EXPECT_FLOAT_EQ(read->GetFloat(8, t), 1.0f);
  EXPECT_FLOAT_EQ(read->GetFloat(10, t), static_cast<float>(45 * kDeg));
  EXPECT_FLOAT_EQ(read->GetFloat(11, t), 0.0f);
}

}  // namespace
