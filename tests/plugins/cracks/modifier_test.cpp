// The Cracks modifier as an object of the host: descriptor, strings, block,
// references, the conversion of old blocks on load, validity, the centre
// gizmo, rollout enabling and the pass in a node's stack.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "host/control.h"
#include "host/custcont.h"
#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/iparamb.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/polyobj.h"
#include "host/position_control.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "modifier/cracks_classdesc.h"
#include "modifier/cracks_dialogs.h"
#include "modifier/cracks_param_ids.h"
#include "modifier/cracks_strings.h"
#include "modifier/qvCracks_mod.h"
#include "support/host_fixtures.h"

namespace {

using namespace QVCracks;
using P = CracksParam;

std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

// Each test begins with an empty scene and ends with nothing being edited. The static helpers
// build modifiers and nodes for the test bodies. A modifier that never goes onto a node belongs to
// the test, which ends it with DeleteThis.
class CracksModifier : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ResetScene();
    host::ForgetStickyDefaults();
    SetCracksModule(host::ProcessModule());
    RegisterCracksDialogs(host::ProcessModule());
    host::RegisterClassDesc(GetCracksModDesc());
  }
  // Editing ends before the scene is emptied, so no rollout stays open on a modifier that goes
  // with the scene. This also covers a test that a failed ASSERT stopped before it could close its
  // own rollout.
  void TearDown() override {
    host::SetEditedObject(nullptr);
    host::ResetScene();
  }

  // The pointer from Create is taken as an Animatable first and only then cast down, so the
  // downcast starts from the right base address.
  static qvCracks_mod* NewMod(bool loading = false) {
    return static_cast<qvCracks_mod*>(static_cast<Animatable*>(GetCracksModDesc()->Create(loading)));
  }
  // The mesh is copied into the node's own TriObject, so a test can go on using its mesh. The name
  // matters to the load tests, which find nodes by name.
  static INode* MeshNode(const Mesh& mesh, const wchar_t* name = L"Wall") {
    INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
    static_cast<TriObject*>(node->GetObjectRef())->GetMesh() = mesh;
    node->SetName(name);
    return node;
  }
  // Gives null when the node is absent, has no derived object, has a modifier count other than
  // one, or carries a modifier of another class. One ASSERT_NE on the result therefore covers all
  // four.
  static qvCracks_mod* LoadedMod(const wchar_t* name = L"Wall") {
    INode* node = GetCOREInterface()->GetINodeByName(name);
    IDerivedObject* derived = node ? host::GetDerivedObject(node) : nullptr;
    return derived && derived->NumModifiers() == 1 ? dynamic_cast<qvCracks_mod*>(derived->GetModifier(0)) : nullptr;
  }
};

TEST_F(CracksModifier, DescriptorStringsAndEntryValues) {
  qvCracks_modClassDesc* cd = GetCracksModDesc();
  EXPECT_EQ(cd->IsPublic(), TRUE);
  EXPECT_EQ(Text(cd->ClassName()), L"Quarvex Cracks");
  EXPECT_EQ(Text(cd->NonLocalizedClassName()), L"Quarvex Cracks");
  EXPECT_EQ(Text(cd->InternalName()), L"qvCracksMod");
  EXPECT_EQ(Text(cd->Category()), L"QuarvexTools");
  EXPECT_EQ(cd->SuperClassID(), static_cast<SClass_ID>(0x810));
  EXPECT_EQ(cd->ClassID(), Class_ID(0x57AD49FD, 0x01BA25F0));
  // Texts held together stay apart.
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  const MCHAR* category = GetString(IDS_CATEGORY);
  EXPECT_EQ(Text(name), L"Quarvex Cracks");
  EXPECT_EQ(Text(category), L"QuarvexTools");
  EXPECT_EQ(Text(GetString(103)), L"About");
  for (int missing : {11, 12, 17, 21, 999}) EXPECT_EQ(GetString(missing), nullptr) << missing;
}

// Defaults and ranges are held as double, so one row type serves int, bool and float parameters.
// The test casts them to the type that the parameter stores.
struct ParamRow {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  bool animatable;
  double def;
  double lo, hi;  // lo == hi: no range
  int label;
};

// Rows follow the position in the descriptor, not the id, because the test pairs row i with
// parameter i. The two differ near the end: position 11 holds id 12 (useFaceArea) and position 12
// holds id 11 (faceArea).
const ParamRow kParams[] = {
    {0, L"radius", TYPE_WORLD, true, 0.0, 0, 999999, 5},
    {1, L"probability", TYPE_FLOAT, true, 100.0, 0, 100, 6},
    {2, L"threshold", TYPE_WORLD, true, 0.01, 0, 999999, 7},
    {3, L"useThreshold", TYPE_BOOL, false, 1, 0, 0, 22},
    {4, L"opposite", TYPE_BOOL, false, 1, 0, 0, 18},
    {5, L"seed", TYPE_INT, true, 0, 0, 999999, 8},
    {6, L"demolitionRadius", TYPE_WORLD, true, 0.0, 0, 999999, 10},
    {7, L"stackSelection", TYPE_INT, false, 3, 0, 0, 12},
    {8, L"filterAngle", TYPE_ANGLE, true, 1.5707964, 0, 1.5707964, 19},
    {9, L"weld", TYPE_BOOL, true, 0, 0, 0, 20},
    {10, L"weldThreshold", TYPE_WORLD, true, 0.001, 0, 999999, 21},
    {12, L"useFaceArea", TYPE_BOOL, true, 0, 0, 0, 23},
    {11, L"faceArea", TYPE_WORLD, true, 0.001, 0, 999999, 24},
    {13, L"frame", TYPE_INT, false, 0, -999999, 999999, 25},
    {14, L"detachByElement", TYPE_BOOL, false, 0, 0, 0, 26},
    {15, L"hideEdges", TYPE_BOOL, false, 0, 0, 0, 27},
};

TEST_F(CracksModifier, BlockMatchesItsTable) {
  ParamBlockDesc2* d = GetCracksParamBlockDesc();
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  EXPECT_EQ(d->flags, 550);
  EXPECT_EQ(d->version, 2);
  ASSERT_EQ(d->maps.size(), 2u);
  EXPECT_EQ(d->maps[0].dlg_template, 101);
  EXPECT_EQ(d->maps[0].title, 4);
  EXPECT_EQ(d->maps[1].dlg_template, 102);
  EXPECT_EQ(d->maps[1].title, 103);
  EXPECT_EQ(d->maps[1].rollup_flags, APPENDROLL_CLOSED);
  ASSERT_EQ(d->Count(), 16);
  for (int i = 0; i < d->Count(); ++i) {
    const ParamRow& row = kParams[i];
    const ParamDef& p = d->GetParamDefByIndex(i);
    // Narrowing character by character loses nothing, as the names in the table are plain ASCII.
    SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
    EXPECT_EQ(p.ID, row.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), row.name);
    EXPECT_EQ(p.type, row.type);
    // Being animatable adds 1 to the common 32: radius has 33, frame has 32.
    EXPECT_EQ(p.flags, row.animatable ? 33 : 32);
    EXPECT_EQ(p.local_name, row.label);
    // Bools are stored as ints, so they share the int fields. World, float and angle values use
    // the float fields and are compared with FLOAT_EQ, because a table value such as 0.01 is
    // rounded when cast to float.
    const bool isInt = row.type == TYPE_INT || row.type == TYPE_BOOL;
    if (isInt) EXPECT_EQ(p.def_i, static_cast<int>(row.def));
    else EXPECT_FLOAT_EQ(p.def_f, static_cast<float>(row.def));
    EXPECT_EQ(p.has_range, row.lo != row.hi);
    if (row.lo != row.hi && isInt) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(row.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(row.hi));
    } else if (row.lo != row.hi) {
      EXPECT_FLOAT_EQ(p.range_low_f, static_cast<float>(row.lo));
      EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(row.hi));
    }
  }
  EXPECT_EQ(d->GetParamDef(P::stackSelection).ctrl_ids, (std::vector<int>{1011, 1012, 1013, 1014}));
}

TEST_F(CracksModifier, ReferencesSubAnimsAndSubObjectTypes) {
  qvCracks_mod* m = NewMod();
  ASSERT_NE(m->pblock, nullptr);
  ASSERT_NE(m->tmControl, nullptr);
  EXPECT_EQ(m->tmControl->SuperClassID(), CTRL_POSITION_CLASS_ID);
  EXPECT_EQ(m->GetReference(0), m->pblock);
  EXPECT_EQ(m->GetReference(1), m->tmControl);
  EXPECT_EQ(m->GetParamBlock(5), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(0), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(m->NumSubs(), 2);
  // The block is sub-animatable 0 but gives no reference number, so only the centre controller,
  // number 1 in both numberings, can be replaced from outside.
  EXPECT_EQ(m->SubNumToRefNum(0), -1);
  EXPECT_EQ(m->SubNumToRefNum(1), 1);
  EXPECT_EQ(std::wstring(m->SubAnimName(1).data()), L"Center");
  EXPECT_EQ(m->ChannelsUsed(), 0xB7u);
  EXPECT_EQ(m->ChannelsChanged(), 0xB7u);
  EXPECT_TRUE(m->ChangesSelType());
  EXPECT_EQ(m->InputType(), defObjectClassID);

  Control* other = NewDefaultPositionController();
  // The refused assignment must leave the controller free, since the next line gives the same one
  // to slot 1.
  EXPECT_FALSE(m->AssignController(other, 0));
  EXPECT_TRUE(m->AssignController(other, 1));
  EXPECT_EQ(m->tmControl, other);

  ASSERT_NE(m->GetSubObjType(0), nullptr);
  EXPECT_EQ(Text(m->GetSubObjType(0)->GetName()), L"Center");
  EXPECT_EQ(m->GetSubObjType(0)->GetImageIndex(), 15);
  struct Level {
    int stack;
    const wchar_t* name;
    int icon;
  };
  // The type for -1 is looked up anew after each change of stackSelection. Level and icon number
  // part at the last row: level 3, Polygon, has icon 4.
  for (const Level& l : {Level{1, L"Vertex", 1}, Level{2, L"Edge", 2}, Level{3, L"Polygon", 4}}) {
    m->pblock->SetValue(P::stackSelection, 0, l.stack);
    ASSERT_NE(m->GetSubObjType(-1), nullptr);
    EXPECT_EQ(Text(m->GetSubObjType(-1)->GetName()), l.name);
    EXPECT_EQ(m->GetSubObjType(-1)->GetImageIndex(), l.icon);
  }
  // Level 0 is the whole object, which has no sub-object type to hand up.
  m->pblock->SetValue(P::stackSelection, 0, 0);
  EXPECT_EQ(m->GetSubObjType(-1), nullptr);

  // The clone needs its own block and controller. With shared ones, an edit of either modifier
  // would change the other, and deleting the copy would touch what the original still uses.
  qvCracks_mod* copy = static_cast<qvCracks_mod*>(CloneRefHierarchy(m));
  EXPECT_NE(copy->pblock, m->pblock);
  EXPECT_NE(copy->tmControl, m->tmControl);
  copy->DeleteThis();
  m->DeleteThis();
}

// An old block of a layout, values by id.
IParamBlock* OldBlock(int version) {
  // The argument serves as index into the table of old layouts, so only 0 and 1 are meant here.
  // The version number written to the block comes from the table entry.
  ParamVersionDesc* v = OldCracksVersions();
  IParamBlock* pb = CreateParameterBlock(v[version].desc, v[version].count, v[version].version);
  // Values differ from the current defaults, so one lost in conversion shows up as its default.
  // The exception is opposite, whose 1 is also the default.
  pb->SetValue(0, 0, 12.5f);   // radius
  pb->SetValue(1, 0, 40.0f);   // probability
  pb->SetValue(2, 0, 0.25f);   // threshold
  pb->SetValue(3, 0, 0);       // useThreshold
  pb->SetValue(4, 0, 1);       // opposite
  pb->SetValue(5, 0, 321);     // seed
  pb->SetValue(6, 0, 3.0f);    // demolitionRadius
  pb->SetValue(7, 0, 1);       // the bool that became stackSelection
  pb->SetValue(8, 0, 0.5f);    // filterAngle
  pb->SetValue(9, 0, 1);       // weld
  pb->SetValue(10, 0, 0.02f);  // weldThreshold
  // Old blocks keep faceArea at index 11 and useFaceArea at 12, while the current descriptor lists
  // them the other way round. A conversion by position instead of id would mix the two up.
  pb->SetValue(11, 0, 0.75f);  // faceArea
  pb->SetValue(12, 0, 1);      // useFaceArea
  pb->SetValue(13, 0, 42);     // frame
  pb->SetValue(14, 0, 1);      // detachByElement
  // Index 15 exists only in the version 1 layout. Version 0 stops at 14, so its hideEdges has to
  // come from the current default.
  if (version == 1) pb->SetValue(15, 0, 1);  // hideEdges
  return pb;
}

// The modifier is created in the normal way, and its current block is then swapped for the old one
// through reference 0, so the saved bytes hold an old layout. The scene stays filled afterwards,
// and callers reset it before loading.
std::vector<std::uint8_t> SceneWithOldBlock(IParamBlock* old) {
  INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
  node->SetName(L"Wall");
  auto* m = static_cast<qvCracks_mod*>(static_cast<Animatable*>(GetCracksModDesc()->Create(FALSE)));
  host::ApplyModifier(node, m);
  m->ReplaceReference(0, old);
  return host::SaveSceneToBytes();
}

TEST_F(CracksModifier, OldBlocksOfBothVersionsLoadIntoTheCurrentBlock) {
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    host::ResetScene();
    const std::vector<std::uint8_t> bytes = SceneWithOldBlock(OldBlock(version));
    ASSERT_FALSE(bytes.empty());
    // Without this reset, LoadedMod could find the "Wall" that was just saved instead of the
    // loaded one.
    host::ResetScene();
    const host::SceneIOResult r = host::LoadSceneFromBytes(bytes);
    ASSERT_TRUE(r.ok) << std::string(r.error.data(), r.error.data() + r.error.length());
    qvCracks_mod* m = LoadedMod();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->pblock, nullptr);
    // The conversion has to replace the reference itself. If only one of the two changed, the host
    // and the modifier would work on different blocks.
    EXPECT_EQ(m->GetReference(0), m->pblock);
    IParamBlock2* pb = m->pblock;
    EXPECT_EQ(pb->GetDesc(), GetCracksParamBlockDesc());
    EXPECT_FLOAT_EQ(pb->GetFloat(P::radius), 12.5f);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::probability), 40.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::threshold), 0.25f);
    EXPECT_EQ(pb->GetInt(P::useThreshold), 0);
    EXPECT_EQ(pb->GetInt(P::opposite), 1);
    EXPECT_EQ(pb->GetInt(P::seed), 321);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::demolitionRadius), 3.0f);
    // The old bool is carried over as a number, so its 1 becomes level 1, Vertex, and not the
    // default 3.
    EXPECT_EQ(pb->GetInt(P::stackSelection), 1);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::filterAngle), 0.5f);
    EXPECT_EQ(pb->GetInt(P::weld), 1);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::weldThreshold), 0.02f);
    EXPECT_FLOAT_EQ(pb->GetFloat(P::faceArea), 0.75f);
    EXPECT_EQ(pb->GetInt(P::useFaceArea), 1);
    EXPECT_EQ(pb->GetInt(P::frame), 42);
    EXPECT_EQ(pb->GetInt(P::detachByElement), 1);
    EXPECT_EQ(pb->GetInt(P::hideEdges), version == 1 ? 1 : 0);
    // The converted block saves and loads as a current one.
    const std::vector<std::uint8_t> again = host::SaveSceneToBytes();
    host::ResetScene();
    ASSERT_TRUE(host::LoadSceneFromBytes(again).ok);
    ASSERT_NE(LoadedMod(), nullptr);
    EXPECT_EQ(LoadedMod()->pblock->GetInt(P::seed), 321);
  }
}

// A layout is known by version and parameter count together: 7 is no known version, and version 1
// needs 16 parameters, not 15. Loading is all or nothing, so after a refusal "Current" is still
// there and no "Wall" has appeared.
TEST_F(CracksModifier, AnOldBlockOfAnUnknownLayoutRefusesTheSceneAndKeepsTheCurrentOne) {
  ParamVersionDesc* v = OldCracksVersions();
  struct Case {
    const char* name;
    IParamBlock* block;
  };
  const Case cases[] = {
      {"unknown version", CreateParameterBlock(v[1].desc, 16, 7)},
      {"version 1 with 15 parameters", CreateParameterBlock(v[1].desc, 15, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::ResetScene();
    const std::vector<std::uint8_t> bytes = SceneWithOldBlock(c.block);
    ASSERT_FALSE(bytes.empty());
    host::ResetScene();
    MeshNode(qvtest::MakeHostUnitCube(), L"Current");
    const host::SceneIOResult r = host::LoadSceneFromBytes(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isNull());
    EXPECT_NE(GetCOREInterface()->GetINodeByName(L"Current"), nullptr);
    EXPECT_EQ(GetCOREInterface()->GetINodeByName(L"Wall"), nullptr);
  }
  // Cut short: the block's bytes end inside its parameters.
  host::ResetScene();
  std::vector<std::uint8_t> bytes = SceneWithOldBlock(OldBlock(1));
  bool damaged = false;
  // The radius value 12.5f follows the first parameter's type and flag; the
  // type word of the second parameter becomes one no block has.
  const float radius = 12.5f;
  // The bound leaves room for the four value bytes and the type word behind them, i to i + 7. The
  // scan stops at the first match, so one word is changed.
  for (std::size_t i = 0; i + 13 < bytes.size() && !damaged; ++i) {
    if (std::memcmp(&bytes[i], &radius, 4) != 0) continue;
    std::int32_t* type = reinterpret_cast<std::int32_t*>(&bytes[i + 4]);
    // The bytes of 12.5f could occur elsewhere by chance, so the word behind them must also be the
    // float type that probability has.
    if (*type != TYPE_FLOAT) continue;
    *type = 99;
    damaged = true;
  }
  // If nothing was changed, the bytes would still be a good scene and the refusal below would
  // prove nothing.
  ASSERT_TRUE(damaged);
  host::ResetScene();
  MeshNode(qvtest::MakeHostUnitCube(), L"Current");
  EXPECT_FALSE(host::LoadSceneFromBytes(bytes).ok);
  EXPECT_NE(GetCOREInterface()->GetINodeByName(L"Current"), nullptr);
}

TEST_F(CracksModifier, LocalValidityLeavesOutTheDemolitionFrameAndDetach) {
  qvCracks_mod* m = NewMod();
  EXPECT_EQ(m->LocalValidity(0), FOREVER);
  // Not animatable, and not in the validity either way.
  m->pblock->SetValue(P::frame, 0, 5);
  m->pblock->SetValue(P::detachByElement, 0, 1);
  EXPECT_EQ(m->LocalValidity(0), FOREVER);
  const TimeValue f10 = 10 * GetTicksPerFrame();
  // With animation on, the next SetValue sets a key at frame 10 instead of changing a constant
  // value.
  AnimateOn();
  m->pblock->SetValue(P::demolitionRadius, f10, 4.0f);
  AnimateOff();
  // Frame 5 lies where demolitionRadius is changing from 0 to 4, so a result computed there cannot
  // hold for all time.
  EXPECT_NE(m->LocalValidity(f10 / 2), FOREVER) << "an animated demolitionRadius shortens it";
  // The edit flag alone gives NEVER, even at a time with nothing else changed, so a result is not
  // kept while the rollout is open.
  m->SetAFlag(A_MOD_BEING_EDITED);
  EXPECT_EQ(m->LocalValidity(0), NEVER);
  m->ClearAFlag(A_MOD_BEING_EDITED);
  m->DeleteThis();
}

TEST_F(CracksModifier, TheGizmoBoxIsTheCirclesAndAClickOnACircleHitsIt) {
  INode* node = MeshNode(qvtest::MakeHostUnitCube());
  qvCracks_mod* m = NewMod();
  ModContext* mc = host::ApplyModifier(node, m);
  m->pblock->SetValue(P::radius, 0, 10.0f);
  Point3 centre(3.0f, -2.0f, 1.0f);
  m->tmControl->SetValue(0, &centre);

  ViewExp& view = GetCOREInterface()->GetActiveViewExp();
  Box3 box;
  m->GetWorldBoundBox(0, node, &view, box, mc);
  // With centre (3, -2, 1) and radius 10, the box runs from (-7, -12, -9) to (13, 8, 11).
  EXPECT_NEAR(Length(box.pmin - (centre - Point3(10, 10, 10))), 0.0f, 1e-4f);
  EXPECT_NEAR(Length(box.pmax - (centre + Point3(10, 10, 10))), 0.0f, 1e-4f);

  // The XY circle passes through centre + (10, 0, 0); the view looks down
  // z at 4 pixels per unit, so a point well inside is clear of every line.
  view.SetView(Matrix3(), 4.0f);
  IPoint2 onCircle = view.MapWorldToScreen(centre + Point3(10, 0, 0));
  // This point is about 7.07 units from the centre, 2.93 short of the circle, which is nearly 12
  // pixels at this zoom.
  IPoint2 inside = view.MapWorldToScreen(centre + Point3(5, 5, 0));
  view.ClearSubObjHitList();
  EXPECT_TRUE(m->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onCircle, &view, mc));
  EXPECT_EQ(view.NumSubObjHits(), 1);
  EXPECT_FALSE(m->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &inside, &view, mc));

  GraphicsWindow* gw = view.getGW();
  // Lines recorded by earlier calls would add to the count of 51.
  gw->ClearRecorded();
  m->Display(0, node, &view, 0, mc);
  // 48 circle segments and the three lines of the centre mark.
  EXPECT_EQ(gw->Recorded().size(), 51u);
  for (const host::GwPrimitive& p : gw->Recorded()) EXPECT_EQ(p.rndLimits & GW_ILLUM, 0u);

  // Moving the centre goes through its controller, relative.
  Matrix3 partm, axis;
  Point3 by(0.0f, 5.0f, 0.0f);
  m->Move(0, partm, axis, by);
  Point3 now;
  Interval valid = FOREVER;
  m->tmControl->GetValue(0, &now, valid);
  // The offset is added to the old position: (3, -2, 1) becomes (3, 3, 1).
  EXPECT_EQ(now, centre + by);
}

TEST_F(CracksModifier, TheRolloutEnablesControlsByItsCheckBoxes) {
  INode* node = MeshNode(qvtest::MakeHostUnitCube());
  qvCracks_mod* m = NewMod();
  host::ApplyModifier(node, m);
  host::SetEditedObject(m);
  ASSERT_NE(m->hParams, nullptr);
  // A missing spinner reads as disabled. The state is read before the control is released, as the
  // pointer must not be used afterwards.
  auto spinnerOn = [&](int id) {
    ISpinnerControl* s = GetISpinner(GetDlgItem(m->hParams, id));
    const bool on = s && s->IsEnabled();
    ReleaseISpinner(s);
    return on;
  };
  struct Row {
    ParamID check;
    int value;
    std::vector<int> spinners;
  };
  // Each value is the opposite of the parameter's default, so each row makes its spinners change
  // state: useThreshold turns three off, the other two turn one on each.
  const Row rows[] = {{P::useThreshold, 0, {1006, 1004, 1008}}, {P::weld, 1, {1023}}, {P::useFaceArea, 1, {1027}}};
  // Defaults: the overlap test on, weld and area off.
  EXPECT_TRUE(spinnerOn(1006));
  EXPECT_FALSE(spinnerOn(1023));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m->hParams, 1031)));
  EXPECT_FALSE(spinnerOn(1027));
  for (const Row& r : rows) {
    m->pblock->SetValue(r.check, 0, r.value);
    for (int id : r.spinners) EXPECT_EQ(spinnerOn(id), r.value != 0) << id;
  }
  // This control was off at the start and must be on once the loop has set its rows.
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m->hParams, 1031)));
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m->hParams, 1018))) << "Opposite Direction is never disabled";
  EXPECT_EQ(m->LocalValidity(0), NEVER);
  host::SetEditedObject(nullptr);
  EXPECT_EQ(m->hParams, nullptr);
  // moveMode is static and so shared between modifiers. It must not outlive the edit session that
  // set it.
  EXPECT_EQ(qvCracks_mod::moveMode, nullptr);
}

TEST_F(CracksModifier, InTheStackTheModifierCracksAndHandsUpItsSelection) {
  Mesh cube = qvtest::MakeHostUnitCube();
  cube.faceSel.SetSize(12);
  cube.faceSel.Set(0);
  cube.faceSel.Set(1);
  INode* node = MeshNode(cube);
  qvCracks_mod* m = NewMod();
  host::ApplyModifier(node, m);
  // With the overlap test off and the radius at its default 0, each selected face goes: 12 - 2 =
  // 10. The face level and display flag 0x800 checked below follow from the default stackSelection
  // of 3.
  m->pblock->SetValue(P::useThreshold, 0, 0);
  const ObjectState& os = node->EvalWorldState(0);
  auto* tri = dynamic_cast<TriObject*>(os.obj);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->GetMesh().getNumFaces(), 10);
  EXPECT_EQ(tri->GetMesh().selLevel, MESH_FACE);
  EXPECT_EQ(tri->GetMesh().dispFlags, 0x800u);

  // An object that cannot become a poly mesh passes through unchanged.
  auto* patch = new PatchObject;
  // The patch carries the same selected cube, so a pass that did run could remove faces, and a
  // count of 12 shows that it did not.
  patch->mesh = cube;
  INode* patchNode = GetCOREInterface()->CreateObjectNode(patch);
  host::ApplyModifier(patchNode, NewMod());
  auto* out = dynamic_cast<PatchObject*>(patchNode->EvalWorldState(0).obj);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->mesh.getNumFaces(), 12);
}

}  // namespace
