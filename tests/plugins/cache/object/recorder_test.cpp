// The recorder end to end on stand-in nodes: what the file holds against
// the nodes it was made from, the sample grid, topology ranges,
// deformation, the empty recording, the node list and its undo, the other
// objects on the file, and the material library.
#include <gtest/gtest.h>

#include <cmath>

#include "file/reader_registry.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/mtl.h"
#include "host/requests.h"
#include "host/triobj.h"
#include "object/cache_params.h"
#include "object/record_topology.h"
#include "recorder_fixture.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

using Recorder = RecorderScene;

// Step keys: the node is hidden from frame from until frame to.
void HideBetween(INode* node, int from, int to) {
  // The visibility track is built by hand so that its keys are steps. Interpolated keys would give
  // values between 0 and 1 around the change, and every value above 0 counts as visible.
  Control* vis = static_cast<Control*>(
      GetCOREInterface()->CreateInstance(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID));
  IKeyControl* keys = GetKeyControlInterface(vis);
  const auto key = [keys](TimeValue t, float v) {
    IBezFloatKey k;
    k.time = t;
    k.val = v;
    k.flags = 0x900;  // step in and out
    keys->AppendKey(&k);
  };
  // The key at tick 0 keeps the node visible up to the first change. For from 23 and to 43 the
  // value is 1 before tick 3680, 0 from there on, and 1 again from tick 6880.
  key(0, 1.0f);
  key(from * 160, 0.0f);
  key(to * 160, 1.0f);
  // A failing ASSERT returns only from this helper; the calling test goes on, with the failure
  // recorded.
  ASSERT_TRUE(node->SetVisController(vis));
}

TEST_F(Recorder, TenAnimatedBoxesMatchTheirTransformsAndVisibilityAtEverySample) {
  INode* cacheNode = nullptr;
  qvCache_obj* obj = NewRecorder(0, 100, 1.0f, &cacheNode);
  const std::vector<INode*> boxes = AddAnimatedBoxes(10, 100);
  // The hidden spans are staggered: box 0 from frame 20 to 40, box 3 from 23 to 43, box 7 from 27
  // to 47. A flag stored for the wrong node or shifted by a sample therefore shows up.
  for (int i : {0, 3, 7}) HideBetween(boxes[static_cast<std::size_t>(i)], 20 + i, 40 + i);
  List(obj, boxes);
  const std::wstring file = In("boxes.qvc");
  ASSERT_TRUE(obj->record(file.c_str(), true));

  const ParsedCache c = ParseFile(file);
  ASSERT_TRUE(c.ok) << c.why;
  EXPECT_EQ(c.version, 2);
  EXPECT_EQ(c.start, 0);
  // Times in the file are ticks: frame 100 times 160 is 16000. Both ends are sampled, so a step of
  // 160 gives 16000 / 160 + 1 = 101 samples.
  EXPECT_EQ(c.end, 16000);
  EXPECT_EQ(c.step, 160);
  ASSERT_EQ(c.N, 10);
  ASSERT_EQ(c.S, 101);
  EXPECT_EQ(c.hasVis, 1);
  for (int s = 0; s < c.S; ++s) {
    const TimeValue t = s * 160;
    for (int n = 0; n < c.N; ++n) {
      INode* box = boxes[static_cast<std::size_t>(n)];
      const Matrix3 tm = box->GetObjTMAfterWSM(t);
      // Samples are indexed by time first and node second. The transform is twelve floats, four
      // rows of three, with the translation in the last row, so its x is tm[9].
      const ParsedCache::Rec& rec = c.samples[static_cast<std::size_t>(s)][static_cast<std::size_t>(n)];
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) ASSERT_NEAR(rec.tm[3 * r + k], tm.GetRow(r)[k], 1e-5f) << "sample " << s << " box " << n;
      // The file holds a flag, not the visibility value: anything above zero is written as 1.
      ASSERT_EQ(rec.visible, box->GetVisibility(t) > 0.0f ? 1 : 0) << "sample " << s << " box " << n;
    }
  }

  // The object plays the new file: every box where its node is.
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), file);
  // Both frames lie outside the hidden spans, which run from frame 20 to 47, so all ten boxes are
  // in the mesh and 10 * 8 = 80 vertices are expected.
  for (int frame : {10, 75}) {
    const Mesh& m = MeshAt(cacheNode, frame);
    ASSERT_EQ(m.getNumVerts(), 80);
    for (int n = 0; n < 10; ++n) {
      INode* box = boxes[static_cast<std::size_t>(n)];
      const Matrix3 tm = box->GetObjTMAfterWSM(frame * 160);
      const Mesh& own = static_cast<TriObject*>(box->GetObjectRef())->GetMesh();
      for (int v = 0; v < 8; ++v) {
        const Point3 want = own.verts[static_cast<std::size_t>(v)] * tm;
        // The played mesh joins the nodes in list order, so box n owns the eight vertices from 8 *
        // n on; box 3 starts at vertex 24. The tolerance is wider than for the matrices since the
        // error grows with the distance from the origin.
        const Point3 got = m.verts[static_cast<std::size_t>(8 * n + v)];
        ASSERT_NEAR(Length(got - want), 0.0f, 1e-4f) << "frame " << frame << " box " << n;
      }
    }
  }
}

TEST_F(Recorder, TheEndSnapsDownOntoTheSampleGrid) {
  qvCache_obj* obj = NewRecorder(0, 10, 3.0f);
  List(obj, AddAnimatedBoxes(1, 10));
  const std::wstring file = In("grid.qvc");
  ASSERT_TRUE(obj->record(file.c_str(), true));
  const ParsedCache c = ParseFile(file);
  ASSERT_TRUE(c.ok) << c.why;
  EXPECT_EQ(c.start, 0);
  // Steps of 3 from frame 0 reach 3, 6 and 9, and the next would pass frame 10. The last sample is
  // therefore at 9 * 160 = 1440 ticks, which makes four samples 480 ticks apart.
  EXPECT_EQ(c.end, 1440);
  EXPECT_EQ(c.step, 480);
  EXPECT_EQ(c.S, 4);
  // The range parameters follow the recording.
  EXPECT_EQ(obj->pblock2->GetInt(kPlayStart), 0);
  EXPECT_EQ(obj->pblock2->GetInt(kExplodeStart), 0);
  // The explode range keeps the end that was asked for, frame 10, although the last sample is at
  // frame 9.
  EXPECT_EQ(obj->pblock2->GetInt(kExplodeEnd), 10);
}

TEST_F(Recorder, ANodeListedTwiceIsRecordedOnceAndTheListKeepsOrder) {
  qvCache_obj* obj = NewRecorder(0, 5);
  const std::vector<INode*> boxes = AddAnimatedBoxes(2, 5);
  boxes[0]->SetName(L"First");
  boxes[1]->SetName(L"Second");
  // The first mention decides a node's place: Second, First, Second is recorded as Second, First.
  List(obj, {boxes[1], boxes[0], boxes[1]});
  const std::wstring file = In("twice.qvc");
  ASSERT_TRUE(obj->record(file.c_str(), true));
  const ParsedCache c = ParseFile(file);
  ASSERT_TRUE(c.ok) << c.why;
  ASSERT_EQ(c.N, 2);
  EXPECT_EQ(c.nodes[0].name, "Second");
  EXPECT_EQ(c.nodes[1].name, "First");
}

// Recording 0 to 30 in steps of 1 at 30 frames per second.
TEST_F(Recorder, TopologyChangesSplitANodeIntoRangesOfConstantTopology) {
  const struct {
    int breakFrame;
    std::vector<TimeValue> firsts, lasts;
  } cases[] = {
      {12, {0, 1920}, {1760, 4800}},
      {29, {0, 4640}, {4480, 4800}},
      {30, {0}, {4800}},  // the end frame itself is not sampled
      {0, {0}, {4800}},   // the change into the first frame opens nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.breakFrame);
    INode* node = AddBreakingNode(c.breakFrame);
    std::vector<TimeValue> firsts, lasts;
    // Range i runs from firsts[i] to lasts[i], both included. For a break at frame 12 the first
    // range closes at sample 11, tick 1760, and the next opens at sample 12, tick 1920. The last
    // range ends at the end of the recording, 30 * 160 = 4800, even though frame 30 is not looked
    // at.
    ASSERT_TRUE(splitNodeByTopology(node, 0.0f, 30.0f, 1.0f, firsts, lasts));
    EXPECT_EQ(firsts, c.firsts);
    EXPECT_EQ(lasts, c.lasts);
  }
}

TEST_F(Recorder, WithTopologyOnEachRangeIsAnEntryWithItsOwnMeshAndVisibility) {
  qvCache_obj* obj = NewRecorder(0, 30);
  obj->pblock2->SetValue(kRecWriteTopology, 0, 1);
  INode* breaking = AddBreakingNode(12);
  INode* box = AddAnimatedBoxes(1, 30)[0];
  List(obj, {breaking, box});
  const std::wstring file = In("topology.qvc");
  ASSERT_TRUE(obj->record(file.c_str(), true));
  const ParsedCache c = ParseFile(file);
  ASSERT_TRUE(c.ok) << c.why;
  // The breaking node becomes two entries, one for each of its ranges, ahead of the plain box that
  // follows it in the list.
  ASSERT_EQ(c.N, 3);
  // Each entry's mesh is taken at its first tick.
  EXPECT_EQ(c.nodes[0].F, 12);
  EXPECT_EQ(c.nodes[1].F, 24);
  EXPECT_EQ(c.nodes[2].F, 12);
  for (int s = 0; s < c.S; ++s) {
    const TimeValue t = s * 160;
    // The two entries of the breaking node take turns: at tick 1760 the flags are 1 and 0, at 1920
    // they are 0 and 1. No sample shows both halves of the history or neither, so playback
    // switches meshes without a gap.
    EXPECT_EQ(c.samples[static_cast<std::size_t>(s)][0].visible, t <= 1760 ? 1 : 0) << t;
    EXPECT_EQ(c.samples[static_cast<std::size_t>(s)][1].visible, t >= 1920 ? 1 : 0) << t;
    EXPECT_EQ(c.samples[static_cast<std::size_t>(s)][2].visible, 1) << t;
  }
}

float Rise(float frame) { return 0.1f * frame; }

TEST_F(Recorder, ADeformingObjectGivesAVersion3FileWhosePlaybackShowsItsPositions) {
  INode* cacheNode = nullptr;
  qvCache_obj* obj = NewRecorder(0, 10, 1.0f, &cacheNode);
  obj->pblock2->SetValue(kRecWriteDeform, 0, 1);
  const Mesh base = qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1));
  INode* still = AddAnimatedBoxes(1, 10, L"Still")[0];
  INode* wave = AddRecordableWave(L"Wave", base, &Rise);
  // The deforming one goes first whatever the list's order.
  List(obj, {still, wave});
  const std::wstring file = In("deform.qvc");
  ASSERT_TRUE(obj->record(file.c_str(), true));
  const ParsedCache c = ParseFile(file);
  ASSERT_TRUE(c.ok) << c.why;
  EXPECT_EQ(c.version, 3);
  ASSERT_EQ(c.N, 2);
  EXPECT_EQ(c.nodes[0].name, "Wave");
  // Both progress counters have to be back at -1 once the run is over.
  EXPECT_EQ(obj->progressDone, -1);
  EXPECT_EQ(obj->progressTotal, -1);
  for (int frame : {0, 4, 7}) {
    const Mesh& m = MeshAt(cacheNode, frame);
    ASSERT_GE(m.getNumVerts(), 16);
    // The wave was recorded first, so its vertices open the played mesh. Vertex 0 is expected to
    // rise, by 0.7 at frame 7, while vertex 1 stays at its base height; moving the whole box would
    // fail the second check.
    EXPECT_NEAR(m.verts[0].z, base.verts[0].z + Rise(static_cast<float>(frame)), 1e-4f) << frame;
    EXPECT_NEAR(m.verts[1].z, base.verts[1].z, 1e-4f) << frame;
  }
}

TEST_F(Recorder, NothingToCacheSaysSoUnlessQuietAndLeavesTheFileUntouched) {
  const std::wstring file = In("kept.qvc");
  // The bytes are no cache at all, which is enough here: the test only asks whether they are still
  // there after each run.
  WriteFileBytes(Narrow(file), {1, 2, 3, 4});
  WriteFileBytes(Narrow(In("kept.mat")), {5, 6});
  WaveObject* empty = nullptr;
  INode* meshless = AddRecordableWave(L"Meshless", qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)), nullptr, &empty);
  empty->missing = {0};
  // An empty list and a list whose one node gives no mesh have to end alike, once with the message
  // and once without. Each round makes a new recorder, so nothing listed earlier carries over.
  for (bool withNode : {false, true})
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "node " << withNode << " quiet " << quiet);
      qvCache_obj* obj = NewRecorder(0, 10);
      obj->pblock2->SetValue(kFileName, 0, file.c_str());
      if (withNode) List(obj, {meshless});
      host::ClearRequests();
      EXPECT_FALSE(obj->record(nullptr, quiet));
      if (quiet) {
        EXPECT_TRUE(host::Requests().empty());
      } else {
        ASSERT_EQ(host::Requests().size(), 1u);
        EXPECT_EQ(host::Requests()[0].text, L"Nothing to cache!");
        EXPECT_EQ(host::Requests()[0].caption, L"Error!");
        // The mask picks out the icon bits of the message box type, so the choice of buttons does
        // not matter here.
        EXPECT_EQ(host::Requests()[0].type & 0xF0u, MB_ICONWARNING);
      }
      EXPECT_EQ(ReadFileBytes(Narrow(file)), (std::vector<std::uint8_t>{1, 2, 3, 4}));
      EXPECT_EQ(ReadFileBytes(Narrow(In("kept.mat"))), (std::vector<std::uint8_t>{5, 6}));
      EXPECT_EQ(Entries(), (std::vector<std::string>{"kept.mat", "kept.qvc"}));
    }
}

TEST_F(Recorder, ClearingTheNodeListIsTheOneUndoEntryAndAFailedRunKeepsTheList) {
  qvCache_obj* obj = NewRecorder(0, 10);
  obj->pblock2->SetValue(kRecClearNodeList, 0, 1);
  List(obj, AddAnimatedBoxes(3, 10));
  // Setting up the scene may have left undo entries; the counts below start from zero only after
  // this.
  theHold.Flush();

  // A script name whose folder is missing: false, no message, list kept.
  EXPECT_FALSE(obj->record(In("missing/x.qvc").c_str(), false));
  EXPECT_TRUE(host::Requests().empty());
  EXPECT_EQ(ListCount(obj), 3);
  EXPECT_EQ(theHold.UndoCount(), 0);
  // A cancelled save dialog: the same.
  obj->pblock2->SetValue(kFileName, 0, L"");
  theHold.Flush();  // the groups' removal that came with it
  host::ScriptFileDialogAnswer(L"");
  EXPECT_FALSE(obj->record(nullptr, false));
  EXPECT_EQ(ListCount(obj), 3);
  EXPECT_EQ(theHold.UndoCount(), 0);

  // The save dialog's file; its playback and range changes are not undoable.
  host::ScriptFileDialogAnswer(In("cleared.qvc"));
  // With no name passed and none in the parameter, the recorder asks for one, and the scripted
  // answer is taken.
  ASSERT_TRUE(obj->record(nullptr, false));
  EXPECT_EQ(ListCount(obj), 0);
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Empty node list");
  // Undo brings the three nodes back but leaves the file name, since the list is the only change
  // held in that entry.
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(ListCount(obj), 3);
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), In("cleared.qvc"));
}

TEST_F(Recorder, AnotherObjectOnTheFileReloadsAtItsNextEvaluation) {
  const std::wstring file = In("shared.qvc");
  qvCache_obj* recorder = NewRecorder(0, 10);
  std::vector<INode*> boxes = AddAnimatedBoxes(2, 10);
  List(recorder, boxes);
  ASSERT_TRUE(recorder->record(file.c_str(), true));
  INode* player = AddCacheNode(nullptr, file);
  EXPECT_EQ(MeshAt(player, 5).getNumVerts(), 16);

  // List appends and the recorder does not clear its list here, so the second recording holds all
  // three boxes: 3 * 8 = 24 vertices instead of 16.
  List(recorder, AddAnimatedBoxes(1, 10, L"Third"));
  ASSERT_TRUE(recorder->record(file.c_str(), true));
  // The same frame as before: nothing of the old file is kept.
  EXPECT_EQ(MeshAt(player, 5).getNumVerts(), 24);
}

TEST_F(Recorder, TheMaterialLibraryIsSavedBesideTheFileOnlyWhenAsked) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save);
    INode* cacheNode = nullptr;
    qvCache_obj* obj = NewRecorder(0, 10, 1.0f, &cacheNode);
    obj->pblock2->SetValue(kRecSaveMaterial, 0, save ? 1 : 0);
    INode* box = AddAnimatedBoxes(1, 10)[0];
    StdMat* stone = NewDefaultStdMat();
    stone->SetName(L"Stone");
    box->SetMtl(stone);
    List(obj, {box});
    GetCOREInterface()->SelectNode(cacheNode);
    const std::string name = save ? "saved" : "memory";
    // An old library beside the file belongs to the old cache.
    WriteFileBytes(Narrow(In(name + ".mat")), {9});
    ASSERT_TRUE(obj->record(In(name + ".qvc").c_str(), true));
    // With saving off the old library has to disappear, not merely stay unwritten; left in place
    // it would pair the new cache with materials of the old one.
    EXPECT_EQ(std::filesystem::exists(folder / (name + ".mat")), save);
    if (save) {
      EXPECT_NE(ReadFileBytes(Narrow(In(name + ".mat"))), (std::vector<std::uint8_t>{9}));
    }
    ASSERT_NE(cacheNode->GetMtl(), nullptr);
    // The cache material is named after the file.
    EXPECT_EQ(std::wstring(cacheNode->GetMtl()->GetName().data()), std::wstring(name.begin(), name.end()));
  }
}

}  // namespace
}  // namespace cachetest
