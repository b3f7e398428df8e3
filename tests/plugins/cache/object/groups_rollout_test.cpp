// The Per-Element Control rollout opened on a played cache: the group list,
// the controls laid out by the selected group's action, the buttons, and the
// undo steps of the group spinners (press, drag and release; Enter).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/control.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/hold.h"
#include "host/interface.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_groups_rollout.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Works the Per-Element Control rollout as a user would and checks that its controls, the object's
// groups and the undo list agree. The fixture plays a recorded cache of four elements and opens
// the object's panel, which creates the rollout window the helpers read. Tests set up groups
// through the object's methods, then click, drag or type in the controls; edits and undo are
// expected to update the rollout without further calls. Name dialogs are answered by scripts
// queued before the click that opens them.
class GroupsRollout : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    host::ClearModalScripts();
    const std::wstring file = RecordNamedBoxes("groups_rollout.qvc", {L"BoxA", L"BoxB", L"BoxC", L"BoxD"});
    node = AddCacheNode(&obj, file);
    ASSERT_EQ(MeshAt(node, 0).getNumVerts(), 32);
    // Last, because the panel is opened on obj, which AddCacheNode has just filled in.
    Open();
  }
  void TearDown() override {
    // The panel closes first, while the object it shows still exists.
    Close();
    // The simulated key state belongs to the host and not to the fixture. A test that stops at a
    // failed ASSERT could otherwise leave SHIFT down for the next one.
    host::SetKeyDown(VK_SHIFT, false);
    host::ClearModalScripts();
    CacheObjectScene::TearDown();
  }
  // The object's panel opens, its Per-Element Control rollout with it.
  void Open() {
    host::SetEditedObject(obj);
    // The object keeps the windows of its open rollouts by map. The handle is valid until the
    // panel closes, so each Open() has to fetch it again.
    dlg = obj->rolloutWindows[kMapPerElement];
    ASSERT_NE(dlg, nullptr);
  }
  void Close() {
    host::SetEditedObject(nullptr);
    // The rollout window goes with the panel, so the old handle must not be used again.
    dlg = nullptr;
  }
  // A group with the elements, added as a script would (one undo step each).
  void AddGroup(const wchar_t* name, std::set<int> elements, int mode = kGroupHoldIn) {
    ASSERT_TRUE(obj->addGroupUndoable(name, false, false));
    obj->setGroupElementsUndoable(name, elements, false, false);
    obj->setGroupModeUndoable(name, mode, false);
  }
  // Selects line i of the group list as the user does.
  void SelectLine(int i) { ASSERT_TRUE(host::SelectListItems(Item(IDC_GROUP_LIST), {i})); }
  HWND Item(int id) const { return GetDlgItem(dlg, id); }
  // IsWindowVisible is true only when the parent windows are visible as well, so this also depends
  // on the rollout itself being shown.
  bool Shown(int id) const { return IsWindowVisible(Item(id)) != FALSE; }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  std::vector<std::wstring> Lines() const {
    std::vector<std::wstring> out;
    const int n = static_cast<int>(SendMessage(Item(IDC_GROUP_LIST), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t text[128] = {};
      SendMessage(Item(IDC_GROUP_LIST), LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Reads the number from the spinner, not from the group, so a control that was not updated is
  // noticed. A missing spinner gives -1, which an offset could also show. The interface has to be
  // released after each read.
  float SpinnerValue(int id) const {
    ISpinnerControl* s = GetISpinner(Item(id));
    const float v = s ? s->GetFVal() : -1.0f;
    ReleaseISpinner(s);
    return v;
  }
  bool ButtonChecked(int id) const {
    ICustButton* b = GetICustButton(Item(id));
    const bool on = b && b->IsChecked();
    ReleaseICustButton(b);
    return on;
  }
  // Key brackets are the marks a spinner wears when its parameter has a key at the current time.
  bool KeyBrackets(int id) const {
    ISpinnerControl* s = GetISpinner(Item(id));
    const bool on = s && s->GetKeyBrackets();
    ReleaseISpinner(s);
    return on;
  }
  // Returns a reference into the list. Tests fetch it again after each edit, since adding or
  // removing groups can invalidate it.
  const qvCacheGroup& Group(int i) const { return obj->playback->groups.at(i); }
  std::wstring UndoName() const { return theHold.UndoName().data(); }
  // The next Group Name dialog: the proposal it shows is noted, then text
  // is typed and OK (or Cancel) pressed.
  void AnswerName(const wchar_t* text, bool ok = true) {
    // Scripts are used up in the order they were queued, one per dialog, so a button that asks
    // repeatedly needs several answers. The text is held by pointer and has to live until its
    // dialog opens.
    host::ScriptModalDialog([this, text, ok](HWND name) {
      wchar_t shown[64] = {};
      GetDlgItemText(name, IDC_GROUP_NAME, shown, 64);
      proposals.push_back(shown);
      host::TypeText(GetDlgItem(name, IDC_GROUP_NAME), text);
      host::ClickButton(GetDlgItem(name, ok ? IDOK : IDCANCEL));
    });
  }

  qvCache_obj* obj = nullptr;
  INode* node = nullptr;
  HWND dlg = nullptr;
  std::vector<std::wstring> proposals;
};

TEST_F(GroupsRollout, ListsEveryGroupWithItsElementCountAndReplacesOnlyChangedLines) {
  AddGroup(L"Group001", {2});
  AddGroup(L"Empty", {});
  AddGroup(L"Three", {0, 1, 3});
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Group001 (1 node)", L"Empty (0 nodes)", L"Three (3 nodes)"}));
  // The group added last is the selected one, and its line is.
  EXPECT_EQ(obj->playback->groups.selected(), 2);
  EXPECT_EQ(SendMessage(Item(IDC_GROUP_LIST), LB_GETCURSEL, 0, 0), 2);

  // Lines that stay the same are kept (their item data survives), a changed
  // one is replaced in place.
  HWND list = Item(IDC_GROUP_LIST);
  // 77 is a mark on each line. A line that is deleted and inserted again loses it, which a
  // comparison of the texts alone would not show.
  for (int i = 0; i < 3; ++i) SendMessage(list, LB_SETITEMDATA, i, 77);
  ASSERT_TRUE(obj->renameGroupUndoable(L"Empty", L"Nothing"));
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Group001 (1 node)", L"Nothing (0 nodes)", L"Three (3 nodes)"}));
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 77);
  // The renamed line has lost the mark, so it was really replaced, while its neighbours above and
  // below keep theirs.
  EXPECT_NE(SendMessage(list, LB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 77);

  // Undo brings the old list back through the groups' record.
  ASSERT_TRUE(host::Undo());
  // The test calls no refresh after the undo: restoring the groups has to update the open list by
  // itself.
  EXPECT_EQ(Lines()[1], L"Empty (0 nodes)");
  ASSERT_TRUE(obj->removeGroupUndoable(L"Group001"));
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Empty (0 nodes)", L"Three (3 nodes)"}));
}

TEST_F(GroupsRollout, WithoutASelectedGroupOnlyNewGroupAndSelectByNameAct) {
  AddGroup(L"Debris", {0, 1});
  // Given on purpose: with elements selected, Set, Add and Remove would have something to change
  // if their handlers ran without a group.
  obj->elementSelection = {2, 3};
  obj->playback->groups.deselect();
  // The list and the controls are refreshed explicitly after this direct change of the group list.
  obj->refreshGroupList();
  theHold.Flush();
  // -1 stands for no layout, as no group is selected whose action could choose one.
  EXPECT_EQ(obj->shownGroupMode, -1);
  // The same ids are checked twice, disabled now and enabled after a line has been picked, so a
  // control that is simply disabled for good would fail as well.
  const int needsGroup[] = {IDC_GROUP_SELECTED_BOX, IDC_GROUP_OPTIONS_BOX,       IDC_GROUP_ACTION_BOX,
                            IDC_GROUP_ELEMENTS_BOX, IDC_GROUP_ACTION,            IDC_GROUP_UP,
                            IDC_GROUP_DOWN,         IDC_GROUP_RENAME,            IDC_GROUP_REMOVE,
                            IDC_GROUP_ELEMENTS_BY_NAME, IDC_GROUP_SET,           IDC_GROUP_ADD,
                            IDC_GROUP_REMOVE_ELEMENTS,  IDC_GROUP_REMOVE_FROM_OTHERS, IDC_GROUP_ENABLED,
                            IDC_GROUP_TRIGGER};
  for (int id : needsGroup) {
    EXPECT_FALSE(Enabled(id)) << id;
    // The handler itself does nothing without a group either.
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
  }
  // The double click is sent as a bare notification, because the list has no selected line that
  // could be double-clicked.
  SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_GROUP_LIST, LBN_DBLCLK), 0);
  EXPECT_EQ(theHold.UndoCount(), 0);
  EXPECT_EQ(Group(0).elements(), (std::set<int>{0, 1}));
  EXPECT_EQ(obj->elementSelection, (std::set<int>{2, 3}));
  // The controls that belong to one action are hidden without a group, not just disabled like the
  // ones above.
  for (int id : {IDC_GROUP_BY_AGE, IDC_GROUP_OFFSET_SPIN, IDC_GROUP_FRAME_SPIN, IDC_GROUP_MATID_SPIN})
    EXPECT_FALSE(Shown(id)) << id;

  EXPECT_TRUE(Enabled(IDC_GROUP_NEW));
  EXPECT_TRUE(Enabled(IDC_GROUPS_SELECT_BY_NAME));
  // Picking the line selects the group (no undo step) and enables the rest.
  SelectLine(0);
  EXPECT_EQ(obj->playback->groups.selected(), 0);
  EXPECT_EQ(theHold.UndoCount(), 0);
  for (int id : needsGroup) EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(GroupsRollout, TheLayoutFollowsTheActionAndTheFrameSpinnerTheTime) {
  // Gone becomes group 0 and Frozen group 1, so the frame entry written at index 1 below is
  // Frozen's.
  AddGroup(L"Gone", {0}, kGroupDelete);
  AddGroup(L"Frozen", {1}, kGroupSetFrame);
  obj->setGroupDeleteAgeUndoable(L"Gone", 12.0f, false);
  // By Distance is switched on while By Age stays off, so check boxes wired to each other's flag
  // would be noticed.
  obj->setGroupDeleteByDistanceUndoable(L"Gone", true, false);
  // Frame keys: 4 at frame 0 (set before animating), 24 at frame 10.
  const int tpf = GetTicksPerFrame();
  // Times are in ticks, hence the factor tpf. The value 4 is set with animation off, so the first
  // animated change at frame 10 keeps it as the value at frame 0.
  obj->pblock2->SetValue(kElementFrames, 0, 4.0f, 1);
  AnimateOn();
  obj->pblock2->SetValue(kElementFrames, 10 * tpf, 24.0f, 1);
  AnimateOff();

  SelectLine(0);
  EXPECT_EQ(obj->shownGroupMode, kGroupDelete);
  for (int id : {IDC_GROUP_BY_AGE, IDC_GROUP_AGE_LABEL, IDC_GROUP_AGE_SPIN, IDC_GROUP_BY_DISTANCE,
                 IDC_GROUP_DISTANCE_LABEL, IDC_GROUP_DISTANCE_EDIT})
    EXPECT_TRUE(Shown(id)) << id;
  for (int id : {IDC_GROUP_OFFSET_SPIN, IDC_GROUP_FRAME_LABEL, IDC_GROUP_FRAME_SPIN, IDC_GROUP_MATID_EDIT})
    EXPECT_FALSE(Shown(id)) << id;
  // The combo's line number is compared with the mode itself, so its entries have to stand in the
  // order of the mode values.
  EXPECT_EQ(SendMessage(Item(IDC_GROUP_ACTION), CB_GETCURSEL, 0, 0), kGroupDelete);
  EXPECT_FLOAT_EQ(SpinnerValue(IDC_GROUP_AGE_SPIN), 12.0f);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_GROUP_BY_AGE), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_GROUP_BY_DISTANCE), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_GROUP_TRIGGER), BST_CHECKED);
  // "Enabled" is a check button that shows the group's flag.
  EXPECT_TRUE(ButtonChecked(IDC_GROUP_ENABLED));
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_ENABLED)));
  EXPECT_FALSE(Group(0).getEnabled());
  EXPECT_FALSE(ButtonChecked(IDC_GROUP_ENABLED));
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_ENABLED)));
  EXPECT_TRUE(Group(0).getEnabled());
  EXPECT_TRUE(ButtonChecked(IDC_GROUP_ENABLED));

  // To the Set Frame group at frame 5: the value between the keys, no key here.
  GetCOREInterface()->SetTime(5 * tpf);
  SelectLine(1);
  EXPECT_EQ(obj->shownGroupMode, kGroupSetFrame);
  for (int id : {IDC_GROUP_BY_AGE, IDC_GROUP_AGE_SPIN, IDC_GROUP_DISTANCE_SPIN}) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_TRUE(Shown(IDC_GROUP_FRAME_SPIN));
  EXPECT_TRUE(Shown(IDC_GROUP_FRAME_LABEL));
  EXPECT_FLOAT_EQ(SpinnerValue(IDC_GROUP_FRAME_SPIN), 14.0f);
  EXPECT_FALSE(KeyBrackets(IDC_GROUP_FRAME_SPIN));
  // The time slider moves onto the key.
  GetCOREInterface()->SetTime(10 * tpf);
  EXPECT_FLOAT_EQ(SpinnerValue(IDC_GROUP_FRAME_SPIN), 24.0f);
  EXPECT_TRUE(KeyBrackets(IDC_GROUP_FRAME_SPIN));

  // Dragging the Frame spinner writes the entry at the current time; the
  // rollout leaves the undo to the parameter block.
  ASSERT_TRUE(host::DragSpinner(Item(IDC_GROUP_FRAME_SPIN), 30.0f));
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(kElementFrames, 10 * tpf, 1), 30.0f);
  EXPECT_FALSE(theHold.Holding());

  // The action combo: one step "Group Mode", and the Offset row shows.
  theHold.Flush();
  ASSERT_TRUE(host::SelectComboItem(Item(IDC_GROUP_ACTION), kGroupDelay));
  EXPECT_EQ(Group(1).getMode(), kGroupDelay);
  EXPECT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(UndoName(), L"Group Mode");
  EXPECT_TRUE(Shown(IDC_GROUP_OFFSET_SPIN));
  EXPECT_FALSE(Shown(IDC_GROUP_FRAME_SPIN));
  // A Set Frame spinner that is not shown does not follow the time.
  GetCOREInterface()->SetTime(0);
  EXPECT_FLOAT_EQ(SpinnerValue(IDC_GROUP_FRAME_SPIN), 30.0f);
  ASSERT_TRUE(host::Undo());
  // Undo restores the layout along with the mode: the rollout has to switch back without the line
  // being picked again.
  EXPECT_EQ(obj->shownGroupMode, kGroupSetFrame);
  EXPECT_EQ(SendMessage(Item(IDC_GROUP_ACTION), CB_GETCURSEL, 0, 0), kGroupSetFrame);
}

// One row per spinner, so the same sequence of drag, cancel, Enter and undo runs on each. The mode
// has to be one that shows the spinner, and both drag and typed have to lie inside its range.
struct SpinnerCase {
  const char* what;
  int mode;  // the action whose controls hold the spinner
  int spin;
  int edit;
  const wchar_t* undoName;
  float drag;   // dragged to
  float typed;  // then typed with Enter
  // Reads the group in the units the spinner shows. Material IDs are stored from zero and shown
  // from one, so 7 on the spinner is 6 in the group.
  std::function<float(const qvCacheGroup&)> value;  // as shown
};

const SpinnerCase kSpinnerCases[] = {
    {"age", kGroupDelete, IDC_GROUP_AGE_SPIN, IDC_GROUP_AGE_EDIT, L"Group Age", 12.5f, 30.0f,
     [](const qvCacheGroup& g) { return g.getDeleteAge(); }},
    {"offset", kGroupDelay, IDC_GROUP_OFFSET_SPIN, IDC_GROUP_OFFSET_EDIT, L"Group Offset", -8.0f, 3.5f,
     [](const qvCacheGroup& g) { return g.getDelay(); }},
    {"material id", kGroupSetMatID, IDC_GROUP_MATID_SPIN, IDC_GROUP_MATID_EDIT, L"Group MatID", 7.0f, 42.0f,
     [](const qvCacheGroup& g) { return static_cast<float>(g.getMatID() + 1); }},
    {"distance", kGroupDelete, IDC_GROUP_DISTANCE_SPIN, IDC_GROUP_DISTANCE_EDIT, L"Group Distance", 40.0f, 2.25f,
     [](const qvCacheGroup& g) { return g.getDeleteDistance(); }},
};

TEST_F(GroupsRollout, EachSettingSpinnerMakesOneNamedStepPerDragAndPerChangedEntry) {
  for (const SpinnerCase& c : kSpinnerCases) {
    SCOPED_TRACE(c.what);
    // Starts each case from a new group with default settings, so nothing carries over between the
    // two spinners of the Delete action.
    obj->removeAllGroups(false);
    // A newly added group becomes the selected one, so its controls are laid out without picking a
    // line.
    AddGroup(L"Debris", {0, 1}, c.mode);
    theHold.Flush();
    // Whatever the default is, the last undo has to return to it.
    const float before = c.value(Group(0));

    // Press, drag, release: one step under the spinner's name.
    ASSERT_TRUE(host::DragSpinner(Item(c.spin), c.drag));
    // For the offset this is -8: a negative value has to come through the drag unchanged.
    EXPECT_FLOAT_EQ(c.value(Group(0)), c.drag);
    ASSERT_EQ(theHold.UndoCount(), 1);
    EXPECT_EQ(UndoName(), c.undoName);
    EXPECT_FALSE(theHold.Holding());
    EXPECT_FALSE(obj->TestAFlag(A_HELD));

    // A cancelled drag puts back the value from before the press, no step.
    ASSERT_TRUE(host::DragSpinner(Item(c.spin), c.drag + 5.0f, true));
    EXPECT_FLOAT_EQ(c.value(Group(0)), c.drag);
    EXPECT_FLOAT_EQ(SpinnerValue(c.spin), c.drag);
    EXPECT_EQ(theHold.UndoCount(), 1);
    // A cancelled drag has to close the hold opened by the press, or later edits would be recorded
    // into it.
    EXPECT_FALSE(theHold.Holding());

    // Enter with a new value: one more step; the same value again: none.
    std::wstring text = std::to_wstring(c.typed);
    ASSERT_TRUE(host::TypeText(Item(c.edit), text.c_str(), true));
    EXPECT_FLOAT_EQ(c.value(Group(0)), c.typed);
    EXPECT_EQ(theHold.UndoCount(), 2);
    EXPECT_EQ(UndoName(), c.undoName);
    // Enter on an unchanged value must not add an empty step that the user would have to undo.
    ASSERT_TRUE(host::TypeText(Item(c.edit), text.c_str(), true));
    EXPECT_EQ(theHold.UndoCount(), 2);
    EXPECT_FALSE(theHold.Holding());

    // Undo walks back through both steps.
    ASSERT_TRUE(host::Undo());
    EXPECT_FLOAT_EQ(c.value(Group(0)), c.drag);
    // The spinner is checked as well as the group, since undo changes the value without the
    // control being touched.
    EXPECT_FLOAT_EQ(SpinnerValue(c.spin), c.drag);
    ASSERT_TRUE(host::Undo());
    EXPECT_FLOAT_EQ(c.value(Group(0)), before);
  }
}

TEST_F(GroupsRollout, TypedValuesOutOfRangeAreClamped) {
  struct Case {
    int mode;
    int edit;
    const wchar_t* text;
    std::function<float(const qvCacheGroup&)> value;
    float expected;
  };
  // Expected values are in the units shown. A material ID of 150 ends at 99 and one of -3 at 1, a
  // negative age becomes 0, and a distance of 1e9 stops at 9999999.
  const Case cases[] = {
      {kGroupSetMatID, IDC_GROUP_MATID_EDIT, L"150", [](const qvCacheGroup& g) { return g.getMatID() + 1.0f; }, 99},
      {kGroupSetMatID, IDC_GROUP_MATID_EDIT, L"-3", [](const qvCacheGroup& g) { return g.getMatID() + 1.0f; }, 1},
      {kGroupDelete, IDC_GROUP_AGE_EDIT, L"-4", [](const qvCacheGroup& g) { return g.getDeleteAge(); }, 0},
      {kGroupDelete, IDC_GROUP_DISTANCE_EDIT, L"1e9", [](const qvCacheGroup& g) { return g.getDeleteDistance(); },
       9999999.0f},
  };
  for (const Case& c : cases) {
    obj->removeAllGroups(false);
    AddGroup(L"Debris", {0}, c.mode);
    // The ID and the age start away from their limits, so an entry that was refused rather than
    // clamped cannot pass by leaving the old value in place.
    obj->setGroupMatIDUndoable(L"Debris", 10, false);
    obj->setGroupDeleteAgeUndoable(L"Debris", 5.0f, false);
    ASSERT_TRUE(host::TypeText(Item(c.edit), c.text, true));
    EXPECT_FLOAT_EQ(c.value(Group(0)), c.expected) << c.text;
    EXPECT_FALSE(theHold.Holding());
  }
  // Text that is no number changes nothing.
  theHold.Flush();
  // The group from the last case is still there. It has the Delete action and the age 5, so the
  // Age edit is in use and 5 is what has to remain.
  ASSERT_TRUE(host::TypeText(Item(IDC_GROUP_AGE_EDIT), L"soon", true));
  EXPECT_FLOAT_EQ(Group(0).getDeleteAge(), 5.0f);
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(GroupsRollout, NewGroupAsksForAFreeNameAndTakesTheSelectionUnlessShift) {
  theHold.Flush();
  // Two selected elements, which the new group takes over as "(2 nodes)". The selection stays for
  // the SHIFT click below, where it has to be ignored.
  obj->elementSelection = {1, 3};
  AnswerName(L"Debris");
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_NEW)));
  ASSERT_EQ(obj->playback->groups.count(), 1);
  EXPECT_EQ(proposals, (std::vector<std::wstring>{L"Group001"}));
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Debris (2 nodes)"}));
  EXPECT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(UndoName(), L"Add Group");
  // Adding a group also adds its entry to the frame parameter, which is indexed by group.
  EXPECT_EQ(obj->pblock2->Count(kElementFrames), 1);

  // A taken or empty name asks again; with SHIFT the group starts empty.
  proposals.clear();
  // Three answers for one click, because the dialog opens again until the name is accepted:
  // "Debris" is taken, "" is empty and "Rocks" is free.
  AnswerName(L"Debris");
  AnswerName(L"");
  AnswerName(L"Rocks");
  host::SetKeyDown(VK_SHIFT, true);
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_NEW)));
  host::SetKeyDown(VK_SHIFT, false);
  // The first proposal is Group001 again, as no group has that name yet. After a refusal the
  // dialog shows the refused text, first "Debris" and then "".
  EXPECT_EQ(proposals, (std::vector<std::wstring>{L"Group001", L"Debris", L""}));
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Debris (2 nodes)", L"Rocks (0 nodes)"}));
  EXPECT_EQ(theHold.UndoCount(), 2);

  // Cancel makes nothing.
  AnswerName(L"Dust", false);
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_NEW)));
  EXPECT_EQ(obj->playback->groups.count(), 2);
  EXPECT_EQ(theHold.UndoCount(), 2);
  // Cancelling the name must not leave a hold open either.
  EXPECT_FALSE(theHold.Holding());

  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Debris (2 nodes)"}));
}

// One row per click: the button, whether SHIFT is down, the expected undo name and a check of the
// result. The checks count on the groups and the selection that the loop sets up before every
// click.
struct ButtonCase {
  int id;
  bool shift;
  const wchar_t* undoName;
  std::function<bool(const qvCache_obj&)> done;
};

TEST_F(GroupsRollout, EachGroupButtonIsOneNamedStepOnTheSelectedGroup) {
  // The return type is written out so that the lambda returns a reference. Without it the whole
  // list would be copied, and references taken through at() would point into a copy that is gone
  // by the end of the expression.
  const auto groups = [](const qvCache_obj& o) -> const qvCacheGroupList& { return o.playback->groups; };
  // Each case starts with A {0}, B {1, 2} and C {2, 3}, the selection {0, 2, 3} and B picked. Set
  // makes B {0, 2, 3}, Add makes it {0, 1, 2, 3} and Remove leaves {1}. Removing B's elements from
  // the others takes 2 out of C and leaves {3}.
  const ButtonCase cases[] = {
      {IDC_GROUP_UP, false, L"Move Group", [&](const qvCache_obj& o) { return groups(o).at(0).getName() == L"B"; }},
      {IDC_GROUP_DOWN, false, L"Move Group",
       [&](const qvCache_obj& o) { return groups(o).at(2).getName() == L"B" && groups(o).selected() == 2; }},
      {IDC_GROUP_REMOVE, false, L"Remove Group", [&](const qvCache_obj& o) { return groups(o).count() == 2; }},
      {IDC_GROUP_REMOVE, true, L"Remove All Groups", [&](const qvCache_obj& o) { return groups(o).count() == 0; }},
      {IDC_GROUP_SET, false, L"Group Nodes",
       [&](const qvCache_obj& o) {
         // Without SHIFT a plain Set leaves the other groups alone, so element 0 is then in both A
         // and B.
         return groups(o).at(1).elements() == std::set<int>{0, 2, 3} && groups(o).at(0).elements() == std::set<int>{0};
       }},
      {IDC_GROUP_SET, true, L"Group Nodes",
       [&](const qvCache_obj& o) {
         // With SHIFT the elements are also taken from the other groups: A loses 0, and C loses 2
         // and 3, which empties both.
         return groups(o).at(1).elements() == std::set<int>{0, 2, 3} && groups(o).at(0).elements().empty() &&
                groups(o).at(2).elements().empty();
       }},
      {IDC_GROUP_ADD, false, L"Group Nodes",
       [&](const qvCache_obj& o) { return groups(o).at(1).elements() == std::set<int>{0, 1, 2, 3}; }},
      {IDC_GROUP_REMOVE_ELEMENTS, false, L"Remove Group Nodes",
       [&](const qvCache_obj& o) { return groups(o).at(1).elements() == std::set<int>{1}; }},
      {IDC_GROUP_REMOVE_FROM_OTHERS, false, L"Group Nodes",
       [&](const qvCache_obj& o) { return groups(o).at(2).elements() == std::set<int>{3}; }},
      {IDC_GROUP_ENABLED, false, L"Toggle Group", [&](const qvCache_obj& o) { return !groups(o).at(1).getEnabled(); }},
      {IDC_GROUP_TRIGGER, false, L"Toggle Group Trigger",
       [&](const qvCache_obj& o) { return !groups(o).at(1).getTrigger(); }},
      {IDC_GROUP_BY_AGE, false, L"Group By Age", [&](const qvCache_obj& o) { return groups(o).at(1).getDeleteByAge(); }},
      {IDC_GROUP_BY_DISTANCE, false, L"Group By Distance",
       [&](const qvCache_obj& o) { return groups(o).at(1).getDeleteByDistance(); }},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << (c.shift ? " with shift" : ""));
    obj->removeAllGroups(false);
    AddGroup(L"A", {0});
    // B has the Delete action because the By Age and By Distance check boxes are shown for that
    // action.
    AddGroup(L"B", {1, 2}, kGroupDelete);
    AddGroup(L"C", {2, 3});
    obj->elementSelection = {0, 2, 3};
    // C was added last and is therefore the selected group, so B has to be picked. With a
    // neighbour on each side, B can be moved either way.
    SelectLine(1);
    theHold.Flush();
    // Set for each row, so that rows without SHIFT run with the key up.
    host::SetKeyDown(VK_SHIFT, c.shift);
    ASSERT_TRUE(host::ClickButton(Item(c.id)));
    host::SetKeyDown(VK_SHIFT, false);
    // Checked before the number of steps, so a wrong result is reported even when the ASSERT below
    // ends the test.
    EXPECT_TRUE(c.done(*obj));
    ASSERT_EQ(theHold.UndoCount(), 1);
    EXPECT_EQ(UndoName(), c.undoName);
    EXPECT_FALSE(theHold.Holding());
  }
}

TEST_F(GroupsRollout, RenameAndDoubleClickWorkOnTheSelectedGroup) {
  AddGroup(L"A", {0});
  AddGroup(L"B", {1, 2});
  theHold.Flush();
  AnswerName(L"Rubble");
  SelectLine(0);
  ASSERT_TRUE(host::ClickButton(Item(IDC_GROUP_RENAME)));
  // A rename proposes the group's present name, where a new group gets a free one.
  EXPECT_EQ(proposals, (std::vector<std::wstring>{L"A"}));
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Rubble (1 node)", L"B (2 nodes)"}));
  EXPECT_EQ(UndoName(), L"Rename Group");

  // A double click selects that line's group and its elements.
  ASSERT_TRUE(host::DoubleClickListItem(Item(IDC_GROUP_LIST), 1));
  EXPECT_EQ(obj->playback->groups.selected(), 1);
  EXPECT_EQ(obj->elementSelection, (std::set<int>{1, 2}));
  // One step for the rename and one for the element selection. Picking the other group's line adds
  // none.
  EXPECT_EQ(theHold.UndoCount(), 2);
  EXPECT_EQ(UndoName(), L"Select Group Nodes");
}

TEST_F(GroupsRollout, AClosedRolloutIsLeftAloneAndReopensWithTheGroups) {
  AddGroup(L"A", {0, 1});
  Close();
  // Edits while no rollout is open still work.
  ASSERT_TRUE(obj->setGroupModeUndoable(L"A", kGroupSetMatID, true));
  ASSERT_TRUE(obj->setGroupMatIDUndoable(L"A", 6, true));
  Open();
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"A (2 nodes)"}));
  EXPECT_EQ(obj->shownGroupMode, kGroupSetMatID);
  EXPECT_TRUE(Shown(IDC_GROUP_MATID_SPIN));
  // The stored 6 appears as 7, so a reopened rollout is filled from the group with the same shift
  // by one.
  EXPECT_FLOAT_EQ(SpinnerValue(IDC_GROUP_MATID_SPIN), 7.0f);
  // Counted after a second opening: the combo holds its six actions once and does not gather them
  // again each time.
  EXPECT_EQ(SendMessage(Item(IDC_GROUP_ACTION), CB_GETCOUNT, 0, 0), 6);
}

}  // namespace
}  // namespace cachetest
