// Clicks and box drags through a sub-object select mode, and the display
// materials a node hands its object.
#include <gtest/gtest.h>

#include <vector>

#include "host/cmdmode.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/node.h"
#include "host/triobj.h"
#include "host/viewexp.h"
#include "test_classes.h"

namespace {

// A modifier whose level 1 selects: its hit test logs two hits with the
// flags it was given, and it records what the select mode asks of it.
class PickMod : public Modifier {
 public:
  // The mode is given this modifier while the modifier is still being constructed. As a member it
  // also dies with the modifier, so it must not stay the current command mode after that.
  PickMod() : select_mode(this, host::EditingInterface()) {}
  Class_ID ClassID() override { return Class_ID(0x51a100a1, 0); }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
  RefTargetHandle Clone(RemapDir&) override { return new PickMod; }
  // Level 1 fills the sixth slot and leaves the other five null. Any other level leaves modes as
  // the caller passed it, so no select mode comes from here at level 0.
  void ActivateSubobjSel(int level, XFormModes& modes) override {
    if (level == 1) modes = XFormModes(nullptr, nullptr, nullptr, nullptr, nullptr, &select_mode);
  }
  // The nearer hit is logged second on purpose: distance 5 carries info 7, distance 2 carries info
  // 8. A click that took the first entry would report 7, while one that compares distances reports
  // 8. A box keeps both.
  int HitTest(TimeValue, INode* inode, int type, int, int flags, IPoint2*, ViewExp* vpt, ModContext* mc) override {
    types.push_back(type);
    hitFlags.push_back(flags);
    contexts.push_back(mc);
    vpt->LogHit(inode, mc, 5, 7);
    vpt->LogHit(inode, mc, 2, 8);  // the closest
    return 1;
  }
  // Records the length of the chain from hit onwards, and whether an undo hold is open at this
  // moment, which can't be seen once the click has returned. The hit must not be null, since its
  // hitInfo is read without a check.
  void SelectSubComponent(HitRecord* hit, BOOL selected, BOOL all, BOOL) override {
    int chain = 0;
    for (HitRecord* h = hit; h; h = h->Next()) ++chain;
    selects.push_back({static_cast<int>(hit->hitInfo), chain, selected != FALSE, all != FALSE, theHold.Holding() != 0});
  }
  void ClearSelection(int level) override { clears.push_back(level); }

  struct Select {
    int first, chain;
    bool selected, all, holding;
  };
  SelectModBoxCMode select_mode;
  std::vector<int> types, hitFlags, clears;
  std::vector<ModContext*> contexts;
  std::vector<Select> selects;
};

// Leaves mod applied to a mesh node, under edit and at level 1, so a test can go straight to
// clicking or dragging.
class SelectModeTest : public ::testing::Test {
 protected:
  // The order matters: the host is renewed before anything is created in it, and the modifier is
  // applied and made the edited object before the level is set, so that level 1 is asked of mod
  // and installs its select_mode.
  void SetUp() override {
    testing_host::FreshHost();
    mod = new PickMod;
    node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
    host::ApplyModifier(node, mod);
    host::SetEditedObject(mod);
    GetCOREInterface()->SetSubObjectLevel(1);
  }
  // The last test that uses this fixture has already ended the editing when it gets here, so a
  // second call with null has to be harmless.
  void TearDown() override { host::SetEditedObject(nullptr); }
  PickMod* mod = nullptr;
  INode* node = nullptr;
};

}  // namespace

TEST_F(SelectModeTest, AClickHandsTheClosestHitAloneInOneUndoStep) {
  ASSERT_EQ(GetCOREInterface()->GetCommandMode(), &mod->select_mode);
  // Taken before the click, because the final check compares the undo count with this value and
  // not with zero.
  const int steps = theHold.UndoCount();
  ASSERT_TRUE(host::ClickSelectInViewport({320, 240}));
  EXPECT_EQ(mod->clears, std::vector<int>{1});
  ASSERT_EQ(mod->types, std::vector<int>{HITTYPE_POINT});
  EXPECT_EQ(mod->hitFlags, std::vector<int>{0});
  ASSERT_EQ(mod->contexts.size(), 1u);
  EXPECT_NE(mod->contexts[0], nullptr);
  // Two hits were logged but one call is expected, carrying info 8, the hit at distance 2. The
  // size is asserted first so that the index below is valid.
  ASSERT_EQ(mod->selects.size(), 1u);
  EXPECT_EQ(mod->selects[0].first, 8);
  EXPECT_TRUE(mod->selects[0].selected);
  EXPECT_FALSE(mod->selects[0].all);
  EXPECT_TRUE(mod->selects[0].holding);
  // The mode has to empty the viewport's hit log when it is done, or the next click would find
  // these hits again.
  EXPECT_EQ(GetCOREInterface()->GetActiveViewExp().NumSubObjHits(), 0);
  // The modifier recorded nothing, so the step leaves no entry.
  EXPECT_EQ(theHold.UndoCount(), steps);
}

TEST_F(SelectModeTest, ABoxHandsTheWholeChainAndTheKeysSetTheFlags) {
  struct {
    host::SelectKeys keys;
    int flags;
    bool cleared, selected;
  } cases[] = {
      {host::SelectKeys::kReplace, 0, true, true},
      {host::SelectKeys::kAdd, HIT_UNSELONLY, false, true},
      {host::SelectKeys::kSubtract, HIT_SELONLY, false, false},
  };
  // Replace clears the old selection and then selects. Add clears nothing and tests unselected
  // parts only. Subtract clears nothing, tests selected parts only and passes selected as false.
  for (const auto& c : cases) {
    // One modifier serves all three drags, so its records are emptied each time. The types vector
    // is left to grow, and its last entry is read after the loop.
    mod->clears.clear();
    mod->hitFlags.clear();
    mod->selects.clear();
    ASSERT_TRUE(host::BoxSelectInViewport({300, 200}, {340, 260}, c.keys));
    EXPECT_EQ(mod->clears.size(), c.cleared ? 1u : 0u);
    EXPECT_EQ(mod->hitFlags, std::vector<int>{c.flags});
    ASSERT_EQ(mod->selects.size(), 1u);
    // The chain starts with info 7, the hit logged first, although it is the farther one: a box
    // takes everything, so distance doesn't decide.
    EXPECT_EQ(mod->selects[0].first, 7);
    EXPECT_EQ(mod->selects[0].chain, 2);
    EXPECT_TRUE(mod->selects[0].all);
    EXPECT_EQ(mod->selects[0].selected, c.selected);
  }
  EXPECT_EQ(mod->types.back(), HITTYPE_BOX);
}

TEST_F(SelectModeTest, OnlyTheSelectModeOfTheEditedObjectSelects) {
  // Each half removes one condition: first level 0 with mod still edited, then level 1 with
  // nothing edited. Both must return false and leave selects empty.
  GetCOREInterface()->SetSubObjectLevel(0);
  EXPECT_FALSE(host::ClickSelectInViewport({320, 240}));
  GetCOREInterface()->SetSubObjectLevel(1);
  host::SetEditedObject(nullptr);
  EXPECT_FALSE(host::BoxSelectInViewport({300, 200}, {340, 260}));
  EXPECT_TRUE(mod->selects.empty());
}

TEST(NodeDisplayMaterials, OnePerSubMaterialOrTheWireColourWithout) {
  testing_host::FreshHost();
  INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
  node->SetWireColor(RGB(255, 0, 0));
  ASSERT_EQ(node->NumMtls(), 1);
  // A colour channel of 255 becomes 1.0 in the display material, so pure red gives (1, 0, 0).
  EXPECT_EQ(node->Mtls()[0].Kd, Point3(1, 0, 0));

  StdMat* plain = NewDefaultStdMat();
  plain->SetDiffuse(Point3(0, 0, 1));
  node->SetMtl(plain);
  ASSERT_EQ(node->NumMtls(), 1);
  EXPECT_EQ(node->Mtls()[0].Kd, Point3(0, 0, 1));

  MultiMtl* multi = NewDefaultMultiMtl();
  multi->SetNumSubMtls(3);
  multi->SetSubMtl(1, plain);
  // Slot 2 is emptied explicitly, yet it still counts: three slots give three display materials,
  // and the empty one shows mid grey.
  multi->SetSubMtl(2, nullptr);
  node->SetMtl(multi);
  ASSERT_EQ(node->NumMtls(), 3);
  const Material* m = node->Mtls();
  EXPECT_EQ(m[1].Kd, Point3(0, 0, 1));
  EXPECT_EQ(m[2].Kd, Point3(0.5f, 0.5f, 0.5f));  // an empty slot
}
