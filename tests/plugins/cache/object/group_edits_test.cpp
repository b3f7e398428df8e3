// The element dialog's callers on the cache object: a group's elements and
// the element selection picked by name, each one undo step, the group
// dialog's filter kept for the next time.
#include <gtest/gtest.h>

#include <functional>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/controls.h"
#include "host/dialog.h"
#include "host/hold.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Checks the undoable group and selection edits of the cache object by calling its methods
// directly. The fixture plays a recorded cache of four elements, adds one group named Debris and
// empties the undo list, so each test counts its steps from zero. Edits that open the element
// dialog are answered by a script queued with Pick() beforehand. After that a test compares the
// object's state, the number of steps and the name of the last one, then walks back and forth with
// undo and redo.
class GroupEdits : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    testing_only::forgetElementDialogRect();
    host::ClearModalScripts();
    const std::wstring file = RecordNamedBoxes("edits.qvc", {L"BoxA", L"Sphere", L"box02", L"Cone"});
    node = AddCacheNode(&obj, file);
    // Four boxes of eight vertices make 32, which shows that the cache was read before a dialog
    // needs its element names.
    ASSERT_EQ(MeshAt(node, 0).getNumVerts(), 32);
    obj->playback->groups.addGroup(L"Debris");
    theHold.Flush();
  }
  void TearDown() override {
    host::ClearModalScripts();
    CacheObjectScene::TearDown();
  }
  // Scripts the element dialog: notes its filter, types filter (when given),
  // picks the listed lines and presses OK or Cancel.
  void Pick(const wchar_t* filter, std::vector<int> lines, bool ok = true) {
    // Captured by value because the lambda runs after Pick() has returned. The filter is captured
    // as a pointer, so its text has to live until the dialog opens.
    host::ScriptModalDialog([this, filter, lines, ok](HWND dlg) {
      wchar_t text[64] = {};
      GetDlgItemText(dlg, IDC_ELEMENT_FILTER, text, 64);
      shownFilter = text;
      // Null leaves the filter as the dialog shows it, while L"" types an empty filter.
      if (filter) host::TypeText(GetDlgItem(dlg, IDC_ELEMENT_FILTER), filter);
      // Picked after the filter is typed, so the numbers in lines count the filtered list.
      host::SelectListItems(GetDlgItem(dlg, IDC_ELEMENT_LIST), lines);
      host::ClickButton(GetDlgItem(dlg, ok ? IDOK : IDCANCEL));
    });
  }
  qvCache_obj* obj = nullptr;
  INode* node = nullptr;
  std::wstring shownFilter;
};

TEST_F(GroupEdits, SelectByNameOpensNextTimeWithTheSameFilter) {
  Pick(L"box*", {0, 1});
  ASSERT_TRUE(obj->setGroupElementsByName(L"Debris"));
  EXPECT_EQ(obj->playback->groups.at(0).elements(), (std::set<int>{0, 2}));
  EXPECT_EQ(shownFilter, L"");
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Group Nodes");

  // The same filter again; the same choice makes no step.
  Pick(nullptr, {0, 1});
  // Returns true although nothing changes: the result tells that the dialog was confirmed, not
  // that a step was made.
  ASSERT_TRUE(obj->setGroupElementsByName(L"Debris"));
  EXPECT_EQ(shownFilter, L"box*");
  EXPECT_EQ(theHold.UndoCount(), 1);

  // Cancelled: nothing changes; an unknown group: false.
  Pick(L"*", {3}, false);
  EXPECT_FALSE(obj->setGroupElementsByName(L"Debris"));
  EXPECT_FALSE(obj->setGroupElementsByName(L"Nothing"));
  EXPECT_EQ(obj->playback->groups.at(0).elements(), (std::set<int>{0, 2}));
  EXPECT_EQ(theHold.UndoCount(), 1);

  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(obj->playback->groups.at(0).elements().empty());
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(obj->playback->groups.at(0).elements(), (std::set<int>{0, 2}));
  // A_HELD marks an object whose state is already being recorded. Left set after redo, it could
  // keep the next edit from recording its own old state.
  EXPECT_FALSE(obj->TestAFlag(A_HELD));
}

TEST_F(GroupEdits, SelectElementsByNameIsOneUndoStep) {
  obj->elementSelection = {1};
  // With an empty filter every element is listed, so line numbers and element indices are the same
  // here.
  Pick(L"", {2, 3});
  ASSERT_TRUE(obj->selectElementsByName());
  EXPECT_EQ(shownFilter, L"");
  EXPECT_EQ(obj->elementSelection, (std::set<int>{2, 3}));
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Group Nodes");
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(obj->elementSelection, std::set<int>{1});

  // The same set: no step.
  Pick(L"", {1});
  ASSERT_TRUE(obj->selectElementsByName());
  // The undo above took the one step off the list and the confirmed {1} equals the current
  // selection, so the count stays at 0.
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(GroupEdits, WithoutAReadableCacheNoDialogOpens) {
  qvCache_obj* empty = nullptr;
  AddCacheNode(&empty, L"");
  empty->playback->groups.addGroup(L"Debris");
  int opened = 0;
  // Would be run by any dialog that opened, so a count of 0 shows that both calls returned before
  // that point. TearDown drops the unused script.
  host::ScriptModalDialog([&opened](HWND) { ++opened; });
  EXPECT_FALSE(empty->selectElementsByName());
  EXPECT_FALSE(empty->setGroupElementsByName(L"Debris"));
  EXPECT_EQ(opened, 0);
}

// Each edit: one step under its own name that undo takes back whole; an
// edit that changes nothing makes none.
TEST_F(GroupEdits, EachEditIsOneNamedStepAndNoChangeIsNone) {
  // The reference is used across undo and redo, so these have to restore the contents of this same
  // list and not put another in its place.
  qvCacheGroupList& groups = obj->playback->groups;
  groups.addGroup(L"Dust");
  // The groups share element 1 on purpose: without an overlap, making Dust's elements unique would
  // change nothing and fail the test.
  groups.setElements(L"Debris", {0, 1}, false);
  groups.setElements(L"Dust", {1, 2}, false);
  obj->elementSelection = {3};
  theHold.Flush();
  // Every entry starts from the same state, because the loop undoes it before the next one. Each
  // edit therefore has to change something from there, such as taking element 0 out of Debris {0,
  // 1}. The entry is the expected undo name.
  const struct {
    const wchar_t* entry;
    std::function<bool()> edit;
  } edits[] = {
      {L"Add Group", [&] { return obj->addGroupUndoable(L"Stones", false, true); }},
      {L"Remove Group", [&] { return obj->removeGroupUndoable(L"Dust"); }},
      {L"Rename Group", [&] { return obj->renameGroupUndoable(L"Dust", L"Ash"); }},
      {L"Move Group", [&] { return obj->moveGroupUndoable(L"Dust", -1); }},
      {L"Group Nodes", [&] { return obj->setGroupElementsUndoable(L"Debris", {3}, true, false); }},
      {L"Remove Group Nodes", [&] { return obj->removeGroupElementsUndoable(L"Debris", {0}); }},
      {L"Group Nodes", [&] { return obj->makeGroupElementsUniqueUndoable(L"Dust"); }},
      {L"Toggle Group", [&] { return obj->setGroupEnabledUndoable(L"Dust", false, true); }},
      {L"Toggle Group Trigger", [&] { return obj->setGroupTriggerUndoable(L"Dust", false, true); }},
      {L"Group Mode", [&] { return obj->setGroupModeUndoable(L"Dust", kGroupDelay, true); }},
      {L"Group Offset", [&] { return obj->setGroupDelayUndoable(L"Dust", 4.0f, true); }},
      {L"Group MatID", [&] { return obj->setGroupMatIDUndoable(L"Dust", 7, true); }},
      {L"Group By Age", [&] { return obj->setGroupDeleteByAgeUndoable(L"Dust", true, true); }},
      {L"Group Age", [&] { return obj->setGroupDeleteAgeUndoable(L"Dust", 12.0f, true); }},
      {L"Group By Distance", [&] { return obj->setGroupDeleteByDistanceUndoable(L"Dust", true, true); }},
      {L"Group Distance", [&] { return obj->setGroupDeleteDistanceUndoable(L"Dust", 3.0f, true); }},
  };
  // Turns the groups into text, one line each in list order, so a single comparison covers names,
  // elements, settings and order.
  const auto state = [&] {
    std::vector<std::wstring> out;
    for (const qvCacheGroup& g : groups) {
      std::wstring line = g.getName().str() + L":";
      for (int e : g.elements()) line += std::to_wstring(e) + L",";
      line += host::format_wide(L"%d %d %d %g %d %d %g %d %g", g.getEnabled(), g.getTrigger(), g.getMode(),
                                g.getDelay(), g.getMatID(), g.getDeleteByAge(), g.getDeleteAge(),
                                g.getDeleteByDistance(), g.getDeleteDistance());
      out.push_back(line);
    }
    // The selected group and the number of frame entries belong to the state too, as adding or
    // removing a group has to keep them in step with the list.
    out.push_back(std::to_wstring(groups.selected()) + L" " + std::to_wstring(obj->pblock2->Count(kElementFrames)));
    return out;
  };
  // The groups were added to the list directly, so the frame entries are brought to one per group
  // by hand before the edits start.
  obj->pblock2->SetCount(kElementFrames, groups.count());
  theHold.Flush();
  for (const auto& e : edits) {
    SCOPED_TRACE(e.entry);
    const auto before = state();
    ASSERT_TRUE(e.edit());
    const auto after = state();
    // Guards the table itself: an edit without effect would make the undo and redo comparisons
    // below meaningless.
    EXPECT_NE(after, before);
    ASSERT_EQ(theHold.UndoCount(), 1);
    EXPECT_EQ(std::wstring(theHold.UndoName().data()), e.entry);
    EXPECT_FALSE(obj->TestAFlag(A_HELD));
    ASSERT_TRUE(host::Undo());
    EXPECT_EQ(state(), before);
    ASSERT_TRUE(host::Redo());
    EXPECT_EQ(state(), after);
    // Back to the starting state, and the flush then drops the redo entry as well, so the next
    // edit begins with no steps.
    ASSERT_TRUE(host::Undo());
    theHold.Flush();
  }

  // No change, no step: equal values, a rename to its own name, the first
  // group up, the last down; a taken name and unknown groups are false.
  EXPECT_TRUE(obj->setGroupDelayUndoable(L"Dust", 0.0f, true));
  EXPECT_TRUE(obj->setGroupEnabledUndoable(L"Dust", true, true));
  EXPECT_TRUE(obj->renameGroupUndoable(L"Dust", L"Dust"));
  EXPECT_TRUE(obj->moveGroupUndoable(L"Debris", -1));
  EXPECT_TRUE(obj->moveGroupUndoable(L"Dust", 1));
  EXPECT_TRUE(obj->removeGroupElementsUndoable(L"Debris", {7}));
  EXPECT_TRUE(obj->setGroupElementsUndoable(L"Debris", {0, 1}, false, false));
  EXPECT_FALSE(obj->renameGroupUndoable(L"Dust", L"Debris"));
  // A move by 0 is refused, unlike a move past either end, which returns true and changes nothing.
  EXPECT_FALSE(obj->moveGroupUndoable(L"Dust", 0));
  EXPECT_FALSE(obj->setGroupModeUndoable(L"Nothing", 1, true));
  EXPECT_FALSE(obj->addGroupUndoable(L"Dust", false, false));
  EXPECT_EQ(theHold.UndoCount(), 0);
  // Without undo the value changes and no step is made.
  EXPECT_TRUE(obj->setGroupMatIDUndoable(L"Dust", 5, false));
  EXPECT_EQ(groups.at(1).getMatID(), 5);
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(GroupEdits, SelectingAGroupsElementsIsOneStep) {
  obj->playback->groups.setElements(L"Debris", {1, 3}, false);
  theHold.Flush();
  ASSERT_TRUE(obj->selectGroupElementsUndoable(L"Debris"));
  EXPECT_EQ(obj->elementSelection, (std::set<int>{1, 3}));
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Select Group Nodes");
  // The selection already equals the group's {1, 3}, so the call succeeds without adding a step.
  ASSERT_TRUE(obj->selectGroupElementsUndoable(L"Debris"));
  EXPECT_EQ(theHold.UndoCount(), 1);
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(obj->elementSelection.empty());
}

}  // namespace
}  // namespace cachetest
