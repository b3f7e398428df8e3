// The Record rollout's additions to the record list: the selected nodes and
// the nodes chosen by name, each one undo step "Select Multiple" when it
// changes the list.
#include <gtest/gtest.h>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/hit_by_name.h"
#include "host/hold.h"
#include "host/interface.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

class NodeEdits : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    host::ClearSelectByNameScripts();
    self = AddCacheNode(&obj, L"");
    for (const wchar_t* name : {L"A", L"B", L"C"}) boxes.push_back(AddMeshNode(name, MakePlane()));
    obj->pblock2->SetCount(kNodes, 1);
    obj->pblock2->SetValue(kNodes, 0, boxes[0], 0);
    theHold.Flush();
  }
  void TearDown() override {
    host::ClearSelectByNameScripts();
    CacheObjectScene::TearDown();
  }
  std::vector<INode*> List() const {
    std::vector<INode*> out;
    for (int i = 0; i < obj->pblock2->Count(kNodes); ++i) out.push_back(obj->pblock2->GetINode(kNodes, 0, i));
    return out;
  }
  static void Select(const std::vector<INode*>& nodes) {
    GetCOREInterface()->ClearNodeSelection(FALSE);
    for (INode* n : nodes) GetCOREInterface()->SelectNode(n, 0);
  }

  qvCache_obj* obj = nullptr;
  INode* self = nullptr;
  std::vector<INode*> boxes;
};

TEST_F(NodeEdits, SelectedNodesTheObjectCanRecordJoinTheListOnce) {
  Select({});
  EXPECT_FALSE(obj->addSelectedNodesUndoable());
  // Only the listed box and the object's own node: nothing new.
  Select({boxes[0], self});
  EXPECT_FALSE(obj->addSelectedNodesUndoable());
  EXPECT_EQ(theHold.UndoCount(), 0);

  Select({boxes[2], self, boxes[0], boxes[1]});
  ASSERT_TRUE(obj->addSelectedNodesUndoable());
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0], boxes[2], boxes[1]}));
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Select Multiple");
  EXPECT_FALSE(obj->nodeListFrozen);
  EXPECT_FALSE(obj->addSelectedNodesUndoable());
  EXPECT_EQ(theHold.UndoCount(), 1);

  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0]}));
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0], boxes[2], boxes[1]}));
}

TEST_F(NodeEdits, ADuplicatedOrDeletedEntryGoesWhenTheListIsRebuilt) {
  obj->pblock2->SetCount(kNodes, 3);
  obj->pblock2->SetValue(kNodes, 0, boxes[0], 1);
  obj->pblock2->SetValue(kNodes, 0, static_cast<INode*>(nullptr), 2);
  // Three entries, and three different nodes with the two new ones: not more.
  Select({boxes[1], boxes[2]});
  EXPECT_FALSE(obj->addSelectedNodesUndoable());
  INode* d = AddMeshNode(L"D", MakePlane());
  Select({boxes[1], boxes[2], d});
  ASSERT_TRUE(obj->addSelectedNodesUndoable());
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0], boxes[1], boxes[2], d}));
}

TEST_F(NodeEdits, NodesChosenByNameAreAppended) {
  // The dialog offers only nodes the object can record and does not list.
  const int opened = host::SelectByNameCount();
  host::ScriptSelectByName({boxes[2], boxes[0], self, boxes[1]}, true);
  ASSERT_TRUE(obj->addNodesByName());
  EXPECT_EQ(host::SelectByNameCount(), opened + 1);
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0], boxes[2], boxes[1]}));
  ASSERT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Select Multiple");
  // The scene selection is the dialog's callback's to leave alone.
  EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 0);

  // Cancelled: nothing changes.
  host::ScriptSelectByName({boxes[1]}, false);
  EXPECT_FALSE(obj->addNodesByName());
  EXPECT_EQ(theHold.UndoCount(), 1);
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(List(), (std::vector<INode*>{boxes[0]}));

  // An empty list and nothing chosen: no step.
  obj->pblock2->SetCount(kNodes, 0);
  theHold.Flush();
  host::ScriptSelectByName({}, true);
  EXPECT_FALSE(obj->addNodesByName());
  EXPECT_EQ(theHold.UndoCount(), 0);
}

}  // namespace
}  // namespace cachetest
