// The cache object's sub-object levels: the element selection (hit chains,
// select all, invert, the undo record, clicks and box drags through the
// host's select mode), the centres and axes of both levels, and the gizmo
// moved through the host's move mode.
#include "cache_object_fixture.h"
#include "file/reader_registry.h"
#include "host/cmdmode.h"
#include "host/control.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/viewexp.h"
#include "object/cache_params.h"
#include "object/cache_subobj.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;
using Selection = std::set<int>;

// The spacing is uneven on purpose: the average of the centres is 50 / 3, while the middle of the
// joint box is 20, so the two ways of finding a centre cannot be confused.
const std::vector<Point3> kThree = {Point3(0, 0, 0), Point3(10, 0, 0), Point3(40, 0, 0)};

// Keeps what the object reports, in call order and with its ids, so a test can also tell that
// nothing was reported.
class Collect : public SubObjAxisCallback {
 public:
  void Center(Point3 c, int id) override { centres.push_back({c, id}); }
  void TM(Matrix3 tm, int id) override { tms.push_back({tm, id}); }
  std::vector<std::pair<Point3, int>> centres;
  std::vector<std::pair<Matrix3, int>> tms;
};

class CacheSubObjects : public CacheObjectScene {
 protected:
  // The command modes end first, while the object they point to is still being edited. The
  // viewport is shared between tests, so its view goes back to the default, and the base class
  // cleans up last.
  void TearDown() override {
    CacheCommandModes().End(host::EditingInterface());
    host::SetEditedObject(nullptr);
    host::ActiveViewport().SetView(Matrix3(), 1.0f);
    CacheObjectScene::TearDown();
  }
  // Evaluates once at frame 0, so that the cache is read and its elements are known before a test
  // selects among them.
  INode* Play(const std::vector<Point3>& at, const char* name) {
    node = AddCacheNode(&obj, RecordBoxesAt(name, at));
    MeshAt(node, 0);
    return node;
  }
  // The object edited at a level, with its command modes.
  void Edit(int level) {
    // Begin has to come before the level is set, because entering a level activates one of the
    // modes that Begin prepares.
    host::SetEditedObject(obj);
    CacheCommandModes().Begin(obj, host::EditingInterface());
    GetCOREInterface()->SetSubObjectLevel(level);
  }
  // With CTRL_RELATIVE the controller applies its value to the matrix passed in, so that matrix
  // starts as the identity and the result is the gizmo's own position.
  Point3 GizmoAt(TimeValue t) const {
    Matrix3 m;
    Interval valid = FOREVER;
    obj->gizmoController->GetValue(t, &m, valid, CTRL_RELATIVE);
    return m.GetTrans();
  }

  qvCache_obj* obj = nullptr;
  INode* node = nullptr;
};

TEST_F(CacheSubObjects, OnlyWithTheAllFlagDoesTheWholeHitChainCount) {
  Play(kThree, "so_chain.qvc");
  ViewExp view;
  // Logged out of numerical order, so that {2} below can only come from the record passed in and
  // not from the lowest index. The next record in the chain is the hit on element 0.
  for (ULONG i : {2u, 0u, 1u}) view.LogHit(node, nullptr, 0, i);
  HitRecord* first = view.GetSubObjHitList().First();
  obj->SelectSubComponent(first, TRUE, FALSE);
  EXPECT_EQ(obj->elementSelection, Selection{2});
  obj->SelectSubComponent(first, TRUE, TRUE);
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  obj->SelectSubComponent(first->Next(), FALSE, FALSE);
  EXPECT_EQ(obj->elementSelection, (Selection{1, 2}));
  obj->SelectSubComponent(first, FALSE, TRUE, TRUE);  // invert is not used
  EXPECT_TRUE(obj->elementSelection.empty());
}

TEST_F(CacheSubObjects, SelectionEditsPutAnUndoRecordOnlyWhileTheHostHolds) {
  Play(kThree, "so_undo.qvc");
  obj->elementSelection = {1};
  const int before = theHold.UndoCount();
  // Outside a hold the edits still take effect, but they must leave neither an undo step nor the
  // held flag behind.
  obj->SelectAll(1);
  obj->InvertSelection(1);
  obj->ClearSelection(1);
  EXPECT_EQ(theHold.UndoCount(), before);
  EXPECT_FALSE(obj->TestAFlag(A_HELD));

  obj->elementSelection = {1};
  theHold.Begin();
  obj->SelectAll(1);
  // The flag says that this object already has its record in the running hold, so further edits in
  // the same hold need no second one. Left set, it would keep the next hold from recording.
  EXPECT_TRUE(obj->TestAFlag(A_HELD));
  theHold.Accept(L"Select");
  EXPECT_FALSE(obj->TestAFlag(A_HELD));  // the hold's end clears it
  EXPECT_EQ(theHold.UndoCount(), before + 1);
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  theHold.Begin();
  obj->InvertSelection(1);
  theHold.Accept(L"Select");
  EXPECT_TRUE(obj->elementSelection.empty());

  // Steps come back in reverse: the first undo takes back the inversion, the second the Select
  // All, which returns to {1}.
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, Selection{1});
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  ASSERT_TRUE(host::Redo());
  EXPECT_TRUE(obj->elementSelection.empty());
  // The selection's undo invalidates the mesh, so the next evaluation rebuilds it.
  EXPECT_FALSE(obj->ivalid.InInterval(0));
}

TEST_F(CacheSubObjects, InvertingTwiceGivesTheSelectionBack) {
  Play(kThree, "so_invert.qvc");
  for (const Selection& start : {Selection{}, Selection{1}, Selection{0, 2}, Selection{0, 1, 2}}) {
    obj->elementSelection = start;
    obj->InvertSelection(1);
    // Each index must change sides, so its count, 0 or 1, has to differ from the one at the start.
    for (int i = 0; i < 3; ++i) EXPECT_NE(obj->elementSelection.count(i), start.count(i)) << i;
    obj->InvertSelection(1);
    EXPECT_EQ(obj->elementSelection, start);
  }
  // Indices the cache does not have do not survive an inversion.
  obj->elementSelection = {1, 8};
  // Of the three elements 0 and 2 come in, 1 goes out, and 8 is dropped instead of being carried
  // along.
  obj->InvertSelection(1);
  EXPECT_EQ(obj->elementSelection, (Selection{0, 2}));
}

TEST_F(CacheSubObjects, WithoutAReadableCacheSelectAllAndInvertLeaveNothing) {
  for (const std::wstring& file : {std::wstring(), std::wstring(L"missing.qvc")}) {
    SCOPED_TRACE(file.empty() ? "no file" : "missing file");
    node = AddCacheNode(&obj, file);
    MeshAt(node, 0);
    // Starts from old indices, so an empty result shows that they were cleared and not merely left
    // alone.
    obj->elementSelection = {0, 3};
    obj->SelectAll(1);
    EXPECT_TRUE(obj->elementSelection.empty());
    obj->elementSelection = {0, 3};
    obj->InvertSelection(1);
    EXPECT_TRUE(obj->elementSelection.empty());
    // An element is selected on purpose: even then neither a centre nor axes may be reported when
    // there are no boxes to take them from.
    obj->elementSelection = {0};
    Collect cb;
    obj->GetSubObjectCenters(&cb, 0, node, nullptr);
    obj->GetSubObjectTMs(&cb, 0, node, nullptr);
    EXPECT_TRUE(cb.centres.empty());
    EXPECT_TRUE(cb.tms.empty());
  }
}

TEST_F(CacheSubObjects, TheElementsCentreIsTheAverageOfTheSelectedBoxCentres) {
  Play(kThree, "so_centre.qvc");
  // Lifts the node by 5, so the z of 5 in the results shows that the node's transform is applied
  // to the cache's local centres.
  node->SetNodeTM(0, TransMatrix(Point3(0, 0, 5)));
  Edit(1);
  obj->elementSelection = {0, 1, 2, 6};  // 6: not in the cache
  Collect cb;
  obj->GetSubObjectCenters(&cb, 0, node, nullptr);
  ASSERT_EQ(cb.centres.size(), 1u);
  // (0 + 10 + 40) / 3, not the middle of their joint box (20).
  EXPECT_TRUE(cb.centres[0].first.Equals(Point3(50.0f / 3.0f, 0.0f, 5.0f), 1e-4f));
  EXPECT_EQ(cb.centres[0].second, 0);
  obj->GetSubObjectTMs(&cb, 0, node, nullptr);
  ASSERT_EQ(cb.tms.size(), 1u);
  EXPECT_TRUE(cb.tms[0].first.GetTrans().Equals(Point3(50.0f / 3.0f, 0.0f, 5.0f), 1e-4f));

  // Nothing selected: no centre, the object's own axes.
  obj->elementSelection.clear();
  Collect none;
  obj->GetSubObjectCenters(&none, 0, node, nullptr);
  obj->GetSubObjectTMs(&none, 0, node, nullptr);
  EXPECT_TRUE(none.centres.empty());
  // The axes are still reported with nothing selected, unlike the centre, so the caller has a
  // coordinate system to work in.
  ASSERT_EQ(none.tms.size(), 1u);
  EXPECT_TRUE(none.tms[0].first.Equals(node->GetObjectTM(0)));
}

TEST_F(CacheSubObjects, TheGizmoLevelStartsFromTheGizmosOrigin) {
  Play(kThree, "so_gizmo_centre.qvc");
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  // The rotation comes first and the move second, so the gizmo's origin lies at (0, 7, 0) in the
  // object. The node adds 100 in x, which gives (100, 7, 0) with the rotation unchanged.
  SetXFormPacket place(RotateZMatrix(0.5f) * TransMatrix(Point3(0, 7, 0)));
  obj->gizmoController->SetValue(0, &place);
  Edit(2);
  Collect cb;
  obj->GetSubObjectCenters(&cb, 0, node, nullptr);
  obj->GetSubObjectTMs(&cb, 0, node, nullptr);
  ASSERT_EQ(cb.centres.size(), 1u);
  EXPECT_TRUE(cb.centres[0].first.Equals(Point3(100, 7, 0), 1e-4f));
  ASSERT_EQ(cb.tms.size(), 1u);
  EXPECT_TRUE(cb.tms[0].first.Equals(RotateZMatrix(0.5f) * TransMatrix(Point3(100, 7, 0)), 1e-4f));
  // A missing controller is made first.
  obj->ReplaceReference(1, nullptr);
  Collect fresh;
  obj->GetSubObjectCenters(&fresh, 0, node, nullptr);
  ASSERT_NE(obj->gizmoController, nullptr);
  ASSERT_EQ(fresh.centres.size(), 1u);
  // The new controller starts without any offset, so the centre falls on the node's own origin.
  EXPECT_TRUE(fresh.centres[0].first.Equals(Point3(100, 0, 0), 1e-4f));
}

TEST_F(CacheSubObjects, TheLevelsOfferTheirCommandModes) {
  Play(kThree, "so_modes.qvc");
  Edit(1);
  Interface* ip = GetCOREInterface();
  auto* select = dynamic_cast<ModBoxCMode*>(ip->GetCommandMode());
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->Class(), SELECT_COMMAND);
  EXPECT_EQ(select->obj, obj);
  XFormModes modes;
  // Level 2 offers the five transform modes and no select mode; level 1 is the reverse. The same
  // struct is used for both calls, so the second one has to null the move mode itself.
  obj->ActivateSubobjSel(2, modes);
  EXPECT_EQ(modes.select, nullptr);
  for (CommandMode* m : {modes.move, modes.rotate, modes.scale, modes.uscale, modes.squash}) EXPECT_NE(m, nullptr);
  obj->ActivateSubobjSel(1, modes);
  EXPECT_EQ(modes.move, nullptr);
  EXPECT_EQ(modes.select, select);
}

TEST_F(CacheSubObjects, AClickAndABoxDragSelectElementsInOneUndoStepEach) {
  Play(kThree, "so_select_mode.qvc");
  ViewExp& view = host::ActiveViewport();
  view.SetView(Matrix3(), 10.0f);
  Edit(1);
  // Points are given in world units and mapped through the current view, so the clicks stay on the
  // boxes whatever the scale.
  const auto at = [&](float x, float y) { return view.MapWorldToScreen(Point3(x, y, 0.0f)); };
  int steps = theHold.UndoCount();
  // Raises the expected count by one at each call, so an action that made no step, or two, fails
  // right where it happened.
  const auto oneStep = [&] {
    EXPECT_EQ(theHold.UndoCount(), ++steps);
    EXPECT_EQ(theHold.UndoName(), MSTR(L"Select"));
  };

  ASSERT_TRUE(host::ClickSelectInViewport(at(11, 0)));  // on box 1's edge
  EXPECT_EQ(obj->elementSelection, Selection{1});
  oneStep();
  ASSERT_TRUE(host::BoxSelectInViewport(at(-5, -5), at(45, 5), host::SelectKeys::kAdd));
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  oneStep();
  // The box reaches from -5 to 5 in x, so it covers only the element at 0; the ones at 10 and 40
  // stay selected.
  ASSERT_TRUE(host::BoxSelectInViewport(at(-5, -5), at(5, 5), host::SelectKeys::kSubtract));
  EXPECT_EQ(obj->elementSelection, (Selection{1, 2}));
  oneStep();
  ASSERT_TRUE(host::ClickSelectInViewport(at(25, 0)));  // nothing there: the selection goes
  EXPECT_TRUE(obj->elementSelection.empty());
  oneStep();

  // Four undos go back through the four actions to the empty selection, and the redo repeats the
  // first click.
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, (Selection{1, 2}));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, (Selection{0, 1, 2}));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, Selection{1});
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(obj->elementSelection.empty());
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(obj->elementSelection, Selection{1});

  // Not at a level, or not in the select mode: no selection.
  GetCOREInterface()->SetSubObjectLevel(0);
  EXPECT_FALSE(host::ClickSelectInViewport(at(11, 0)));
  GetCOREInterface()->SetSubObjectLevel(2);
  EXPECT_FALSE(host::BoxSelectInViewport(at(-5, -5), at(45, 5)));
}

TEST_F(CacheSubObjects, MovingTheGizmoAtFrame10WithAutoKeyKeysItsController) {
  Play(kThree, "so_gizmo_key.qvc");
  Edit(2);
  ViewExp& view = host::ActiveViewport();
  // The time is set before the drag, because the key is made at the current time.
  GetCOREInterface()->SetTime(10 * GetTicksPerFrame());
  AnimateOn();
  ASSERT_TRUE(host::DragInViewport({view.MapWorldToScreen(Point3(0, 0, 0)), view.MapWorldToScreen(Point3(25, 0, 0))}));
  AnimateOff();
  // Only asks for some keys, as how many a move makes depends on the controller's parts.
  EXPECT_GT(obj->gizmoController->NumKeys(), 0);
  EXPECT_TRUE(GizmoAt(10 * GetTicksPerFrame()).Equals(Point3(25, 0, 0), 1e-3f));
  // Frame 0 must keep the old position; a move that was not keyed would have shifted it as well.
  EXPECT_TRUE(GizmoAt(0).Equals(Point3(0, 0, 0), 1e-3f));
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Move"));
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(GizmoAt(10 * GetTicksPerFrame()).Equals(Point3(0, 0, 0), 1e-3f));
}

TEST_F(CacheSubObjects, WithInteractiveGizmoTriggersTheTriggersFollowAMovedGizmo) {
  Play({Point3(0, 0, 0), Point3(200, 0, 0)}, "so_gizmo_trigger.qvc");
  // The gizmo starts at the origin, so of the boxes at 0 and 200 only the first is triggered.
  // Dragging it by 200 has to swap the two.
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  obj->pblock2->SetValue(kTriggerInteractive, 0, 1);
  MeshAt(node, 5);
  ASSERT_TRUE(obj->playback->elements.at(0).triggered);
  ASSERT_FALSE(obj->playback->elements.at(1).triggered);
  Edit(2);
  ViewExp& view = host::ActiveViewport();
  ASSERT_TRUE(host::DragInViewport({view.MapWorldToScreen(Point3(0, 0, 0)), view.MapWorldToScreen(Point3(200, 0, 0))}));
  // The drag only marks the triggers as out of date; the next evaluation works them out again. It
  // uses the same frame 5, so the change comes from the gizmo and not from the time.
  EXPECT_TRUE(obj->triggersDirty);
  MeshAt(node, 5);
  EXPECT_FALSE(obj->playback->elements.at(0).triggered);
  EXPECT_TRUE(obj->playback->elements.at(1).triggered);
}

}  // namespace
}  // namespace cachetest
