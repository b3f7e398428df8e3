// The Clusters modifier as an object of the host: descriptor, block,
// references and sub-anims, clone, scene save and load, strings, the
// ranged reads of the clustering and the module's entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_block_read.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_param_ids.h"
#include "modifier/clusters_strings.h"
#include "clusters_scene.h"
#include "support/host_fixtures.h"

#ifdef QV_CLUSTERS_MODULE
#include <dlfcn.h>
#endif

namespace {

using namespace Kzt::Max;
using P = ClustersParam;

// Pins down what the host and saved scenes rely on: class identity, parameter ids, names, defaults
// and ranges, reference and sub-anim numbering, and the values that survive a clone or a save. The
// expected block is written out once as the kParams table and compared row by row with the real
// descriptor. Most other tests create a modifier with NewMod, work on its block and gizmo
// controller directly and delete it themselves, since no node holds it. The last test is compiled
// only when a built module is given and calls that module's exported functions.
std::wstring Text(const MCHAR* s) { return s ? std::wstring(s) : std::wstring(L"<none>"); }

// Adds nothing to the shared scene fixture; the separate name groups these tests.
class ClustersModifier : public clusterstest::ClustersScene {};

TEST_F(ClustersModifier, DescriptorAndStrings) {
  QVClustersModClassDesc* cd = GetQVClustersModDesc();
  EXPECT_EQ(cd->IsPublic(), TRUE);
  EXPECT_EQ(Text(cd->ClassName()), L"Quarvex Clusters");
  EXPECT_EQ(Text(cd->NonLocalizedClassName()), L"Quarvex Clusters");
  EXPECT_EQ(Text(cd->InternalName()), L"Quarvex Clusters");
  EXPECT_EQ(Text(cd->Category()), L"Quarvex");
  EXPECT_EQ(cd->SuperClassID(), static_cast<SClass_ID>(0x810));
  EXPECT_EQ(cd->ClassID(), Class_ID(0x69910002, 0x00026991));
  EXPECT_EQ(cd->HInstance(), host::ProcessModule());
  // Stops the test here if the count is wrong, since the next line asks for the block at index 0.
  ASSERT_EQ(cd->NumParamBlockDescs(), 1);
  EXPECT_EQ(cd->GetParamBlockDesc(0), GetClustersParamBlockDesc());
  // Texts live in storage of their own: reading one does not change another.
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  const MCHAR* category = GetString(IDS_CATEGORY);
  EXPECT_EQ(Text(GetString(IDS_LIB_DESCRIPTION)), L"Quarvex Clusters plugin");
  EXPECT_EQ(Text(GetString(IDS_EXPORT_TOOLTIP)), L"Export clusters to separate objects");
  EXPECT_EQ(Text(name), L"Quarvex Clusters");
  EXPECT_EQ(Text(category), L"Quarvex");
  // An unknown id, negative ones included, gives null and not an empty text; callers have to allow
  // for that.
  EXPECT_EQ(GetString(999), nullptr);
  EXPECT_EQ(GetString(-3), nullptr);
}

// One expected row of the block. Numbers are held as double to serve integer and float parameters
// alike; the largest, 10000000, is exact in both int and float, so the casts in the test lose
// nothing.
struct ParamRow {
  ParamID id;
  const wchar_t* name;
  ParamType2 type;
  int flags;
  // Compared for integer, boolean, float and world parameters; the 0 given for the string and the
  // point table is a filler.
  double def;
  // When false, lo and hi are not compared, and the test requires that the descriptor has no range
  // either.
  bool ranged;
  double lo, hi;
  int label;
  // 0 means that the parameter has no tooltip, and the lookup of its text is then skipped.
  int tooltip;
  ControlType2 ctrl;
  // Compared for spinners only; other controls carry 0 here.
  int editType;
  std::vector<int> ids;
  // String ids of the list entries in the order of the stored value, so entry 2 of
  // cluster_outside, id 234, is the text for the value 2.
  std::vector<int> items;
};

// The A marks animatable parameters; rows with kR alone are the list choices, checkboxes and the
// name, which cannot be animated.
constexpr int kAR = P_ANIMATABLE | P_RESET_DEFAULT;
constexpr int kR = P_RESET_DEFAULT;

// Rows follow the descriptor's index order and not the ids: seed has id 4 but comes first. A
// parameter added to or moved in the block needs the same change here, or every row after it is
// compared with the wrong parameter.
const ParamRow kParams[] = {
    {4, L"seed", TYPE_INT, kAR, 0, true, 0, 10000000, 207, 504, TYPE_SPINNER, EDITTYPE_INT, {1007, 1008}, {}},
    {0, L"pc_radius", TYPE_WORLD, kAR, 10, true, 0.0005, 10000000, 200, 500, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1000, 1001}, {}},
    {1, L"pc_numpoints", TYPE_INT, kAR, 30, true, 1, 10000000, 201, 501, TYPE_SPINNER, EDITTYPE_INT, {1002, 1003}, {}},
    {16, L"pc_custom_points", TYPE_POINT3_TAB, P_VARIABLE_SIZE, 0, false, 0, 0, 225, 0, TYPE_NONE_CTRL, 0, {}, {}},
    {20, L"pc_bias", TYPE_FLOAT, kAR, 0.5, true, 0, 1, 233, 522, TYPE_SPINNER, EDITTYPE_POS_FLOAT, {1034, 1035}, {}},
    {2, L"cluster_percentage", TYPE_FLOAT, kAR, 100, true, 0, 100, 202, 502, TYPE_SPINNER, EDITTYPE_POS_FLOAT, {1004, 1005}, {}},
    {3, L"cluster_outside", TYPE_INT, kR, 2, true, 0, 3, 203, 503, TYPE_INTLISTBOX, 0, {1006}, {204, 205, 234, 206}},
    {14, L"selection_mode", TYPE_INT, kR, 0, true, 0, 4, 219, 514, TYPE_INTLISTBOX, 0, {1025}, {220, 221, 222, 223, 224}},
    {5, L"cluster_scale", TYPE_FLOAT, kAR, 100, true, 0, 100, 208, 505, TYPE_SPINNER, EDITTYPE_POS_FLOAT, {1009, 1010}, {}},
    {6, L"cluster_color", TYPE_BOOL, kR, 0, false, 0, 0, 209, 506, TYPE_SINGLECHEKBOX, 0, {1011}, {}},
    {7, L"cluster_scale_outside", TYPE_BOOL, kR, 0, false, 0, 0, 210, 507, TYPE_SINGLECHEKBOX, 0, {1012}, {}},
    {8, L"pc_mode", TYPE_INT, kR, 0, true, 0, 1, 211, 508, TYPE_INTLISTBOX, 0, {1013}, {212, 213}},
    {19, L"pc_type", TYPE_INT, kR, 0, true, 0, 2, 229, 521, TYPE_INTLISTBOX, 0, {1029}, {230, 231, 232}},
    {12, L"cluster_connectivity", TYPE_BOOL, kR, 1, false, 0, 0, 217, 512, TYPE_SINGLECHEKBOX, 0, {1022}, {}},
    {9, L"pc_width", TYPE_WORLD, kAR, 10, true, 0.0005, 10000000, 214, 509, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1014, 1015}, {}},
    {10, L"pc_length", TYPE_WORLD, kAR, 10, true, 0.0005, 10000000, 215, 510, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1016, 1017}, {}},
    {11, L"pc_height", TYPE_WORLD, kAR, 10, true, 0.0005, 10000000, 216, 511, TYPE_SPINNER, EDITTYPE_UNIVERSE, {1018, 1019}, {}},
    {13, L"export_basename", TYPE_STRING, kR, 0, false, 0, 0, 218, 513, TYPE_EDITBOX, 0, {1023}, {}},
    {17, L"export_delete", TYPE_BOOL, kR, 1, false, 0, 0, 227, 519, TYPE_SINGLECHEKBOX, 0, {1027}, {}},
    {18, L"export_randomcolor", TYPE_BOOL, kR, 1, false, 0, 0, 228, 520, TYPE_SINGLECHEKBOX, 0, {1028}, {}},
};

// Booleans keep their default in the integer field too, so both types share one branch below.
bool IsIntType(ParamType2 t) { return t == TYPE_INT || t == TYPE_BOOL; }

TEST_F(ClustersModifier, BlockMatchesTheContractTable) {
  ParamBlockDesc2* d = GetClustersParamBlockDesc();
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(std::wstring(d->int_name.data()), L"clustersModifier");
  EXPECT_EQ(d->local_name, 0);
  EXPECT_EQ(d->cd, GetQVClustersModDesc());
  EXPECT_EQ(d->flags, 0x66);
  EXPECT_EQ(d->ref_no, 0);
  // Must hold before maps[0] and maps[1] are read.
  ASSERT_EQ(d->maps.size(), 2u);
  EXPECT_EQ(d->maps[0].dlg_template, 100);
  EXPECT_EQ(d->maps[0].title, 150);
  EXPECT_EQ(d->maps[0].rollup_flags, 0);
  EXPECT_EQ(d->maps[1].id, 1);
  EXPECT_EQ(d->maps[1].dlg_template, 101);
  EXPECT_EQ(d->maps[1].title, 151);
  EXPECT_EQ(d->maps[1].rollup_flags, APPENDROLL_CLOSED);
  for (const auto& m : d->maps) EXPECT_EQ(m.proc, nullptr);

  // Also protects the loop, which uses the same index for the descriptor and for kParams with its
  // 20 rows.
  ASSERT_EQ(d->Count(), 20);
  EXPECT_EQ(d->IDtoIndex(15), -1) << "id 15 is not used";
  for (int i = 0; i < d->Count(); ++i) {
    const ParamRow& row = kParams[i];
    const ParamDef& p = d->GetParamDefByIndex(i);
    // Names the parameter in failure messages. Narrowing character by character works because the
    // names are plain ASCII.
    SCOPED_TRACE(std::string(row.name, row.name + wcslen(row.name)));
    EXPECT_EQ(p.ID, row.id);
    EXPECT_EQ(std::wstring(p.int_name.data()), row.name);
    EXPECT_EQ(p.type, row.type);
    EXPECT_EQ(p.flags, row.flags);
    EXPECT_EQ(p.local_name, row.label);
    EXPECT_EQ(p.tooltip, row.tooltip);
    // Strings and point tables fall through both branches; the default of export_basename is
    // checked on a live modifier in the next test.
    if (IsIntType(row.type)) {
      EXPECT_EQ(p.def_i, static_cast<int>(row.def));
    } else if (row.type == TYPE_FLOAT || row.type == TYPE_WORLD) {
      EXPECT_FLOAT_EQ(p.def_f, static_cast<float>(row.def));
    }
    EXPECT_EQ(p.has_range, row.ranged);
    if (row.ranged && IsIntType(row.type)) {
      EXPECT_EQ(p.range_low_i, static_cast<int>(row.lo));
      EXPECT_EQ(p.range_high_i, static_cast<int>(row.hi));
    } else if (row.ranged) {
      EXPECT_FLOAT_EQ(p.range_low_f, static_cast<float>(row.lo));
      EXPECT_FLOAT_EQ(p.range_high_f, static_cast<float>(row.hi));
    }
    EXPECT_EQ(p.ctrl_type, row.ctrl);
    // The custom points have no control, so there is no map to compare for them.
    if (row.ctrl != TYPE_NONE_CTRL) {
      EXPECT_EQ(p.ui_map, 0);
    }
    EXPECT_EQ(p.ctrl_ids, row.ids);
    if (row.ctrl == TYPE_SPINNER) {
      EXPECT_EQ(p.edit_type, row.editType);
    }
    EXPECT_EQ(p.items, row.items);
    if (row.tooltip) {
      EXPECT_NE(GetString(row.tooltip), nullptr);
    }
    // Every row needs a label text, including the custom points, which have no control or tooltip.
    EXPECT_NE(GetString(row.label), nullptr);
    for (int item : row.items) EXPECT_NE(GetString(item), nullptr);
  }
  EXPECT_EQ(Text(GetString(234)), L"Single Cluster (Connectivity)");
  EXPECT_EQ(Text(GetString(206)), L"Keep As Elements");
}

TEST_F(ClustersModifier, ANewModifierHasDefaultsAnIdentityGizmoAndFitsOnce) {
  // Created but never applied or evaluated, so the values below are those of construction and the
  // fit is still pending.
  QVClusterMod* m = NewMod();
  ASSERT_NE(m->pblock, nullptr);
  ASSERT_NE(m->gizmoControl, nullptr);
  EXPECT_EQ(m->SuperClassID(), OSM_CLASS_ID);
  EXPECT_EQ(m->ClassID(), kClustersModClassID);
  EXPECT_EQ(Text(m->GetObjectName()), L"Quarvex Clusters");
  EXPECT_TRUE(m->fitPending);
  EXPECT_EQ(m->hParams, nullptr);
  // A default Matrix3 is the identity, so the gizmo starts at the object's origin with no rotation
  // or scale.
  EXPECT_EQ(Gizmo(m), Matrix3());
  EXPECT_EQ(m->pblock->GetInt(P::cluster_outside), 2);
  EXPECT_EQ(m->pblock->GetInt(P::cluster_connectivity), 1);
  EXPECT_EQ(Text(m->pblock->GetStr(P::export_basename)), L"Cluster_");
  EXPECT_EQ(m->pblock->Count(P::pc_custom_points), 0);
  EXPECT_EQ(m->ChannelsUsed(), 0x32u);
  EXPECT_EQ(m->ChannelsChanged(), 0x82u);
  EXPECT_EQ(m->InputType(), triObjectClassID);
  // An empty context is enough, as the answer must be true before anything was evaluated.
  ModContext mc;
  EXPECT_TRUE(m->DependOnTopology(mc));
  m->DeleteThis();
  // The argument marks creation during a scene load. A pending fit there would overwrite the gizmo
  // read from the scene at the first evaluation.
  QVClusterMod* loaded = NewMod(true);
  EXPECT_FALSE(loaded->fitPending) << "a modifier read from a scene keeps its gizmo";
  loaded->DeleteThis();
}

TEST_F(ClustersModifier, ReferencesSubAnimsAndBlocks) {
  QVClusterMod* m = NewMod();
  EXPECT_EQ(m->NumRefs(), 2);
  // Reference 0 is the block and 1 the gizmo controller. Any other index, negative ones too, must
  // give null and not reach past the two.
  EXPECT_EQ(m->GetReference(0), m->pblock);
  EXPECT_EQ(m->GetReference(1), m->gizmoControl);
  EXPECT_EQ(m->GetReference(2), nullptr);
  EXPECT_EQ(m->GetReference(-1), nullptr);
  EXPECT_EQ(m->NumSubs(), 2);
  EXPECT_EQ(m->SubAnim(0), m->pblock);
  EXPECT_EQ(m->SubAnim(1), m->gizmoControl);
  EXPECT_EQ(std::wstring(m->SubAnimName(0).data()), L"");
  EXPECT_EQ(std::wstring(m->SubAnimName(1).data()), L"Gizmo");
  // Sub-anim 0 answers -1 although the block is reference 0, so only the gizmo's track leads to a
  // reference.
  EXPECT_EQ(m->SubNumToRefNum(0), -1);
  EXPECT_EQ(m->SubNumToRefNum(1), 1);
  EXPECT_EQ(m->NumParamBlocks(), 1);
  EXPECT_EQ(m->GetParamBlock(0), m->pblock);
  // The index is ignored, whereas the lookup by id just below is strict and gives null for an
  // unknown id.
  EXPECT_EQ(m->GetParamBlock(3), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(0), m->pblock);
  EXPECT_EQ(m->GetParamBlockByID(1), nullptr);
  m->DeleteThis();
}

TEST_F(ClustersModifier, OnlyTheGizmoTakesAController) {
  QVClusterMod* m = NewMod();
  IParamBlock2* block = m->pblock;
  Control* first = m->gizmoControl;
  Control* other = NewDefaultMatrix3Controller();
  // A refused controller stays with the caller, which is why the same object can be offered again
  // for sub-anim 1 below.
  EXPECT_FALSE(m->AssignController(other, 0));
  EXPECT_EQ(m->pblock, block);
  EXPECT_EQ(m->gizmoControl, first);
  // The number is right but the object is not a controller, so checking the index alone would not
  // be enough.
  EXPECT_FALSE(m->AssignController(block, 1)) << "a block is no controller";
  EXPECT_EQ(m->gizmoControl, first);
  // From here the modifier holds the new controller, so the test does not delete it and no longer
  // touches the old one.
  EXPECT_TRUE(m->AssignController(other, 1));
  EXPECT_EQ(m->gizmoControl, other);
  EXPECT_EQ(m->GetReference(1), other);
  Control* spare = NewDefaultMatrix3Controller();
  EXPECT_FALSE(m->AssignController(spare, 2));
  // Refused and therefore held by nobody else, so the test deletes it.
  spare->DeleteThis();
  m->DeleteThis();
}

TEST_F(ClustersModifier, ACloneCopiesBlockAndGizmoAndNeverRefits) {
  QVClusterMod* m = NewMod();
  // Values unlike the defaults, so a copy that was merely built anew would not pass.
  m->pblock->SetValue(P::seed, 0, 77);
  m->pblock->SetValue(P::export_basename, 0, L"Part_");
  SetXFormPacket moved(TransMatrix(Point3(1.0f, 2.0f, 3.0f)));
  m->gizmoControl->SetValue(0, &moved);
  RemapDir remap;
  auto* copy = static_cast<QVClusterMod*>(m->Clone(remap));
  ASSERT_NE(copy, nullptr);
  // The original still has its fit pending, so the flag must be cleared in the copy and not
  // copied; otherwise the first evaluation would replace the gizmo moved above.
  EXPECT_FALSE(copy->fitPending);
  EXPECT_NE(copy->pblock, m->pblock);
  EXPECT_NE(copy->gizmoControl, m->gizmoControl);
  EXPECT_EQ(copy->pblock->GetInt(P::seed), 77);
  EXPECT_EQ(Text(copy->pblock->GetStr(P::export_basename)), L"Part_");
  EXPECT_EQ(Gizmo(copy).GetTrans(), Point3(1.0f, 2.0f, 3.0f));
  // Writing to the copy shows that the blocks are separate: the original must still read 77, not
  // 5.
  copy->pblock->SetValue(P::seed, 0, 5);
  EXPECT_EQ(m->pblock->GetInt(P::seed), 77);
  copy->DeleteThis();
  m->DeleteThis();
}

TEST_F(ClustersModifier, SaveAndLoadKeepTheBlockAndTheGizmo) {
  INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
  // The mesh has to be set before the modifier is applied, because afterwards the node refers to a
  // derived object and this cast would be wrong.
  static_cast<TriObject*>(node->GetObjectRef())->GetMesh() = qvtest::MakeHostUnitCube();
  node->SetName(L"Box");
  QVClusterMod* m = NewMod();
  host::ApplyModifier(node, m);
  // Each value differs from its default, for example 2.5 against 10 and 12 against 30, so a load
  // that dropped one would be noticed.
  m->pblock->SetValue(P::pc_radius, 0, 2.5f);
  m->pblock->SetValue(P::pc_numpoints, 0, 12);
  m->pblock->SetValue(P::cluster_outside, 0, 3);
  m->pblock->SetValue(P::cluster_connectivity, 0, 0);
  m->pblock->SetValue(P::export_basename, 0, L"Chunk");
  // The table starts empty, so it is given its size before the writes by index.
  m->pblock->SetCount(P::pc_custom_points, 2);
  m->pblock->SetValue(P::pc_custom_points, 0, Point3(1.0f, 2.0f, 3.0f), 0);
  m->pblock->SetValue(P::pc_custom_points, 0, Point3(-4.0f, 5.0f, 6.0f), 1);
  const Matrix3 moved = RotateZMatrix(0.5f) * TransMatrix(Point3(3.0f, 0.0f, -1.0f));
  SetXFormPacket set(moved);
  m->gizmoControl->SetValue(0, &set);

  // Nothing was evaluated, so the modifier is saved with its fit still pending; the loaded one
  // must nevertheless not fit.
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_FALSE(bytes.empty());
  // Clears the scene so that the node found by name below can come only from the bytes; node and m
  // must not be used any more.
  host::ResetScene();
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  INode* loadedNode = GetCOREInterface()->GetINodeByName(L"Box");
  ASSERT_NE(loadedNode, nullptr);
  IDerivedObject* derived = host::GetDerivedObject(loadedNode);
  ASSERT_NE(derived, nullptr);
  ASSERT_EQ(derived->NumModifiers(), 1);
  // The checked cast yields null if the loader produced some other class, for instance because the
  // class id was not recognised.
  auto* loaded = dynamic_cast<QVClusterMod*>(derived->GetModifier(0));
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->fitPending);
  EXPECT_EQ(loaded->pblock->GetFloat(P::pc_radius), 2.5f);
  EXPECT_EQ(loaded->pblock->GetInt(P::pc_numpoints), 12);
  EXPECT_EQ(loaded->pblock->GetInt(P::cluster_outside), 3);
  EXPECT_EQ(loaded->pblock->GetInt(P::cluster_connectivity), 0);
  EXPECT_EQ(Text(loaded->pblock->GetStr(P::export_basename)), L"Chunk");
  ASSERT_EQ(loaded->pblock->Count(P::pc_custom_points), 2);
  EXPECT_EQ(loaded->pblock->GetPoint3(P::pc_custom_points, 0, 1), Point3(-4.0f, 5.0f, 6.0f));
  EXPECT_EQ(loaded->pblock->GetFloat(P::pc_bias), 0.5f) << "an untouched value keeps its default";
  // Compared exactly and not within a tolerance, since saving must keep the floats of the matrix
  // unchanged.
  EXPECT_EQ(Gizmo(loaded), moved);
}

TEST_F(ClustersModifier, TheClusteringReadsValuesWithinTheirRanges) {
  QVClusterMod* m = NewMod();
  IParamBlock2* pb = m->pblock;
  const CloudSettings defaults = ReadCloudSettings(pb, 0);
  EXPECT_EQ(defaults.numPoints, 30);
  EXPECT_EQ(defaults.radius, 10.0f);
  const ClusteringOptions plain = ReadClusteringOptions(pb, 0);
  // The block holds a percentage and the clustering takes a fraction: 100 becomes 1.0.
  EXPECT_EQ(plain.percentage, 1.0f);
  EXPECT_EQ(plain.outsideMode, 2);
  EXPECT_TRUE(plain.connectivity);
  EXPECT_EQ(plain.bias, 1.0f) << "the bias counts only for points per element";

  // Values the block takes from C++ or a scene without their ranges.
  pb->SetValue(P::pc_numpoints, 0, 0);
  pb->SetValue(P::pc_radius, 0, -4.0f);
  pb->SetValue(P::pc_width, 0, 0.0f);
  // NaN fails every ordered comparison, so a clamp alone cannot be relied on to bring it into
  // range; the parameter's default is expected in its place.
  pb->SetValue(P::pc_height, 0, std::numeric_limits<float>::quiet_NaN());
  pb->SetValue(P::seed, 0, -9);
  pb->SetValue(P::cluster_percentage, 0, 250.0f);
  pb->SetValue(P::cluster_outside, 0, 7);
  pb->SetValue(P::selection_mode, 0, -1);
  // Selects points per element. Without it the bias would read as 1 whatever the block held, and
  // the clamping of 3.0 would not be tested.
  pb->SetValue(P::pc_type, 0, 1);
  pb->SetValue(P::pc_bias, 0, 3.0f);
  const CloudSettings s = ReadCloudSettings(pb, 0);
  // Values below the range rise to its lower end: 0 points become 1, and a radius of -4 becomes
  // 0.0005.
  EXPECT_EQ(s.numPoints, 1);
  EXPECT_EQ(s.radius, 0.0005f);
  EXPECT_EQ(s.size.x, 0.0005f);
  EXPECT_EQ(s.size.z, 10.0f) << "NaN reads as the default";
  EXPECT_EQ(s.seed, 0);
  const ClusteringOptions o = ReadClusteringOptions(pb, 0);
  // 250 is first limited to 100 and then turned into the fraction 1.0; dividing alone would give
  // 2.5.
  EXPECT_EQ(o.percentage, 1.0f);
  // The upper end is the last list entry, so 7 becomes 3.
  EXPECT_EQ(o.outsideMode, 3);
  EXPECT_EQ(o.selectionMode, 0);
  EXPECT_EQ(o.bias, 1.0f);
  m->DeleteThis();
}

#ifdef QV_CLUSTERS_MODULE
// Uses no fixture, as it needs the loaded module and not a scene.
TEST(ClustersModule, EntryPointsAnswerAsTheHostExpects) {
  const host::LoadResult r = host::LoadPlugin(host::utf8_to_wide(QV_CLUSTERS_MODULE));
  ASSERT_TRUE(r.ok) << host::wide_to_utf8(r.message);
  // With RTLD_NOLOAD this returns a handle only if the library is already loaded, so the symbols
  // come from the copy that the host loaded and not from a second one.
  void* dl = dlopen(QV_CLUSTERS_MODULE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(dl, nullptr);
  auto classDesc = reinterpret_cast<LibClassDescProc>(dlsym(dl, "LibClassDesc"));
  auto version = reinterpret_cast<LibVersionProc>(dlsym(dl, "LibVersion"));
  auto count = reinterpret_cast<LibNumberClassesProc>(dlsym(dl, "LibNumberClasses"));
  auto description = reinterpret_cast<LibDescriptionProc>(dlsym(dl, "LibDescription"));
  auto init = reinterpret_cast<LibInitializeProc>(dlsym(dl, "LibInitialize"));
  auto shutdown = reinterpret_cast<LibShutdownProc>(dlsym(dl, "LibShutdown"));
  // Each symbol must be found before it is called, since dlsym gives null for a missing one.
  ASSERT_TRUE(classDesc && version && count && description && init && shutdown);
  EXPECT_EQ(count(), 1);
  // The module has a single class, and its descriptor is returned for any index tried here, not
  // null for one out of range.
  EXPECT_EQ(classDesc(5), classDesc(0));
  EXPECT_EQ(classDesc(0)->ClassID(), Class_ID(0x69910002, 0x00026991));
  EXPECT_EQ(version(), 0x65904000u);
  EXPECT_EQ(Text(description()), L"Quarvex Clusters plugin");
  EXPECT_EQ(init(), TRUE);
  EXPECT_EQ(shutdown(), TRUE);
  // Gives back the reference taken by dlopen above; the one taken by the host's own load is
  // separate.
  dlclose(dl);
}
#endif

}  // namespace
