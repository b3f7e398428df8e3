// The reference system: notifications, loops, automatic deletion, cloning.
#include <gtest/gtest.h>

#include <vector>

#include "host/hold.h"
#include "host/ref.h"

namespace {

// Probes constructed minus probes destroyed. The tests expect it to return to 0, so a leak in one
// also upsets the counts of those that run after it in the same process.
int g_alive = 0;

// A target with up to three references that logs what it hears.
class Probe : public ReferenceTarget {
 public:
  explicit Probe(RefResult answer = REF_SUCCEED) : answer_(answer) { ++g_alive; }
  ~Probe() override { --g_alive; }
  int NumRefs() override { return 3; }
  RefTargetHandle GetReference(int i) override { return refs_[i]; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle h, PartID& part, RefMessage msg, BOOL) override {
    heard.push_back({h, msg, part});
    return answer_;
  }
  // Each slot is cloned through the remap, not by a direct Clone call, so a target already copied
  // for another slot is found again instead of copied twice.
  RefTargetHandle Clone(RemapDir& remap) override {
    auto* p = new Probe(answer_);
    for (int i = 0; i < 3; ++i) p->ReplaceReference(i, remap.CloneRef(refs_[i]));
    return p;
  }
  struct Heard {
    ReferenceTarget* from;
    RefMessage msg;
    PartID part;
  };
  std::vector<Heard> heard;

 protected:
  // Stores the pointer without a range check. An index of 3 or more would write past refs_, which
  // is why ReplaceReference has to refuse it before it gets here.
  void SetReference(int i, RefTargetHandle r) override { refs_[i] = r; }

 private:
  ReferenceTarget* refs_[3] = {nullptr, nullptr, nullptr};
  RefResult answer_;
};

}  // namespace

TEST(References, NotificationsReachEachDependentOnceAndTravelOnSuccess) {
  // top references left and right, both reference base: a diamond.
  auto* base = new Probe;
  auto* left = new Probe;
  auto* right = new Probe(REF_DONTCARE);
  auto* top = new Probe;
  auto* holder = new Probe;
  left->ReplaceReference(0, base);
  right->ReplaceReference(0, base);
  top->ReplaceReference(0, left);
  top->ReplaceReference(1, right);
  top->ReplaceReference(2, base);
  holder->ReplaceReference(0, top);
  // The message goes from base to left, right and top. left succeeds and would pass it to top
  // again, right does not care and stops it, and top passes it on to holder.
  base->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE);
  EXPECT_EQ(left->heard.size(), 1u);
  EXPECT_EQ(right->heard.size(), 1u);
  ASSERT_EQ(top->heard.size(), 1u);  // once, though it hears base three ways
  EXPECT_EQ(top->heard[0].part, PART_GEOM);
  EXPECT_EQ(holder->heard.size(), 1u);
  // A dependent that does not care stops the message there.
  auto* only_right = new Probe;
  only_right->ReplaceReference(0, right);
  base->NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
  EXPECT_TRUE(only_right->heard.empty());
  EXPECT_EQ(right->heard.size(), 2u);
  // holder takes top and left along, while right and base survive because only_right still leads
  // to them. Deleting only_right then releases those two.
  delete holder;
  delete only_right;
  EXPECT_EQ(g_alive, 0);  // each deletion took its now unreferenced targets along
}

TEST(References, LoopsAreRefusedAndSlotsChecked) {
  auto* a = new Probe;
  auto* b = new Probe;
  auto* keep = new Probe;
  // keep holds both probes, so neither loses its last dependent while the refused calls are tried,
  // and one delete clears up all three.
  keep->ReplaceReference(0, a);
  keep->ReplaceReference(1, b);
  EXPECT_EQ(a->ReplaceReference(0, b), REF_SUCCEED);
  // a already references b, so this reference would close a loop. The one after it is the shortest
  // loop, a probe referencing itself.
  EXPECT_EQ(b->ReplaceReference(0, a), REF_FAIL);
  EXPECT_EQ(a->ReplaceReference(1, a), REF_FAIL);
  EXPECT_EQ(a->ReplaceReference(7, b), REF_FAIL);
  EXPECT_EQ(b->GetReference(0), nullptr);
  delete keep;
  EXPECT_EQ(g_alive, 0);
}

TEST(References, DependencyTestMarksEveryDependent) {
  auto* base = new Probe;
  auto* mid = new Probe(REF_DONTCARE);
  auto* top = new Probe;
  auto* other = new Probe;
  mid->ReplaceReference(0, base);
  top->ReplaceReference(0, mid);
  other->ReplaceReference(0, top);
  // Cleared first, so that a flag found set below can only come from the message. base keeps its
  // flag clear because the message goes to dependents, not to the sender.
  for (Probe* p : {base, mid, top, other}) p->ClearAFlag(A_DEPENDENCY_TEST);
  base->NotifyDependents(FOREVER, 0, REFMSG_TEST_DEPENDENCY);
  EXPECT_FALSE(base->TestAFlag(A_DEPENDENCY_TEST));
  EXPECT_TRUE(mid->TestAFlag(A_DEPENDENCY_TEST));
  EXPECT_TRUE(top->TestAFlag(A_DEPENDENCY_TEST));  // travels past a dependent that does not care
  EXPECT_TRUE(other->TestAFlag(A_DEPENDENCY_TEST));
  delete other;
  EXPECT_EQ(g_alive, 0);
}

TEST(References, DeleteMeTellsDependentsAndClearsTheirSlots) {
  auto* t = new Probe;
  auto* m = new Probe;
  m->ReplaceReference(0, t);
  // The same target sits in two slots, so clearing just the first one found would leave slot 2
  // pointing at a deleted probe.
  m->ReplaceReference(2, t);
  t->DeleteMe();
  EXPECT_EQ(m->GetReference(0), nullptr);
  EXPECT_EQ(m->GetReference(2), nullptr);
  ASSERT_FALSE(m->heard.empty());
  EXPECT_EQ(m->heard.back().msg, REFMSG_TARGET_DELETED);
  delete m;
  EXPECT_EQ(g_alive, 0);
}

TEST(References, CloneThroughRemapDirKeepsSharedTargetsShared) {
  auto* shared = new Probe;
  auto* own = new Probe;
  auto* top = new Probe;
  top->ReplaceReference(0, shared);
  top->ReplaceReference(1, shared);
  top->ReplaceReference(2, own);
  auto* copy = static_cast<Probe*>(CloneRefHierarchy(top));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetReference(0), shared);
  EXPECT_EQ(copy->GetReference(0), copy->GetReference(1));
  EXPECT_NE(copy->GetReference(2), own);
  EXPECT_NE(copy->GetReference(2), copy->GetReference(0));
  // Three originals and three copies. Copying shared once per slot would give 7.
  EXPECT_EQ(g_alive, 6);
  delete copy;
  delete top;
  EXPECT_EQ(g_alive, 0);
}

TEST(References, ReplaceReferenceIsUndoable) {
  auto* a = new Probe;
  auto* b = new Probe;
  auto* m = new Probe;
  m->ReplaceReference(0, a);
  theHold.Begin();
  m->ReplaceReference(0, b);
  theHold.Accept(L"Swap");
  EXPECT_EQ(g_alive, 3);  // the replaced target is kept for undo
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(m->GetReference(0), a);
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(m->GetReference(0), b);
  // Drops the undo and redo steps, and with them the last hold on a; b stays because m references
  // it.
  theHold.Flush();
  EXPECT_EQ(g_alive, 2);  // a went once nothing could bring it back
  delete m;
  EXPECT_EQ(g_alive, 0);
}
