// The world object's node-list rollouts as a user drives them: Add.. through
// the select-by-name dialog, Remove, All, Invert, double-click, Pick and the
// refreshes, and the pictures of the list and switch buttons.
#include <algorithm>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/hit_by_name.h"
#include "host/hold.h"
#include "host/imagelist.h"
#include "host/parammap.h"
#include "host/plugin.h"
#include "host/viewexp.h"
#include "host/wsm.h"
#include "panel/rollout_pictures.h"
#include "support/host_fixtures.h"
#include "world_fixture.h"
#include "world_object/world_node_lists.h"

namespace {

// A camera for the force pick's filter: hit wherever the user clicks.
class TestCamera : public Object {
 public:
  SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7e57ca3e, 0x1); }
  // Since every click hits the camera, a test that sees it refused knows that the pick mode's
  // filter did it and not a missed aim.
  int HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) override { return TRUE; }
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* c = new TestCamera;
    BaseClone(this, c, remap);
    return c;
  }
};

// Puts a world under edit, so that its rollouts are open, and drives them through their buttons.
// The node table and the rows shown are read separately, because a button has to keep both in
// step.
class WorldLists : public WorldScene {
 protected:
  void SetUp() override {
    WorldScene::SetUp();
    // Scripted answers for the dialog outlive a test, so they are cleared before and after each
    // one. A leftover would answer the next test's dialog.
    host::ClearSelectByNameScripts();
    world = AddWorld(&worldNode);
    host::SetEditedObject(world);
  }
  void TearDown() override {
    host::ClearSelectByNameScripts();
    WorldScene::TearDown();
  }

  static HWND Nodes() { return Rollout(L"Simulation Objects"); }
  static HWND Forces() { return Rollout(L"Supporting Objects"); }
  static bool Click(HWND rollout, int id) { return host::ClickButton(GetDlgItem(rollout, id)); }

  // Reads the stored table as it is, so the entry of a deleted node comes back as null.
  std::vector<INode*> Table(ParamID list) const {
    std::vector<INode*> nodes;
    for (int i = 0; i < world->pblock->Count(list); ++i) nodes.push_back(world->pblock->GetINode(list, 0, i));
    return nodes;
  }
  static std::vector<std::wstring> Rows(HWND rollout, int list) {
    std::vector<std::wstring> rows;
    HWND box = GetDlgItem(rollout, list);
    for (LRESULT i = 0; i < SendMessage(box, LB_GETCOUNT, 0, 0); ++i) {
      // LB_GETTEXT is not told the size of the buffer, so node names in these tests must stay
      // below 256 characters.
      wchar_t text[256] = L"";
      SendMessage(box, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      rows.emplace_back(text);
    }
    return rows;
  }
  // LB_GETSEL answers above zero for a selected row, zero for an unselected one and a negative
  // value on error, so only the first kind is collected.
  static std::vector<int> SelectedRows(HWND rollout, int list) {
    std::vector<int> rows;
    HWND box = GetDlgItem(rollout, list);
    for (LRESULT i = 0; i < SendMessage(box, LB_GETCOUNT, 0, 0); ++i)
      if (SendMessage(box, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) rows.push_back(static_cast<int>(i));
    return rows;
  }
  static std::vector<INode*> Selection() {
    std::vector<INode*> s;
    for (int i = 0; i < GetCOREInterface()->GetSelNodeCount(); ++i) s.push_back(GetCOREInterface()->GetSelNode(i));
    return s;
  }
  static INode* AddBox(const wchar_t* name, const Point3& at) {
    // The box is 10 wide and stands on its node's position. A point 5 above that position is
    // therefore its middle, which the pick tests aim at.
    INode* n = AddMeshNode(qvtest::MakeHostBox(Point3(-5, -5, 0), Point3(5, 5, 10)));
    n->SetName(name);
    Matrix3 tm(1);
    tm.SetTrans(at);
    n->SetNodeTM(0, tm);
    return n;
  }
  static INode* AddGravity(const Point3& at) {
    auto* warp = static_cast<GravityObject*>(
        static_cast<Animatable*>(host::CreateClassInstance(WSM_OBJECT_CLASS_ID, GRAVITY_CLASS_ID)));
    INode* n = GetCOREInterface()->CreateObjectNode(warp);
    Matrix3 tm(1);
    tm.SetTrans(at);
    n->SetNodeTM(0, tm);
    return n;
  }
  static IPoint2 ScreenOf(const Point3& p) { return GetCOREInterface()->GetActiveViewExp().MapWorldToScreen(p); }
  // A screen point where filter's mode hits node, as the user aims at its
  // outline; x is -1 when there is none.
  static IPoint2 HitPoint(INode* node, PickNodeCallback* filter) {
    Box3 box;
    node->EvalWorldState(0).obj->GetWorldBoundBox(0, node, &GetCOREInterface()->GetActiveViewExp(), box);
    // The two corners can change order on the way to the screen, for instance because screen y
    // runs downwards. The loops therefore take the smaller and the larger value of each axis.
    const IPoint2 lo = ScreenOf(box.pmin), hi = ScreenOf(box.pmax);
    // Tries the pixels one by one until the filter's pick returns this very node. This finds thin
    // outlines that a click on the centre would miss.
    for (int x = std::min(lo.x, hi.x); x <= std::max(lo.x, hi.x); ++x)
      for (int y = std::min(lo.y, hi.y); y <= std::max(lo.y, hi.y); ++y)
        if (GetCOREInterface()->PickNode(host::ViewportWindow(), IPoint2(x, y), filter) == node) return IPoint2(x, y);
    return IPoint2(-1, -1);
  }

  QV_BULLET_OBJ* world = nullptr;
  INode* worldNode = nullptr;
};

TEST_F(WorldLists, RolloutsOpenWithTheirPictures) {
  ASSERT_NE(Rollout(L"World"), nullptr);
  ASSERT_NE(Nodes(), nullptr);
  ASSERT_NE(Rollout(L"Global Advanced"), nullptr);
  ASSERT_NE(Forces(), nullptr);
  const IRollupWindow& panel = host::CommandPanel();
  // The four rollouts checked above and About, which starts closed.
  ASSERT_EQ(panel.GetNumPanels(), 5);
  EXPECT_FALSE(panel.IsPanelOpen(panel.GetPanelIndex(Rollout(L"About"))));

  struct ListButton {
    HWND rollout;
    int id;
    int picture;
  };
  // Both rollouts have the same five buttons, from Pick to Invert, under different control ids,
  // and each must show its own picture.
  for (const ListButton& b : {ListButton{Nodes(), 2028, kListPicturePick}, {Nodes(), 2029, kListPictureAdd},
                              {Nodes(), 2030, kListPictureRemove}, {Nodes(), 2031, kListPictureAll},
                              {Nodes(), 2032, kListPictureInvert}, {Forces(), 1032, kListPicturePick},
                              {Forces(), 1033, kListPictureAdd}, {Forces(), 1034, kListPictureRemove},
                              {Forces(), 1035, kListPictureAll}, {Forces(), 1036, kListPictureInvert}}) {
    EXPECT_EQ(ImageOf(b.rollout, b.id), b.picture) << b.id;
    ICustButton* button = GetICustButton(GetDlgItem(b.rollout, b.id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetHighlightColor(), RGB(255, 100, 0));
    int w = 0, h = 0;
    ImageList_GetIconSize(button->GetImageList(), &w, &h);
    EXPECT_EQ(w, 25);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(ImageList_GetImageCount(button->GetImageList()), 5);
    // GetICustButton hands out an interface that has to be given back, so each one is released
    // before the next is fetched.
    ReleaseICustButton(button);
  }
}

TEST_F(WorldLists, SwitchShowsOnOffAndDisabledWhateverItsState) {
  HWND world_rollout = Rollout(L"World");
  // Ground is on by default.
  EXPECT_EQ(ImageOf(world_rollout, 1057), kSwitchOn);
  // One click has to change both the stored parameter and the picture; checking only one would
  // miss a button that has come apart from its value.
  ASSERT_TRUE(Click(world_rollout, 1057));
  EXPECT_EQ(world->pblock->GetInt(kWorldGround, 0), 0);
  EXPECT_EQ(ImageOf(world_rollout, 1057), kSwitchOff);
  // A disabled switch must look disabled whether it is checked or not, so both states are tried.
  for (BOOL checked : {TRUE, FALSE}) {
    ICustButton* b = GetICustButton(GetDlgItem(world_rollout, 1057));
    b->SetCheck(checked);
    b->Disable();
    ReleaseICustButton(b);
    UpdateSwitchButton(world_rollout, 1057);
    EXPECT_EQ(ImageOf(world_rollout, 1057), kSwitchDisabled);
    // Enables the control again, so that the second pass starts from an enabled button too.
    EnableWindow(GetDlgItem(world_rollout, 1057), TRUE);
  }
  ICustButton* b = GetICustButton(GetDlgItem(world_rollout, 1057));
  int w = 0, h = 0;
  ImageList_GetIconSize(b->GetImageList(), &w, &h);
  EXPECT_EQ(w, 54);
  EXPECT_EQ(h, 16);
  // One picture each for on, off and disabled.
  EXPECT_EQ(ImageList_GetImageCount(b->GetImageList()), 3);
  ReleaseICustButton(b);
  // The Bad Mesh switch of Global Advanced follows its clicks too.
  HWND advanced = Rollout(L"Global Advanced");
  // This switch starts off, the opposite of Ground, so its click tests the other direction.
  EXPECT_EQ(ImageOf(advanced, 2188), kSwitchOff);
  ASSERT_TRUE(Click(advanced, 2188));
  EXPECT_EQ(ImageOf(advanced, 2188), kSwitchOn);
}

TEST_F(WorldLists, AddListsAcceptedNodesOnceAndMakesOneUndoEntry) {
  INode* wall = AddBox(L"Wall", Point3(0, 0, 0));
  INode* listed = AddBox(L"Listed", Point3(30, 0, 0));
  ASSERT_TRUE(AddRigidModifier(listed));
  // Keeps the pointer, so that the test can tell an untouched modifier from one that was replaced
  // by a new one.
  QV_RIGID_MOD* listedMod = FindRigidModifier(listed->GetObjectRef());
  List(world, kWorldNodesList, {listed});
  // List writes only the parameter table. The list box shows the change after a refresh.
  RefreshNodesList(world, Nodes());
  GetCOREInterface()->SelectNode(worldNode);
  const int undoBefore = theHold.UndoCount();

  // The world object itself is refused, the wall gets a Rigid modifier, the
  // listed box keeps its own and stays first.
  host::ScriptSelectByName({wall, worldNode, listed}, true);
  // The dialog opens and is answered within the click, so the answer has to be scripted before it.
  ASSERT_TRUE(Click(Nodes(), 2029));
  // New nodes go to the end. The listed box was chosen in the dialog as well but is not entered
  // twice.
  EXPECT_EQ(Table(kWorldNodesList), (std::vector<INode*>{listed, wall}));
  EXPECT_EQ(Rows(Nodes(), 2033), (std::vector<std::wstring>{L"Listed", L"Wall"}));
  EXPECT_NE(FindRigidModifier(wall->GetObjectRef()), nullptr);
  EXPECT_EQ(FindRigidModifier(listed->GetObjectRef()), listedMod);
  // The selection from before the dialog is back, although other nodes were chosen in it.
  EXPECT_EQ(Selection(), std::vector<INode*>{worldNode});
  ASSERT_EQ(theHold.UndoCount(), undoBefore + 1);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Add Nodes"));

  // Again: nothing new, one more entry.
  host::ScriptSelectByName({wall}, true);
  ASSERT_TRUE(Click(Nodes(), 2029));
  EXPECT_EQ(Table(kWorldNodesList), (std::vector<INode*>{listed, wall}));

  // The second Add left an undo entry even though it added nothing, so two steps are needed to get
  // back to the table with only the listed box.
  ASSERT_TRUE(host::Undo());
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(Table(kWorldNodesList), std::vector<INode*>{listed});
  EXPECT_EQ(theHold.UndoCount(), undoBefore);
}

TEST_F(WorldLists, CancelledAddChangesNothingAndAnEmptySelectionStaysEmpty) {
  INode* wall = AddBox(L"Wall", Point3(0, 0, 0));
  GetCOREInterface()->SelectNode(worldNode);
  const int undoBefore = theHold.UndoCount();
  // The second argument says whether the dialog is accepted. False cancels it even though a node
  // was chosen.
  host::ScriptSelectByName({wall}, false);
  ASSERT_TRUE(Click(Nodes(), 2029));
  EXPECT_TRUE(Table(kWorldNodesList).empty());
  EXPECT_EQ(FindRigidModifier(wall->GetObjectRef()), nullptr);
  // Cancelling must not leave an empty entry that the user would have to undo.
  EXPECT_EQ(theHold.UndoCount(), undoBefore);
  EXPECT_EQ(Selection(), std::vector<INode*>{worldNode});

  // Nothing selected before the dialog: the pick goes in, nothing is selected after.
  GetCOREInterface()->ClearNodeSelection();
  host::ScriptSelectByName({wall}, true);
  ASSERT_TRUE(Click(Nodes(), 2029));
  EXPECT_EQ(Table(kWorldNodesList), std::vector<INode*>{wall});
  EXPECT_TRUE(Selection().empty());
}

TEST_F(WorldLists, SupportingAddTakesForcesBombsAndGeometryOnly) {
  INode* box = AddBox(L"Box", Point3(0, 0, 0));
  INode* gravity = AddGravity(Point3(0, 0, 0));
  INode* camera = GetCOREInterface()->CreateObjectNode(new TestCamera);
  host::ScriptSelectByName({camera, gravity, worldNode, box}, true);
  ASSERT_TRUE(Click(Forces(), 1033));
  // The camera and the world object are refused, and the other two keep the order in which the
  // dialog gave them.
  EXPECT_EQ(Table(kWorldForcesList), (std::vector<INode*>{gravity, box}));
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Add Forces"));
  // Supporting nodes get no Rigid modifier.
  EXPECT_EQ(FindRigidModifier(box->GetObjectRef()), nullptr);
}

TEST_F(WorldLists, RemoveAllInvertAndDoubleClickWorkOnRows) {
  std::vector<INode*> boxes;
  for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) boxes.push_back(AddBox(name, Point3(0, 0, 0)));
  List(world, kWorldNodesList, boxes);
  RefreshNodesList(world, Nodes());
  HWND list = GetDlgItem(Nodes(), 2033);

  // Rows count from 0, so this selects B and D, and inverting leaves A and C.
  ASSERT_TRUE(host::SelectListItems(list, {1, 3}));
  ASSERT_TRUE(Click(Nodes(), 2032));  // Invert
  EXPECT_EQ(SelectedRows(Nodes(), 2033), (std::vector<int>{0, 2}));
  ASSERT_TRUE(Click(Nodes(), 2031));  // All
  EXPECT_EQ(SelectedRows(Nodes(), 2033), (std::vector<int>{0, 1, 2, 3}));

  // A double-click selects the row's node alone.
  GetCOREInterface()->SelectNode(boxes[0]);
  ASSERT_TRUE(host::DoubleClickListItem(list, 2));
  // Box A was selected just before, so this shows that the double-click replaces the selection and
  // does not extend it.
  EXPECT_EQ(Selection(), std::vector<INode*>{boxes[2]});

  ASSERT_TRUE(host::SelectListItems(list, {0, 2}));
  const int undoBefore = theHold.UndoCount();
  ASSERT_TRUE(Click(Nodes(), 2030));  // Remove
  EXPECT_EQ(Table(kWorldNodesList), (std::vector<INode*>{boxes[1], boxes[3]}));
  EXPECT_EQ(Rows(Nodes(), 2033), (std::vector<std::wstring>{L"B", L"D"}));
  // Unlike Add, Remove makes no undo entry.
  EXPECT_EQ(theHold.UndoCount(), undoBefore);

  // Remove with no row selected keeps the table, less its empty entries.
  GetCOREInterface()->DeleteNode(boxes[1]);
  ASSERT_TRUE(host::SelectListItems(list, {}));
  // Deleting B left a null in the table. Remove rebuilds the table from the rows it keeps and
  // drops the null on the way, so only D remains.
  ASSERT_TRUE(Click(Nodes(), 2030));
  EXPECT_EQ(Table(kWorldNodesList), std::vector<INode*>{boxes[3]});
  EXPECT_EQ(Rows(Nodes(), 2033), std::vector<std::wstring>{L"D"});
}

TEST_F(WorldLists, RefreshesDropDeletedEntriesKeepingOrder) {
  INode* a = AddBox(L"A", Point3(0, 0, 0));
  INode* b = AddBox(L"B", Point3(0, 0, 0));
  INode* c = AddBox(L"C", Point3(0, 0, 0));
  List(world, kWorldNodesList, {a, b, c});
  // The second list runs backwards, so a refresh that sorted by name or by age would be noticed.
  List(world, kWorldForcesList, {c, b, a});
  GetCOREInterface()->DeleteNode(b);
  // Deleting a node empties its entry but does not shorten the table; closing the gap is the work
  // of the refresh.
  ASSERT_EQ(world->pblock->Count(kWorldNodesList), 3);
  EXPECT_EQ(world->pblock->GetINode(kWorldNodesList, 0, 1), nullptr);
  RefreshNodesList(world, Nodes());
  EXPECT_EQ(Table(kWorldNodesList), (std::vector<INode*>{a, c}));
  EXPECT_EQ(Rows(Nodes(), 2033), (std::vector<std::wstring>{L"A", L"C"}));
  // The supporting list is refreshed by the pick mode's own static function, and it has to follow
  // the same rule.
  QV_Bullet_ForcePick::RefreshList(world->pblock, Forces());
  EXPECT_EQ(Table(kWorldForcesList), (std::vector<INode*>{c, a}));
  EXPECT_EQ(Rows(Forces(), 1037), (std::vector<std::wstring>{L"C", L"A"}));
}

TEST_F(WorldLists, ObjectPickAddsANodeOnceAndRefusesTheWorld) {
  INode* box = AddBox(L"Box", Point3(100, 100, 0));
  Matrix3 away(1);
  // Moves the world's icon well away from the box, so that a click on one cannot land on the
  // other.
  away.SetTrans(Point3(-150, -150, 0));
  worldNode->SetNodeTM(0, away);
  world->pblock->SetValue(0, 0, 20.0f);  // a world icon to click on
  ASSERT_TRUE(Click(Nodes(), 2028));
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), &QV_Bullet_ObjPick::Instance());
  // This parameter holds the state of the Pick button: 1 while the mode runs and 0 once it has
  // ended.
  EXPECT_EQ(world->pblock->GetInt(8, 0), 1);
  EXPECT_EQ(host::CurrentPrompt(), L"pick");

  // The second click hits the same box again. It counts as a hit but must not add a second entry.
  for (int twice = 0; twice < 2; ++twice) EXPECT_TRUE(host::ClickPickMode(ScreenOf(Point3(100, 100, 5))));
  EXPECT_EQ(Table(kWorldNodesList), std::vector<INode*>{box});
  EXPECT_EQ(Rows(Nodes(), 2033), std::vector<std::wstring>{L"Box"});
  EXPECT_NE(FindRigidModifier(box->GetObjectRef()), nullptr);
  // The world's own icon is hit but refused; the mode goes on.
  const IPoint2 onWorld = HitPoint(worldNode, &QV_Bullet_ObjPick::Instance());
  // Makes sure that the icon can really be hit. With the point (-1, -1) the click would miss, and
  // the unchanged table would prove nothing about the refusal.
  ASSERT_GE(onWorld.x, 0);
  EXPECT_TRUE(host::ClickPickMode(onWorld));
  EXPECT_EQ(Table(kWorldNodesList), std::vector<INode*>{box});
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), &QV_Bullet_ObjPick::Instance());

  // A right click ends the mode and pops the Pick button.
  host::RightClickPickMode();
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(world->pblock->GetInt(8, 0), 0);
  ICustButton* pick = GetICustButton(GetDlgItem(Nodes(), 2028));
  // The button itself must pop up as well, not only the parameter behind it.
  EXPECT_FALSE(pick->IsChecked());
  ReleaseICustButton(pick);
  EXPECT_EQ(host::CurrentPrompt(), L"");
}

TEST_F(WorldLists, ForcePickTakesBoxGravityAndRefusesACamera) {
  INode* box = AddBox(L"Box", Point3(100, 0, 0));
  INode* gravity = AddGravity(Point3(-100, 0, 0));
  GetCOREInterface()->CreateObjectNode(new TestCamera);
  ASSERT_TRUE(Click(Forces(), 1032));
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), &QV_Bullet_ForcePick::Instance());
  // The camera covers everything but cannot be hit by this mode.
  EXPECT_FALSE(host::ClickPickMode(ScreenOf(Point3(0, 100, 0))));
  // The camera lies under this point too, so the filter has to skip it and still let the box be
  // hit.
  EXPECT_TRUE(host::ClickPickMode(ScreenOf(Point3(100, 0, 5))));
  EXPECT_TRUE(host::ClickPickMode(ScreenOf(Point3(-100, 0, 0))));
  EXPECT_TRUE(host::ClickPickMode(ScreenOf(Point3(100, 0, 5))));
  // The box was clicked first and last, yet it is listed once, in the place of its first click.
  EXPECT_EQ(Table(kWorldForcesList), (std::vector<INode*>{box, gravity}));
  EXPECT_EQ(Rows(Forces(), 1037), (std::vector<std::wstring>{L"Box", std::wstring(gravity->GetName())}));
  host::RightClickPickMode();
  EXPECT_EQ(world->pblock->GetInt(21, 0), 0);
  // Ending the edit ends a pick mode too.
  ASSERT_TRUE(Click(Forces(), 1032));
  // With no object under edit its rollouts have no use, so a mode left running must end by itself
  // and not go on taking clicks.
  host::SetEditedObject(nullptr);
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
}

#ifdef QV_BOMB_MODULE
TEST_F(WorldLists, ForcePickTakesABomb) {
  ASSERT_TRUE(LoadBombModule());
  auto* object =
      static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, Class_ID(0x21665a78, 0x56a44a2b)));
  INode* bomb = GetCOREInterface()->CreateObjectNode(object);
  ASSERT_TRUE(Click(Forces(), 1032));
  // The bomb's outline is thin, so a point that hits it is searched for with the same filter that
  // the click will use.
  const IPoint2 on = HitPoint(bomb, &QV_Bullet_ForcePick::Instance());
  ASSERT_GE(on.x, 0);
  EXPECT_TRUE(host::ClickPickMode(on));
  EXPECT_EQ(Table(kWorldForcesList), std::vector<INode*>{bomb});
  host::RightClickPickMode();
}
#endif

}  // namespace
