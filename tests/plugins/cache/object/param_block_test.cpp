// Block 0 "params" as the saved scenes and scripts know it: the rollouts,
// the 52 parameters in declaration order (id, name, type, flags, label,
// default, range, control), and the names of the group frame entries.
#include <string>
#include <vector>

#include "cache_object_fixture.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "object/cache_classdesc.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// One expected parameter. Rows are matched to the descriptor by position and not by id, so their
// order is itself under test. Numbers are held as doubles for both kinds of storage and are cast
// to the stored type before they are compared.
struct Row {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  int flags;
  int label;
  // Compared only for the integer, boolean, float and world types; in the node, file name and
  // table rows the 0 is a filler.
  double def;
  // The two limits below are read only when this is true.
  bool ranged;
  double lo, hi;
  // The rollout's place in the list of maps. It is not compared for a parameter without a control,
  // which is why those rows can hold -1.
  MapID map;
  ControlType2 ctrl;
  std::vector<int> ids;
  // String ids of a list box's entries, in the order of the values they stand for. Rows without a
  // list leave this out and so expect an empty list.
  std::vector<int> items = {};
};

constexpr int R = P_RESET_DEFAULT;
constexpr int A = P_ANIMATABLE | P_RESET_DEFAULT;
// Both limits lie below 2 to the power 24, so they are exact as a float as well as an int, and
// playFrame can use the larger one without rounding.
constexpr double I = 9999999, F = 999999;
// Seven entries for the values 0 to 6 of the two unit lists; entry 3, for example, is string 2022,
// "Milimeters". A list and the upper limit of its row have to change together.
const std::vector<int> kUnits = {2019, 2020, 2021, 2022, 2023, 2024, 2025};
const std::vector<int> kSteps = {66, 67, 68, 69};
// Four entries, shared by the lists for the values before and after the range, which is why both
// rows run from 0 to 3.
const std::vector<int> kOrt = {29, 30, 31, 32};

// The rows follow the order of declaration, which is not the order of the ids: id 1 comes after
// 12, and 49 comes before 48. Sorting the table by id would make the comparison fail.
const Row kRows[] = {
    {0, L"iconSize", TYPE_WORLD, R, 0, 0.0, true, 0, F, 4, TYPE_SPINNER, {1000, 1001}},
    {2, L"nodes", TYPE_INODE_TAB, P_VARIABLE_SIZE, 0, 0, false, 0, 0, -1, TYPE_NONE_CTRL, {}},
    {3, L"fileName", TYPE_FILENAME, R, 0, 0, false, 0, 0, -1, TYPE_NONE_CTRL, {}},
    {4, L"playStart", TYPE_INT, R, 10, 0, true, -I, I, 3, TYPE_SPINNER, {1013, 1014}},
    {5, L"playSpeed", TYPE_FLOAT, A, 11, 1.0, true, -F, F, 3, TYPE_SPINNER, {1015, 1016}},
    {6, L"playFPS", TYPE_INT, A, 0, 30, true, 1, F, 3, TYPE_SPINNER, {1017, 1018}},
    {7, L"playSpeedSteps", TYPE_INT, R, 0, 0, true, 0, 3, 3, TYPE_INTLISTBOX, {1054}, kSteps},
    {8, L"scaleUnitsFrom", TYPE_INT, R, 0, 0, true, 0, 6, 3, TYPE_INTLISTBOX, {2014}, kUnits},
    {9, L"scaleUnitsFrom", TYPE_INT, R, 0, 0, true, 0, 6, 3, TYPE_INTLISTBOX, {2015}, kUnits},
    {10, L"playReverse", TYPE_BOOL, R, 0, 0, false, 0, 0, 3, TYPE_SINGLECHEKBOX, {1109}},
    {11, L"playUseGraph", TYPE_BOOL, R, 0, 0, false, 0, 0, 3, TYPE_SINGLECHEKBOX, {1037}},
    {12, L"playFrame", TYPE_FLOAT, A, 26, 0.0, true, -I, I, 3, TYPE_SPINNER, {1038, 1039}},
    {1, L"scaleUnits", TYPE_FLOAT, A, 0, 1.0, true, 1e-7, F, 3, TYPE_SPINNER, {2016, 2017}},
    {13, L"playInORT", TYPE_INT, R, 0, 1, true, 0, 3, 3, TYPE_INTLISTBOX, {1040}, kOrt},
    {14, L"playOutORT", TYPE_INT, R, 0, 1, true, 0, 3, 3, TYPE_INTLISTBOX, {1041}, kOrt},
    {15, L"vpWireframe", TYPE_BOOL, R, 0, 0, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1019}},
    {16, L"vpBoxMode", TYPE_BOOL, R, 0, 0, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1020}},
    {17, L"vpInterpolate", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1029}},
    {18, L"vpHideObjects", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1030}},
    {19, L"vpShowMarkers", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1031}},
    {20, L"vpDisplayIcon", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1042}},
    {21, L"vpDisplayCache", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1043}},
    {22, L"rendBoxMode", TYPE_BOOL, R, 0, 0, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1032}},
    {23, L"rendInterpolate", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1033}},
    {24, L"rendApplyMatID", TYPE_BOOL, R, 0, 0, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1034}},
    {25, L"rendMatID", TYPE_INT, R, 0, 99, true, 1, 99, 4, TYPE_SPINNER, {1035, 1036}},
    {26, L"rendDontDelete", TYPE_BOOL, R, 0, 0, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1050}},
    {27, L"recStart", TYPE_INT, R, 0, 0, true, -I, I, 2, TYPE_SPINNER, {1044, 1045}},
    {28, L"recEnd", TYPE_INT, R, 0, 0, true, -I, I, 2, TYPE_SPINNER, {1046, 1047}},
    {29, L"recStep", TYPE_FLOAT, R, 0, 1.0, true, 0.001, F, 2, TYPE_SPINNER, {1048, 1049}},
    {30, L"recSaveMaterial", TYPE_BOOL, R, 0, 1, false, 0, 0, 2, TYPE_SINGLECHEKBOX, {1055}},
    {31, L"loadTypeLocal", TYPE_INT, R, 0, 0, true, 0, 2, 3, TYPE_INTLISTBOX, {1051}, {42, 43, 44}},
    {32, L"loadTypeSlave", TYPE_INT, R, 0, 0, true, 0, 1, 3, TYPE_INTLISTBOX, {1052}, {43, 44}},
    {33, L"elementFrames", TYPE_FLOAT_TAB, 37001, 86, 0, false, 0, 0, -1, TYPE_NONE_CTRL, {}},
    {34, L"triggerMode", TYPE_BOOL, R, 0, 0, true, 0, 2, 3, TYPE_RADIO, {1089, 1090, 1091}},
    {35, L"triggerOmni", TYPE_INODE, R, 0, 0, false, 0, 0, 3, TYPE_PICKNODEBUTTON, {1092}},
    {36, L"triggerInteractive", TYPE_BOOL, R, 0, 1, false, 0, 0, 3, TYPE_SINGLECHEKBOX, {1099}},
    {37, L"explodeStart", TYPE_INT, R, 0, 0, true, -I, I, 6, TYPE_SPINNER, {1119, 1120}},
    {38, L"explodeEnd", TYPE_INT, R, 0, 0, true, -I, I, 6, TYPE_SPINNER, {1121, 1122}},
    {39, L"explodeStep", TYPE_FLOAT, R, 0, 1.0, true, 0.001, F, 6, TYPE_SPINNER, {1124, 1125}},
    {40, L"explodeReduce", TYPE_BOOL, R, 0, 1, false, 0, 0, 6, TYPE_SINGLECHEKBOX, {1128}},
    {41, L"explodeReduceStep", TYPE_FLOAT, R, 0, 1.0, true, 0.001, F, 6, TYPE_SPINNER, {1129, 1130}},
    {42, L"explodeReduceThresh", TYPE_FLOAT, R, 0, 0.02, true, 0.001, F, 6, TYPE_SPINNER, {1131, 1132}},
    {43, L"explodeSelectedOnly", TYPE_BOOL, R, 0, 0, false, 0, 0, 6, TYPE_SINGLECHEKBOX, {1127}},
    {44, L"triggerSteps", TYPE_INT, R, 0, 0, true, 0, 3, 3, TYPE_INTLISTBOX, {1135}, kSteps},
    {45, L"explodeTo", TYPE_BOOL, R, 0, 0, true, 0, 3, 6, TYPE_RADIO, {1137, 1138, 1139, 1140}},
    {46, L"explodeToNode", TYPE_INODE, R, 0, 0, false, 0, 0, 6, TYPE_PICKNODEBUTTON, {1141}},
    {47, L"recClearNodeList", TYPE_BOOL, R, 0, 1, false, 0, 0, 2, TYPE_SINGLECHEKBOX, {1157}},
    {49, L"pb_recWriteTransform", TYPE_BOOL, R, 0, 1, false, 0, 0, 2, TYPE_CHECKBUTTON, {2000}},
    {48, L"pb_recWriteDeform", TYPE_BOOL, R, 0, 0, false, 0, 0, 2, TYPE_CHECKBUTTON, {2001}},
    {50, L"pb_recWriteTopology", TYPE_BOOL, R, 0, 0, false, 0, 0, 2, TYPE_CHECKBUTTON, {2002}},
    {51, L"vpDeleteObjects", TYPE_BOOL, R, 0, 1, false, 0, 0, 4, TYPE_SINGLECHEKBOX, {1159}},
};

// A boolean parameter keeps its default and its limits in the integer fields, like an int. That
// lets a radio group such as explodeTo run from 0 to 3 and still be compared here.
bool IntStored(ParamType2 t) { return t == TYPE_INT || t == TYPE_BOOL; }

TEST(CacheParamBlock, TheDescriptorAsSavedScenesKnowIt) {
  ParamBlockDesc2* d = GetQVCacheParamBlockDesc();
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  EXPECT_EQ(d->local_name, 0);
  EXPECT_EQ(d->cd, GetQVCacheDesc());
  EXPECT_EQ(d->flags, 550);
  EXPECT_EQ(d->version, 0);
  EXPECT_EQ(d->ref_no, 0);
  struct MapRow {
    int dialog, title;
    bool closed;
  };
  // A map's position is its id: the entry at index 3 is the rollout that the playback rows name as
  // 3.
  const MapRow maps[] = {{101, 5, false}, {109, 94, true},  {103, 16, false}, {104, 17, false},
                         {102, 35, false}, {106, 85, false}, {110, 109, true}, {111, 160, true}};
  // An ASSERT, because the loop below indexes both lists and must not start when their lengths
  // differ.
  ASSERT_EQ(d->maps.size(), std::size(maps));
  for (std::size_t m = 0; m < std::size(maps); ++m) {
    EXPECT_EQ(d->maps[m].id, static_cast<MapID>(m));
    EXPECT_EQ(d->maps[m].dlg_template, maps[m].dialog) << m;
    EXPECT_EQ(d->maps[m].title, maps[m].title) << m;
    // Only the bit for a closed rollout is compared; the other flags may change without failing
    // the test.
    EXPECT_EQ((d->maps[m].rollup_flags & APPENDROLL_CLOSED) != 0, maps[m].closed) << m;
  }

  // Stops the test before the loop could run past the end of the table. A new parameter needs both
  // a new row and a new count here.
  ASSERT_EQ(d->Count(), 52);
  for (int i = 0; i < d->Count(); ++i) {
    const Row& row = kRows[i];
    const ParamDef& p = d->GetParamDefByIndex(i);
    // A failure is labelled with the parameter's id, since the index would mislead where the two
    // orders part.
    SCOPED_TRACE(std::to_string(row.id));
    EXPECT_EQ(p.ID, row.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), row.name);
    EXPECT_EQ(p.type, row.type);
    EXPECT_EQ(p.flags, row.flags);
    EXPECT_EQ(p.local_name, row.label);
    if (IntStored(row.type)) {
      EXPECT_EQ(p.def_i, static_cast<int>(row.def));
    }
    if (row.type == TYPE_FLOAT || row.type == TYPE_WORLD) {
      // Values such as 0.02 and 0.001 have no exact binary form, so the double is rounded to float
      // first and then compared with a few units of tolerance in the last place.
      EXPECT_FLOAT_EQ(p.def_f, static_cast<float>(row.def));
    }
    EXPECT_EQ(p.has_range, row.ranged);
    if (row.ranged && IntStored(row.type)) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(row.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(row.hi));
    } else if (row.ranged) {
      EXPECT_FLOAT_EQ(p.range_low_f, static_cast<float>(row.lo));
      EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(row.hi));
    }
    EXPECT_EQ(p.ctrl_type, row.ctrl);
    if (row.ctrl != TYPE_NONE_CTRL) {
      EXPECT_EQ(p.ui_map, row.map);
    }
    EXPECT_EQ(p.ctrl_ids, row.ids);
    EXPECT_EQ(p.items, row.items);
  }
  // Settings that only single parameters have and that the table has no column for. These are
  // looked up by id, so the order of declaration does not matter.
  EXPECT_EQ(d->GetParamDef(kRendMatID).spin_scale, 1.0f);
  EXPECT_EQ(d->GetParamDef(kTriggerOmni).prompt, 107);
  EXPECT_EQ(d->GetParamDef(kExplodeToNode).prompt, 127);
  EXPECT_EQ(d->GetParamDef(kRecSaveMaterial).tooltip, 154);
  EXPECT_EQ(d->GetParamDef(kRecClearNodeList).tooltip, 153);
  EXPECT_EQ(d->GetParamDef(kVpDeleteObjects).tooltip, 159);
  EXPECT_NE(d->GetParamDef(kElementFrames).accessor, nullptr);
}

class CacheBlock : public CacheObjectScene {};

TEST_F(CacheBlock, FrameEntriesAreNamedAfterTheirGroups) {
  qvCache_obj* obj = NewCache();
  obj->playback->groups.addGroup(MSTR(L"Debris"));
  obj->playback->groups.addDefaultGroup();
  // One entry more than there are groups, so that index 2 is a valid entry with no group behind
  // it. That entry and the index -1 both have to give an empty name.
  obj->pblock2->SetCount(kElementFrames, 3);
  EXPECT_EQ(obj->pblock2->GetLocalName(kElementFrames, 0), MSTR(L"Debris_Frame"));
  EXPECT_EQ(obj->pblock2->GetLocalName(kElementFrames, 1), MSTR(L"Group001_Frame"));
  EXPECT_EQ(obj->pblock2->GetLocalName(kElementFrames, 2), MSTR(L""));
  EXPECT_EQ(obj->pblock2->GetLocalName(kElementFrames, -1), MSTR(L""));
  obj->DeleteThis();
}

TEST_F(CacheBlock, NewObjectsTakeTheAnimationRangeAndTheFrameRate) {
  SetFrameRate(25);
  // The range is given in ticks and the parameters hold frames. The rate is set first because the
  // length of a frame in ticks depends on it; frames 10 and 80 then have to come back as 10 and
  // 80.
  GetCOREInterface()->SetAnimRange(Interval(10 * GetTicksPerFrame(), 80 * GetTicksPerFrame()));
  // Animate mode is on while both objects are built, so a write to an animatable parameter such as
  // playFPS could leave a key behind; the loop below checks that it did not.
  AnimateOn();
  qvCache_obj* made = NewCache(false);
  qvCache_obj* loaded = NewCache(true);
  AnimateOff();
  for (const ParamID id : {kPlayStart, kRecStart, kExplodeStart}) EXPECT_EQ(made->pblock2->GetInt(id), 10) << id;
  for (const ParamID id : {kRecEnd, kExplodeEnd}) EXPECT_EQ(made->pblock2->GetInt(id), 80) << id;
  // The object made with true keeps the table's default of 0 here and does not take the
  // animation's start.
  EXPECT_EQ(loaded->pblock2->GetInt(kPlayStart), 0);
  for (qvCache_obj* o : {made, loaded}) {
    // Both objects take the host's rate of 25 in place of the table's default of 30.
    EXPECT_EQ(o->pblock2->GetInt(kPlayFPS), 25);
    // Construction made no keys, though the host was animating.
    EXPECT_EQ(o->pblock2->GetController(kPlayFPS), nullptr);
    EXPECT_NE(o->gizmoController, nullptr);
    // Reference 0 is the parameter block, as the descriptor's ref_no says, and reference 1 is the
    // gizmo's controller.
    EXPECT_EQ(o->NumRefs(), 2);
    EXPECT_EQ(o->GetReference(1), o->gizmoController);
  }
  EXPECT_TRUE(made->TestAFlag(A_OBJ_CREATING));
  EXPECT_FALSE(loaded->TestAFlag(A_OBJ_CREATING));
  made->DeleteThis();
  loaded->DeleteThis();
}

TEST_F(CacheBlock, StringsComeFromStorageOfTheirOwn) {
  // The pointer is kept across later lookups on purpose: if every call filled one shared buffer,
  // the lookup of string 3 would overwrite this text.
  const MCHAR* nine = loadString(9);
  ASSERT_NE(nine, nullptr);
  EXPECT_EQ(std::wstring(nine), L"Select objects to add");
  EXPECT_EQ(loadString(6), nullptr);
  const MCHAR* three = loadString(3);
  // The earlier text stays as it was after the next lookup.
  EXPECT_EQ(std::wstring(nine), L"Select objects to add");
  EXPECT_EQ(std::wstring(three), L"QV Cache");
  // The text comes back with its %s unfilled; putting in the name is left to the caller.
  EXPECT_EQ(std::wstring(loadString(59)), L"%s already exists.\nDo you wish to replace it?");
  EXPECT_EQ(std::wstring(loadString(2022)), L"Milimeters");
  int count = 0;
  // Each id that has a string adds 1, so the total is the number of strings with ids from 0 to
  // 2999. Adding or dropping one has to change the expected count.
  for (int id = 0; id < 3000; ++id) count += loadString(id) != nullptr;
  EXPECT_EQ(count, 116);
}

}  // namespace
}  // namespace cachetest
