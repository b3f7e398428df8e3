// "New.." and "Reload" of the Cache File rollout: the new name as one undo
// step that brings the old selection and groups back, and the other objects
// on the file reloading at their next evaluation.
#include <gtest/gtest.h>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/reader_registry.h"
#include "host/hold.h"
#include "host/requests.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

using CacheFileEdits = CacheObjectScene;

TEST_F(CacheFileEdits, ReloadMakesEveryObjectOnTheFileReadItAgain) {
  // Recording resets the scene: both files first.
  const std::wstring file = RecordNamedBoxes("reload.qvc", {L"A", L"B"});
  const std::wstring three = RecordNamedBoxes("three.qvc", {L"A", L"B", L"C"});
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, file);
  INode* other = AddCacheNode(nullptr, file);
  ASSERT_EQ(MeshAt(node, 2).getNumVerts(), 16);
  ASSERT_EQ(MeshAt(other, 2).getNumVerts(), 16);
  // The file changes on disk; the readers keep what they read.
  WriteFileBytes(Narrow(file), ReadFileBytes(Narrow(three)));
  theHold.Flush();
  obj->reloadCache();
  EXPECT_EQ(theHold.UndoCount(), 0);
  EXPECT_EQ(MeshAt(node, 2).getNumVerts(), 24);
  EXPECT_EQ(MeshAt(other, 2).getNumVerts(), 24);
  // An object without a file: nothing happens.
  qvCache_obj* none = nullptr;
  AddCacheNode(&none, L"");
  none->reloadCache();
  EXPECT_EQ(qvCacheRegistry::entryCount(), 1);
}

TEST_F(CacheFileEdits, ANewFileIsOneUndoStepAndTheOldFilesPlayersReload) {
  const std::wstring file = RecordNamedBoxes("old.qvc", {L"A", L"B"});
  const std::wstring three = RecordNamedBoxes("three_b.qvc", {L"A", L"B", L"C"});
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, file);
  INode* other = AddCacheNode(nullptr, file);
  ASSERT_EQ(MeshAt(node, 2).getNumVerts(), 16);
  ASSERT_EQ(MeshAt(other, 2).getNumVerts(), 16);
  obj->elementSelection = {1};
  obj->playback->groups.addGroup(L"Debris");
  theHold.Flush();

  host::ScriptFileDialogAnswer(L"");
  EXPECT_FALSE(obj->newCacheFile());
  EXPECT_EQ(theHold.UndoCount(), 0);

  const std::wstring fresh = ScratchPath("fresh.qvc");
  host::ScriptFileDialogAnswer(fresh);
  WriteFileBytes(Narrow(file), ReadFileBytes(Narrow(three)));
  ASSERT_TRUE(obj->newCacheFile());
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), fresh);
  EXPECT_TRUE(obj->elementSelection.empty());
  EXPECT_EQ(obj->playback->groups.count(), 0);
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Set Filename");
  // The other object reads the old file again.
  EXPECT_EQ(MeshAt(other, 2).getNumVerts(), 24);

  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(std::wstring(obj->pblock2->GetStr(kFileName)), file);
  EXPECT_EQ(obj->elementSelection, std::set<int>{1});
  ASSERT_EQ(obj->playback->groups.count(), 1);
  EXPECT_EQ(obj->playback->groups.at(0).getName(), MSTR(L"Debris"));
}

}  // namespace
}  // namespace cachetest
