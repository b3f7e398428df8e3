// The select-by-name dialog answered by script: OK sets the selection,
// Cancel or no answer changes nothing, a callback filters or takes the nodes.
#include <gtest/gtest.h>

#include <vector>

#include "host/hit_by_name.h"
#include "host/interface.h"
#include "test_classes.h"

using testing_host::BoxObject;
using testing_host::FreshHost;

namespace {

std::vector<INode*> Selection() {
  std::vector<INode*> s;
  for (int i = 0; i < GetCOREInterface()->GetSelNodeCount(); ++i) s.push_back(GetCOREInterface()->GetSelNode(i));
  return s;
}

class OnlyFirst : public HitByNameDlgCallback {
 public:
  explicit OnlyFirst(INode* refused, bool takes) : refused_(refused), takes_(takes) {}
  BOOL useFilter() override { return TRUE; }
  int filter(INode* n) override { return n != refused_; }
  BOOL useProc() override { return takes_ ? TRUE : FALSE; }
  void proc(INodeTab& nodes) override {
    for (int i = 0; i < nodes.Count(); ++i) taken.push_back(nodes[i]);
  }
  std::vector<INode*> taken;

 private:
  INode* refused_;
  bool takes_;
};

TEST(SelectByName, AnswersSetTheSelectionOnlyWhenConfirmed) {
  FreshHost();
  host::ClearSelectByNameScripts();
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(new BoxObject);
  INode* b = ip->CreateObjectNode(new BoxObject);
  INode* c = ip->CreateObjectNode(new BoxObject);
  ip->SelectNode(a);
  const int opened = host::SelectByNameCount();

  // No answer scripted: cancelled as Esc does.
  EXPECT_FALSE(ip->DoHitByNameDialog());
  EXPECT_EQ(Selection(), std::vector<INode*>{a});

  host::ScriptSelectByName({c, b}, false);
  EXPECT_FALSE(ip->DoHitByNameDialog());
  EXPECT_EQ(Selection(), std::vector<INode*>{a});

  // OK replaces the selection, in the answer's order; a node deleted
  // before the dialog opens is left out.
  host::ScriptSelectByName({c, b, a}, true);
  ip->DeleteNode(a);
  EXPECT_TRUE(ip->DoHitByNameDialog());
  EXPECT_EQ(Selection(), (std::vector<INode*>{c, b}));

  // Answers are taken in turn.
  host::ScriptSelectByName({b}, true);
  host::ScriptSelectByName({}, true);
  EXPECT_TRUE(ip->DoHitByNameDialog());
  EXPECT_EQ(Selection(), std::vector<INode*>{b});
  EXPECT_TRUE(ip->DoHitByNameDialog());
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(host::SelectByNameCount(), opened + 5);
}

TEST(SelectByName, CallbackFiltersAndMayTakeTheNodesItself) {
  FreshHost();
  host::ClearSelectByNameScripts();
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(new BoxObject);
  INode* b = ip->CreateObjectNode(new BoxObject);

  OnlyFirst filtering(a, false);
  host::ScriptSelectByName({a, b}, true);
  EXPECT_TRUE(ip->DoHitByNameDialog(&filtering));
  EXPECT_EQ(Selection(), std::vector<INode*>{b});

  ip->ClearNodeSelection();
  OnlyFirst taking(nullptr, true);
  host::ScriptSelectByName({a, b}, true);
  EXPECT_TRUE(ip->DoHitByNameDialog(&taking));
  EXPECT_EQ(taking.taken, (std::vector<INode*>{a, b}));
  EXPECT_TRUE(Selection().empty());
}

}  // namespace
