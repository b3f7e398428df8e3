// The Rigid modifier's simulation in the scene stream: saved with its
// results, played back after loading without simulating, written back as
// loaded until the records are restored; old 2.0 scenes read, kept in their
// form and converted; damaged chunks load as a modifier without results.
#include <bit>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "falling_scene.h"
#include "host/scene_io.h"
#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"
#include "simulation/legacy_loaders.h"
#include "simulation/world_settings.h"
#include "support/host_fixtures.h"
#include "world/world.h"
#include "world_fixtures.h"

namespace {

using namespace Quarvex;
using Chunks = std::map<USHORT, std::vector<std::uint8_t>>;

// Each test writes the modifier into an in-memory chunk stream or builds such a stream by hand,
// loads it into a second modifier and compares meshes, records, parameters and saved bytes. Loaded
// results first wait in the controller as pending records, from which meshes play back and nodes
// are baked. Only a restore, a live bake or a rewind moves the controller off that loaded state,
// so the tests check the pending records before they take one of those steps. Current streams use
// chunks 9, 21 and 22, old ones chunks 9 to 20.
constexpr USHORT kOuter = 0x100;

// The modifier's chunks as saved, by id (the modifier's own flag chunk left out).
Chunks SavedChunks(QV_RIGID_MOD* mod, std::vector<std::uint8_t>* stream = nullptr) {
  // The modifier writes sibling chunks, so one outer chunk wraps them and gives the loader a
  // single parent to open before it walks the children.
  host::MemorySave save;
  save.BeginChunk(kOuter);
  EXPECT_EQ(mod->Save(&save), IO_OK);
  save.EndChunk();
  if (stream) *stream = save.Bytes();
  Chunks chunks;
  host::MemoryLoad load(save.Bytes());
  load.OpenChunk();
  while (load.OpenChunk() == IO_OK) {
    std::vector<std::uint8_t> bytes(load.CurChunkLength());
    ULONG n = 0;
    // A chunk that is not plain data, such as the host mesh, keeps its length but stays
    // zero-filled here, so comparing two results checks that chunk's size and not its content.
    if (load.CurChunkType() == DATA_CHUNK && !bytes.empty()) load.Read(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
    if (load.CurChunkID() != 0x4000) chunks[load.CurChunkID()] = bytes;
    load.CloseChunk();
  }
  return chunks;
}

// Chunks written by hand: data chunks by id in order, chunk 10 a host mesh.
std::vector<std::uint8_t> Stream(const std::vector<std::pair<USHORT, std::vector<char>>>& data, const Mesh* oldMesh) {
  // The pairs are written in the order given, without sorting, because one damaged case depends on
  // chunk 22 coming before chunk 21. The mesh goes directly after chunk 9, and only when one is
  // passed.
  host::MemorySave save;
  save.BeginChunk(kOuter);
  for (const auto& [id, bytes] : data) {
    save.BeginChunk(id);
    ULONG n = 0;
    if (!bytes.empty()) save.Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
    save.EndChunk();
    if (id == 9 && oldMesh) {
      save.BeginChunk(10);
      host::SaveMesh(&save, *oldMesh);
      save.EndChunk();
    }
  }
  save.EndChunk();
  return save.Bytes();
}

IOResult LoadInto(QV_RIGID_MOD* mod, const std::vector<std::uint8_t>& stream) {
  host::MemoryLoad load(stream);
  // Load expects to stand inside the outer chunk, so that is opened first. The stream itself must
  // end without an error even when the modifier rejects what it holds.
  EXPECT_EQ(load.OpenChunk(), IO_OK);
  const IOResult result = mod->Load(&load);
  EXPECT_FALSE(load.Failed()) << load.Error().ToUTF8().str();
  return result;
}

// Builds the bytes of a chunk by chained calls, four bytes per number with the lowest first,
// whatever the byte order of the machine.
struct Words {
  std::vector<char> bytes;
  Words& i(std::int32_t v) {
    // The shift is done on the unsigned value so that negative numbers keep their bit pattern: -5
    // becomes FB FF FF FF.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
    return *this;
  }
  // The bits are copied and not converted, so NaN and infinity reach the stream unchanged.
  Words& f(float v) { return i(std::bit_cast<std::int32_t>(v)); }
  // The count is in bytes, not in four-byte words.
  Words& zeros(int n) {
    bytes.insert(bytes.end(), static_cast<std::size_t>(n), 0);
    return *this;
  }
  // A transform as the old form stores it: four columns of four floats.
  Words& translation(float x, float y, float z) {
    for (float v : {1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, x, y, z, 1.f}) f(v);
    return *this;
  }
};

// Holds one simulated modifier over two cubes at height 4. Tests that need results call simulate
// first, then save, then load into copies on nodes of their own, so the original stays available
// for comparison.
class SceneData : public FallingScene {
 protected:
  void SetUp() override {
    FallingScene::SetUp();
    mod = AddRigidTwoCubes(TransMatrix(Point3(0.0f, 0.0f, 4.0f)), node);
    ASSERT_NE(mod, nullptr);
  }

  void simulate(int frames) {
    // Evaluating at frame 0 hands the input mesh to the controller before the first step needs it.
    EvalMesh(node, 0);
    for (int f = 0; f < frames; ++f) {
      mod->SyncControllerSettings(f * GetTicksPerFrame());
      world.simulate(false, {mod->controller.get()}, static_cast<float>(f), static_cast<float>(f + 1), 1.0f, false);
      // The world's changed flags are cleared after the step has seen them, so the next frame does
      // not take the same settings as changed again.
      world.intSettings.setAllChanged(false);
      world.floatSettings.setAllChanged(false);
    }
  }

  // A second modifier on a node of its own over the same input mesh, loaded from stream.
  QV_RIGID_MOD* loadedCopy(const std::vector<std::uint8_t>& stream, INode** nodeOut = nullptr) {
    INode* copy = AddMeshNode(qvtest::MakeHostTwoCubes());
    // The copy takes the original's transform so that its results can be compared with the
    // original's vertex by vertex.
    copy->SetNodeTM(0, node->GetNodeTM(0));
    EXPECT_TRUE(AddRigidModifier(copy));
    QV_RIGID_MOD* loaded = FindRigidModifier(copy->GetObjectRef());
    // Load has to report success for damaged streams too: the scene still opens, and only the
    // results are absent.
    EXPECT_EQ(LoadInto(loaded, stream), IO_OK);
    if (nodeOut) *nodeOut = copy;
    return loaded;
  }

  // The old form of the two cubes: one face list and one fragment per cube,
  // ten keys each moving up by a unit per frame; the second cube breaks off the first.
  static std::vector<char> OldFragments(std::int32_t secondCluster = 0, std::int32_t badFace = -1,
                                        float startFrame = 0.0f) {
    // With the default arguments this comes to 2120 bytes: 112 for the two face lists and the
    // counts, then 1004 for each fragment, of which 880 are its ten keys of 88 bytes.
    Words w;
    w.i(2).i(12);
    // A badFace of 0 or more replaces the fourth index of the first list. The mesh has faces 0 to
    // 23, so 999 points outside it.
    for (int f = 0; f < 12; ++f) w.i(f == 3 && badFace >= 0 ? badFace : f);
    w.i(12);
    for (int f = 12; f < 24; ++f) w.i(f);
    w.i(2);
    for (int k = 0; k < 2; ++k) {
      w.zeros(12).i(1).i(1).zeros(8).f(startFrame).zeros(12).i(0).translation(k ? 3.5f : 0.5f, 0.5f, 0.5f);
      // Fragment k uses one face list, the one with index k, and is followed by its ten keys.
      w.i(1).i(k).i(10);
      for (int n = 0; n < 10; ++n) w.zeros(24).translation(0.0f, 0.0f, static_cast<float>(n));
    }
    (void)secondCluster;
    return w.bytes;
  }
  static std::vector<char> OldClusters(std::int32_t first, std::int32_t second) {
    // Each pair is a parent index followed by the fragment it belongs to. (0, 0) makes fragment 0
    // its own parent and the parent of fragment 1, while (1, 0) makes the two parents of each
    // other.
    return Words().i(first).i(0).i(second).i(1).bytes;
  }
  static std::vector<char> OldSettings(std::int32_t fraction, std::int32_t rigid, std::int32_t mesh) {
    Words w;
    // The block is 352 bytes long, with the three values at byte offsets 304, 328 and 336 and
    // zeros everywhere else.
    w.zeros(304).i(fraction).zeros(20).i(rigid).zeros(4).i(mesh).zeros(12);
    return w.bytes;
  }
  static std::vector<std::uint8_t> OldScene(const std::vector<char>& fragments, const std::vector<char>& clusters,
                                            const std::vector<char>& settings, const Mesh& mesh) {
    // Chunks 11, 13 and 19 carry the byte counts of the chunks that follow them, so each count is
    // taken from the very bytes written. Empty settings give a count of 0 and an empty chunk 14.
    auto size = [](const std::vector<char>& b) { return Words().i(static_cast<std::int32_t>(b.size())).bytes; };
    return Stream({{9, Words().f(2.0f).bytes}, {11, size(fragments)}, {12, fragments}, {13, size(settings)},
                   {14, settings}, {15, Words().zeros(64).bytes}, {18, Words().i(7).bytes}, {19, size(clusters)},
                   {20, clusters}},
                  &mesh);
  }
  static Mesh CubesWithNormals() {
    Mesh m = qvtest::MakeHostTwoCubes();
    m.SpecifyNormals();
    MeshNormalSpec* spec = m.GetSpecifiedNormals();
    spec->SetNumFaces(m.getNumFaces());
    // One normal is shared by all corners, which is enough to show whether loading keeps specified
    // normals or drops them.
    spec->SetNumNormals(1);
    spec->Normal(0) = Point3(0, 0, 1);
    for (int f = 0; f < m.getNumFaces(); ++f)
      for (int c = 0; c < 3; ++c) spec->Face(f).SpecifyNormalID(c, 0);
    return m;
  }

  INode* node = nullptr;
  QV_RIGID_MOD* mod = nullptr;
};

// Compares three states with the original run: loaded but pending, saved again while pending, and
// restored. Vertices and bytes must match exactly, without a tolerance.
TEST_F(SceneData, ASavedRunPlaysBackLoadedAndSavesTheLoadedBytesUntilRestored) {
  simulate(30);
  std::vector<std::uint8_t> stream;
  const Chunks saved = SavedChunks(mod, &stream);
  ASSERT_EQ(saved.size(), 3u);
  float version = 0;
  std::memcpy(&version, saved.at(9).data(), 4);
  EXPECT_EQ(version, 2.3f);

  INode* copyNode = nullptr;
  QV_RIGID_MOD* loaded = loadedCopy(stream, &copyNode);
  EXPECT_FALSE(loaded->controller->pendingBodies.empty());
  // The frames lie at the start, middle and end of the 30 simulated ones.
  for (int frame : {0, 15, 29}) {
    const Mesh a = EvalMesh(node, frame), b = EvalMesh(copyNode, frame);
    ASSERT_EQ(a.getNumVerts(), b.getNumVerts());
    for (int i = 0; i < a.getNumVerts(); ++i) ASSERT_EQ(a.getVert(i), b.getVert(i)) << frame;
  }
  EXPECT_EQ(SavedChunks(loaded), saved) << "playback leaves the loaded bytes as they are";
  // Neither playback nor saving may restore the records, or the byte comparison above would no
  // longer test the pending state.
  EXPECT_FALSE(loaded->controller->pendingBodies.empty());
  loaded->controller->restorePendingBodies();
  EXPECT_EQ(SavedChunks(loaded), saved) << "a restored controller writes the blob it read";
  for (int frame : {0, 15, 29}) {
    const Mesh a = EvalMesh(node, frame), b = EvalMesh(copyNode, frame);
    for (int i = 0; i < a.getNumVerts(); ++i) ASSERT_EQ(a.getVert(i), b.getVert(i)) << frame;
  }
}

// The version chunk decides how the rest is read: 2.4 takes the same path as 2.3 and is remembered
// as 2.4, while intact chunks 21 and 22 without chunk 9 give no records.
TEST_F(SceneData, ALaterVersionReadsAsTheCurrentFormAndNoVersionReadsNothing) {
  simulate(5);
  const Chunks saved = SavedChunks(mod);
  auto blob = [&](float version) {
    return Stream({{9, Words().f(version).bytes}, {21, std::vector<char>(saved.at(21).begin(), saved.at(21).end())},
                   {22, std::vector<char>(saved.at(22).begin(), saved.at(22).end())}},
                  nullptr);
  };
  EXPECT_FALSE(loadedCopy(blob(2.4f))->controller->pendingBodies.empty());
  EXPECT_EQ(loadedCopy(blob(2.4f))->controller->blobVersion, 2.4f);
  const std::vector<std::uint8_t> noVersion =
      Stream({{21, std::vector<char>(saved.at(21).begin(), saved.at(21).end())},
              {22, std::vector<char>(saved.at(22).begin(), saved.at(22).end())}},
             nullptr);
  EXPECT_TRUE(loadedCopy(noVersion)->controller->pendingBodies.empty());
}

// In order, the cases are a size one byte too large, a negative size, a huge size, the blob ahead
// of its size, a blob cut in half, a two-byte version, an old size of 40 for 2120 bytes, and an
// old face index of 999.
TEST_F(SceneData, DamagedChunksLoadAsAModifierWithoutResults) {
  simulate(5);
  const Chunks saved = SavedChunks(mod);
  const std::vector<char> blob(saved.at(22).begin(), saved.at(22).end());
  const std::vector<char> version = Words().f(2.3f).bytes;
  std::vector<char> cut = blob;
  // The size chunk for this case gives the shortened length, so the two agree and the damage shows
  // only when the blob itself is read.
  cut.resize(cut.size() / 2);
  const std::vector<std::vector<std::pair<USHORT, std::vector<char>>>> cases = {
      {{9, version}, {21, Words().i(static_cast<std::int32_t>(blob.size()) + 1).bytes}, {22, blob}},
      {{9, version}, {21, Words().i(-5).bytes}, {22, blob}},
      {{9, version}, {21, Words().i(0x7fffffff).bytes}, {22, blob}},
      {{9, version}, {22, blob}, {21, Words().i(static_cast<std::int32_t>(blob.size())).bytes}},
      {{9, version}, {21, Words().i(static_cast<std::int32_t>(cut.size())).bytes}, {22, cut}},
      {{9, std::vector<char>{0, 0}}, {21, Words().i(static_cast<std::int32_t>(blob.size())).bytes}, {22, blob}},
      {{9, Words().f(2.0f).bytes}, {11, Words().i(40).bytes}, {12, OldFragments()}},
      {{9, Words().f(2.0f).bytes}, {11, Words().i(static_cast<std::int32_t>(OldFragments().size())).bytes},
       {12, OldFragments(0, 999)}},
  };
  const Mesh cubes = qvtest::MakeHostTwoCubes();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // Cases 6 and 7 are in the old form, which carries its mesh in chunk 10; the others need none.
    QV_RIGID_MOD* loaded = loadedCopy(Stream(cases[k], k >= 6 ? &cubes : nullptr));
    EXPECT_TRUE(loaded->controller->pendingBodies.empty()) << k;
    EXPECT_TRUE(loaded->controller->currentMesh.geometry.faces.empty()) << k;
  }
}

TEST_F(SceneData, AnOldScenePlaysBackAppliesItsSettingsOnceAndKeepsItsFormUntilReset) {
  const std::vector<std::uint8_t> stream =
      OldScene(OldFragments(), OldClusters(0, 0), OldSettings(1, 3, 2), CubesWithNormals());
  INode* oldNode = nullptr;
  QV_RIGID_MOD* old = loadedCopy(stream, &oldNode);
  QV_BT_MeshController& c = *old->controller;
  ASSERT_EQ(c.pendingBodies.size(), 2u);
  EXPECT_EQ(c.pendingBodies[1].parentIndex, 0);
  EXPECT_EQ(c.pendingBodies[0].fragmented, 0) << "the cube the second came from was replaced by it";
  // Ten keys, one per frame from start frame 0, put the last one at frame 9.
  EXPECT_EQ(c.pendingBodies[0].lifeEnd, 9.0f);
  EXPECT_EQ(c.pendingPieces[0].kind, 1);
  EXPECT_EQ(c.currentMesh.channels.count(QV_BT_Mesh::kNormalsChannel), 0u) << "its mesh loads without normals";

  // The settings block, once: old fraction code 1 is One Object.
  EvalMesh(oldNode, 0);
  EXPECT_EQ(old->pblock->GetInt(kRigidRigidType, 0), 3);
  EXPECT_EQ(old->pblock->GetInt(kRigidMeshType, 0), 2);
  EXPECT_EQ(old->pblock->GetInt(kRigidFractionType, 0), 2);
  // Changes a value the settings block has already set. If the block were applied at each
  // evaluation, the next one would put 3 back.
  old->pblock->SetValue(kRigidRigidType, 0, 1);
  EvalMesh(oldNode, 1);
  EXPECT_EQ(old->pblock->GetInt(kRigidRigidType, 0), 1);

  // Playback moves each cube up a unit per frame.
  const Mesh at0 = EvalMesh(oldNode, 0), at4 = EvalMesh(oldNode, 4);
  // Both cubes are visible together, 8 vertices each, because the first is not marked as broken
  // although the second names it as parent.
  ASSERT_EQ(at0.getNumVerts(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(at4.getVert(i).z - at0.getVert(i).z, 4.0f, 1e-5f) << i;

  // Evaluation has read the records and applied the settings by now, yet the save must still give
  // the old chunks, with fragments and settings byte for byte as loaded.
  const Chunks kept = SavedChunks(old);
  for (USHORT id : {9, 10, 11, 12, 13, 14, 15, 18, 19, 20}) EXPECT_EQ(kept.count(id), 1u) << id;
  EXPECT_EQ(kept.count(21), 0u);
  EXPECT_EQ(std::vector<char>(kept.at(12).begin(), kept.at(12).end()), OldFragments());
  EXPECT_EQ(std::vector<char>(kept.at(14).begin(), kept.at(14).end()), OldSettings(1, 3, 2));

  // Rewinding to before any possible frame discards the loaded results, and with them the old
  // form: the next save writes chunks 9, 21 and 22.
  c.rewindTo(-FLT_MAX, false);
  const Chunks current = SavedChunks(old);
  EXPECT_EQ(current.size(), 3u);
  EXPECT_EQ(current.count(21) + current.count(22), 2u);
}

TEST_F(SceneData, OldFractionCodesAndAMissingSettingsBlock) {
  struct Case {
    std::vector<char> settings;
    int fraction;
  };
  const int before = mod->pblock->GetInt(kRigidFractionType, 0);
  // Code 0 maps to 0 and code 2 to 1. The unknown code 5 leaves the fraction parameter as it was,
  // though the rest of its block still applies; an empty block changes nothing.
  for (const Case& k : {Case{OldSettings(0, 1, 0), 0}, Case{OldSettings(2, 1, 0), 1}, Case{OldSettings(5, 1, 0), before},
                        Case{{}, before}}) {
    INode* n = nullptr;
    QV_RIGID_MOD* old = loadedCopy(OldScene(OldFragments(), OldClusters(0, 0), k.settings, qvtest::MakeHostTwoCubes()), &n);
    // Set to 2 before the first evaluation, so the result tells whether the block was applied: its
    // own value is 1.
    old->pblock->SetValue(kRigidRigidType, 0, 2);
    EvalMesh(n, 0);
    EXPECT_EQ(old->pblock->GetInt(kRigidFractionType, 0), k.fraction);
    EXPECT_EQ(old->pblock->GetInt(kRigidRigidType, 0), k.settings.empty() ? 2 : 1);
  }
}

TEST_F(SceneData, OldLinksOutsideTheFragmentsAreRefusedAndACycleBakesInBoundedTime) {
  // With two fragments the valid parents are 0 and 1, so a link to 7 rejects all the records and
  // not just the one that holds it.
  EXPECT_TRUE(loadedCopy(OldScene(OldFragments(), OldClusters(0, 7), {}, qvtest::MakeHostTwoCubes()))
                  ->controller->pendingBodies.empty());
  INode* n = nullptr;
  QV_RIGID_MOD* cyclic = loadedCopy(OldScene(OldFragments(), OldClusters(1, 0), {}, qvtest::MakeHostTwoCubes()), &n);
  ASSERT_EQ(cyclic->controller->pendingBodies.size(), 2u);
  // The cycle alone does not send the bake round it; these values make each record look to its
  // parent for the time before frame 5.
  for (QV_BT_Body_Data& record : cyclic->controller->pendingBodies) {
    record.lifeStart = 5.0f;  // both gone before 5: the walk goes round
    record.stateBefore = 2;
    record.fragmented = -1;
  }
  INodeTab nodes;
  // No timer is needed: a walk that never ended would hang here. Each record still gets its node.
  cyclic->BakePendingBodies(nodes);
  EXPECT_EQ(nodes.Count(), 2);
}

// Fractional and negative starts are usable. At 1e9 neighbouring floats are 64 apart, so keys one
// frame apart could not have times of their own.
TEST_F(SceneData, OldFragmentsStartingAtNoUsableFrameAreRefused) {
  const struct {
    float start;
    bool loads;
  } cases[] = {{2.5f, true},
               {-40.0f, true},
               {std::numeric_limits<float>::quiet_NaN(), false},
               {std::numeric_limits<float>::infinity(), false},
               {1e9f, false}};
  for (const auto& c : cases) {
    QV_RIGID_MOD* old = loadedCopy(OldScene(OldFragments(0, -1, c.start), OldClusters(0, 0), {},
                                            qvtest::MakeHostTwoCubes()));
    EXPECT_EQ(old->controller->pendingBodies.size(), c.loads ? 2u : 0u) << c.start;
    // What loads writes a blob that reads back.
    std::vector<char> blob;
    // This runs for the refused cases as well, so a controller without records must also write a
    // blob that can be read.
    old->controller->serialize(blob);
    QV_BT_MeshController back(nullptr);
    EXPECT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok) << c.start;
  }
}

TEST_F(SceneData, ABakeOfPendingRecordsGivesTheNodesOfABakeOfTheRestoredBodies) {
  simulate(20);
  std::vector<std::uint8_t> stream;
  SavedChunks(mod, &stream);
  QV_RIGID_MOD* loaded = loadedCopy(stream);
  loaded->pblock->SetValue(kRigidAnimationEnd, 0, 20);
  INodeTab pending, live;
  // The pending bake has to come first, because it leaves the records in place while the live bake
  // restores them and empties the list.
  loaded->BakePendingBodies(pending);
  ASSERT_FALSE(loaded->controller->pendingBodies.empty());
  loaded->BakeLiveBodies(live);
  ASSERT_TRUE(loaded->controller->pendingBodies.empty());
  ASSERT_EQ(pending.Count(), 2);
  ASSERT_EQ(live.Count(), pending.Count());
  for (int j = 0; j < pending.Count(); ++j) {
    const Mesh& a = dynamic_cast<TriObject*>(pending[j]->GetObjectRef())->GetMesh();
    const Mesh& b = dynamic_cast<TriObject*>(live[j]->GetObjectRef())->GetMesh();
    ASSERT_EQ(a.getNumVerts(), b.getNumVerts());
    for (int i = 0; i < a.getNumVerts(); ++i) EXPECT_EQ(a.getVert(i), b.getVert(i));
    EXPECT_EQ(pending[j]->GetTMController()->NumKeys(), live[j]->GetTMController()->NumKeys());
    // The tolerance of 0 asks for identical transforms at each frame, not merely close ones.
    for (int f = 0; f < 20; ++f)
      EXPECT_TRUE(pending[j]->GetNodeTM(f * GetTicksPerFrame()).Equals(live[j]->GetNodeTM(f * GetTicksPerFrame()), 0.0f));
  }
}

}  // namespace
