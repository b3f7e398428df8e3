// The cache object in the command panel: what opening and closing the
// rollouts installs and removes, the status, File Info and node list texts,
// the Record rollout's node buttons, the unit combos, the enabling rules and
// the progress bar in the status line, driven as a user clicks.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "rollout_fixture.h"
#include "file/reader_registry.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/gdi.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/object_display.h"
#include "host/parammap.h"
#include "host/ui_color.h"
#include "object/cache_classdesc.h"
#include "object/cache_params.h"
#include "object/cache_rollouts.h"
#include "object/cache_text.h"
#include "object/cache_ui.h"
#include "support/host_fixtures.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Lists the titles in the panel's own index order, so a comparison with a list checks the order of
// the rollouts as well as their presence. With no rollout installed the result is empty.
std::vector<std::wstring> PanelTitles() {
  std::vector<std::wstring> titles;
  const IRollupWindow& panel = host::CommandPanel();
  for (int i = 0; i < panel.GetNumPanels(); ++i) titles.emplace_back(panel.GetPanelTitle(i));
  return titles;
}

// Opening, closing and opening again run in one body, because the second opening has to work on
// whatever the first close left behind.
TEST_F(CacheRollouts, OpeningInstallsAndClosingRemovesEverything) {
  Open();
  const std::vector<std::wstring> titles = PanelTitles();
  std::vector<std::wstring> expected = {L"Cache File", L"File Info", L"Record", L"Playback", L"Viewport / Render"};
  // The per-element rollout is not there in every case, so its window decides whether the title is
  // expected. When present it has to sit between Viewport / Render and Explode to Objects.
  if (obj->rolloutWindows[kMapPerElement]) expected.emplace_back(L"Per-Element Control");
  for (const wchar_t* t : {L"Explode to Objects", L"About"}) expected.emplace_back(t);
  EXPECT_EQ(titles, expected);
  const IRollupWindow& panel = host::CommandPanel();
  for (int i = 0; i < panel.GetNumPanels(); ++i) {
    const std::wstring t = panel.GetPanelTitle(i);
    // These three start rolled up. Any other title, Per-Element Control included, has to be open.
    const bool closed = t == L"File Info" || t == L"Explode to Objects" || t == L"About";
    EXPECT_EQ(panel.IsPanelOpen(i) != FALSE, !closed) << Narrow(t);
  }
  // kMapPerElement is left out of this list because its window may be null, as allowed for above.
  for (MapID m : {kMapCacheFile, kMapFileInfo, kMapRecord, kMapPlayback, kMapViewportRender, kMapExplode})
    EXPECT_NE(obj->rolloutWindows[m], nullptr) << m;

  // The status line draws the progress bar, the validators check nodes,
  // the broadcasts reach the object.
  HWND status = Ctrl(kMapCacheFile, IDC_STATUS);
  // The status line is subclassed: the window gets a new procedure, a property on it leads back to
  // the object, and savedStatusProc holds the procedure to put back on closing.
  EXPECT_EQ(GetWindowLongPtr(status, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&progressStatusWndProc));
  EXPECT_EQ(GetProp(status, kCacheObjectProp), obj);
  EXPECT_NE(obj->savedStatusProc, nullptr);
  // The descriptor belongs to the class, not to one object, yet while the panel is open its
  // validators point at members of this object. Closing has to null them, or they would outlive
  // the edit and could dangle.
  ParamBlockDesc2* pbd = GetQVCacheParamBlockDesc();
  EXPECT_EQ(pbd->GetParamDef(kNodes).validator, &obj->nodesValidator);
  EXPECT_EQ(pbd->GetParamDef(kTriggerOmni).validator, &obj->lightValidator);
  EXPECT_EQ(pbd->GetParamDef(kExplodeToNode).validator, &obj->explodeNodeValidator);
  // The flag only moves if the object is registered for the notification, so this pair proves the
  // registration. The same broadcast after closing proves that it was withdrawn.
  BroadcastNotification(NOTIFY_SEL_NODES_PRE_DELETE);
  EXPECT_TRUE(obj->nodeListFrozen);
  BroadcastNotification(NOTIFY_SEL_NODES_POST_DELETE);
  EXPECT_FALSE(obj->nodeListFrozen);
  ICustStatus* s = GetICustStatus(status);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetTextFormat(), STATUSTEXT_LEFT);
  ReleaseICustStatus(s);

  // The Pick button's mode asks for nodes until the panel closes.
  ASSERT_TRUE(Press(kMapRecord, IDC_PICK));
  // The mode and the prompt are checked here so that their absence after closing means something;
  // the close happens with the pick mode still running.
  EXPECT_NE(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(host::CurrentPrompt(), L"Select objects to add");

  // Dropping the edited object is what closes the panel. The status handle was fetched before, so
  // it can still be asked about once its window is gone.
  host::SetEditedObject(nullptr);
  EXPECT_TRUE(PanelTitles().empty());
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(host::CurrentPrompt(), L"");
  for (HWND w : obj->rolloutWindows) EXPECT_EQ(w, nullptr);
  EXPECT_EQ(obj->savedStatusProc, nullptr);
  EXPECT_FALSE(IsWindow(status));
  for (ParamID id : {kNodes, kTriggerOmni, kExplodeToNode}) EXPECT_EQ(pbd->GetParamDef(id).validator, nullptr) << id;
  BroadcastNotification(NOTIFY_SEL_NODES_PRE_DELETE);
  EXPECT_FALSE(obj->nodeListFrozen);
  // Refreshes of a closed panel do nothing, as scripts call them.
  obj->updateStatusText(L"Saving ...");
  // Nothing is expected in values here: the calls pass if they return without using the window
  // handles, which are null by now. The time change at the end would also reach a callback that
  // closing had left registered.
  obj->updateControls(true);
  obj->refreshNodeList();
  obj->refreshFileInfo();
  GetCOREInterface()->SetTime(5 * GetTicksPerFrame());

  // Opened again, it works as the first time.
  host::SetEditedObject(obj);
  EXPECT_EQ(PanelTitles(), expected);
  EXPECT_EQ(GetWindowLongPtr(Ctrl(kMapCacheFile, IDC_STATUS), GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&progressStatusWndProc));
}

TEST_F(CacheRollouts, PickButtonsAskForTheirNodeAndTheValidatorsChoose) {
  Open();
  // The mode comes first because the omni Pick button is disabled in the other trigger modes.
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerOmniLight);
  ASSERT_TRUE(Press(kMapPlayback, IDC_PICK_OMNI));
  EXPECT_NE(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(host::CurrentPrompt(), L"Pick an Omni light");
  // The box is a valid scene node of the wrong kind, so a refusal can only come from what the
  // validator looks at, not from a null or missing node.
  INode* box = AddBoxes({L"Box"})[0];
  auto* omni = static_cast<Object*>(
      static_cast<Animatable*>(GetCOREInterface()->CreateInstance(LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID)));
  INode* lamp = GetCOREInterface()->CreateObjectNode(omni);
  // What a pick would set: a box is refused, the omni light taken.
  obj->pblock2->SetValue(kTriggerOmni, 0, box);
  EXPECT_EQ(obj->pblock2->GetINode(kTriggerOmni), nullptr);
  obj->pblock2->SetValue(kTriggerOmni, 0, lamp);
  EXPECT_EQ(obj->pblock2->GetINode(kTriggerOmni), lamp);
  // Ending the mode from outside, not through the button, has to clear the prompt too.
  GetCOREInterface()->ClearPickMode();
  EXPECT_EQ(host::CurrentPrompt(), L"");

  // Value 3 is the custom target, which is what enables the explode Pick button; with the original
  // target, 2, it stays disabled.
  obj->pblock2->SetValue(kExplodeTo, 0, 3);
  ASSERT_TRUE(Press(kMapExplode, IDC_EXPLODE_PICK));
  EXPECT_EQ(host::CurrentPrompt(), L"Pick an object to use as source");
  // The parameter was empty before, so a refused value leaves it null. The box set next is
  // accepted, which shows that the validator turns away the object's own node and not nodes as
  // such.
  obj->pblock2->SetValue(kExplodeToNode, 0, node);  // the object's own node
  EXPECT_EQ(obj->pblock2->GetINode(kExplodeToNode), nullptr);
  obj->pblock2->SetValue(kExplodeToNode, 0, box);
  EXPECT_EQ(obj->pblock2->GetINode(kExplodeToNode), box);
  // The record list's Pick replaces the mode; pressed again, it ends.
  ASSERT_TRUE(Press(kMapRecord, IDC_PICK));
  EXPECT_EQ(host::CurrentPrompt(), L"Select objects to add");
  ASSERT_TRUE(Press(kMapRecord, IDC_PICK));
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(host::CurrentPrompt(), L"");
  // The button is a check button, so its pressed look must be taken back when the mode ends, or it
  // would show a mode that is no longer active.
  ICustButton* pick = GetICustButton(Ctrl(kMapRecord, IDC_PICK));
  ASSERT_NE(pick, nullptr);
  EXPECT_FALSE(pick->IsChecked());
  ReleaseICustButton(pick);
}

TEST_F(CacheRollouts, TheFrameSpinnerFollowsTheTimeWhileThePanelIsOpen) {
  Open();
  // The group has to exist before its mode can be set. The keys below go to index 0 of
  // kElementFrames, so group 0 must be the selected one for the spinner to show that entry.
  ASSERT_TRUE(obj->addGroupUndoable(L"Frames", false, false));
  ASSERT_TRUE(obj->setGroupModeUndoable(L"Frames", 4, true));
  ASSERT_EQ(obj->playback->groups.selected(), 0);
  const int tpf = GetTicksPerFrame();
  // With animation on, setting a value at a time other than 0 makes a key there. Without it the
  // two calls would only overwrite one constant value, and no frame would have brackets.
  AnimateOn();
  obj->pblock2->SetValue(kElementFrames, 10 * tpf, 5.0f, 0);
  obj->pblock2->SetValue(kElementFrames, 20 * tpf, 8.0f, 0);
  AnimateOff();
  struct Case {
    int frame;
    bool key;
  };
  // Frames 20 and 10 carry keys and frame 15 lies between them, so the brackets must go on, off
  // and on again. Each row also differs in time from the one before, so each SetTime is a real
  // change.
  for (const Case c : {Case{20, true}, Case{15, false}, Case{10, true}}) {
    GetCOREInterface()->SetTime(c.frame * tpf);
    ISpinnerControl* s = GetISpinner(Ctrl(kMapPerElement, 1075));
    ASSERT_NE(s, nullptr);
    // The expected number is read from the parameter block, so at frame 15 the check holds
    // whatever the controller interpolates between 5 and 8.
    EXPECT_FLOAT_EQ(s->GetFVal(), obj->pblock2->GetFloat(kElementFrames, c.frame * tpf, 0)) << c.frame;
    EXPECT_EQ(s->GetKeyBrackets() != FALSE, c.key) << c.frame;
    ReleaseISpinner(s);
  }
  // Closed, the time moves without the object hearing of it.
  host::SetEditedObject(nullptr);
  GetCOREInterface()->SetTime(12 * tpf);
}

TEST_F(CacheRollouts, ButtonsGetTheirImagesHighlightsAndTooltips) {
  Open();
  struct Case {
    MapID map;
    int id;
    // -1 marks a button whose image, list and highlight are not checked, only its tooltip.
    int image;
    // Serves only as the key under which buttons must share an image list; the control is not
    // asked for its size.
    int size;
    const wchar_t* tip;
  };
  const Case cases[] = {
      {kMapCacheFile, IDC_NEW, 0, 24, L"Create a new cache file"},
      {kMapCacheFile, IDC_LOAD, 1, 24, L"Load an existing cache file"},
      {kMapCacheFile, IDC_UNLOAD, 2, 24, L"Unload the current cache file"},
      {kMapCacheFile, IDC_RELOAD, 3, 24, L"Reload the current cache file"},
      {kMapCacheFile, IDC_RELOAD_MATERIAL, 4, 24,
       L"Reloads the material from the cache file. Hold SHIFT to update all objects that use this cache file"},
      {kMapRecord, IDC_REC_TRANSFORM, 0, 45, L"Record Transformations"},
      {kMapRecord, IDC_REC_DEFORM, 1, 45, L"Record Deformations"},
      {kMapRecord, IDC_REC_TOPOLOGY, 2, 45, L"Record Topology"},
      {kMapRecord, IDC_PICK, 0, 25, L"Pick Node"},
      {kMapRecord, IDC_ALL, 1, 25, L"Select All"},
      {kMapRecord, IDC_INVERT, 2, 25, L"Invert Selected"},
      {kMapRecord, IDC_ADD, 3, 25, L"Add Node From List"},
      {kMapRecord, IDC_REMOVE, 4, 25, L"Remove Selected"},
      {kMapRecord, IDC_REC_RANGE, -1, 0, L"Set to current time range"},
      {kMapExplode, IDC_EXPLODE_RANGE, -1, 0, L"Set to current time range"},
  };
  // The first button of a size stores its list and the later ones are compared with it. For size
  // 24, New stores the handle and Load, Unload, Reload and Reload Material must return the same
  // one.
  std::map<int, HIMAGELIST> lists;
  for (const Case& c : cases) {
    ICustButton* b = GetICustButton(Ctrl(c.map, c.id));
    ASSERT_NE(b, nullptr) << c.id;
    EXPECT_EQ(b->GetTooltip(), MSTR(c.tip)) << c.id;
    if (c.image >= 0) {
      EXPECT_EQ(b->GetCurrentImage(), c.image) << c.id;
      // One list per image size.
      ASSERT_NE(b->GetImageList(), nullptr) << c.id;
      HIMAGELIST& list = lists[c.size];
      if (!list) list = b->GetImageList();
      EXPECT_EQ(b->GetImageList(), list) << c.id;
      // Pick takes the interface's highlight instead.
      if (c.map == kMapRecord && c.id != IDC_PICK) {
        EXPECT_EQ(b->GetHighlightColor(), RGB(45, 45, 45)) << c.id;
      }
    }
    ReleaseICustButton(b);
  }
  ICustButton* pick = GetICustButton(Ctrl(kMapRecord, IDC_PICK));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->GetType(), CBT_CHECK);
  // Compared with the colour manager's current entry instead of a fixed RGB value, so the check
  // follows the colour scheme in use.
  EXPECT_EQ(pick->GetHighlightColor(), GetColorManager()->GetColor(4));
  ReleaseICustButton(pick);
  // The control still exists and can be found by its id; it is only hidden and disabled.
  EXPECT_FALSE(IsWindowVisible(Ctrl(kMapRecord, IDC_NONE)));
  EXPECT_FALSE(Enabled(kMapRecord, IDC_NONE));
}

// The states are walked in order on one object: no name, a path that does not resolve, a file that
// is missing, one that cannot be read and one that can. Each has its own text.
TEST_F(CacheRollouts, StatusTextAndFileFieldByWhatTheCacheIs) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_status.qvc", {0});
  const std::wstring garbage = ScratchPath("rollout_garbage.qvc");
  // The file must exist, so that a reader is made and fails on the contents. The missing one is
  // only named and never written.
  WriteFileBytes(Narrow(garbage), {1, 2, 3, 4, 5, 6, 7, 8});
  const std::wstring missing = ScratchPath("rollout_missing.qvc");
  const std::wstring nowhere = L"/no/such/folder/shot.qvc";
  Open();
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), L"No cache file.");
  EXPECT_EQ(Status(kMapCacheFile, IDC_FILE_FIELD), L"<None>");

  // A name that does not resolve: no file, though the field shows the name.
  obj->pblock2->SetValue(kFileName, 0, nowhere.c_str());
  obj->updateStatusText();
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), L"No cache file.");
  EXPECT_EQ(Status(kMapCacheFile, IDC_FILE_FIELD), L"shot.qvc");

  // Resolves, nothing read yet.
  obj->pblock2->SetValue(kFileName, 0, missing.c_str());
  obj->updateStatusText();
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), L"File not found.");
  ICustStatus* field = GetICustStatus(Ctrl(kMapCacheFile, IDC_FILE_FIELD));
  ASSERT_NE(field, nullptr);
  // The field shows just the file name, so the tooltip is where the user finds the full path.
  EXPECT_EQ(field->GetTooltip(), MSTR(missing.c_str()));
  ReleaseICustStatus(field);

  // Read and failed: the reader says why.
  obj->pblock2->SetValue(kFileName, 0, garbage.c_str());
  // Evaluating the mesh is what creates the reader. No updateStatusText call follows here or in
  // the next case, so the evaluation itself has to refresh the line.
  MeshAt(node, 0);
  ASSERT_NE(obj->reader(), nullptr);
  ASSERT_TRUE(obj->reader()->hasError());
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), std::wstring(obj->reader()->getErrorMessage()));

  // Read: what the samples take, all of them and those in memory.
  obj->pblock2->SetValue(kFileName, 0, boxes.path.c_str());
  MeshAt(node, 0);
  qvCacheReader* r = obj->reader();
  ASSERT_TRUE(r && !r->hasError());
  int total = 0, loaded = 0;
  // Both counts come back through the arguments: the first is all the samples and goes after F,
  // the second is the part in memory and goes after M.
  r->getMemoryUsage(total, loaded);
  // Without this guard a reader that reported nothing would still match, since both sides would
  // format zero.
  ASSERT_GT(total, 0);
  const std::wstring expected = L"F:" + std::wstring(formatByteSize(total).data()) + L", M:" +
                                std::wstring(formatByteSize(loaded).data());
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), expected);

  // A given text wins, as long operations show theirs.
  obj->updateStatusText(L"Saving ...");
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), L"Saving ...");
}

TEST_F(CacheRollouts, FileInfoFromTheReaderAndEmptyWithoutOne) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_info.qvc", {0});
  Open(boxes.path);
  // The path is set but nothing has been evaluated, so there is no reader yet and the fields must
  // stay empty instead of showing zeros.
  for (int id : kFileInfoFields) EXPECT_EQ(Status(kMapFileInfo, id), L"") << id;
  MeshAt(node, 0);
  qvCacheReader* r = obj->reader();
  ASSERT_TRUE(r && !r->hasError());
  EXPECT_EQ(Status(kMapFileInfo, 1101), std::wstring(formatByteSize(r->getFileSize()).data()));
  EXPECT_EQ(Status(kMapFileInfo, 1112), std::wstring(formatByteSize(r->getMeshSize()).data()));
  EXPECT_EQ(Status(kMapFileInfo, 1113), std::wstring(formatByteSize(r->getAnimationSize()).data()));
  EXPECT_EQ(Status(kMapFileInfo, 1102), std::to_wstring(r->getNumFrames()));
  // At 30 frames per second a frame is 4800 / 30 = 160 ticks, so this field and the next have to
  // agree.
  EXPECT_EQ(Status(kMapFileInfo, 1103), L"160 ticks");
  EXPECT_EQ(Status(kMapFileInfo, 1104), L"30 FPS");
  EXPECT_EQ(Status(kMapFileInfo, 1105), L"10");

  // Unload: the fields empty, one undo step.
  const int steps = theHold.UndoCount();
  ASSERT_TRUE(Press(kMapCacheFile, IDC_UNLOAD));
  EXPECT_EQ(theHold.UndoCount(), steps + 1);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Unload Cache"));
  EXPECT_STREQ(obj->pblock2->GetStr(kFileName), L"");
  for (int id : kFileInfoFields) EXPECT_EQ(Status(kMapFileInfo, id), L"") << id;
  EXPECT_EQ(Status(kMapCacheFile, IDC_FILE_FIELD), L"<None>");
}

TEST_F(CacheRollouts, NodeListShowsNamesAndKeepsTheSelectionWhileItCan) {
  Open();
  std::vector<INode*> boxes = AddBoxes({L"Box001", L"Box002", L"Box003"});
  List(boxes);
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Box001", L"Box002", L"Box003"}));
  // The two lines around the one to be renamed are selected. Refilling the whole list would drop
  // them, so the refresh has to replace single lines.
  ASSERT_TRUE(host::SelectListItems(Ctrl(kMapRecord, IDC_NODE_LIST), {0, 2}));
  // A rename changes its line only; the selection stays.
  boxes[1]->SetName(L"Renamed");
  obj->refreshNodeList();
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Box001", L"Renamed", L"Box003"}));
  EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 2}));

  // A node deleted from the scene leaves its line, marked.
  GetCOREInterface()->ClearNodeSelection(FALSE);
  // The selection is cleared first so that the delete takes this box and nothing else.
  GetCOREInterface()->SelectNode(boxes[0], 0);
  host::DeleteSelection();
  const std::vector<std::wstring> after = Lines();
  // The deleted node keeps its place in the list, so later lines do not move: Box003 is still at
  // index 2.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], L"<Deleted>");
  EXPECT_EQ(after[2], L"Box003");
}

TEST_F(CacheRollouts, NodeListIsNotRebuiltBetweenTheDeleteNotifications) {
  Open();
  std::vector<INode*> boxes = AddBoxes({L"A", L"B"});
  List(boxes);
  BroadcastNotification(NOTIFY_SEL_NODES_PRE_DELETE);
  // The name changes before the refresh is asked for, so a refresh that got through the freeze
  // would show up as "Changed" in the list.
  boxes[0]->SetName(L"Changed");
  obj->refreshNodeList();
  // A node list change while frozen does not reach the list either.
  INode* extra = AddBoxes({L"C"})[0];
  obj->pblock2->Append(kNodes, 1, &extra);
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"A", L"B"}));
  BroadcastNotification(NOTIFY_SEL_NODES_POST_DELETE);
  // Lifting the freeze has to catch up in one go with both things held back, the rename and the
  // appended node.
  EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"Changed", L"B", L"C"}));
}

// Selected lines must go from the highest index down, as each removal shifts those after it. For
// {1, 3}, removing 3 and then 1 leaves N0, N2, N4; going upward, index 3 would by then be N4 and
// the result N0, N2, N3.
TEST_F(CacheRollouts, RemoveEmptiesOrRemovesSelectedFromTheTopDown) {
  Open();
  const std::vector<INode*> boxes = AddBoxes({L"N0", L"N1", L"N2", L"N3", L"N4"});
  HWND list = Ctrl(kMapRecord, IDC_NODE_LIST);
  struct Case {
    std::vector<int> selected;
    bool shift;
    const wchar_t* step;  // null: nothing happens
    std::vector<std::wstring> left;
  };
  const Case cases[] = {
      {{}, false, nullptr, {L"N0", L"N1", L"N2", L"N3", L"N4"}},
      {{1, 3}, false, L"Remove node(s)", {L"N0", L"N2", L"N4"}},
      {{0, 1, 2, 3, 4}, false, L"Empty node list", {}},
      {{}, true, L"Empty node list", {}},
      {{2}, true, L"Empty node list", {}},
      {{4}, false, L"Remove node(s)", {L"N0", L"N1", L"N2", L"N3"}},
  };
  for (const Case& c : cases) {
    // Each case starts again from five nodes. The step count is read after this setup, so only the
    // button is measured.
    obj->pblock2->ZeroCount(kNodes);
    List(boxes);
    if (!c.selected.empty()) {
      ASSERT_TRUE(host::SelectListItems(list, c.selected));
    }
    const int steps = theHold.UndoCount();
    ASSERT_TRUE(Press(kMapRecord, IDC_REMOVE, c.shift));
    EXPECT_EQ(Lines(), c.left);
    EXPECT_EQ(obj->pblock2->Count(kNodes), static_cast<int>(c.left.size()));
    if (!c.step) {
      // With nothing selected not even an empty undo step may appear, as the user would then have
      // to undo something that changed nothing.
      EXPECT_EQ(theHold.UndoCount(), steps);
      continue;
    }
    EXPECT_EQ(theHold.UndoCount(), steps + 1);
    EXPECT_EQ(theHold.UndoName(), MSTR(c.step));
    // One undo brings the whole list back.
    ASSERT_TRUE(host::Undo());
    EXPECT_EQ(obj->pblock2->Count(kNodes), 5);
    EXPECT_EQ(Lines().size(), 5u);
  }
  // With an empty list SHIFT has nothing to empty.
  obj->pblock2->ZeroCount(kNodes);
  const int steps = theHold.UndoCount();
  ASSERT_TRUE(Press(kMapRecord, IDC_REMOVE, true));
  EXPECT_EQ(theHold.UndoCount(), steps);
}

TEST_F(CacheRollouts, AllAndInvertSelectLines) {
  Open();
  List(AddBoxes({L"A", L"B", L"C"}));
  ASSERT_TRUE(Press(kMapRecord, IDC_ALL));
  EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 1, 2}));
  ASSERT_TRUE(host::SelectListItems(Ctrl(kMapRecord, IDC_NODE_LIST), {1}));
  ASSERT_TRUE(Press(kMapRecord, IDC_INVERT));
  EXPECT_EQ(SelectedLines(), (std::vector<int>{0, 2}));
}

TEST_F(CacheRollouts, UnitCombosSetTheScaleFromInchesPerUnit) {
  Open();
  HWND from = Ctrl(kMapPlayback, IDC_UNITS_FROM);
  HWND to = Ctrl(kMapPlayback, IDC_UNITS_TO);
  ASSERT_EQ(SendMessage(from, CB_GETCOUNT, 0, 0), 7);
  wchar_t item[32] = {};
  SendMessage(from, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(item));
  EXPECT_STREQ(item, L"Milimeters");
  struct Case {
    int from, to;
    float scale;
  };
  // The scale is the inches in the "to" unit over the inches in the "from" unit. Row {0, 2} gives
  // 63360 / 1, row {1, 0} gives 1 / 12, and equal units give 1.
  const Case cases[] = {{1, 0, 1.0f / 12.0f}, {0, 2, 63360.0f}, {5, 4, 0.01f}, {6, 5, 0.001f}, {3, 3, 1.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(host::SelectComboItem(from, c.from));
    ASSERT_TRUE(host::SelectComboItem(to, c.to));
    // Checked only after both combos are set, as the first choice alone gives a passing value. The
    // tolerance is relative because the scales run from 0.001 to 63360, where one fixed margin
    // would be too wide or too tight.
    EXPECT_NEAR(obj->pblock2->GetFloat(kScaleUnits), c.scale, c.scale * 1e-5f) << c.from << " " << c.to;
  }
  // The spinner edits the scale on its own; the combos keep their choice.
  ASSERT_TRUE(host::DragSpinner(Ctrl(kMapPlayback, 2017), 2.5f));
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(kScaleUnits), 2.5f);
  // 3 is what the last row chose, so the typed scale has not moved the combo.
  EXPECT_EQ(obj->pblock2->GetInt(kScaleUnitsTo), 3);
}

TEST_F(CacheRollouts, EnablingFollowsEachSwitch) {
  Open();
  IParamBlock2* pb = obj->pblock2;
  struct Case {
    const char* what;
    std::function<void()> set;
    MapID map;
    std::vector<int> on;   // enabled after the set
    std::vector<int> off;  // disabled after it
  };
  // The rows run in order and build on each other. "cache shown" also turns kVpDeleteObjects off,
  // which would otherwise keep 1030 and 1031 disabled, and "deleted invisible" relies on the cache
  // still being shown. Retained display is a host setting, not a parameter, so that row has to
  // call updateControls itself.
  const std::vector<Case> cases = {
      {"graph on", [&] { pb->SetValue(kPlayUseGraph, 0, 1); }, kMapPlayback, {}, {1096, 1097, 1166, 1098, 1014, 1016, 1018, 1054, 1109}},
      {"graph off", [&] { pb->SetValue(kPlayUseGraph, 0, 0); }, kMapPlayback, {1096, 1097, 1166, 1098, 1014, 1016, 1018, 1054, 1109}, {}},
      {"no trigger", [&] { pb->SetValue(kTriggerMode, 0, 0); }, kMapPlayback, {}, {IDC_PICK_OMNI, 1099, IDC_UPDATE_NOW, 1136, 1135}},
      {"by gizmo", [&] { pb->SetValue(kTriggerMode, 0, 1); }, kMapPlayback, {1099, IDC_UPDATE_NOW, 1136, 1135}, {IDC_PICK_OMNI}},
      {"by omni", [&] { pb->SetValue(kTriggerMode, 0, 2); }, kMapPlayback, {IDC_PICK_OMNI, 1099, IDC_UPDATE_NOW, 1136, 1135}, {}},
      {"no reduce", [&] { pb->SetValue(kExplodeReduce, 0, 0); }, kMapExplode, {}, {1133, 1134, 1130, 1132}},
      {"reduce", [&] { pb->SetValue(kExplodeReduce, 0, 1); }, kMapExplode, {1133, 1134, 1130, 1132}, {}},
      {"to original", [&] { pb->SetValue(kExplodeTo, 0, 2); }, kMapExplode, {}, {IDC_EXPLODE_PICK}},
      {"to custom", [&] { pb->SetValue(kExplodeTo, 0, 3); }, kMapExplode, {IDC_EXPLODE_PICK}, {}},
      {"no cache shown", [&] { pb->SetValue(kVpDisplayCache, 0, 0); }, kMapViewportRender, {}, {1019, 1067, 1030, 1031}},
      {"cache shown", [&] { pb->SetValue(kVpDisplayCache, 0, 1); pb->SetValue(kVpDeleteObjects, 0, 0); },
       kMapViewportRender, {1019, 1067, 1030, 1031}, {}},
      {"deleted invisible", [&] { pb->SetValue(kVpDeleteObjects, 0, 1); }, kMapViewportRender, {1019, 1067}, {1030, 1031}},
      {"retained display", [&] { host::SetRetainedDisplay(true); obj->updateControls(); }, kMapViewportRender, {1067}, {1019}},
  };
  for (const Case& c : cases) {
    c.set();
    for (int id : c.on) EXPECT_TRUE(Enabled(c.map, id)) << c.what << " " << id;
    for (int id : c.off) EXPECT_FALSE(Enabled(c.map, id)) << c.what << " " << id;
  }
  // This is a setting of the host and not of the object, so it is put back before other tests run.
  host::SetRetainedDisplay(false);
  // A spinner takes its edit field along.
  pb->SetValue(kPlayUseGraph, 0, 1);
  // The table's second row had switched the graph off, so it is switched on again before this
  // check.
  EXPECT_FALSE(Enabled(kMapPlayback, 1013));
}

TEST_F(CacheRollouts, RangeButtonsTakeTheAnimationRangeAsOneStep) {
  Open();
  // The host's range is in ticks and the parameters hold frames, so the button has to divide: 1600
  // and 12000 ticks become 10 and 75 at 160 ticks per frame.
  GetCOREInterface()->SetAnimRange(Interval(10 * 160, 75 * 160));
  struct Case {
    MapID map;
    int button;
    ParamID start, end;
  };
  for (const Case& c : {Case{kMapRecord, IDC_REC_RANGE, kRecStart, kRecEnd},
                        Case{kMapExplode, IDC_EXPLODE_RANGE, kExplodeStart, kExplodeEnd}}) {
    const int steps = theHold.UndoCount();
    ASSERT_TRUE(Press(c.map, c.button));
    EXPECT_EQ(obj->pblock2->GetInt(c.start), 10);
    EXPECT_EQ(obj->pblock2->GetInt(c.end), 75);
    // Start and end are two parameters, but they must share one hold, so that a single undo
    // restores both. Both buttons use the same undo name.
    EXPECT_EQ(theHold.UndoCount(), steps + 1);
    EXPECT_EQ(theHold.UndoName(), MSTR(L"Set Record Range"));
  }
}

// The spinner being dragged wins and the other value gives way. Start moved to 30 past an end of
// 20 sets the end to 30; an end moved to 5 below a start of 10 sets the start to 5.
TEST_F(CacheRollouts, RangeSpinnersKeepStartBeforeEndWhileDragged) {
  Open();
  IParamBlock2* pb = obj->pblock2;
  pb->SetValue(kRecStart, 0, 0);
  pb->SetValue(kRecEnd, 0, 20);
  // Start dragged above the end pushes it; released, the state clears.
  ASSERT_TRUE(host::DragSpinner(Ctrl(kMapRecord, IDC_REC_START_SPIN), 30.0f));
  EXPECT_EQ(pb->GetInt(kRecEnd), 30);
  // Back at 0 after the release, so the next drag does not begin with the direction of this one.
  EXPECT_EQ(obj->recordDragState, 0);
  pb->SetValue(kExplodeStart, 0, 10);
  pb->SetValue(kExplodeEnd, 0, 40);
  ASSERT_TRUE(host::DragSpinner(Ctrl(kMapExplode, IDC_EXPLODE_END_SPIN), 5.0f));
  EXPECT_EQ(pb->GetInt(kExplodeStart), 5);
  EXPECT_EQ(obj->explodeDragState, 0);
}

TEST_F(CacheRollouts, ProgressStepsRepaintTheBarInTheStatusLine) {
  Open();
  HWND status = Ctrl(kMapCacheFile, IDC_STATUS);
  RECT r;
  GetWindowRect(status, &r);
  // The window rectangle is in screen coordinates, so only the difference is used; the fill's
  // rectangle starts from the control's own left edge.
  const int width = r.right - r.left;
  // Opening the panel may have painted already, so the record is emptied to count only what the
  // progress step draws.
  host::ClearGdiCalls();
  obj->progressFormat = L"Reading Cache (%i %%) ...";
  // Step 1 of 4 fills a quarter of the width. The fill has to be recorded by the time the call
  // returns, since nothing here waits for a later repaint.
  obj->setProgress(1, 4);
  std::vector<host::GdiCall> fills;
  for (const host::GdiCall& c : host::GdiCalls())
    if (c.kind == host::GdiCall::kFillRect) fills.push_back(c);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect.right, width / 4);
  // Reset: the control paints its text again.
  host::ClearGdiCalls();
  obj->setProgress(-1, -1);
  for (const host::GdiCall& c : host::GdiCalls()) EXPECT_NE(c.kind, host::GdiCall::kFillRect);
}

}  // namespace
}  // namespace cachetest
