// The modifier in scene files, copies and undo; the object list's pick mode;
// the colour preview and the statistics; the sub-object gizmos and what the
// viewport draws, over the recording engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "QVParamIds.h"
#include "host/graphics_window.h"
#include "host/scene_io.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "host/win.h"
#include "shatter_fixture.h"
#include "shatter_enum_procs.h"
#include "shatter_object_pick.h"
#include "shatter_param_ids.h"

namespace {

using P = QVShatterParamID;
namespace E = Quarvex::IQVShatter::ParamId;

// With CTRL_RELATIVE the controller applies its value to the matrix passed in, so starting from a
// fresh matrix gives the gizmo's own transform at time 0. The validity interval is required by the
// call and then dropped.
Matrix3 GizmoValue(QuarvexShatter* mod, int k) {
  Matrix3 m;
  Interval iv = FOREVER;
  mod->Gizmo(k)->GetValue(0, &m, iv, CTRL_RELATIVE);
  return m;
}

// Tests build their own scene here. Closing the panel in the teardown covers those that opened it
// and those that stopped early at a failed assertion.
class SceneEdit : public ShatterScene {
 protected:
  void TearDown() override {
    host::SetEditedObject(nullptr);
    ShatterScene::TearDown();
  }
};

// --- save, load, clone ---------------------------------------------------------

std::vector<std::uint8_t> Saved(QuarvexShatter* mod, bool withVersion) {
  host::MemorySave save;
  // The qualified call in the other branch bypasses the override, so the stream holds what the
  // base class writes but no version chunk, like a scene saved without one.
  if (withVersion) mod->Save(&save);
  else mod->Modifier::Save(&save);
  return save.Bytes();
}

TEST_F(SceneEdit, VersionChunkRoundTripsAndItsAbsenceMovesTheGizmosOnce) {
  // The source is never put on a node, so the test deletes it itself at the end.
  QuarvexShatter* source = NewModifier();
  struct Case {
    bool withVersion;
    // A file with the chunk reads as 1.3; one without it is taken for 1.2, and only that one has
    // its gizmos moved.
    int minor;
    bool moved;
  };
  for (const Case c : {Case{true, 3, false}, Case{false, 2, true}}) {
    SCOPED_TRACE(c.withVersion);
    const auto bytes = Saved(source, c.withVersion);
    QuarvexShatter* loaded = NewModifier();
    host::MemoryLoad load(bytes);
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_EQ(loaded->chunkVersion[0], 1);
    EXPECT_EQ(loaded->chunkVersion[1], c.minor);
    EXPECT_TRUE(loaded->loaded);
    // Its first pass neither resets the lattice nor, for this version, moves the gizmos.
    INode* node = AddBoxNode(Point3(2, 0, 0), Point3(6, 2, 2));
    // This runs the modifier's first pass after loading, which uses up the loaded flag.
    Shatter(node, loaded);
    EXPECT_FALSE(loaded->loaded);
    EXPECT_EQ(loaded->pblock->GetInt(P::num_cubes_x, 0), source->pblock->GetInt(P::num_cubes_x, 0));
    const Point3 moved = GizmoValue(loaded, kGizmoLattice).GetTrans();
    // The box from (2, 0, 0) to (6, 2, 2) has its centre at (4, 1, 1), and the gizmo moves by the
    // negative of it, (-4, -1, -1).
    EXPECT_TRUE(moved.Equals(c.moved ? Point3(-4, -1, -1) : Point3())) << moved.x;
    Evaluate(node);
    // A second pass must leave the gizmo alone; a shift applied again would give (-8, -2, -2).
    EXPECT_TRUE(GizmoValue(loaded, kGizmoLattice).GetTrans().Equals(moved));
  }
  source->DeleteThis();
}

TEST_F(SceneEdit, AFailedReadKeepsTheDefaultVersion) {
  host::MemorySave save;
  // The chunk id has to be the one the modifier's Load looks for, or the short data would be
  // skipped and no read would fail.
  save.BeginChunk(1000);
  const std::int32_t half = 1;
  save.WriteValue(half);  // four bytes of eight
  save.EndChunk();
  QuarvexShatter* mod = NewModifier();
  // A value that differs from both versions in the test above, so a field left alone can be told
  // from one that was reset or half read.
  mod->chunkVersion[1] = 7;
  host::MemoryLoad load(save.Bytes());
  EXPECT_NE(mod->Load(&load), IO_OK);
  EXPECT_EQ(mod->chunkVersion[1], 7);
  mod->DeleteThis();
}

TEST_F(SceneEdit, CloneSharesNothingAndSkipsTheReset) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(100, 50, 25));
  QuarvexShatter* mod = Shatter(node);
  // A marker for the last check: the copy must still hold 3 after its first pass on a box of quite
  // another size.
  mod->pblock->SetValue(P::num_cubes_x, 0, 3);
  RemapDir* dir = NewRemapDir();
  auto* copy = static_cast<QuarvexShatter*>(mod->Clone(*dir));
  // The remap directory is gone before the copy is used, so the copy cannot lean on it later.
  dir->DeleteThis();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock, mod->pblock);
  // Compares pointers and not values, because a fresh clone has equal values; a shared controller
  // would let an edit of one modifier move the other's gizmo.
  for (int k = 1; k <= kGizmoMap; ++k) EXPECT_NE(copy->Gizmo(k), mod->Gizmo(k));
  copy->pblock->SetValue(P::num_cubes_y, 0, 9);
  SetXFormPacket move(Point3(5, 0, 0), Matrix3(), Matrix3());
  // Moves the gizmo of the copy only, by 5 in x, so the two damage gizmos must differ afterwards.
  copy->Gizmo(kGizmoDamage)->SetValue(0, &move, TRUE, CTRL_RELATIVE);
  EXPECT_NE(mod->pblock->GetInt(P::num_cubes_y, 0), 9);
  EXPECT_FALSE(GizmoValue(mod, kGizmoDamage).Equals(GizmoValue(copy, kGizmoDamage)));
  INode* other = AddBoxNode(Point3(0, 0, 0), Point3(10, 10, 10));
  Shatter(other, copy);
  EXPECT_EQ(copy->pblock->GetInt(P::num_cubes_x, 0), 3);  // no reset from the new box
}

// --- the object list: picking and undo -----------------------------------------

class ObjectList : public SceneEdit {
 protected:
  // Opens the modifier in the panel with the object-based Voronoi type, an empty list and three
  // nodes to pick. The boxes start at x = 100, 140 and 180 and are 10 wide, so a click on the
  // centre of one cannot hit another or the target.
  void SetUp() override {
    SceneEdit::SetUp();
    target = AddBoxNode(Point3(-5, -5, -5), Point3(5, 5, 5));
    mod = Shatter(target);
    mod->pblock->SetValue(P::fragment_type, 0, 1);
    mod->pblock->SetValue(P::voronoi_type, 0, 3);
    for (int i = 0; i < 3; ++i) picks[i] = AddBoxNode(Point3(100 + 40 * i, 100, 0), Point3(110 + 40 * i, 110, 10));
    host::SetEditedObject(mod);
  }
  // Clicks the screen position of the centre of the node's box. The mesh's box is used as it is,
  // without the node's transform, so this fits only nodes that have not been moved since they were
  // added.
  void Click(INode* n) {
    const Box3 box = dynamic_cast<TriObject*>(n->GetObjectRef())->GetMesh().getBoundingBox();
    host::ClickPickMode(host::ActiveViewport().MapWorldToScreen((box.pmin + box.pmax) * 0.5f));
  }
  int Listed() { return mod->pblock->Count(P::voronoi_object_obj_list); }
  INode* target = nullptr;
  INode* picks[3] = {};
  QuarvexShatter* mod = nullptr;
};

TEST_F(ObjectList, ShiftPicksMakeOneUndoStepAndUndoReachesTheEngines) {
  // One shared picker serves this test and the one on empty pick modes, so the modifier and the
  // Shift behaviour are set again before the mode starts.
  QVVoronoiNodePicker& picker = TheVoronoiNodePicker();
  picker.mod = mod;
  picker.continueWithShift = true;
  const int undoBefore = theHold.UndoCount();
  GetCOREInterface()->SetPickMode(&picker);
  host::SetKeyDown(VK_SHIFT, true);
  for (INode* n : picks) Click(n);
  host::SetKeyDown(VK_SHIFT, false);
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), &picker);  // Shift kept the mode
  // The mode has to end before the undo step is counted: the three picks belong to one step, named
  // in the plural, while a single pick gives "Add Object".
  GetCOREInterface()->ClearPickMode();
  EXPECT_EQ(Listed(), 3);
  EXPECT_EQ(theHold.UndoCount(), undoBefore + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName()), L"Add Objects");
  FakeEngine* e = EngineOf(target);
  // Reads the engine's list afresh at each call, since undo and redo change it between the checks.
  const auto engineList = [&] { return e->params[E::voronoi_object_obj_list].n; };
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(Listed(), 0);
  EXPECT_TRUE(engineList().empty());
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(Listed(), 3);
  EXPECT_EQ(mod->pblock->GetINode(P::voronoi_object_obj_list, 0, 2), picks[2]);
  // Redo has to bring back the order of the picks too, not just their number.
  EXPECT_EQ(engineList(), (std::vector<INode*>{picks[0], picks[1], picks[2]}));
}

TEST_F(ObjectList, UndoOfAQuietEditReachesTheEngines) {
  for (INode* n : picks) mod->pblock->Append(P::voronoi_object_obj_list, 1, &n);
  PushParam(mod, P::voronoi_object_obj_list, 0);
  // The rollout empties the list with notifications off, behind one record.
  theHold.Begin();
  // The record is taken before the list is emptied, so that it holds the three entries undo must
  // restore.
  HoldObjectList(mod, 0);
  HoldObjectList(mod, 0);  // one record per step
  // With notifications off the parameter block tells nobody about the change, so undo cannot count
  // on a parameter message and the restore itself has to update the engines.
  mod->pblock->EnableNotifications(FALSE);
  mod->pblock->SetCount(P::voronoi_object_obj_list, 0);
  mod->pblock->EnableNotifications(TRUE);
  theHold.Accept(L"Clear Object List");
  FakeEngine* e = EngineOf(target);
  // Whatever the engine records from here on comes from the undo.
  ClearAllCalls();
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(Listed(), 3);
  EXPECT_EQ(e->params[E::voronoi_object_obj_list].n.size(), 3u);
  EXPECT_GE(e->Count("InvalidateVerts"), 1);
  // By the usual A_HELD convention the flag means that the current step already has a record. If
  // it stayed set, the next edit would be taken as recorded and could not be undone.
  EXPECT_FALSE(mod->TestAFlag(A_HELD));
}

TEST_F(ObjectList, APickModeWithoutPicksLeavesNoUndoStepAndOnePickEndsIt) {
  QVVoronoiNodePicker& picker = TheVoronoiNodePicker();
  picker.mod = mod;
  picker.continueWithShift = true;
  const int undoBefore = theHold.UndoCount();
  GetCOREInterface()->SetPickMode(&picker);
  GetCOREInterface()->ClearPickMode();
  // Starting the mode must not leave an empty step behind when nothing was picked.
  EXPECT_EQ(theHold.UndoCount(), undoBefore);
  GetCOREInterface()->SetPickMode(&picker);
  Click(picks[0]);  // without Shift the first pick ends the mode
  // The mode ended by itself; unlike in the Shift test, nothing here calls ClearPickMode after the
  // pick.
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(std::wstring(theHold.UndoName()), L"Add Object");
  // The modifier's own object is refused.
  EXPECT_FALSE(picker.Filter(target));
}

// --- a change the engine refuses -------------------------------------------------

TEST_F(SceneEdit, AnEngineThatThrowsOnAToggleIsReportedAndTheToggleStays) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(4, 4, 4));
  QuarvexShatter* mod = Shatter(node);
  IParamBlock2* pb = mod->pblock;
  pb->SetValue(P::fragment_go, 0, 1);
  pb->SetValue(P::clusters_go, 0, 1);
  pb->SetValue(P::clusters_single_amount, 0, 5);
  // Installed after the other parameters are set, so only the last change meets it. The
  // exception's text must end up in the prompt line and must not escape from SetValue.
  EngineOf(node)->onRemoveDebris = [] { throw Quarvex::QuarvexException("Debris cannot be removed yet"); };
  pb->SetValue(P::clusters_single_remove, 0, 1);
  EXPECT_EQ(host::CurrentPrompt(), L"Debris cannot be removed yet");
  // The toggle is not rolled back when the engine throws.
  EXPECT_EQ(pb->GetInt(P::clusters_single_remove, 0), 1);
  EXPECT_EQ(EngineOf(node)->params[E::clusters_single_remove].i.at(0), 1);  // still pushed
}

// --- colour preview and statistics ---------------------------------------------------

TEST_F(SceneEdit, PreviewShowsVertexColoursAndGivesTheNodeItsOwnSettingsBack) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(4, 4, 4));
  // The node starts with 0, 0 and 2, the reverse of the preview's 1, 1 and 0, so each setting
  // shows whether it was switched and whether it was given back.
  node->SetCVertMode(0);
  node->SetShadeCVerts(0);
  node->SetVertexColorType(2);
  QuarvexShatter* mod = Shatter(node);
  host::SetEditedObject(mod);
  IParamBlock2* pb = mod->pblock;
  pb->SetValue(P::clusters_go, 0, 1);
  pb->SetValue(P::clusters_preview_color, 0, 1);
  EXPECT_EQ(node->GetCVertMode(), 0);  // fragmenting off: no preview
  pb->SetValue(P::fragment_go, 0, 1);
  // The parameter is already 1 from the attempt above, so it goes through 0 to make a real change
  // now that fragmenting is on.
  pb->SetValue(P::clusters_preview_color, 0, 0);
  pb->SetValue(P::clusters_preview_color, 0, 1);
  EXPECT_EQ(node->GetCVertMode(), 1);
  EXPECT_EQ(node->GetShadeCVerts(), 1);
  EXPECT_EQ(node->GetVertexColorType(), 0);
  pb->SetValue(P::clusters_preview_color, 0, 0);
  EXPECT_EQ(node->GetCVertMode(), 0);
  EXPECT_EQ(node->GetShadeCVerts(), 0);
  EXPECT_EQ(node->GetVertexColorType(), 2);
  // A collapse while the preview is on leaves the node's own settings.
  pb->SetValue(P::clusters_preview_color, 0, 1);
  // Called directly, as a collapse would do. The node's own type 2 must return although nobody
  // switched the preview parameter off.
  mod->NotifyPreCollapse(node, host::GetDerivedObject(node), 0);
  EXPECT_EQ(node->GetVertexColorType(), 2);
  // Closing the panel switches the preview off.
  pb->SetValue(P::clusters_preview_color, 0, 1);
  host::SetEditedObject(nullptr);
  EXPECT_EQ(node->GetShadeCVerts(), 0);
}

TEST_F(SceneEdit, StatisticsKeepOnlyLiveObjectsAndFreshDebris) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(4, 4, 4));
  INode* b = AddBoxNode(Point3(10, 0, 0), Point3(14, 4, 4));
  QuarvexShatter* mod = Shatter(a);
  // Both nodes carry the same modifier, so its counters hold figures for two objects.
  Shatter(b, mod);
  EngineOf(a)->statFragments = 700;
  EngineOf(a)->statDebris = 3;
  EngineOf(b)->statFragments = 500;
  // The figures are gathered during a pass, so both nodes are evaluated before the sums are
  // checked.
  Evaluate(a);
  Evaluate(b);
  // Adds up the stored counts of a store, whatever its keys are; with both objects counted the
  // fragments give 700 + 500 = 1200.
  const auto count = [&](auto& store) {
    int sum = 0;
    for (const auto& [data, n] : store) sum += n;
    return sum;
  };
  EXPECT_EQ(count(mod->fragmentCounts), 1200);
  EXPECT_EQ(count(mod->debrisCounts), 3);
  // Debris switched off: the engine no longer writes the counter, and it reads 0.
  EngineOf(a)->statDebris = -1;
  Evaluate(a);
  // The old figure of 3 must not linger when a pass brings no new one.
  EXPECT_EQ(count(mod->debrisCounts), 0);
  // The limit's check sums the objects: 1200 fragments, a limit of 1000 re-slices.
  ClearAllCalls();
  mod->pblock->SetValue(P::max_tet_amount, 0, 1000);
  // Neither object exceeds 1000 alone, with 700 and 500. That the engine of b, the smaller one,
  // re-slices shows that the sum is compared and that all objects sharing the modifier react.
  EXPECT_EQ(EngineOf(b)->Count("InvalidateFrSlice"), 1);
  // A removed object leaves the counters at its next count.
  host::GetDerivedObject(b)->DeleteModifier(0);
  // Evaluating a is enough to drop the 500 of b, which gets no pass of its own here.
  Evaluate(a);
  EXPECT_EQ(count(mod->fragmentCounts), 700);
}

// --- gizmos -------------------------------------------------------------------------

class Gizmos : public SceneEdit {
 protected:
  // The box has its centre at (2, 1, 1), which the transform test relies on, and the modifier is
  // open in the panel, as sub-object levels need an edited object.
  void SetUp() override {
    SceneEdit::SetUp();
    node = AddBoxNode(Point3(0, 0, 0), Point3(4, 2, 2));
    mod = Shatter(node);
    pb = mod->pblock;
    host::SetEditedObject(mod);
  }
  // Returns the tools the modifier offers at a level. It also switches the modifier to that level,
  // and some tests call it for that effect alone and ignore the result.
  XFormModes Modes(int level) {
    XFormModes m;
    mod->ActivateSubobjSel(level, m);
    return m;
  }
  // Index 0 is the only modifier on the node, and its context holds the data for this object.
  ModContext* Context() { return host::GetDerivedObject(node)->GetModContext(0); }
  INode* node = nullptr;
  QuarvexShatter* mod = nullptr;
  IParamBlock2* pb = nullptr;
};

TEST_F(Gizmos, EachLevelOffersItsTools) {
  struct Case {
    int level, fragmentType, voronoiType;
    bool move, rotate, scale, select;
  };
  // Level 1 depends on the lattice: type 0 takes all tools, type 1 loses rotation or also moving
  // by its Voronoi type, and type 2 takes none, not even selection. Level 5 can be moved and
  // rotated but not scaled.
  const Case cases[] = {
      {1, 0, 0, true, true, true, true},  {1, 1, 2, false, false, true, true}, {1, 1, 0, true, false, true, true},
      {1, 1, 3, true, false, true, true}, {1, 2, 0, false, false, false, false}, {5, 1, 0, true, true, false, false},
      {2, 1, 0, true, true, true, true},  {6, 0, 0, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100 + c.fragmentType * 10 + c.voronoiType);
    pb->SetValue(P::fragment_type, 0, c.fragmentType);
    pb->SetValue(P::voronoi_type, 0, c.voronoiType);
    const XFormModes m = Modes(c.level);
    EXPECT_EQ(m.move != nullptr, c.move);
    EXPECT_EQ(m.rotate != nullptr, c.rotate);
    // The three scale tools count as one: a true case needs all of them, while a false one already
    // passes if a single one is missing.
    EXPECT_EQ(m.scale != nullptr && m.uscale != nullptr && m.squash != nullptr, c.scale);
    EXPECT_EQ(m.select != nullptr, c.select);
    EXPECT_EQ(mod->subObjectLevel, c.level);
  }
  // This index counts from 0 and the levels count from 1, so index 4 is level 5, the one made
  // active just below.
  EXPECT_EQ(std::wstring(mod->GetSubObjType(4)->GetName()), L"Center");
  // The Center gizmo has no size.
  Modes(5);
  const Matrix3 before = GizmoValue(mod, kGizmoCenter);
  Matrix3 part, axis;
  Point3 twice(2, 2, 2);
  mod->Scale(0, part, axis, twice);
  EXPECT_TRUE(GizmoValue(mod, kGizmoCenter).Equals(before));
}

TEST_F(Gizmos, GizmoTransformComposesGizmoInputAndObject) {
  node->SetNodeTM(0, TransMatrix(Point3(0, 0, 10)));
  SetXFormPacket move(Point3(1, 0, 0), Matrix3(), Matrix3());
  mod->Gizmo(kGizmoMapping)->SetValue(0, &move, TRUE, CTRL_RELATIVE);
  // input_tm moves the box centre (2, 1, 1) to the origin; its inverse moves back.
  const Matrix3 tm = mod->GetGizmoTM(0, node, Context(), mod->Gizmo(kGizmoMapping));
  // The parts add up: the gizmo's move (1, 0, 0), the box centre (2, 1, 1) and the node's position
  // (0, 0, 10) give (3, 1, 11).
  EXPECT_TRUE(tm.GetTrans().Equals(Point3(3, 1, 11))) << tm.GetTrans().x;
  // Translation from one controller, stretch from another.
  SetXFormPacket scale(Point3(3, 1, 1), TRUE, Matrix3(), Matrix3());
  mod->Gizmo(kGizmoDamage)->SetValue(0, &scale, TRUE, CTRL_RELATIVE);
  // Without a node and a context the input and object parts drop out, so the translation is the
  // mapping gizmo's own (1, 0, 0) and not (3, 1, 11).
  const Matrix3 mixed = mod->GetGizmoTM(0, nullptr, nullptr, nullptr, mod->Gizmo(kGizmoMapping), nullptr,
                                        mod->Gizmo(kGizmoDamage));
  const Matrix3 damage = GizmoValue(mod, kGizmoDamage);
  // Comparing the first row is enough, because the damage gizmo was stretched by 3 in x only.
  EXPECT_NEAR(Length(mixed.GetRow(0)), Length(damage.GetRow(0)), 1e-4f);
  EXPECT_TRUE(mixed.GetTrans().Equals(Point3(1, 0, 0)));
}

TEST_F(Gizmos, ATetrahedralLatticeMovedReslicesAndRotatedAlsoRebuildsItsVertices) {
  pb->SetValue(P::fragment_type, 0, 0);
  // With this on, changes go to the engine during the drag, so the counts below can be checked
  // before the mouse is released.
  pb->SetValue(P::fragment_update, 0, 1);
  Modes(1);
  Matrix3 part, axis;
  FakeEngine* e = EngineOf(node);
  struct Case {
    // Turning the lattice needs its vertices rebuilt as well as a new slice; moving it needs the
    // slice only.
    bool rotate;
    int verts;
  };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    XFormModes m = Modes(1);
    // Makes the tool that fits the call below the current one, as in a real drag.
    GetCOREInterface()->SetCommandMode(c.rotate ? m.rotate : m.move);
    // Cleared before the drag begins, so choosing the level and the tool does not count.
    ClearAllCalls();
    mod->TransformStart(0);
    if (c.rotate) {
      Quat q = QFromAngAxis(0.5f, Point3(0, 0, 1));
      mod->Rotate(0, part, axis, q);
    } else {
      Point3 by(1, 0, 0);
      mod->Move(0, part, axis, by);
    }
    EXPECT_EQ(e->Count("InvalidateFrSlice"), 1);
    EXPECT_EQ(e->Count("InvalidateVerts"), c.verts);
    // Releasing the mouse sends one more change.
    ClearAllCalls();
    mod->TransformFinish(0);
    EXPECT_FALSE(mod->transforming);
    EXPECT_EQ(e->Count("setParam", E::lattice_gizmo_tm), 1);
  }
}

TEST_F(Gizmos, ReleasingADragWithUpdatesOffEvaluatesTheHeldBackChange) {
  pb->SetValue(P::fragment_type, 0, 1);
  pb->SetValue(P::voronoi_type, 0, 0);
  Modes(1);
  FakeEngine* e = EngineOf(node);
  ClearAllCalls();
  mod->TransformStart(0);
  Matrix3 part, axis;
  Point3 by(1, 0, 0);
  mod->Move(0, part, axis, by);
  EXPECT_EQ(e->Count("InvalidateElements"), 0);  // held back while dragging
  mod->TransformFinish(0);
  // The record was not cleared since the drag began, so 1 is the total for the whole drag: the
  // held-back change arrives once, on release.
  EXPECT_EQ(e->Count("InvalidateElements"), 1);
}

// --- display -------------------------------------------------------------------------

class Display : public Gizmos {
 protected:
  // Draws one sub-object level into an emptied recording and keeps the return value of the
  // modifier's Display in drawn. The result refers to the viewport's own recording, which the next
  // call clears, so check it before drawing again.
  const std::vector<host::GwPrimitive>& Draw(int level) {
    XFormModes m;
    mod->ActivateSubobjSel(level, m);
    ViewExp& vp = host::ActiveViewport();
    vp.getGW()->ClearRecorded();
    drawn = mod->Display(0, node, &vp, 0, Context());
    return vp.getGW()->Recorded();
  }
  // A negative marker means that the marker type is not compared, which is how polylines are
  // counted.
  static int Count(const std::vector<host::GwPrimitive>& r, host::GwPrimitive::Kind k, int marker = -1) {
    return static_cast<int>(std::count_if(r.begin(), r.end(), [&](const host::GwPrimitive& p) {
      return p.kind == k && (marker < 0 || p.marker == marker);
    }));
  }
  int drawn = 0;
};

TEST_F(Display, EachLevelDrawsItsPart) {
  FakeEngine* e = EngineOf(node);
  Box3 box;
  box.pmin = Point3(-1, -1, -1);
  box.pmax = Point3(1, 1, 1);
  // The box runs from -1 to 1 on each axis, and the stretch below doubles x alone, so the drawn
  // width tells whether the stretch was applied.
  e->vertBox = box;
  e->stretch = Point3(2, 1, 1);
  e->voroPoints = {Point3(0, 0, 0), Point3(0.5f, 0.0f, 0.0f)};
  e->voroCells = {{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 0, 0}}}};  // the second side is too short
  e->tetraOutlines = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}};
  using K = host::GwPrimitive;
  struct Case {
    int level, fragmentType;
    int lines, dots;
  };
  // A box is drawn as its 12 edges, one polyline each. At level 1 the Voronoi lattice gives the
  // one side that is long enough and a dot for each of the two points, and the tetrahedral lattice
  // gives its single outline without dots.
  const Case cases[] = {
      {0, 1, 12, 0}, {1, 1, 1, 2}, {1, 0, 1, 0}, {2, 1, 12, 0}, {3, 1, 12, 0}, {4, 1, 17, 0}, {5, 1, 6, 2}, {6, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 10 + c.fragmentType);
    pb->SetValue(P::fragment_type, 0, c.fragmentType);
    e->latticeType = c.fragmentType;
    const auto& r = Draw(c.level);
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(Count(r, K::kPolyline), c.lines);
    EXPECT_EQ(Count(r, K::kMarker, DOT_MRKR), c.dots);
    if (c.level == 0) {
      // The lattice box, twice as wide in x by the stretch.
      float lo = 1e9f, hi = -1e9f;
      for (const auto& p : r)
        for (const Point3& q : p.points) lo = std::min(lo, q.x), hi = std::max(hi, q.x);
      // The box is 1 - (-1) = 2 wide, and the stretch of 2 makes it 4.
      EXPECT_FLOAT_EQ(hi - lo, 4.0f);
      EXPECT_TRUE(r[0].color.Equals(GetUIColor(COLOR_GIZMOS)));
    }
    if (c.level == 1 && c.fragmentType == 1) {
      const auto side = std::find_if(r.begin(), r.end(), [](const K& p) { return p.kind == K::kPolyline; });
      ASSERT_NE(side, r.end());
      ASSERT_EQ(side->points.size(), 4u);  // closed by repeating the first point
      // The engine's point (1, 0, 0) is drawn at (2, 0, 0), so the stretch applies to the cell
      // sides as well as to the box.
      EXPECT_TRUE(side->points[1].Equals(Point3(2, 0, 0)));
      const auto dot = std::find_if(r.begin(), r.end(), [](const K& p) { return p.kind == K::kMarker; });
      EXPECT_TRUE(dot->color.Equals(Point3(0, 1, 0)));
    }
    if (c.level == 6) {
      EXPECT_EQ(r[0].points.size(), 8u);
    }
  }
  host::SetEditedObject(nullptr);
  // Even a valid level draws nothing once the modifier is no longer edited, and Display then
  // returns 0.
  Draw(0);
  EXPECT_EQ(drawn, 0);
}

TEST_F(Display, CustomAndObjectPointsFollowAMovedNodeOnce) {
  pb->SetValue(P::fragment_type, 0, 1);
  FakeEngine* e = EngineOf(node);
  // Types 1 and 3 depend on where the node stands and must push its transform again after a move;
  // type 0 serves as the counter-check and must not.
  for (int vtype : {1, 3, 0}) {
    SCOPED_TRACE(vtype);
    pb->SetValue(P::voronoi_type, 0, vtype);
    // Drawing once before the move brings the engine up to date, so that a later push can only
    // come from the move.
    Draw(0);
    // The heights are 6, 8 and 5 in turn, so each round really moves the node.
    node->SetNodeTM(0, TransMatrix(Point3(0.0f, 0.0f, static_cast<float>(5 + vtype))));
    ClearAllCalls();
    Draw(0);
    Draw(0);
    // The first redraw after the move pushes the node; the second finds it current.
    EXPECT_EQ(e->Count("setParam", E::node_tm), vtype == 0 ? 0 : 1);
  }
}

}  // namespace
