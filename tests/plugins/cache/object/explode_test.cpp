// Explode to objects on caches written by the cache writer: the baked ticks
// and keys, the exploded nodes against the playback at every baked tick,
// group deletes and waiting elements in the keys, helpers, names, Esc,
// failures, selection and undo.
#include <cmath>
#include <set>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "support/host_fixtures.h"
#include "host/helper.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/prs_control.h"
#include "host/requests.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "file/cache_writer.h"
#include "object/cache_params.h"
#include "object/explode_objects.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// One frame in ticks. The explode takes ranges and steps in ticks, so 10 * kFrame is tick 1600.
constexpr TimeValue kFrame = 160;

// A null controller gives an empty list, so a missing controller shows up as a failed comparison
// instead of a crash.
std::vector<TimeValue> KeyTimes(Control* c) {
  std::vector<TimeValue> out;
  for (int i = 0; c && i < c->NumKeys(); ++i) out.push_back(c->GetKeyTime(i));
  return out;
}

// Without a visibility controller the result is -1, which differs from both hidden (0) and visible
// (1).
float VisibilityAt(INode* n, TimeValue t) {
  Control* vis = n->GetVisController();
  if (!vis) return -1.0f;
  float v = 0.0f;
  Interval valid = FOREVER;
  vis->GetValue(t, &v, valid);
  return v;
}

// A transform controller that presses Esc the first time it is asked for
// its value at a given tick.
class EscAtTick : public host::Matrix3Control {
 public:
  explicit EscAtTick(TimeValue t) : at_(t) {}
  // Esc goes down before the base class answers, and the key stays down afterwards, so a test
  // using this controller has to release it.
  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) override {
    if (t == at_) host::SetKeyDown(VK_ESCAPE, true);
    host::Matrix3Control::GetValue(t, val, valid, method);
  }

 private:
  TimeValue at_;
};

// Play may be called again within a test: node and obj then refer to the newest cache node. Run
// puts the exploded nodes into out, and repeated runs expect out to hold just the nodes of the
// latest one.
class Explode : public CacheObjectScene {
 protected:
  INode* Play(const std::wstring& path) {
    node = AddCacheNode(&obj, path);
    return node;
  }
  // The false after the null pointer is the selected-only switch, so Run takes the elements
  // regardless of the selection. A test of that switch has to call explodeToObjects itself. Quiet
  // is the default, which leaves the node selection alone.
  bool Run(TimeValue s, TimeValue e, int step, bool reduce = false, bool quiet = true, int reduceStep = 160) {
    return obj->explodeToObjects(Interval(s, e), step, out, nullptr, false, reduce, reduceStep, 0.02f, quiet);
  }
  // 0 is position, 1 rotation and any other value scale. The node needs a transform controller,
  // since the pointer is used unchecked.
  static Control* Part(INode* n, int which) {
    Control* tm = n->GetTMController();
    return which == 0 ? tm->GetPositionController() : which == 1 ? tm->GetRotationController()
                                                                  : tm->GetScaleController();
  }
  // Scene nodes and undo steps, to tell a scene that is as it was.
  std::pair<std::size_t, int> SceneState() const {
    // Two counts stand for the scene: a failed explode must leave no node and no undo step behind.
    // Take the state right before the call under test, because the setup may change either count
    // itself.
    return {host::SceneNodes().size(), theHold.UndoCount()};
  }

  INode* node = nullptr;
  qvCache_obj* obj = nullptr;
  INodeTab out;
};

// With 0 to 1600 and step 480, the tick after 1440 would be 1920, past the end, so 1440 is the
// last one baked. An end that lies on the grid is kept, as 1600 is with step 800.
TEST(ExplodeTicks, TheEndMovesDownOntoTheGrid) {
  struct Case {
    TimeValue s, e;
    int step;
    std::vector<TimeValue> ticks;
  } cases[] = {
      {0, 1600, 480, {0, 480, 960, 1440}},
      {0, 1600, 800, {0, 800, 1600}},
      {800, 800, 160, {800}},
      {160, 500, 160, {160, 320, 480}},
      {0, 3, 0, {0, 1, 2, 3}},  // a step below a tick bakes every tick
  };
  for (const Case& c : cases) EXPECT_EQ(explodeTicks(c.s, c.e, c.step), c.ticks) << c.s << " " << c.e << " " << c.step;
}

// The baked ticks fall on frames 0, 3, 6 and 9. Frame 10 is off the grid and gets no key.
TEST_F(Explode, TenFramesStepThreeBakeFourKeysPerController) {
  Play(RecordFallingBoxes("explode_ticks.qvc", {}, 20).path);
  ASSERT_TRUE(Run(0, 10 * kFrame, 3 * kFrame));
  ASSERT_EQ(out.Count(), 10);
  const std::vector<TimeValue> ticks{0, 480, 960, 1440};
  for (int i = 0; i < out.Count(); ++i) {
    // This is fatal because Part reads the three sub-controllers out of this controller.
    ASSERT_EQ(out[i]->GetTMController()->ClassID(), PRS_CONTROL_CLASS_ID);
    EXPECT_EQ(Part(out[i], 0)->ClassID(), TCBINTERP_POSITION_CLASS_ID);
    EXPECT_EQ(Part(out[i], 1)->ClassID(), TCBINTERP_ROTATION_CLASS_ID);
    EXPECT_EQ(Part(out[i], 2)->ClassID(), TCBINTERP_SCALE_CLASS_ID);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(KeyTimes(Part(out[i], p)), ticks) << i << " " << p;
    // Visible from the start of the animation range on: one key.
    EXPECT_EQ(KeyTimes(out[i]->GetVisController()), std::vector<TimeValue>{0});
    EXPECT_EQ(VisibilityAt(out[i], 0), 1.0f);
  }
}

// Start and end are both tick 800, so each controller has a single key. The reduction must keep
// it, or the node would lose its baked placement.
TEST_F(Explode, AOneTickExplodeKeepsItsKeyThroughTheReduction) {
  Play(RecordFallingBoxes("explode_one_tick.qvc", {}, 20).path);
  for (bool reduce : {false, true}) {
    ASSERT_TRUE(Run(5 * kFrame, 5 * kFrame, kFrame, reduce)) << reduce;
    ASSERT_EQ(out.Count(), 10);
    for (int i = 0; i < out.Count(); ++i)
      for (int p = 0; p < 3; ++p) EXPECT_EQ(KeyTimes(Part(out[i], p)), std::vector<TimeValue>{800}) << reduce;
  }
}

// World vertices of the exploded nodes against the playback's at every
// baked tick, the cache node itself moved and turned.
void ExpectNodesMatchPlayback(INode* cache, const INodeTab& nodes, const std::vector<TimeValue>& ticks) {
  // The mesh is evaluated anew for each tick, and both sides are brought to world space by their
  // own node's transform before they are compared.
  for (TimeValue t : ticks) {
    const Mesh& played = static_cast<SimpleObjectBase*>(cache->EvalWorldState(t).obj)->mesh;
    const Matrix3 placed = cache->GetObjTMAfterWSM(t);
    // The index runs on across the nodes, so the nodes and their vertices must come in the same
    // order as the elements in the played mesh.
    std::size_t v = 0;
    for (int i = 0; i < nodes.Count(); ++i) {
      const Mesh& own = static_cast<TriObject*>(nodes[i]->GetObjectRef())->GetMesh();
      const Matrix3 tm = nodes[i]->GetObjTMAfterWSM(t);
      for (const Point3& p : own.verts) {
        // Checked before indexing. A fatal failure leaves this helper but not the test that called
        // it.
        ASSERT_LT(v, played.verts.size());
        const Point3 want = played.verts[v++] * placed, got = p * tm;
        ASSERT_LT(Length(want - got), 1e-5f) << "tick " << t << " node " << i;
      }
    }
    // Catches a missing node, which the loop above would not notice because it just walks the
    // vertices that exist.
    EXPECT_EQ(v, played.verts.size());
  }
}

TEST_F(Explode, TheExplodedNodesMatchThePlaybackAtEveryBakedTick) {
  const BoxesRecording rec = RecordFallingBoxes("explode_match.qvc", {}, 40);
  // Both box settings change together, so the playback shows the same shape that is exploded. A
  // box compared with a full mesh would not match vertex for vertex.
  for (int boxes : {0, 1}) {
    Play(rec.path);
    // The turn and offset make the test fail if the nodes are placed in the cache node's own space
    // instead of the world.
    node->SetNodeTM(0, RotateZMatrix(0.3f) * TransMatrix(Point3(2.0f, -1.0f, 0.5f)));
    obj->pblock2->SetValue(kExplodeTo, 0, boxes);
    obj->pblock2->SetValue(kVpBoxMode, 0, boxes);
    ASSERT_TRUE(Run(0, 40 * kFrame, 2 * kFrame)) << boxes;
    ASSERT_EQ(out.Count(), 10);
    std::vector<TimeValue> ticks;
    for (TimeValue t = 0; t <= 40 * kFrame; t += 2 * kFrame) ticks.push_back(t);
    ExpectNodesMatchPlayback(node, out, ticks);
  }
}

// Element 3 reaches age 20 at frame 20. With a step of 5 frames its transform keys are at ticks 0,
// 800, 1600, 2400 and 3200, while element 2 keeps nine keys up to 6400.
TEST_F(Explode, AGroupDeleteStopsTheKeysWithAHiddenKey) {
  Play(RecordFallingBoxes("explode_group.qvc", {}, 40).path);
  qvCacheGroupList& groups = obj->playback->groups;
  ASSERT_TRUE(groups.addGroup(MSTR(L"Gone")));
  groups.at(0).setMode(kGroupDelete);
  groups.at(0).setDeleteByAge(true);
  groups.at(0).setDeleteAge(20.0f);
  ASSERT_TRUE(groups.setElements(MSTR(L"Gone"), {3}, false));
  // The groups were edited on the list itself and not through the parameter block, so the object
  // is invalidated before the explode evaluates it.
  obj->invalidateAll();
  ASSERT_TRUE(Run(0, 40 * kFrame, 5 * kFrame));
  ASSERT_EQ(out.Count(), 10);
  std::vector<TimeValue> upTo20, all;
  for (TimeValue t = 0; t <= 40 * kFrame; t += 5 * kFrame) {
    all.push_back(t);
    if (t <= 20 * kFrame) upTo20.push_back(t);
  }
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(KeyTimes(Part(out[3], p)), upTo20) << p;
    EXPECT_EQ(KeyTimes(Part(out[2], p)), all) << p;
  }
  EXPECT_EQ(KeyTimes(out[3]->GetVisController()), (std::vector<TimeValue>{0, 20 * kFrame}));
  EXPECT_EQ(VisibilityAt(out[3], 20 * kFrame), 0.0f);
  // The visibility must hold its value between keys. A linear blend from 1 at frame 0 to 0 at
  // frame 20 would give 0.25 here.
  EXPECT_EQ(VisibilityAt(out[3], 15 * kFrame), 1.0f);
  EXPECT_EQ(VisibilityAt(out[2], 40 * kFrame), 1.0f);
}

// The gizmo moves from x = -200 to 200 in ten frames and passes the element at 100. The element at
// -500 is never closer than 300 to its centre.
TEST_F(Explode, AnElementWaitingForItsTriggerIsKeyedHiddenUntilItStarts) {
  Play(RecordBoxesAt("explode_trigger.qvc", {Point3(100, 0, 0), Point3(-500, 0, 0)}));
  // The keys below are set through gizmoController, so it has to exist first.
  obj->ensureGizmoController();
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  // An element waiting for its trigger is at a time before its recording. Hiding outside the range
  // is what makes the wait visible in the keys; holding would show the first sample instead.
  obj->pblock2->SetValue(kPlayInORT, 0, kOrtHide);
  AnimateOn();
  for (const auto& [t, x] : {std::pair{0, -200.0f}, std::pair{1600, 200.0f}}) {
    SetXFormPacket set(TransMatrix(Point3(x, 0.0f, 0.0f)));
    obj->gizmoController->SetValue(t, &set);
  }
  AnimateOff();
  // A quarter frame is 40 ticks, fine enough to place the change of visibility close to the
  // trigger.
  ASSERT_TRUE(Run(0, 20 * kFrame, kFrame / 4));
  ASSERT_EQ(out.Count(), 2) << "the waiting element is exploded too";
  ASSERT_TRUE(obj->playback->elements[0].triggered);
  const TimeValue start = obj->playback->elements[0].triggerTick;
  // The bounds guarantee baked ticks on both sides of the trigger, so the loop below checks hidden
  // and visible values.
  ASSERT_GT(start, 2 * kFrame);
  ASSERT_LT(start, 10 * kFrame);
  // The trigger need not lie on a baked tick. Were it 1050, tick 1040 would have to be hidden and
  // tick 1080 visible.
  for (TimeValue t = 0; t <= 20 * kFrame; t += kFrame / 4)
    EXPECT_EQ(VisibilityAt(out[0], t), t < start ? 0.0f : 1.0f) << t;
  // The other element is never triggered and shows its first sample all along.
  EXPECT_EQ(VisibilityAt(out[1], 0), 1.0f);
  EXPECT_EQ(VisibilityAt(out[1], 20 * kFrame), 1.0f);
}

// Target 2 makes point helpers. Frames 0, 5 and 10 are baked, hence three position keys on each
// node.
TEST_F(Explode, PointHelpersShareOneObjectAndHaveNoVisibilityKeys) {
  Play(RecordFallingBoxes("explode_points.qvc", {}, 20).path);
  obj->pblock2->SetValue(kExplodeTo, 0, 2);
  ASSERT_TRUE(Run(0, 10 * kFrame, 5 * kFrame));
  ASSERT_EQ(out.Count(), 10);
  Object* shared = out[0]->GetObjectRef();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->ClassID(), POINTHELP_CLASS_ID);
  EXPECT_EQ(shared->SuperClassID(), HELPER_CLASS_ID);
  for (int i = 0; i < out.Count(); ++i) {
    EXPECT_EQ(out[i]->GetObjectRef(), shared);
    EXPECT_EQ(out[i]->GetVisController(), nullptr);
    EXPECT_EQ(Part(out[i], 0)->NumKeys(), 3);
  }
}

// Target 3 instances the object of a chosen node. That node stands at z = 7 and the elements at x
// = 0 and 1, so the exploded nodes start at (0, 0, 7) and (1, 0, 7).
TEST_F(Explode, ACustomObjectIsInstancedAndPlacedUnderItsNode) {
  Play(RecordNamedBoxes("explode_custom.qvc", {L"A", L"B"}));
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = qvtest::MakeHostBox(Point3(-0.1f, -0.1f, -0.1f), Point3(0.1f, 0.1f, 0.1f));
  INode* custom = GetCOREInterface()->CreateObjectNode(tri, L"Shard");
  custom->SetNodeTM(0, TransMatrix(Point3(0, 0, 7)));
  obj->pblock2->SetValue(kExplodeTo, 0, 3);
  obj->pblock2->SetValue(kExplodeToNode, 0, custom);
  ASSERT_TRUE(Run(0, 10 * kFrame, 5 * kFrame));
  ASSERT_EQ(out.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    // The same pointer, not an equal mesh: an edit of the custom object shows in each exploded
    // node.
    EXPECT_EQ(out[i]->GetObjectRef(), tri);
    EXPECT_NE(out[i]->GetVisController(), nullptr) << "a mesh object";
    // The custom node's transform is the parent transform.
    EXPECT_LT(Length(out[i]->GetNodeTM(0).GetTrans() - Point3(static_cast<float>(i), 0.0f, 7.0f)), 1e-5f);
  }
  // Without the custom node there is nothing to explode to.
  obj->pblock2->SetValue(kExplodeToNode, 0, static_cast<INode*>(nullptr));
  const auto before = SceneState();
  EXPECT_FALSE(Run(0, 10 * kFrame, 5 * kFrame));
  EXPECT_EQ(SceneState(), before);
}

TEST_F(Explode, DuplicateNamesAreMadeUnique) {
  Play(RecordNamedBoxes("explode_names.qvc", {L"Rock", L"Rock", L"Slab"}));
  // Meshes and point helpers are both tried. The nodes of the first round are still in the scene
  // when the second one picks its names.
  for (int mode : {0, 2}) {
    obj->pblock2->SetValue(kExplodeTo, 0, mode);
    ASSERT_TRUE(Run(0, 2 * kFrame, kFrame));
    // The set drops repeats, so three entries mean that no two nodes share a name.
    std::set<std::wstring> names;
    for (int i = 0; i < out.Count(); ++i) names.insert(out[i]->GetName());
    EXPECT_EQ(names.size(), 3u) << mode;
  }
  EXPECT_NE(GetCOREInterface()->GetINodeByName(L"Rock001"), nullptr);
}

TEST_F(Explode, SelectedOnlyTakesTheSelectedElementsInOrder) {
  Play(RecordNamedBoxes("explode_selected.qvc", {L"A", L"B", L"C", L"D"}));
  // The indices are given out of order on purpose. The result follows the cache's order, B at 1
  // and then D at 3, and 99 is skipped without failing the call.
  obj->elementSelection = {3, 1, 99};  // 99 is past the cache's elements
  ASSERT_TRUE(obj->explodeToObjects(Interval(0, 2 * kFrame), kFrame, out, nullptr, true, false, kFrame, 0.02f, true));
  ASSERT_EQ(out.Count(), 2);
  EXPECT_EQ(std::wstring(out[0]->GetName()), L"B");
  EXPECT_EQ(std::wstring(out[1]->GetName()), L"D");
  // An empty selection fails the call; it does not fall back to exploding the whole cache.
  obj->elementSelection.clear();
  const auto before = SceneState();
  EXPECT_FALSE(obj->explodeToObjects(Interval(0, 2 * kFrame), kFrame, out, nullptr, true, false, kFrame, 0.02f, true));
  EXPECT_EQ(SceneState(), before);
  // No cache file: nothing either.
  obj->pblock2->SetValue(kFileName, 0, L"");
  const auto cleared = SceneState();
  EXPECT_FALSE(Run(0, 2 * kFrame, kFrame));
  EXPECT_EQ(SceneState(), cleared);
}

TEST_F(Explode, EscWhileCreatingOrAnimatingLeavesTheSceneAsBefore) {
  Play(RecordFallingBoxes("explode_esc.qvc", {}, 20).path);
  const auto before = SceneState();
  // Esc is already down when the call starts, so this run ends before it has any animation to
  // undo.
  host::SetKeyDown(VK_ESCAPE, true);
  EXPECT_FALSE(Run(0, 10 * kFrame, kFrame));
  host::SetKeyDown(VK_ESCAPE, false);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_EQ(SceneState(), before);
  // Esc once the animation pass has begun.
  node->SetTMController(new EscAtTick(3 * kFrame));
  // The controller fires at tick 480, the fourth baked tick. The nodes exist by then, so the
  // explode has to remove them again.
  const auto moved = SceneState();
  EXPECT_FALSE(Run(0, 10 * kFrame, kFrame));
  // The controller leaves the key down, and a later explode would be cancelled by it.
  host::SetKeyDown(VK_ESCAPE, false);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_EQ(SceneState(), moved);
}

TEST_F(Explode, ANodeTheHostFailsToMakeEndsTheExplodeWithoutATrace) {
  Play(RecordFallingBoxes("explode_refused.qvc", {}, 20).path);
  for (int mode : {0, 2}) {
    obj->pblock2->SetValue(kExplodeTo, 0, mode);
    // 0 refuses the first node. 4 lets some nodes be made first, so those have to be taken back as
    // well.
    for (int after : {0, 4}) {
      const auto before = SceneState();
      host::RefuseNodeCreation(after);
      EXPECT_FALSE(Run(0, 10 * kFrame, kFrame)) << mode << " " << after;
      // Lifts the refusal, so that it does not reach into the next round.
      host::RefuseNodeCreation(-1);
      EXPECT_EQ(out.Count(), 0);
      EXPECT_EQ(SceneState(), before);
    }
  }
}

TEST_F(Explode, TheSelectionFollowsQuietAndOneUndoTakesTheNodesAway) {
  Play(RecordFallingBoxes("explode_select.qvc", {}, 20).path);
  Interface* ip = GetCOREInterface();
  ip->SelectNode(node, 1);
  ASSERT_TRUE(Run(0, 4 * kFrame, kFrame, false, true));
  ASSERT_EQ(ip->GetSelNodeCount(), 1);
  EXPECT_EQ(ip->GetSelNode(0), node);

  // Taken after the quiet run, whose nodes stay in the scene, so the comparison covers the second
  // run alone.
  const auto before = SceneState();
  ASSERT_TRUE(Run(0, 4 * kFrame, kFrame, false, false));
  ASSERT_EQ(ip->GetSelNodeCount(), out.Count());
  for (int i = 0; i < out.Count(); ++i) EXPECT_EQ(ip->GetSelNode(i), out[i]);
  // Creating, keying and selecting the nodes make up one undo step, so a single undo removes the
  // whole result.
  EXPECT_EQ(theHold.UndoCount(), before.second + 1);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Explode To Objects"));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(host::SceneNodes().size(), before.first);

  // With the reduction, a second entry that thins the keys of still boxes.
  Play(RecordBoxesAt("explode_still.qvc", {Point3(0, 0, 0), Point3(3, 0, 0)}));
  const int undo = theHold.UndoCount();
  // Frames 0 to 10 give eleven equal keys per controller, and the reduction thins them to one.
  ASSERT_TRUE(Run(0, 10 * kFrame, kFrame, true));
  EXPECT_EQ(theHold.UndoCount(), undo + 2);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Reduce Keys"));
  for (int i = 0; i < out.Count(); ++i)
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Part(out[i], p)->NumKeys(), 1);
  // Takes back the reduction alone: the nodes stay and have their eleven keys again.
  ASSERT_TRUE(host::Undo());
  for (int i = 0; i < out.Count(); ++i) EXPECT_EQ(Part(out[i], 0)->NumKeys(), 11);
}

TEST_F(Explode, ExplodedNodesSaveAndLoadWithTheirKeysAndNormals) {
  // A moving plane with specified normals, recorded with the writer.
  INode* plane = AddMeshNode(L"Plane", MakePlane());
  AnimateOn();
  plane->SetNodeTM(10 * kFrame, RotateYMatrix(0.8f) * TransMatrix(Point3(3.0f, 0.0f, 1.0f)));
  AnimateOff();
  const std::wstring path = ScratchPath("explode_saved.qvc");
  {
    // The writer lives in its own block, so it is destroyed before the cache is opened for
    // playback.
    qvCacheWriter w(path, Matrix3(), 0, 10 * kFrame, kFrame);
    qvCacheRecordRanges ranges;
    ASSERT_TRUE(w.addNode(plane, 0));
    ranges.add(0, 10 * kFrame);
    ASSERT_TRUE(w.write(ranges));
  }
  // Removes the recorded plane, so the later lookup by name cannot find it in place of the
  // exploded node.
  host::ResetScene();
  Play(path);
  ASSERT_TRUE(Run(0, 10 * kFrame, 2 * kFrame));
  ASSERT_EQ(out.Count(), 1);
  // Name, transforms and normals are copied out now, because loading replaces the scene they come
  // from.
  const MSTR name(out[0]->GetName());
  std::vector<Matrix3> before;
  // Sampled at each frame although keys exist at every second one, so the interpolation between
  // keys has to survive the file too.
  for (TimeValue t = 0; t <= 10 * kFrame; t += kFrame) before.push_back(out[0]->GetObjTMAfterWSM(t));
  const Mesh& own = static_cast<TriObject*>(out[0]->GetObjectRef())->GetMesh();
  ASSERT_NE(own.GetSpecifiedNormals(), nullptr);
  std::vector<Point3> normals;
  for (int f = 0; f < own.GetSpecifiedNormals()->GetNumFaces(); ++f)
    for (int c = 0; c < 3; ++c) normals.push_back(own.GetSpecifiedNormals()->GetNormal(f, c));
  ASSERT_FALSE(normals.empty());

  MSTR err;
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes(&err);
  ASSERT_FALSE(bytes.empty()) << err.ToUTF8().str();
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  INode* loaded = GetCOREInterface()->GetINodeByName(name.data());
  ASSERT_NE(loaded, nullptr);
  const Mesh& back = static_cast<TriObject*>(loaded->GetObjectRef())->GetMesh();
  ASSERT_NE(back.GetSpecifiedNormals(), nullptr);
  std::vector<Point3> loadedNormals;
  for (int f = 0; f < back.GetSpecifiedNormals()->GetNumFaces(); ++f)
    for (int c = 0; c < 3; ++c) loadedNormals.push_back(back.GetSpecifiedNormals()->GetNormal(f, c));
  // The normals must come back exactly, while the transforms below are allowed a small tolerance.
  EXPECT_EQ(loadedNormals, normals);
  // Ticks 0 to 1600 in steps of 320 give six keys.
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Part(loaded, p)->NumKeys(), 6) << p;
  std::size_t i = 0;
  for (TimeValue t = 0; t <= 10 * kFrame; t += kFrame, ++i)
    for (int r = 0; r < 4; ++r) EXPECT_LT(Length(loaded->GetObjTMAfterWSM(t).GetRow(r) - before[i].GetRow(r)), 1e-6f);
}

}  // namespace
}  // namespace cachetest
