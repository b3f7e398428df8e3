// The operations behind the rollouts' buttons, clicked as a user does:
// Record with its "Write Error!" box, Load.., New.., Unload and Reload with
// scripted file dialogs, Reload Material from the library beside the cache,
// Explode, Update Now, and values typed out of range.
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "file/reader_registry.h"
#include "host/mtl.h"
#include "host/requests.h"
#include "object/record_files.h"
#include "rollout_fixture.h"
#include "support/file_size_limit.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Starts each test with no recorded requests and no scripted dialog answers, so that what a test
// finds in the request list comes from its own clicks.
class CacheRolloutOperations : public CacheRollouts {
 protected:
  void SetUp() override {
    CacheRollouts::SetUp();
    host::ClearRequests();
    host::ClearScriptedAnswers();
  }
  void TearDown() override {
    // A test that stops at an ASSERT may leave an answer or an observer behind; both are dropped
    // here so that the next test does not meet them.
    host::ClearScriptedAnswers();
    host::SetPromptObserver(nullptr);
    CacheRollouts::TearDown();
  }
  // The request list mixes file dialogs with message boxes; tests that ask whether the user was
  // told something need only the boxes.
  std::vector<host::Request> Boxes() const {
    std::vector<host::Request> boxes;
    for (const host::Request& r : host::Requests())
      if (r.kind == host::Request::kMessageBox) boxes.push_back(r);
    return boxes;
  }
  // Ten boxes listed and recorded over frames 0 to 10 into file.
  void RecordTen(const std::wstring& file) {
    // With the name already set, Record writes there without opening a save dialog.
    obj->pblock2->SetValue(kFileName, 0, file.c_str());
    obj->pblock2->SetValue(kRecStart, 0, 0);
    obj->pblock2->SetValue(kRecEnd, 0, 10);
    std::vector<std::wstring> names;
    for (int i = 0; i < 10; ++i) names.push_back(L"Box" + std::to_wstring(i));
    List(AddBoxes(names));
    ASSERT_TRUE(Press(kMapRecord, IDC_RECORD));
  }
};

TEST_F(CacheRolloutOperations, RecordWritesTheListAndPlaysIt) {
  Open();
  const std::wstring file = ScratchPath("rollout_record.qvc");
  std::filesystem::remove(Narrow(file));
  RecordTen(file);
  ASSERT_TRUE(std::filesystem::exists(Narrow(file)));
  EXPECT_TRUE(Boxes().empty());
  // Ten boxes of 12 triangles each.
  EXPECT_EQ(MeshAt(node, 5).getNumFaces(), 10 * 12);
  qvCacheReader* r = obj->reader();
  ASSERT_TRUE(r && !r->hasError());
  EXPECT_EQ(r->getNumNodes(), 10);
  // "Empty Node List" is on by default: the list goes, as one step.
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Empty node list"));
  EXPECT_EQ(Status(kMapFileInfo, 1105), L"10");
}

TEST_F(CacheRolloutOperations, AFailedWriteSaysSoAndACancelSaysNothing) {
  Open();
  const std::wstring file = ScratchPath("rollout_write_error.qvc");
  // Without this the first recording would empty the list, and the later presses of Record would
  // have nothing to write.
  obj->pblock2->SetValue(kRecClearNodeList, 0, 0);
  RecordTen(file);
  const std::vector<std::uint8_t> good = ReadFileBytes(Narrow(file));
  ASSERT_FALSE(good.empty());
  host::ClearRequests();
  {
    // The same ten nodes over the same frames need about as much room as before, so half the size
    // stops the writing midway. The limit ends with the block, before the files are compared.
    qvtest::FileSizeLimit limit(good.size() / 2);
    // This checks only that the button could be clicked; the failure itself shows in the message
    // box.
    ASSERT_TRUE(Press(kMapRecord, IDC_RECORD));
  }
  std::vector<host::Request> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"Write Error!");
  EXPECT_EQ(boxes[0].text, L"Unknown file error.");
  EXPECT_EQ(boxes[0].owner, obj->rolloutWindows[kMapRecord]);
  EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(ReadFileBytes(Narrow(file)), good);
  EXPECT_EQ(Lines().size(), 10u);

  // Esc while writing: cancelled, no box, the file as it was.
  host::ClearRequests();
  host::SetPromptObserver([](const host::PromptEvent& e) {
    // Searching backwards from position 0 matches only at the start of the text, so this asks
    // whether the prompt begins with those words. Esc is tapped at each such prompt.
    if (e.kind == host::PromptEvent::kTemp && e.text.rfind(L"Writing Cache", 0) == 0) host::TapKey(VK_ESCAPE);
  });
  ASSERT_TRUE(Press(kMapRecord, IDC_RECORD));
  host::SetPromptObserver(nullptr);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(ReadFileBytes(Narrow(file)), good);
}

TEST_F(CacheRolloutOperations, LoadTakesTheChosenFileAndABadOneLosesNothing) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_load.qvc", {0});
  const std::wstring garbage = ScratchPath("rollout_load_garbage.qvc");
  WriteFileBytes(Narrow(garbage), {'n', 'o', 't', ' ', 'a', ' ', 'c', 'a', 'c', 'h', 'e'});
  Open();
  List(AddBoxes({L"Kept"}));

  // Cancelled: nothing changes, no step.
  const int steps = theHold.UndoCount();
  ASSERT_TRUE(Press(kMapCacheFile, IDC_LOAD));
  EXPECT_STREQ(obj->pblock2->GetStr(kFileName), L"");
  EXPECT_EQ(theHold.UndoCount(), steps);
  ASSERT_FALSE(host::Requests().empty());
  EXPECT_EQ(host::Requests().back().kind, host::Request::kOpenFile);
  EXPECT_EQ(host::Requests().back().owner, obj->rolloutWindows[kMapPlayback]);

  host::ScriptFileDialogAnswer(boxes.path);
  ASSERT_TRUE(Press(kMapCacheFile, IDC_LOAD));
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), boxes.path);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Set Filename"));
  EXPECT_EQ(MeshAt(node, 0).getNumFaces(), 10 * 12);
  EXPECT_EQ(Status(kMapCacheFile, IDC_FILE_FIELD), L"rollout_load.qvc");

  // An unreadable file: the reader's message, the list kept, one undo back.
  host::ScriptFileDialogAnswer(garbage);
  ASSERT_TRUE(Press(kMapCacheFile, IDC_LOAD));
  // A file that cannot be read gives an empty mesh, not the boxes of the previous file. The reader
  // stays, since its message is what the status field shows.
  EXPECT_EQ(MeshAt(node, 0).getNumFaces(), 0);
  ASSERT_NE(obj->reader(), nullptr);
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), std::wstring(obj->reader()->getErrorMessage()));
  for (int id : kFileInfoFields) EXPECT_EQ(Status(kMapFileInfo, id), L"") << id;
  EXPECT_EQ(Lines(), std::vector<std::wstring>{L"Kept"});
  // Choosing the bad file was a single step, so one undo returns to the good name, and the next
  // evaluation plays that file again.
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), boxes.path);
  EXPECT_EQ(MeshAt(node, 1).getNumFaces(), 10 * 12);
}

TEST_F(CacheRolloutOperations, NewNamesAFileAndReloadReadsItAgain) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_reload.qvc", {0});
  Open(boxes.path);
  // The reader is opened by evaluating the object, so there is none to reload before this.
  MeshAt(node, 0);
  ASSERT_NE(obj->reader(), nullptr);
  ASSERT_TRUE(Press(kMapCacheFile, IDC_RELOAD));
  // The reader went; the next evaluation reads the file again.
  EXPECT_EQ(obj->reader(), nullptr);
  EXPECT_EQ(MeshAt(node, 2).getNumFaces(), 10 * 12);
  ASSERT_NE(obj->reader(), nullptr);

  const std::wstring fresh = ScratchPath("rollout_new.qvc");
  // The name must belong to no file, or the status at the end would not be the one expected.
  std::filesystem::remove(Narrow(fresh));
  host::ScriptFileDialogAnswer(fresh);
  ASSERT_TRUE(Press(kMapCacheFile, IDC_NEW));
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), fresh);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Set Filename"));
  ASSERT_FALSE(host::Requests().empty());
  EXPECT_EQ(host::Requests().back().kind, host::Request::kSaveFile);
  EXPECT_EQ(host::Requests().back().owner, obj->rolloutWindows[kMapCacheFile]);
  // New only sets the name and creates nothing on disk, so the refreshed status reports a missing
  // file.
  obj->updateStatusText();
  EXPECT_EQ(Status(kMapCacheFile, IDC_STATUS), L"File not found.");
}

TEST_F(CacheRolloutOperations, ReloadMaterialReadsTheLibraryAgainEveryTime) {
  Open();
  const std::wstring file = ScratchPath("rollout_material.qvc");
  obj->pblock2->SetValue(kFileName, 0, file.c_str());
  obj->pblock2->SetValue(kRecEnd, 0, 5);
  INode* box = AddBoxes({L"Stone box"})[0];
  StdMat* stone = NewDefaultStdMat();
  stone->SetName(L"Stone");
  box->SetMtl(stone);
  List({box});
  ASSERT_TRUE(Press(kMapRecord, IDC_RECORD));
  // Recording put the library beside the cache; the cases below read it, and the last part of the
  // test deletes it.
  ASSERT_TRUE(std::filesystem::exists(Narrow(materialLibraryName(file.c_str()).data())));
  // A second object plays the same file.
  qvCache_obj* other = nullptr;
  INode* otherNode = AddCacheNode(&other, file);
  // Both objects are evaluated so that each has opened the file before the button looks for others
  // playing it.
  MeshAt(node, 0);
  MeshAt(otherNode, 0);

  // A dash stands for a node without a material, which lets the table below hold plain names.
  const auto materialName = [](INode* n) { return n->GetMtl() ? std::wstring(n->GetMtl()->GetName().data()) : L"-"; };
  struct Case {
    bool shift;
    bool ownSelected;
    std::wstring own, others;  // the nodes' material names afterwards
  };
  const Case cases[] = {
      {false, false, L"-", L"-"},       // nothing selected: nothing to do
      {false, true, L"rollout_material", L"-"},  // the selected own node, others only with SHIFT
      {true, false, L"rollout_material", L"rollout_material"},  // SHIFT: every node of every object on the file
  };
  for (const Case& c : cases) {
    // Both nodes start each case bare, so a material found afterwards was put there by this click.
    node->SetMtl(nullptr);
    otherNode->SetMtl(nullptr);
    GetCOREInterface()->ClearNodeSelection(FALSE);
    if (c.ownSelected) GetCOREInterface()->SelectNode(node, 0);
    const int steps = theHold.UndoCount();
    ASSERT_TRUE(Press(kMapCacheFile, IDC_RELOAD_MATERIAL, c.shift));
    EXPECT_EQ(materialName(node), c.own) << c.shift << c.ownSelected;
    EXPECT_EQ(materialName(otherNode), c.others) << c.shift << c.ownSelected;
    const bool changed = c.own != L"-" || c.others != L"-";
    // A click that changes something adds one undo step however many nodes it touches: with SHIFT
    // both nodes get their material in the same step.
    EXPECT_EQ(theHold.UndoCount(), steps + (changed ? 1 : 0));
    if (changed) EXPECT_EQ(theHold.UndoName(), MSTR(L"Apply Material(s)"));
  }
  // A material the node already has from the file is replaced by the one
  // read now.
  Mtl* before = node->GetMtl();
  ASSERT_TRUE(Press(kMapCacheFile, IDC_RELOAD_MATERIAL, true));
  EXPECT_NE(node->GetMtl(), before);
  EXPECT_EQ(materialName(node), L"rollout_material");

  // No library beside the cache: nothing changes.
  std::filesystem::remove(Narrow(materialLibraryName(file.c_str()).data()));
  node->SetMtl(nullptr);
  const int steps = theHold.UndoCount();
  ASSERT_TRUE(Press(kMapCacheFile, IDC_RELOAD_MATERIAL, true));
  EXPECT_EQ(node->GetMtl(), nullptr);
  EXPECT_EQ(theHold.UndoCount(), steps);
}

TEST_F(CacheRolloutOperations, ExplodeMakesOneObjectPerElementAsItsOwnStep) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_explode.qvc", {0}, 10);
  Open(boxes.path);
  MeshAt(node, 0);
  obj->pblock2->SetValue(kExplodeStart, 0, 0);
  obj->pblock2->SetValue(kExplodeEnd, 0, 10);
  obj->pblock2->SetValue(kExplodeReduce, 0, 0);
  const std::size_t before = host::SceneNodes().size();
  ASSERT_TRUE(Press(kMapExplode, IDC_EXPLODE));
  // The recording has ten elements and each becomes a node; the cache's own node stays, so the
  // scene grows by exactly ten.
  EXPECT_EQ(host::SceneNodes().size(), before + 10);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Explode To Objects"));
  // Not quiet: the new objects are selected.
  EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 10);
  ASSERT_TRUE(host::Undo());
  // One undo removes all ten nodes together.
  EXPECT_EQ(host::SceneNodes().size(), before);
}

TEST_F(CacheRolloutOperations, UpdateNowRebuildsAtTheCurrentTime) {
  const BoxesRecording boxes = RecordFallingBoxes("rollout_update.qvc", {0});
  Open(boxes.path);
  GetCOREInterface()->SetTime(7 * GetTicksPerFrame());
  MeshAt(node, 7);
  obj->pblock2->SetValue(kTriggerMode, 0, kTriggerGizmo);
  // The object is evaluated again after the trigger mode changes, so that the build checked below
  // is left to the button.
  MeshAt(node, 7);
  // Redraws are counted from here because earlier steps may have caused some too.
  const int redraws = host::RedrawCount();
  ASSERT_TRUE(Press(kMapPlayback, IDC_UPDATE_NOW));
  EXPECT_EQ(obj->lastBuildTime, 7 * GetTicksPerFrame());
  EXPECT_GT(host::RedrawCount(), redraws);
}

TEST_F(CacheRolloutOperations, TypedValuesOutOfRangeAreClamped) {
  Open();
  struct Case {
    MapID map;
    int edit;
    const wchar_t* typed;
    ParamID id;
    float value;
  };
  // Each row types a value beyond a limit and names the limit expected back: 150 becomes 99 and -3
  // becomes 1 in the same field, a recording step of 0 becomes 0.001, and a playback rate of 0
  // becomes 1.
  const Case cases[] = {{kMapViewportRender, 1035, L"150", kRendMatID, 99.0f},
                        {kMapViewportRender, 1035, L"-3", kRendMatID, 1.0f},
                        {kMapRecord, 1048, L"0", kRecStep, 0.001f},
                        {kMapPlayback, 1017, L"0", kPlayFPS, 1.0f}};
  for (const Case& c : cases) {
    ASSERT_TRUE(host::TypeText(Ctrl(c.map, c.edit), c.typed, true)) << c.edit;
    // The table mixes whole-number and float parameters, so the block is read by the parameter's
    // own type and the result compared as a float.
    const bool whole = obj->pblock2->GetParameterType(c.id) == TYPE_INT;
    const float value = whole ? static_cast<float>(obj->pblock2->GetInt(c.id)) : obj->pblock2->GetFloat(c.id);
    EXPECT_FLOAT_EQ(value, c.value) << c.edit;
  }
}

}  // namespace
}  // namespace cachetest
