// How the cache object reacts to changes of its block and its gizmo, the
// frame-range rule, which nodes its node parameters take, the pick mode,
// and the dialog texts (default names, "+", byte sizes).
#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/control.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "object/cache_params.h"
#include "object/cache_text.h"
#include "object/node_checks.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Writes parameters, the gizmo controller or notification codes straight into a cache object, then
// reads the fields the object changed in response. The invalidation tests share one order: set up
// the mode, put playbackValidity, triggersDirty and sometimes lastBuildTime into a clean state,
// make one change, then look. Setup writes notify the object as well, so a reset made too early
// would show their effects instead. The range, validator and pick tests read the block back
// instead, and the text functions at the end need no scene.
class CacheNotification : public CacheObjectScene {
 protected:
  struct After {
    bool playbackInvalid;
    bool triggersDirty;
  };
  // Sets parameter id (a bool/int parameter flipped, a float nudged) on a
  // fresh state and tells what the object invalidated.
  After Change(qvCache_obj* obj, ParamID id) {
    // Interval(0, 0) holds one tick and so is not empty; Empty() turns true afterwards only if the
    // object itself dropped the interval. The same goes for lastBuildTime, where 0 stands for a
    // mesh that is built.
    obj->playbackValidity = Interval(0, 0);
    obj->lastBuildTime = 0;
    obj->triggersDirty = false;
    const ParamType2 type = obj->pblock2->GetParameterType(id);
    // The last branch turns 0 into 1 and any other number into 0, so a start frame of 30 would
    // become 0 and the written value always differs from the old one. A node parameter is written
    // as null, which lets the light rows run without a light in the scene.
    if (type == TYPE_FLOAT || type == TYPE_WORLD)
      obj->pblock2->SetValue(id, 0, obj->pblock2->GetFloat(id) + 0.5f);
    else if (type == TYPE_INODE)
      obj->pblock2->SetValue(id, 0, static_cast<INode*>(nullptr));
    else
      obj->pblock2->SetValue(id, 0, obj->pblock2->GetInt(id) == 0 ? 1 : 0);
    return {obj->playbackValidity.Empty(), obj->triggersDirty};
  }
};

TEST_F(CacheNotification, EachParameterInvalidatesWhatItChanges) {
  // mode, interactive and graph are the state before the change; invalid and dirty are what must
  // follow. In the kTriggerMode rows the mode of 0 is therefore the old value, and Change writes 1
  // over it.
  struct Case {
    ParamID id;
    int mode;
    bool interactive, graph;
    bool invalid, dirty;
  };
  // Reading kPlayStart across its rows shows the rule: in mode 1 with interactive triggering it
  // invalidates both, in mode 0 only the playback, and with the graph in use neither, since the
  // graph then drives the timing. kPlayFrame is the reverse and counts only with the graph.
  const Case cases[] = {
      // Out-of-range types, trigger settings, delete: always replayed; the
      // triggers only with interactive triggering.
      {kPlayInORT, 1, true, false, true, true},     {kPlayInORT, 1, false, false, true, false},
      {kPlayOutORT, 0, false, false, true, false},  {kTriggerSteps, 1, true, false, true, true},
      {kTriggerSteps, 1, false, false, true, false}, {kVpDeleteObjects, 0, false, false, true, false},
      {kTriggerMode, 0, true, false, true, true},   {kTriggerMode, 0, false, false, true, false},
      // Timing: triggers too when they are in use.
      {kPlayStart, 1, true, false, true, true},     {kPlayStart, 0, true, false, true, false},
      {kPlaySpeed, 2, false, false, true, false},   {kPlayReverse, 1, true, false, true, true},
      {kPlayStart, 1, true, true, false, false},    {kVpDisplayCache, 1, true, false, true, false},
      // The graph.
      {kPlayUseGraph, 1, true, false, true, false}, {kPlayFrame, 1, true, false, false, false},
      {kPlayFrame, 1, true, true, true, false},
      // The light counts only in the light's mode.
      {kTriggerOmni, 1, true, false, false, false}, {kTriggerOmni, 2, true, false, true, true},
      // Display settings rebuild the mesh but keep the playback.
      {kVpBoxMode, 1, true, false, false, false},   {kVpHideObjects, 1, true, false, false, false},
      {kIconSize, 1, true, false, false, false},
  };
  for (const Case& c : cases) {
    qvCache_obj* obj = NewCache();
    // These three writes must precede Change, which clears whatever they invalidated.
    obj->pblock2->SetValue(kTriggerMode, 0, c.mode);
    obj->pblock2->SetValue(kTriggerInteractive, 0, c.interactive ? 1 : 0);
    obj->pblock2->SetValue(kPlayUseGraph, 0, c.graph ? 1 : 0);
    const After got = Change(obj, c.id);
    EXPECT_EQ(got.playbackInvalid, c.invalid) << c.id << " mode " << c.mode << " interactive " << c.interactive;
    EXPECT_EQ(got.triggersDirty, c.dirty) << c.id << " mode " << c.mode << " interactive " << c.interactive;
    // Box mode reaches the playback at once, and lastBuildTime drops from 0 to -1 to force a new
    // mesh although the playback interval stays valid. The check for true relies on a new cache
    // starting with box mode off.
    if (c.id == kVpBoxMode) {
      EXPECT_TRUE(obj->playback->boxMode);
      EXPECT_EQ(obj->lastBuildTime, -1);
    }
    obj->DeleteThis();
  }
}

TEST_F(CacheNotification, MovingTheGizmoRetriggersOnlyInGizmoMode) {
  for (const int mode : {1, 2}) {
    qvCache_obj* obj = NewCache();
    obj->pblock2->SetValue(kTriggerMode, 0, mode);
    // Cleared after the mode is written, because that write can set the flag on its own.
    obj->triggersDirty = false;
    obj->playbackValidity = Interval(0, 0);
    // The move goes through the controller and not the parameter block, so the object has to react
    // to a change in something it references.
    SetXFormPacket set(TransMatrix(Point3(1, 2, 3)));
    obj->gizmoController->SetValue(0, &set);
    EXPECT_EQ(obj->triggersDirty, mode == 1) << mode;
    EXPECT_EQ(obj->playbackValidity.Empty(), mode == 1) << mode;
    obj->DeleteThis();
  }
}

TEST_F(CacheNotification, ANewFileReleasesTheReaderAndEmptiesSelectionAndGroups) {
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, RecordBoxesAt("first.qvc", {Point3(), Point3(5, 0, 0)}));
  // Evaluating the node opens the reader. Without this the later check for a null reader would
  // pass even if nothing had been released.
  MeshAt(node, 0);
  ASSERT_NE(obj->reader(), nullptr);
  obj->elementSelection = {1};
  obj->playback->groups.addGroup(MSTR(L"Debris"));
  // The selection and the group were set before Begin, so they are the state to return to; what
  // the file name change clears is recorded in the same entry as the name.
  theHold.Begin();
  obj->pblock2->SetValue(kFileName, 0, ScratchPath("second.qvc").c_str());
  theHold.Accept(L"Set Filename");
  EXPECT_EQ(obj->reader(), nullptr);
  EXPECT_TRUE(obj->elementSelection.empty());
  EXPECT_EQ(obj->playback->groups.count(), 0);
  EXPECT_TRUE(obj->triggersDirty);
  // One undo brings both back.
  host::Undo();
  EXPECT_EQ(obj->elementSelection, std::set<int>{1});
  EXPECT_EQ(obj->playback->groups.count(), 1);
}

TEST_F(CacheNotification, FrameRangesKeepTheirStartBeforeTheirEnd) {
  struct Step {
    int drag;   // 0 typed, 1 start spinner held, 2 end spinner held
    int other;  // the other spinner's value at the press
    ParamID id;
    int value;
    int start, end;  // after the step
  };
  for (const auto& [S, E] : {std::pair{kRecStart, kRecEnd}, std::pair{kExplodeStart, kExplodeEnd}}) {
    qvCache_obj* obj = NewCache(true);
    obj->pblock2->SetValue(S, 0, 0);
    obj->pblock2->SetValue(E, 0, 50);
    // The steps run on one object, each from the range the last one left. While the start is held,
    // the end is the larger of the start and the remembered 50: 80 gives 80..80, then 40 gives
    // 40..50. While the end is held, the start is the smaller of the end and the remembered 40: 20
    // gives 20..20, then 45 gives 40..45.
    const Step steps[] = {
        {0, 0, S, 70, 70, 70},    // typed past the end: the end follows
        {0, 0, E, 30, 30, 30},    // typed before the start: the start follows
        {0, 0, E, 50, 30, 50},
        {1, 50, S, 60, 60, 60},   // start dragged above the end...
        {1, 50, S, 80, 80, 80},
        {1, 50, S, 40, 40, 50},   // ...and back: the end returns to where it was
        {2, 40, E, 20, 20, 20},   // end dragged below the start...
        {2, 40, E, 45, 40, 45},   // ...and back up: the start returns
    };
    for (const Step& st : steps) {
      // References, so one loop can drive either the record or the explode fields. They are set
      // before the block is written because the range rule reads them while it handles that write.
      int& drag = S == kRecStart ? obj->recordDragState : obj->explodeDragState;
      int& other = S == kRecStart ? obj->recordDragOther : obj->explodeDragOther;
      drag = st.drag;
      other = st.other;
      obj->pblock2->SetValue(st.id, 0, st.value);
      EXPECT_EQ(obj->pblock2->GetInt(S), st.start) << S << " " << st.id << "=" << st.value;
      EXPECT_EQ(obj->pblock2->GetInt(E), st.end) << S << " " << st.id << "=" << st.value;
    }
    obj->DeleteThis();
  }
}

TEST_F(CacheNotification, NodeParametersRefuseTheObjectsOwnNodesLightsOfOtherKindsAndListedNodes) {
  qvCache_obj* obj = nullptr;
  INode* own = AddCacheNode(&obj, L"");
  // A second node on the same object: the refusal has to go by the object a node carries, not by
  // one remembered node.
  INode* instance = GetCOREInterface()->CreateObjectNode(obj);
  INode* box = AddMeshNode(L"Box", qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)));
  auto* omni = static_cast<Object*>(static_cast<Animatable*>(
      GetCOREInterface()->CreateInstance(LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID)));
  INode* lamp = GetCOREInterface()->CreateObjectNode(omni);
  PB2Value v;
  const auto take = [&v](PBValidator& check, INode* n) {
    v.r = reinterpret_cast<ReferenceTarget*>(n);
    return check.Validate(v) != FALSE;
  };
  EXPECT_FALSE(take(obj->nodesValidator, own));
  EXPECT_FALSE(take(obj->nodesValidator, instance));
  EXPECT_FALSE(take(obj->nodesValidator, lamp));  // no mesh
  EXPECT_FALSE(take(obj->nodesValidator, nullptr));
  EXPECT_TRUE(take(obj->nodesValidator, box));
  // The explode node needs no mesh, so the lamp that the record list refuses is accepted here;
  // only the object's own node is turned away.
  EXPECT_FALSE(take(obj->explodeNodeValidator, own));
  EXPECT_TRUE(take(obj->explodeNodeValidator, lamp));
  EXPECT_TRUE(take(obj->explodeNodeValidator, box));
  EXPECT_TRUE(take(obj->lightValidator, lamp));
  EXPECT_FALSE(take(obj->lightValidator, box));
  EXPECT_FALSE(take(obj->lightValidator, nullptr));

  // A pick adds the node with one undo step; a listed node is not pickable.
  qvCachePick pick;
  pick.object = obj;
  ViewExp& view = GetCOREInterface()->GetActiveViewExp();
  auto* ip = static_cast<IObjParam*>(GetCOREInterface());
  // Projecting a world point gives the cursor position, so the test does not depend on how the
  // view is set up.
  const IPoint2 at = view.MapWorldToScreen(Point3(0.5f, 0.5f, 0.5f));
  // HitTest has to run before Pick, which acts on the node the last hit test found.
  ASSERT_TRUE(pick.HitTest(ip, nullptr, &view, at, 0));
  const int before = theHold.UndoCount();
  // False keeps the pick mode running, so further nodes can be picked.
  EXPECT_FALSE(pick.Pick(ip, &view));
  EXPECT_EQ(obj->pblock2->Count(kNodes), 1);
  EXPECT_EQ(obj->pblock2->GetINode(kNodes, 0, 0), box);
  EXPECT_EQ(theHold.UndoCount(), before + 1);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Add node"));
  // Now that the box is listed, the filter, the validator and the hit test must agree in refusing
  // it.
  EXPECT_FALSE(pick.Filter(box));
  EXPECT_FALSE(take(obj->nodesValidator, box));
  EXPECT_FALSE(pick.HitTest(ip, nullptr, &view, at, 0));
  EXPECT_TRUE(pick.Pick(ip, &view));  // nothing under the cursor ends the mode
}

TEST_F(CacheNotification, DeletingSelectedNodesFreezesTheRecordListUntilTheyAreGone) {
  qvCache_obj* obj = NewCache();
  NotifyInfo info{};
  info.intcode = NOTIFY_SEL_NODES_PRE_DELETE;
  qvCache_obj::onSceneNotification(obj, &info);
  EXPECT_TRUE(obj->nodeListFrozen);
  // An unrelated notification between the two delete codes must not lift the freeze.
  info.intcode = NOTIFY_SCENE_UNDO;
  qvCache_obj::onSceneNotification(obj, &info);
  EXPECT_TRUE(obj->nodeListFrozen);
  info.intcode = NOTIFY_SEL_NODES_POST_DELETE;
  qvCache_obj::onSceneNotification(obj, &info);
  EXPECT_FALSE(obj->nodeListFrozen);
  obj->DeleteThis();
}

TEST(CacheText, DefaultNamesTakeSeriesAndByteSizes) {
  EXPECT_EQ(makeDefaultCacheName(WStr(L"Box 01:a_")), WStr(L"Box_01_a_.qvc"));
  // The extension starts at the last dot, and a series number needs at least two digits at the end
  // of the name. The single 2 in v1.2 is thus kept and 01 appended, while 99 grows to 100.
  const std::pair<const wchar_t*, const wchar_t*> plus[] = {{L"shot09.qvc", L"shot10.qvc"},
                                                            {L"shot99.qvc", L"shot100.qvc"},
                                                            {L"take.qvc", L"take01.qvc"},
                                                            {L"ab.qvc", L"ab01.qvc"},
                                                            {L"shot123", L"shot124"},
                                                            {L"v1.2.qvc", L"v1.201.qvc"}};
  for (const auto& [from, to] : plus) EXPECT_EQ(incrementCacheFileName(WStr(from)), WStr(to)) << from;
  // Whole amounts carry no decimals, others get two: 1536 / 1024 is 1.50 KB and 1500000 / 1048576
  // is 1.43 MB. The shifted values need the ull suffix, as they do not fit a 32-bit int.
  const std::pair<std::uint64_t, const wchar_t*> sizes[] = {
      {0, L"0 B"}, {1023, L"1023 B"}, {1024, L"1 KB"}, {1536, L"1.50 KB"}, {3ull << 30, L"3 GB"}, {1500000, L"1.43 MB"},
      {5ull << 40, L"5 TB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(formatByteSize(bytes), WStr(text)) << bytes;
}

}  // namespace
}  // namespace cachetest
