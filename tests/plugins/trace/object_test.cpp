// The trace object as an object of the host: descriptor, strings, block,
// creation with the mouse, the unit-dependent texture size and cloning.
#include <cmath>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "host/create_mode.h"
#include "host/interface.h"
#include "host/iparamb.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "host/units.h"
#include "object/trace_classdesc.h"
#include "object/trace_find_nodes.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"
#include "trace_fixture.h"

namespace {

std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

using TraceObject = TraceScene;

TEST_F(TraceObject, DescriptorAndStrings) {
  qvTrace_objClassDesc* cd = GetQVTraceObjDesc();
  EXPECT_EQ(cd->IsPublic(), 1);
  EXPECT_EQ(cd->OkToCreate(GetCOREInterface()), TRUE);
  EXPECT_EQ(Text(cd->ClassName()), L"QV Trace");
  EXPECT_EQ(Text(cd->NonLocalizedClassName()), L"QV Trace");
  EXPECT_EQ(Text(cd->InternalName()), L"QV_Trace");
  EXPECT_EQ(Text(cd->Category()), L"Quarvex");
  EXPECT_EQ(cd->SuperClassID(), static_cast<SClass_ID>(0x10));
  EXPECT_EQ(cd->ClassID(), Class_ID(0x74c6104b, 0x2b39de85));
  // Texts live in storage of their own: reading one does not change another.
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  const MCHAR* category = GetString(IDS_CATEGORY);
  const std::pair<int, const wchar_t*> table[] = {
      {1, L"Quarvex"}, {4, L"Parameters"}, {17, L"QV_Trace"}, {22, L"Interior"}, {31, L"Bitmap / TextureMap"},
      {39, L"Exterior"}, {40, L"Extension / Shell"}, {41, L"Advanced Parameters"}, {62, L"Output Selection"},
      {73, L"Quarvex Parameters"}, {77, L"Create Shape"}, {78, L"Parameter Change"}};
  for (auto [id, text] : table) EXPECT_EQ(Text(GetString(id)), text) << id;
  EXPECT_EQ(Text(name), L"QV Trace");
  EXPECT_EQ(Text(category), L"Quarvex");
  // An ID without a text gives a null pointer, not an empty string, so a caller has to check
  // before using it.
  EXPECT_EQ(GetString(5), nullptr);
}

// One expected row of the parameter block. The default and the range are held as double whatever
// the parameter's type and are cast when compared; lo and hi count only if ranged is set, and
// scale only for spinners. The default of a colour, bitmap or map is not read from here, as these
// are checked against black or null. The control IDs are compared in order, so extendMode's 1073
// before 1072 is part of the expectation.
struct ParamRow {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  bool animatable;
  double def;
  bool ranged;
  double lo, hi;
  MapID map;
  ControlType2 ctrl;
  std::vector<int> ids;
  float scale;
};

// Stands in every row that does not set a spinner step, including checkboxes and buttons, where it
// is only filler.
constexpr float kAuto = SPIN_AUTOSCALE;
constexpr ControlType2 kSpin = TYPE_SPINNER, kCheck = TYPE_SINGLECHEKBOX;

// Rows stand in the order of the block, not of the IDs: width has ID 55 and index 0. The IDs run
// from 0 to 56 without 48, which gives the 56 rows. Saved values are matched by ID, so an ID must
// keep its meaning even if its row moves.
const ParamRow kParams[] = {
    {55, L"width", TYPE_WORLD, true, 0, true, 0, 999999, 0, kSpin, {1000, 1001}, kAuto},
    {17, L"length", TYPE_WORLD, true, 0, true, 0, 999999, 0, kSpin, {1002, 1003}, kAuto},
    {0, L"autoUpdate", TYPE_BOOL, false, 1, false, 0, 0, 6, kCheck, {1026}, kAuto},
    {18, L"mode", TYPE_INT, false, 0, true, 0, 1, 1, TYPE_RADIO, {1015, 1016}, kAuto},
    {1, L"bitmap", TYPE_BITMAP, false, 0, false, 0, 0, 1, TYPE_BITMAPBUTTON, {1017}, kAuto},
    {2, L"bitmapAutoReload", TYPE_BOOL, false, 0, false, 0, 0, 1, kCheck, {1042}, kAuto},
    {49, L"textureMap", TYPE_TEXMAP, false, 0, false, 0, 0, 1, TYPE_TEXMAPBUTTON, {1018}, kAuto},
    {52, L"texmapWidth", TYPE_INT, true, 50, true, 1, 8192, 1, kSpin, {1019, 1020}, kAuto},
    {50, L"texmapHeight", TYPE_INT, true, 50, true, 1, 8192, 1, kSpin, {1021, 1022}, kAuto},
    {51, L"texmapSize", TYPE_WORLD, true, 3, true, 0.001, 999999, 1, kSpin, {1023, 1024}, kAuto},
    {3, L"color", TYPE_RGBA, true, 0, false, 0, 0, 1, TYPE_COLORSWATCH, {1007}, kAuto},
    {53, L"useColorThresholdH", TYPE_BOOL, false, 0, false, 0, 0, 1, kCheck, {1028}, kAuto},
    {4, L"colorThresholdH", TYPE_FLOAT, true, 0.2, true, 0, 1, 1, kSpin, {1008, 1011}, 0.01f},
    {54, L"useColorThresholdS", TYPE_BOOL, false, 0, false, 0, 0, 1, kCheck, {1029}, kAuto},
    {5, L"colorThresholdS", TYPE_FLOAT, true, 0.2, true, 0, 1, 1, kSpin, {1009, 1012}, 0.01f},
    {6, L"colorThresholdV", TYPE_FLOAT, true, 0.4, true, 0, 1, 1, kSpin, {1010, 1013}, 0.01f},
    {27, L"relax", TYPE_BOOL, false, 1, false, 0, 0, 2, kCheck, {1030}, kAuto},
    {28, L"relaxIterations", TYPE_INT, true, 2, true, 1, 8, 2, kSpin, {1099, 1100}, 0.1f},
    {30, L"removeInterior", TYPE_BOOL, false, 0, false, 0, 0, 2, kCheck, {1074}, kAuto},
    {16, L"fractureInterior", TYPE_BOOL, false, 0, false, 0, 0, 2, kCheck, {1075}, kAuto},
    {26, L"optimizeInterior", TYPE_BOOL, false, 1, false, 0, 0, 2, kCheck, {1031}, kAuto},
    {14, L"fractureCount", TYPE_INT, true, 30, true, 1, 999999, 2, kSpin, {1077, 1078}, 0.1f},
    {15, L"fractureCountVar", TYPE_INT, true, 30, true, 0, 1000, 2, kSpin, {1087, 1088}, 0.1f},
    {29, L"removeExterior", TYPE_BOOL, false, 0, false, 0, 0, 3, kCheck, {1103}, kAuto},
    {25, L"optimizeExterior", TYPE_BOOL, false, 1, false, 0, 0, 3, kCheck, {1032}, kAuto},
    {33, L"seed", TYPE_INT, true, 12345, true, 0, 9999999, 6, kSpin, {1089, 1090}, 0.1f},
    {24, L"optimizeBias", TYPE_FLOAT, true, 0.1, true, 0, 1, 6, kSpin, {1037, 1038}, 0.01f},
    {23, L"optimizeAutoEdge", TYPE_BOOL, false, 1, false, 0, 0, 6, kCheck, {1041}, kAuto},
    {56, L"optimizeRemoveCollinear", TYPE_BOOL, false, 1, false, 0, 0, 6, kCheck, {1140}, kAuto},
    {8, L"extend", TYPE_BOOL, false, 0, false, 0, 0, 4, kCheck, {1066}, kAuto},
    {11, L"extendMode", TYPE_INT, false, 0, true, 0, 1, 4, TYPE_RADIO, {1073, 1072}, kAuto},
    {13, L"extendTop", TYPE_WORLD, true, 0, true, 0, 999999, 4, kSpin, {1058, 1059}, kAuto},
    {12, L"extendRight", TYPE_WORLD, true, 0, true, 0, 999999, 4, kSpin, {1060, 1061}, kAuto},
    {9, L"extendBottom", TYPE_WORLD, true, 0, true, 0, 999999, 4, kSpin, {1062, 1063}, kAuto},
    {10, L"extendLeft", TYPE_WORLD, true, 0, true, 0, 999999, 4, kSpin, {1064, 1065}, kAuto},
    {43, L"shellInterior", TYPE_BOOL, false, 0, false, 0, 0, 4, kCheck, {1091}, kAuto},
    {40, L"shellExterior", TYPE_BOOL, false, 0, false, 0, 0, 4, kCheck, {1092}, kAuto},
    {44, L"shellInteriorAmount", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1093, 1094}, kAuto},
    {45, L"shellInteriorVar", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1129, 1130}, kAuto},
    {41, L"shellExteriorAmount", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1095, 1096}, kAuto},
    {42, L"shellExteriorVar", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1126, 1127}, kAuto},
    {46, L"shellLock", TYPE_BOOL, false, 1, false, 0, 0, 4, kCheck, {1097}, kAuto},
    {47, L"shellMapSize", TYPE_WORLD, true, 10, true, 0.001, 999999, 4, kSpin, {1101, 1102}, kAuto},
    {19, L"offsetExterior", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1107, 1108}, kAuto},
    {20, L"offsetExteriorVar", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1109, 1110}, kAuto},
    {21, L"offsetInterior", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1111, 1112}, kAuto},
    {22, L"offsetInteriorVar", TYPE_WORLD, true, 0, true, -999999, 999999, 4, kSpin, {1113, 1114}, kAuto},
    {35, L"selectExteriorFront", TYPE_BOOL, false, 0, false, 0, 0, 5, kCheck, {1117}, kAuto},
    {36, L"selectExteriorSide", TYPE_BOOL, false, 1, false, 0, 0, 5, kCheck, {1118}, kAuto},
    {34, L"selectExteriorBack", TYPE_BOOL, false, 0, false, 0, 0, 5, kCheck, {1119}, kAuto},
    {38, L"selectInteriorFront", TYPE_BOOL, false, 0, false, 0, 0, 5, kCheck, {1120}, kAuto},
    {39, L"selectInteriorSide", TYPE_BOOL, false, 1, false, 0, 0, 5, kCheck, {1121}, kAuto},
    {37, L"selectInteriorBack", TYPE_BOOL, false, 0, false, 0, 0, 5, kCheck, {1122}, kAuto},
    {31, L"qvDemolitionFrame", TYPE_INT, false, 0, true, -999999, 999999, 7, kSpin, {1123, 1124}, 0.1f},
    {32, L"qvEnableAtDemolition", TYPE_BOOL, false, 0, false, 0, 0, 7, kCheck, {1125}, kAuto},
    {7, L"enabled", TYPE_BOOL, true, 1, false, 0, 0, 0, TYPE_CHECKBUTTON, {1104}, kAuto},
};

TEST_F(TraceObject, BlockHoldsTheFiftySixParametersInOrder) {
  ParamBlockDesc2* d = GetQVTraceParamBlockDesc();
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(std::wstring(d->int_name.data()), L"params");
  EXPECT_EQ(d->flags, 550);
  EXPECT_EQ(d->version, 1);
  // Each pair is a dialog template and the string ID of its title, with the map's ID as the
  // position. The templates are not in rising order: map 5 uses 107 and map 6 uses 106.
  const std::pair<int, int> maps[] = {{101, 4}, {102, 31}, {103, 22}, {104, 39},
                                      {105, 40}, {107, 62}, {106, 41}, {108, 73}};
  ASSERT_EQ(d->maps.size(), 8u);
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ(d->maps[m].id, m);
    EXPECT_EQ(d->maps[m].dlg_template, maps[m].first);
    EXPECT_EQ(d->maps[m].title, maps[m].second);
  }
  ASSERT_EQ(d->Count(), 56);
  // ID 48 has no place in the block. Older scenes still carry a value under it, so giving it to a
  // new parameter would make those scenes load a stray number.
  EXPECT_EQ(d->IDtoIndex(48), -1);
  // The object is made as if for loading. A freshly created one would have its texture size
  // adapted to the system unit and so would not match the plain default.
  qvTrace_obj* ob = NewTrace(true);
  for (int i = 0; i < 56; ++i) {
    const ParamRow& r = kParams[i];
    const ParamDef& p = d->GetParamDefByIndex(i);
    // The name is narrowed character by character for the trace message, which is enough because
    // the parameter names are ASCII.
    SCOPED_TRACE(std::string(r.name, r.name + wcslen(r.name)));
    EXPECT_EQ(p.ID, r.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), r.name);
    EXPECT_EQ(p.type, r.type);
    // The flags are compared as a whole, so an extra flag fails just as a missing one does.
    EXPECT_EQ(p.flags, P_RESET_DEFAULT | (r.animatable ? P_ANIMATABLE : 0));
    EXPECT_EQ(p.has_range, r.ranged);
    // Integer and float limits live in separate fields, so the type decides which pair is
    // meaningful.
    if (r.ranged && (r.type == TYPE_INT)) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(r.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(r.hi));
    } else if (r.ranged) {
      EXPECT_FLOAT_EQ(p.range_low_f, static_cast<float>(r.lo));
      EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(r.hi));
    }
    EXPECT_EQ(p.ui_map, r.map);
    EXPECT_EQ(p.ctrl_type, r.ctrl);
    EXPECT_EQ(p.ctrl_ids, r.ids);
    if (r.ctrl == kSpin) {
      EXPECT_FLOAT_EQ(p.spin_scale, r.scale);
      // World distances get the universe edit type so that the field shows them in scene units;
      // other floats are edited as plain numbers.
      const int edit = r.type == TYPE_INT ? EDITTYPE_INT : (r.type == TYPE_WORLD ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT);
      EXPECT_EQ(p.edit_type, edit);
    }
    // The block a loaded object starts from holds the defaults.
    switch (r.type) {
      case TYPE_INT:
      case TYPE_BOOL: EXPECT_EQ(ob->pblock2->GetInt(r.id, 0), static_cast<int>(r.def)); break;
      case TYPE_FLOAT:
      case TYPE_WORLD: EXPECT_FLOAT_EQ(ob->pblock2->GetFloat(r.id, 0), static_cast<float>(r.def)); break;
      case TYPE_RGBA: EXPECT_EQ(ob->pblock2->GetPoint3(r.id, 0), Point3(0, 0, 0)); break;
      case TYPE_TEXMAP: EXPECT_EQ(ob->pblock2->GetTexmap(r.id, 0), nullptr); break;
      case TYPE_BITMAP: EXPECT_EQ(ob->pblock2->GetBitmap(r.id, 0), nullptr); break;
      // A row with a type not handled above fails instead of passing unchecked.
      default: ADD_FAILURE();
    }
  }
  ob->DeleteThis();
}

TEST_F(TraceObject, BlockLookupsAndObjectFacts) {
  qvTrace_obj* ob = NewTrace();
  // The index is ignored, even when negative: the object has a single block and returns it for
  // whatever is asked. The lookup by ID is strict and knows only 0.
  for (int i : {0, 1, 7, -1}) EXPECT_EQ(ob->GetParamBlock(i), ob->pblock2);
  EXPECT_EQ(ob->GetParamBlockByID(0), ob->pblock2);
  EXPECT_EQ(ob->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(ob->ClassID(), QVTRACE_CLASS_ID);
  EXPECT_EQ(Text(ob->GetObjectName()), L"QV Trace");
  MSTR node;
  ob->InitNodeName(node);
  EXPECT_EQ(std::wstring(node.data()), L"QV_Trace");
  EXPECT_TRUE(ob->HasUVW());
  // Switching generated mapping off has no effect; the object keeps reporting that it has mapping
  // coordinates.
  ob->SetGenUVW(FALSE);
  EXPECT_TRUE(ob->HasUVW());
  Ray r{Point3(0, 0, 10), Point3(0, 0, -1)};
  float at = 0;
  Point3 n;
  EXPECT_EQ(ob->IntersectRay(0, r, at, n), 0);
  // All twelve low bits are set, so a new object starts with everything still to be built.
  EXPECT_EQ(ob->dirtyMask, 0xFFF);
  EXPECT_TRUE(ob->TestAFlag(A_OBJ_CREATING));
  // No frame corner exists before the extension has been built, and -1 marks that.
  for (int c : ob->frameCorners) EXPECT_EQ(c, -1);
  ob->DeleteThis();
}

TEST_F(TraceObject, DragSetsWidthAndLengthAndCentresTheObject) {
  const struct {
    std::vector<host::MouseEvent> events;
    float width, length;
    Point3 at;
  } cases[] = {
      {host::DragFrom(Screen(0, 0), Screen(-20, 10)), 20.0f, 10.0f, Point3(-10, 5, 0)},
      {host::ClickAt(Screen(7, -3)), 0.0f, 0.0f, Point3(7, -3, 0)},
  };
  for (const auto& c : cases) {
    const host::CreationResult r = host::CreateWithMouse(GetQVTraceObjDesc(), c.events, view);
    auto* ob = dynamic_cast<qvTrace_obj*>(r.object);
    ASSERT_NE(ob, nullptr);
    EXPECT_FLOAT_EQ(ob->pblock2->GetFloat(kWidth, 0), c.width);
    EXPECT_FLOAT_EQ(ob->pblock2->GetFloat(kLength, 0), c.length);
    // The positions go through the view's conversion from screen to world, so they are compared
    // with a small tolerance.
    EXPECT_TRUE(r.node->GetNodeTM(0).GetTrans().Equals(c.at, 1e-4f)) << r.node->GetNodeTM(0).GetTrans().x;
    EXPECT_FALSE(ob->suspendSnap);
  }
  // Each new object starts from the defaults, whatever the previous one was set to.
  const host::CreationResult a = host::CreateWithMouse(GetQVTraceObjDesc(), host::ClickAt(Screen(1, 1)), view);
  // Changing the first object's seed would show in the second one if the class handed on the last
  // values used; the second must still have 12345.
  dynamic_cast<qvTrace_obj*>(a.object)->pblock2->SetValue(kSeed, 0, 7);
  const host::CreationResult b = host::CreateWithMouse(GetQVTraceObjDesc(), host::ClickAt(Screen(2, 2)), view);
  EXPECT_EQ(dynamic_cast<qvTrace_obj*>(b.object)->pblock2->GetInt(kSeed, 0), 12345);
}

TEST_F(TraceObject, TexmapSizeFollowsTheSystemUnitAtCreationOnly) {
  const struct {
    int type;
    float scale;
    float size;
  } cases[] = {
      {UNITS_CENTIMETERS, 1.0f, 300.0f}, {UNITS_METERS, 1.0f, 3.0f},       {UNITS_INCHES, 1.0f, 100.0f},
      {UNITS_CENTIMETERS, 2.54f, 300.0f / 2.54f}, {UNITS_MILLIMETERS, 1.0f, 3000.0f}, {UNITS_FEET, 2.0f, 8.33333f / 2},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SetSystemUnitInfo(c.type, c.scale));
    qvTrace_obj* ob = NewTrace();
    // The tolerance grows with the size, one part in 100000, because the expected values range
    // from 3 to 3000.
    EXPECT_NEAR(ob->pblock2->GetFloat(kTexmapSize, 0), c.size, c.size * 1e-5f) << c.type << " " << c.scale;
    // Setting it makes no key, even while animating.
    EXPECT_EQ(ob->pblock2->GetController(kTexmapSize), nullptr);
    ob->DeleteThis();
    // A loaded object keeps what its block holds.
    qvTrace_obj* loaded = NewTrace(true);
    // The block's default of 3 stays whatever the system unit is. Adapting it on loading would
    // change the texture of a saved scene opened under another unit.
    EXPECT_FLOAT_EQ(loaded->pblock2->GetFloat(kTexmapSize, 0), 3.0f);
    loaded->DeleteThis();
  }
}

TEST_F(TraceObject, CloneKeepsTheValuesInABlockOfItsOwnAndRebuildsEverything) {
  SetSystemUnitInfo(UNITS_METERS, 1.0f);
  qvTrace_obj* ob = NewTrace();
  ob->pblock2->SetValue(kTexmapSize, 0, 42.0f);
  ob->pblock2->SetValue(kWidth, 0, 8.0f);
  // The original is put into a settled state first, so the copy's full mask below cannot simply be
  // taken over from it.
  ob->dirtyMask = 0;
  ob->UpdateMesh(0);
  // The unit changes between the original and the copy on purpose. If cloning went through the
  // adaptation done for new objects, the size would turn to 300 instead of staying 42.
  SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f);
  auto* copy = dynamic_cast<qvTrace_obj*>(CloneRefHierarchy(ob));
  ASSERT_NE(copy, nullptr);
  // A block of its own is needed so that editing one object leaves the other alone, which the
  // width check at the end confirms: the copy goes to 2 and the original stays at 8.
  EXPECT_NE(copy->pblock2, ob->pblock2);
  EXPECT_FLOAT_EQ(copy->pblock2->GetFloat(kTexmapSize, 0), 42.0f);
  EXPECT_FLOAT_EQ(copy->pblock2->GetFloat(kWidth, 0), 8.0f);
  EXPECT_EQ(copy->dirtyMask, 0xFFF);
  // An empty validity interval holds no time at all, so the first request for the copy's mesh has
  // to build it. The pixels are not copied either.
  EXPECT_TRUE(copy->ivalid.Empty());
  EXPECT_EQ(copy->grid.pixels.size(), 0u);
  copy->pblock2->SetValue(kWidth, 0, 2.0f);
  EXPECT_FLOAT_EQ(ob->pblock2->GetFloat(kWidth, 0), 8.0f);
  copy->DeleteThis();
  ob->DeleteThis();
}

// The older block with every value off its current default: bools flipped,
// numbers raised, so a value that lands on a wrong id or stays at its
// default shows.
IParamBlock* OldBlockOffDefaults() {
  ParamVersionDesc* v = OldTraceVersions();
  IParamBlock* pb = CreateParameterBlock(v[0].desc, v[0].count, v[0].version);
  ParamBlockDesc2* desc = GetQVTraceParamBlockDesc();
  // The older block is addressed by position k and the current one by ID, so each position is
  // turned into its ID before the default is looked up.
  for (int k = 0; k < v[0].count; ++k) {
    const ParamID id = static_cast<ParamID>(v[0].desc[k].id);
    // This is ID 48, at position 47, which the current block does not have. It still gets a value,
    // so that loading has something to drop.
    if (desc->IDtoIndex(id) < 0) {
      pb->SetValue(k, 0, 7.0f);
      continue;
    }
    const ParamDef& d = desc->GetParamDef(id);
    switch (pb->GetParameterType(k)) {
      case TYPE_BOOL: pb->SetValue(k, 0, d.def_i ? 0 : 1); break;
      // The default moves by one; the seed, for example, becomes 12346, the value looked for after
      // the second round trip.
      case TYPE_INT: pb->SetValue(k, 0, d.def_i + 1); break;
      // World distances are plain floats in the older block and take this branch too. A width of 0
      // becomes 0.25.
      case TYPE_FLOAT: pb->SetValue(k, 0, d.def_f + 0.25f); break;
      default: pb->SetValue(k, 0, Point3(0.1f, 0.2f, 0.3f)); break;
    }
  }
  return pb;
}

TEST_F(TraceObject, OlderBlockLayoutFollowsTheIdRule) {
  ParamVersionDesc* v = OldTraceVersions();
  // The 54 entries are IDs 0 to 55 without 1 and 49, the bitmap and the texture map. So an ID is k
  // for position 0, k + 1 for positions 1 to 47 and k + 2 from 48 on; the rows below check both
  // sides of each gap.
  ASSERT_EQ(v[0].count, 54);
  EXPECT_EQ(v[0].version, 0u);
  const struct {
    int k;
    DWORD id;
    ParamType type;
    bool animatable;
  } rows[] = {
      {0, 0, TYPE_BOOL, false},   {1, 2, TYPE_BOOL, false},   {2, 3, TYPE_RGBA, true},
      {7, 8, TYPE_BOOL, true},   {8, 9, TYPE_FLOAT, true},   {10, 11, TYPE_INT, false},
      {16, 17, TYPE_FLOAT, true}, {47, 48, TYPE_FLOAT, true}, {48, 50, TYPE_INT, true},
      {50, 52, TYPE_INT, true},   {53, 55, TYPE_FLOAT, true}, {39, 40, TYPE_BOOL, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.k);
    EXPECT_EQ(v[0].desc[r.k].id, r.id);
    EXPECT_EQ(v[0].desc[r.k].type, r.type);
    EXPECT_EQ(v[0].desc[r.k].animatable != FALSE, r.animatable);
  }
}

TEST_F(TraceObject, SceneWithTheOlderBlockLoadsItsValuesByIdAndKeepsTheRestAtDefaults) {
  {
    qvTrace_obj* ob = NewTrace();
    INode* node = GetCOREInterface()->CreateObjectNode(ob);
    node->SetName(L"Old");
    // The older block takes the place of the current one as reference 0, so the scene is saved in
    // the older layout. The braces end the use of both pointers before the scene is reset below.
    ob->ReplaceReference(0, OldBlockOffDefaults());
  }
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_FALSE(bytes.empty());
  // The scene is emptied first, so the node found by name afterwards can only be the loaded one.
  host::ResetScene();
  const host::SceneIOResult r = host::LoadSceneFromBytes(bytes);
  ASSERT_TRUE(r.ok) << std::string(r.error.data(), r.error.data() + r.error.length());
  INode* node = GetCOREInterface()->GetINodeByName(L"Old");
  ASSERT_NE(node, nullptr);
  auto* ob = dynamic_cast<qvTrace_obj*>(node->GetObjectRef());
  ASSERT_NE(ob, nullptr);
  IParamBlock2* pb = ob->pblock2;
  ASSERT_NE(pb, nullptr);
  // The reference and the member have to name the same block; otherwise the object would read one
  // while the host saved or displayed the other.
  EXPECT_EQ(ob->GetReference(0), pb);
  EXPECT_EQ(pb->GetDesc(), GetQVTraceParamBlockDesc());
  ParamBlockDesc2* desc = GetQVTraceParamBlockDesc();
  ParamVersionDesc* v = OldTraceVersions();
  for (int k = 0; k < v[0].count; ++k) {
    const ParamID id = static_cast<ParamID>(v[0].desc[k].id);
    if (desc->IDtoIndex(id) < 0) continue;
    SCOPED_TRACE(id);
    const ParamDef& d = desc->GetParamDef(id);
    // The older type picks how to read the value. Floats and world distances are both read with
    // GetFloat, so the change of type does not matter here.
    switch (v[0].desc[k].type) {
      case TYPE_BOOL: EXPECT_EQ(pb->GetInt(id, 0), d.def_i ? 0 : 1); break;
      case TYPE_INT: EXPECT_EQ(pb->GetInt(id, 0), d.def_i + 1); break;
      case TYPE_FLOAT: EXPECT_FLOAT_EQ(pb->GetFloat(id, 0), d.def_f + 0.25f); break;
      default: EXPECT_TRUE(pb->GetPoint3(id, 0).Equals(Point3(0.1f, 0.2f, 0.3f), 1e-6f)); break;
    }
  }
  // What the older block did not have starts from its default.
  EXPECT_EQ(pb->GetBitmap(kBitmap, 0), nullptr);
  EXPECT_EQ(pb->GetTexmap(kTextureMap, 0), nullptr);
  EXPECT_EQ(pb->GetInt(kOptimizeRemoveCollinear, 0), 1);
  EXPECT_EQ(desc->IDtoIndex(48), -1);
  // The meshes are not restored from the file, so a loaded object starts with everything to build,
  // like a new one.
  EXPECT_EQ(ob->dirtyMask, 0xFFF);
  // Saved again, it is a current block.
  const std::vector<std::uint8_t> again = host::SaveSceneToBytes();
  host::ResetScene();
  ASSERT_TRUE(host::LoadSceneFromBytes(again).ok);
  node = GetCOREInterface()->GetINodeByName(L"Old");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(dynamic_cast<qvTrace_obj*>(node->GetObjectRef())->pblock2->GetInt(kSeed, 0), 12346);
}

TEST_F(TraceObject, AnOlderBlockOfAnotherLayoutRefusesTheScene) {
  ParamVersionDesc* v = OldTraceVersions();
  // The version is the right one but the last entry is missing, 53 instead of 54. The layout
  // itself has to match before values are taken over by ID.
  IParamBlock* shortBlock = CreateParameterBlock(v[0].desc, 53, 0);
  qvTrace_obj* ob = NewTrace();
  GetCOREInterface()->CreateObjectNode(ob)->SetName(L"Old");
  ob->ReplaceReference(0, shortBlock);
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  host::ResetScene();
  // The load fails as a whole and leaves no node behind, instead of bringing in an object with
  // half its values.
  EXPECT_FALSE(host::LoadSceneFromBytes(bytes).ok);
  EXPECT_EQ(GetCOREInterface()->GetINodeByName(L"Old"), nullptr);
}

TEST_F(TraceObject, CollapsesToAnEditableMeshOfItsMesh) {
  qvTrace_obj* ob = NewTrace();
  ob->pblock2->SetValue(kWidth, 0, 4.0f);
  ob->pblock2->SetValue(kLength, 0, 2.0f);
  Tab<Class_ID> ids;
  Tab<TSTR*> names;
  // The two tables run in parallel: names[0] is the label for the type in ids[0].
  ob->GetCollapseTypes(ids, names);
  ASSERT_EQ(ids.Count(), 1);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(ids[0], triObjectClassID);
  EXPECT_EQ(std::wstring(names[0]->data()), L"Editable Mesh");
  // The name was allocated for the caller, who has to delete it; the table holds only the pointer.
  delete names[0];
  ASSERT_TRUE(ob->CanConvertToType(triObjectClassID));
  // Nothing has asked for the mesh explicitly up to here, so the conversion itself has to see to
  // it that there are faces for time 0.
  auto* tri = dynamic_cast<TriObject*>(ob->ConvertToType(0, triObjectClassID));
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->GetMesh().getNumFaces(), ob->mesh.getNumFaces());
  // Without this the comparison above would also pass with two empty meshes.
  EXPECT_GT(tri->GetMesh().getNumFaces(), 0);
  // The converted object is separate from the original, and both have to be deleted.
  tri->DeleteThis();
  ob->DeleteThis();
}

TEST_F(TraceObject, FindNodesProcFindsTheNodeThatShowsTheObject) {
  qvTrace_obj* loose = NewTrace();
  INodeTab none;
  FindNodesProc noNode(none);
  // The search walks up from the object to whatever depends on it. With no node holding the object
  // it has to end with an empty table and no error.
  loose->DoEnumDependents(&noNode);
  EXPECT_EQ(none.Count(), 0);
  loose->DeleteThis();

  qvTrace_obj* ob = NewTrace();
  INode* node = GetCOREInterface()->CreateObjectNode(ob);
  INodeTab nodes;
  // The procedure writes into the table it was given, so the result is read from nodes and that
  // table has to outlive the search.
  FindNodesProc find(nodes);
  ob->DoEnumDependents(&find);
  // The node must be entered once only, even if the walk meets it along more than one path.
  ASSERT_EQ(nodes.Count(), 1);
  EXPECT_EQ(nodes[0], node);
}

}  // namespace
