// The Bezier float controller through its key interface, node visibility
// tracks, and specified normals of a mesh in the scene stream.
#include <gtest/gtest.h>

#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/node.h"
#include "host/scene_file.h"
#include "host/scene_io.h"
#include "host/triobj.h"
#include "test_classes.h"

using testing_host::FreshHost;

namespace {

// The instance is taken as an Animatable first and then narrowed to Control, with no check at run
// time, so the class ids must name a controller. Unless it is handed to a node, the caller ends it
// with DeleteThis.
Control* NewBezierFloat() {
  return static_cast<Control*>(static_cast<Animatable*>(
      GetCOREInterface()->CreateInstance(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID)));
}

float ValueAt(Control* c, TimeValue t) {
  // Starts at a value no test expects, so a GetValue that writes nothing shows up as a failure.
  float v = -99.0f;
  Interval iv = FOREVER;
  c->GetValue(t, &v, iv);
  return v;
}

// The key lives on this stack frame, so AppendKey has to copy what it needs before returning. It
// lands at the end whatever its time, and keys given out of order need SortKeys before the curve
// is read.
void AppendKey(IKeyControl* keys, TimeValue t, float value, DWORD flags) {
  IBezFloatKey key;
  key.time = t;
  key.val = value;
  key.flags = flags;
  keys->AppendKey(&key);
}

// Holds the step type in both the in and the out tangent bits, which the first test confirms
// through GetInTanType and GetOutTanType.
constexpr DWORD kStepInOut = 0x900;

}  // namespace

TEST(BezierFloatController, StepKeysAppendedOutOfOrderHoldTheirValuesAfterSorting) {
  FreshHost();
  Control* c = NewBezierFloat();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->SuperClassID(), CTRL_FLOAT_CLASS_ID);
  IKeyControl* keys = GetKeyControlInterface(c);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(GetInTanType(kStepInOut), BEZKEY_STEP);
  EXPECT_EQ(GetOutTanType(kStepInOut), BEZKEY_STEP);
  AppendKey(keys, 400, 1.0f, kStepInOut);
  AppendKey(keys, 399, 0.0f, kStepInOut);
  AppendKey(keys, 1000, 0.0f, 0);
  keys->SortKeys();
  ASSERT_EQ(keys->GetNumKeys(), 3);
  EXPECT_EQ(c->GetKeyTime(0), 399);
  EXPECT_EQ(c->GetKeyTime(1), 400);
  struct Case {
    TimeValue t;
    float value;
  };
  // Before the first key its value; a step tangent on either side holds the
  // earlier key's value; after the last key its value.
  for (const Case& k : {Case{0, 0.0f}, Case{399, 0.0f}, Case{400, 1.0f}, Case{700, 1.0f}, Case{2000, 0.0f}})
    EXPECT_FLOAT_EQ(ValueAt(c, k.t), k.value) << k.t;
  // Cuts off the key at 1000 and puts one with value 3 in its place, so that the held value 1 at
  // time 700 differs clearly from an interpolated one.
  keys->SetNumKeys(2);
  IBezFloatKey last;
  last.time = 1000;
  last.val = 3.0f;
  keys->AppendKey(&last);
  EXPECT_FLOAT_EQ(ValueAt(c, 700), 1.0f);  // the key at 400 steps out
  IBezFloatKey smooth;
  // Reads the key back first so that only its flags change; its time and value go back as they
  // were. Time 700 is halfway from 400 to 1000, and the value becomes halfway from 1 to 3.
  keys->GetKey(1, &smooth);
  smooth.flags = 0;
  keys->SetKey(1, &smooth);
  EXPECT_FLOAT_EQ(ValueAt(c, 700), 2.0f);
  c->DeleteThis();
}

TEST(BezierFloatController, SmoothTangentsBendAsBezierCurvesAndLinearOnesFollowTheirSegment) {
  FreshHost();
  // The same tangent types are shifted into the in or the out bits, so each constant sets one side
  // of the middle key and leaves the other smooth.
  constexpr DWORD kLinearIn = BEZKEY_LINEAR << TANGS_IN_SHIFT;
  constexpr DWORD kStepOut = BEZKEY_STEP << TANGS_OUT_SHIFT;
  struct Case {
    const char* what;
    float values[3];
    DWORD middle;
    float at50;  // halfway from the first key to the middle one
  };
  // For the smooth peak the first key's slope is 10 / 100 and the middle one's is 0. Halfway
  // along, a cubic gives the mean of the ends plus length * (slope difference) / 8: 5 + 100 * 0.1
  // / 8 = 6.25. Where both slopes equal the segment's, the extra term vanishes and 5 is left.
  const Case cases[] = {
      // The end key takes its segment's slope, the middle key the slope from
      // the first key to the last, here flat.
      {"smooth peak", {0, 10, 0}, 0, 6.25f},
      {"keys on a line stay on it", {0, 10, 20}, 0, 5.0f},
      {"a linear in tangent follows its segment", {0, 10, 0}, kLinearIn, 5.0f},
      {"a step out leaves the in tangent its own segment", {0, 10, 0}, kStepOut, 5.0f},
  };
  for (const Case& k : cases) {
    Control* c = NewBezierFloat();
    IKeyControl* keys = GetKeyControlInterface(c);
    for (int i = 0; i < 3; ++i) AppendKey(keys, i * 100, k.values[i], i == 1 ? k.middle : 0);
    EXPECT_NEAR(ValueAt(c, 50), k.at50, 1e-4f) << k.what;
    EXPECT_FLOAT_EQ(ValueAt(c, 100), k.values[1]) << k.what;
    if (k.middle == kStepOut) {
      // The step shows only after the middle key, where its value 10 is held instead of falling
      // towards 0.
      EXPECT_FLOAT_EQ(ValueAt(c, 150), 10.0f) << k.what;
    }
    c->DeleteThis();
  }
}

TEST(BezierFloatController, SetValueKeysWhileAnimatingAndUndoes) {
  FreshHost();
  Control* c = NewBezierFloat();
  float one = 1.0f, half = 0.5f;
  // With animation off this sets the rest value and makes no key, so the value is the same at
  // every time.
  c->SetValue(0, &one);
  EXPECT_EQ(c->NumKeys(), 0);
  EXPECT_FLOAT_EQ(ValueAt(c, 500), 1.0f);
  theHold.Begin();
  AnimateOn();
  // Inside the hold and with animation on, the same call makes a key at 100. Halfway from 1 at
  // time 0 to 0.5 at time 100 is 0.75.
  c->SetValue(100, &half);
  AnimateOff();
  theHold.Accept(L"Key");
  EXPECT_EQ(c->NumKeys(), 2);  // the rest value became a key at 0
  EXPECT_FLOAT_EQ(ValueAt(c, 50), 0.75f);
  // One undo takes back both keys and brings back the constant rest value.
  host::Undo();
  EXPECT_EQ(c->NumKeys(), 0);
  EXPECT_FLOAT_EQ(ValueAt(c, 100), 1.0f);
  // Empties the undo records while the controller still exists, so that none is left referring to
  // it after DeleteThis.
  theHold.Flush();
  c->DeleteThis();
}

TEST(NodeVisibility, FollowsItsControllerAndSurvivesASavedScene) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* node = ip->CreateObjectNode(CreateNewTriObject(), L"Piece");
  node->SetVisibility(0, 0.5f);
  EXPECT_FLOAT_EQ(node->GetVisibility(1000), 0.5f);
  EXPECT_EQ(node->GetVisController(), nullptr);
  Control* transform = NewDefaultMatrix3Controller();
  // A transform controller is not a float controller and is refused. The node has not taken it, so
  // the test still has to delete it; the accepted one further down is left to the node.
  EXPECT_FALSE(node->SetVisController(transform));
  transform->DeleteThis();

  Control* vis = NewBezierFloat();
  IKeyControl* keys = GetKeyControlInterface(vis);
  AppendKey(keys, 0, 0.0f, kStepInOut);
  AppendKey(keys, 320, 1.0f, kStepInOut);
  ASSERT_TRUE(node->SetVisController(vis));
  // One tick before the second key the step still holds 0, so neither a blend between the keys nor
  // a key moved by one tick would pass.
  EXPECT_FLOAT_EQ(node->GetVisibility(319), 0.0f);
  EXPECT_FLOAT_EQ(node->GetVisibility(320), 1.0f);

  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  // The node is looked up again by name, since the pointer from before the load must not be taken
  // for the loaded node.
  INode* loaded = ip->GetINodeByName(L"Piece");
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetVisController(), nullptr);
  EXPECT_EQ(loaded->GetVisController()->NumKeys(), 2);
  EXPECT_FLOAT_EQ(loaded->GetVisibility(319), 0.0f);
  EXPECT_FLOAT_EQ(loaded->GetVisibility(320), 1.0f);
}

namespace {

// With normals, the one face points at two of them: corners 0 and 2 at normal 0, corner 1 at
// normal 1. Only normal 1 is explicit, so a lost or shifted flag shows. The counts are set before
// any normal or face is indexed.
Mesh TriangleWithNormals(bool withNormals) {
  Mesh m;
  m.setNumVerts(3);
  m.setNumFaces(1);
  m.setVert(0, 0, 0, 0);
  m.setVert(1, 1, 0, 0);
  m.setVert(2, 0, 1, 0);
  m.faces[0].setVerts(0, 1, 2);
  if (withNormals) {
    m.SpecifyNormals();
    MeshNormalSpec* spec = m.GetSpecifiedNormals();
    spec->SetNumFaces(1);
    spec->SetNumNormals(2);
    spec->Normal(0) = Point3(0, 0, 1);
    spec->Normal(1) = Point3(0, 1, 0);
    spec->SetNormalExplicit(1, true);
    spec->Face(0).SpecifyNormalID(0, 0);
    spec->Face(0).SpecifyNormalID(1, 1);
    spec->Face(0).SetNormalID(2, 0);
  }
  return m;
}

std::vector<std::uint8_t> SavedMesh(const Mesh& m) {
  host::MemorySave save;
  // The mesh is written inside one outer chunk, and LoadSaved must open that chunk before LoadMesh
  // can find the mesh's own chunks. The id itself is not checked on loading.
  save.BeginChunk(0x10);
  host::SaveMesh(&save, m);
  save.EndChunk();
  return save.Bytes();
}

IOResult LoadSaved(const std::vector<std::uint8_t>& bytes, Mesh& m) {
  host::MemoryLoad load(bytes);
  if (load.OpenChunk() != IO_OK) return IO_ERROR;
  return host::LoadMesh(&load, m);
}

}  // namespace

TEST(MeshChunks, SpecifiedNormalsRoundTripAndAMeshWithoutThemLoadsWithout) {
  Mesh back;
  ASSERT_EQ(LoadSaved(SavedMesh(TriangleWithNormals(true)), back), IO_OK);
  const MeshNormalSpec* spec = back.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->GetNumFaces(), 1);
  ASSERT_EQ(spec->GetNumNormals(), 2);
  EXPECT_EQ(spec->Normal(1), Point3(0, 1, 0));
  EXPECT_TRUE(spec->GetNormalExplicit(1));
  EXPECT_FALSE(spec->GetNormalExplicit(0));
  EXPECT_EQ(spec->Face(0), TriangleWithNormals(true).GetSpecifiedNormals()->Face(0));

  Mesh plain;
  ASSERT_EQ(LoadSaved(SavedMesh(TriangleWithNormals(false)), plain), IO_OK);
  EXPECT_EQ(plain.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(plain.getNumFaces(), 1);
}

TEST(MeshChunks, ANormalIdOutsideTheNormalsIsRefused) {
  Mesh bad = TriangleWithNormals(true);
  // Only ids 0 and 1 exist, so 7 would index past the normals. It is saved without complaint, and
  // the loader has to catch it.
  bad.GetSpecifiedNormals()->Face(0).SetNormalID(2, 7);
  Mesh out = TriangleWithNormals(false);
  EXPECT_EQ(LoadSaved(SavedMesh(bad), out), IO_ERROR);
  EXPECT_EQ(out.GetSpecifiedNormals(), nullptr);  // left as it was
}
