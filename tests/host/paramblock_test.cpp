// Parameter blocks: the descriptor as data, values, accessors, validators,
// tables, notifications and undo.
#include <gtest/gtest.h>

#include "host/bitmap.h"
#include "host/hold.h"
#include "host/interface.h"
#include "test_classes.h"

using namespace testing_host;

TEST(ParamBlockDesc, HoldsTheDescriptionAsData) {
  ParamBlockDesc2* d = GetOffsetBlockDesc();
  EXPECT_EQ(GetOffsetDesc()->GetParamBlockDescByID(0), d);
  EXPECT_EQ(d->Count(), 8);
  const ParamDef& off = d->GetParamDef(kOffset);
  EXPECT_EQ(off.int_name, MSTR(L"offset"));
  EXPECT_EQ(off.def_i, 2);
  EXPECT_TRUE(off.has_range);
  EXPECT_EQ(off.range_high_i, 100);
  EXPECT_EQ(off.ctrl_type, TYPE_SPINNER);
  ASSERT_EQ(off.ctrl_ids.size(), 2u);
  EXPECT_EQ(off.ctrl_ids[1], 1002);
  EXPECT_EQ(d->NameToIndex(L"label"), 3);
  EXPECT_TRUE(d->GetParamDef(kPoints).IsTab());
  EXPECT_THROW(d->AddParam(kOffset, L"again", TYPE_INT, 0, 0), std::logic_error);
}

TEST(ParamBlock, DefaultsValuesAccessorAndValidator) {
  FreshHost();
  auto* mod = new OffsetModifier;
  IParamBlock2* pb = mod->pblock;
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(pb->GetOwner(), mod);
  EXPECT_EQ(pb->GetInt(kOffset), 2);
  EXPECT_FLOAT_EQ(pb->GetFloat(kScale), 1.5f);
  EXPECT_STREQ(pb->GetStr(kLabel), L"abc");
  EXPECT_EQ(pb->Count(kPoints), 0);
  // The stored value is kept; reads through the accessor are clamped.
  EXPECT_TRUE(pb->SetValue(kOffset, 0, 250));
  EXPECT_EQ(pb->GetInt(kOffset), 100);
  EXPECT_EQ(pb->Entries(pb->IDtoIndex(kOffset))[0].i, 250);
  // Wrong types, unknown ids and indices out of range are refused.
  EXPECT_FALSE(pb->SetValue(kOffset, 0, 2.0f));
  EXPECT_FALSE(pb->SetValue(99, 0, 1));
  EXPECT_FALSE(pb->SetValue(kOffset, 0, 1, 3));
  int v = 0;
  Interval iv = FOREVER;
  EXPECT_FALSE(pb->GetValue(kScale, 0, v, iv));
  // The validator of the node table refuses null and repeated nodes.
  INode* a = GetCOREInterface()->CreateObjectNode(new BoxObject);
  pb->SetCount(kPicked, 2);
  EXPECT_TRUE(pb->SetValue(kPicked, 0, a, 0));
  EXPECT_FALSE(pb->SetValue(kPicked, 0, a, 1));
  EXPECT_FALSE(pb->SetValue(kPicked, 0, static_cast<INode*>(nullptr), 1));
  EXPECT_EQ(pb->GetINode(kPicked, 0, 1), nullptr);
  delete mod;
}

TEST(ParamBlock, TablesAndNodeReferences) {
  FreshHost();
  auto* mod = new OffsetModifier;
  IParamBlock2* pb = mod->pblock;
  const Point3 pts[3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  pb->Append(kPoints, 3, pts);
  EXPECT_EQ(pb->Count(kPoints), 3);
  pb->Delete(kPoints, 0, 1);
  EXPECT_EQ(pb->GetPoint3(kPoints, 0, 0), Point3(2, 0, 0));
  const Point3 first(0, 0, 0);
  pb->Insert(kPoints, 0, 1, &first);
  EXPECT_EQ(pb->Count(kPoints), 3);
  EXPECT_EQ(pb->GetPoint3(kPoints, 0, 2), Point3(3, 0, 0));
  EXPECT_EQ(pb->LastNotifyParamID(), kPoints);

  // Node entries of a referencing table are references of the block; a
  // deleted node leaves its slot empty.
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(new BoxObject);
  INode* b = ip->CreateObjectNode(new BoxObject);
  INode* both[2] = {a, b};
  pb->Append(kTargets, 2, both);
  EXPECT_EQ(pb->NumRefs(), 3);  // two nodes and the map slot
  EXPECT_EQ(pb->GetReference(1), b);
  ip->DeleteNode(a);
  EXPECT_EQ(pb->Count(kTargets), 2);
  EXPECT_EQ(pb->GetINode(kTargets, 0, 0), nullptr);
  EXPECT_EQ(pb->GetINode(kTargets, 0, 1), b);
  // A table without references keeps the pointer; the host tells it is gone.
  pb->SetCount(kPicked, 1);
  pb->SetValue(kPicked, 0, b, 0);
  ip->DeleteNode(b);
  EXPECT_EQ(pb->GetINode(kPicked, 0, 0), b);
  EXPECT_FALSE(host::IsLiveNode(pb->GetINode(kPicked, 0, 0)));
  delete mod;
}

TEST(ParamBlock, NotificationsOnAndOffAndLastChangedId) {
  FreshHost();
  auto* mod = new OffsetModifier;
  mod->messages.clear();
  mod->pblock->SetValue(kScale, 0, 2.0f);
  ASSERT_EQ(mod->messages.size(), 1u);
  EXPECT_EQ(mod->messages[0].second, REFMSG_CHANGE);
  EXPECT_EQ(mod->pblock->LastNotifyParamID(), kScale);
  mod->pblock->EnableNotifications(FALSE);
  mod->pblock->SetValue(kOffset, 0, 3);
  mod->pblock->SetValue(kLabel, 0, L"quiet");
  mod->pblock->EnableNotifications(TRUE);
  EXPECT_EQ(mod->messages.size(), 1u);
  EXPECT_STREQ(mod->pblock->GetStr(kLabel), L"quiet");
  delete mod;
}

TEST(ParamBlock, ChangesUndoAndRedoAndTellTheOwner) {
  FreshHost();
  auto* mod = new OffsetModifier;
  INode* node = GetCOREInterface()->CreateObjectNode(new BoxObject);
  host::ApplyModifier(node, mod);
  node->EvalWorldState(0);
  theHold.Begin();
  mod->pblock->SetValue(kOffset, 0, 40);
  mod->pblock->SetValue(kLabel, 0, L"changed");
  theHold.Accept(L"Parameter Change");
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Parameter Change"));
  const int runs = mod->modify_count;
  mod->messages.clear();
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(mod->pblock->GetInt(kOffset), 2);
  EXPECT_STREQ(mod->pblock->GetStr(kLabel), L"abc");
  EXPECT_FALSE(mod->messages.empty());  // the owner hears the restore
  EXPECT_EQ(mod->pblock->LastNotifyParamID(), kOffset);
  node->EvalWorldState(0);
  EXPECT_EQ(mod->modify_count, runs + 1);
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(mod->pblock->GetInt(kOffset), 40);
  // Table edits undo as a whole.
  theHold.Begin();
  const Point3 p(1, 1, 1);
  mod->pblock->Append(kPoints, 1, &p);
  theHold.Accept(L"Add");
  host::Undo();
  EXPECT_EQ(mod->pblock->Count(kPoints), 0);
  // Changes made while nothing holds are not undoable.
  mod->pblock->SetValue(kOffset, 0, 1);
  EXPECT_EQ(theHold.UndoCount(), 1);
}

TEST(ParamBlock, CloneCopiesValuesAndSharesNodes) {
  FreshHost();
  auto* mod = new OffsetModifier;
  INode* a = GetCOREInterface()->CreateObjectNode(new BoxObject);
  mod->pblock->SetValue(kOffset, 0, 7);
  mod->pblock->Append(kTargets, 1, &a);
  auto* copy = static_cast<OffsetModifier*>(CloneRefHierarchy(mod));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock, mod->pblock);
  EXPECT_NE(copy->gizmo, mod->gizmo);
  EXPECT_EQ(copy->pblock->GetInt(kOffset), 7);
  EXPECT_EQ(copy->pblock->GetINode(kTargets, 0, 0), a);  // nodes are not copied
  delete copy;
  delete mod;
}

namespace {
int g_maps = 0;
struct CountedMap : Texmap {
  CountedMap() { ++g_maps; }
  ~CountedMap() override { --g_maps; }
};
}  // namespace

TEST(ParamBlock, ReplacedMapsLiveWhileUndoCanBringThemBack) {
  FreshHost();
  auto* mod = new OffsetModifier;
  IParamBlock2* pb = mod->pblock;
  auto* first = new CountedMap;
  auto* second = new CountedMap;
  EXPECT_TRUE(pb->SetValue(kMap, 0, first));
  Mtl wrong_kind;
  EXPECT_FALSE(pb->SetValue(kMap, 0, static_cast<ReferenceTarget*>(&wrong_kind)));
  theHold.Begin();
  EXPECT_TRUE(pb->SetValue(kMap, 0, second));
  theHold.Accept(L"Map");
  EXPECT_EQ(g_maps, 2);
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(pb->GetTexmap(kMap), first);
  ASSERT_TRUE(host::Redo());
  EXPECT_EQ(pb->GetTexmap(kMap), second);
  theHold.Flush();
  EXPECT_EQ(g_maps, 1);  // the first map went once no undo could return it
  pb->SetValue(kMap, 0, static_cast<Texmap*>(nullptr));
  EXPECT_EQ(g_maps, 0);
  delete mod;
}

TEST(ParamBlock, AnimatableParametersKeyWhileAnimating) {
  FreshHost();
  auto* mod = new OffsetModifier;
  IParamBlock2* pb = mod->pblock;
  AnimateOn();
  pb->SetValue(kScale, 100, 3.5f);  // the old value 1.5 becomes a key at 0
  pb->SetValue(kOffset, 100, 50);   // offset is not animatable: set for all times
  AnimateOff();
  struct Case {
    TimeValue t;
    float scale;
    Interval valid;
  };
  const Case cases[] = {{0, 1.5f, Interval(0, 0)},
                        {50, 2.5f, Interval(50, 50)},
                        {100, 3.5f, Interval(100, 100)},
                        {200, 3.5f, Interval(100, TIME_PosInfinity)},
                        {-10, 1.5f, Interval(TIME_NegInfinity, 0)}};
  for (const auto& c : cases) {
    float v = 0;
    Interval iv = FOREVER;
    ASSERT_TRUE(pb->GetValue(kScale, c.t, v, iv));
    EXPECT_FLOAT_EQ(v, c.scale) << c.t;
    EXPECT_EQ(iv, c.valid) << c.t;
  }
  // Key brackets: only the keyed ticks, and nothing for an entry without keys.
  EXPECT_TRUE(pb->KeyFrameAtTime(kScale, 0));
  EXPECT_TRUE(pb->KeyFrameAtTime(kScale, 100));
  EXPECT_FALSE(pb->KeyFrameAtTime(kScale, 50));
  EXPECT_FALSE(pb->KeyFrameAtTime(kOffset, 100));
  EXPECT_FALSE(pb->KeyFrameAtTime(kScale, 0, 1));
  Interval iv = FOREVER;
  int off = 0;
  pb->GetValue(kOffset, 30, off, iv);
  EXPECT_EQ(off, 50);
  EXPECT_EQ(iv, FOREVER);
  // Outside animate mode a change moves the whole track.
  pb->SetValue(kScale, 50, 3.5f);
  EXPECT_FLOAT_EQ(pb->GetFloat(kScale, 0), 2.5f);
  EXPECT_FLOAT_EQ(pb->GetFloat(kScale, 100), 4.5f);
  delete mod;
}

TEST(ParamBlock, BitmapParametersHoldAFileNameAndHandOutTheirBitmap) {
  FreshHost();
  auto* mod = new OffsetModifier;
  IParamBlock2* pb = mod->pblock;
  EXPECT_EQ(pb->GetBitmap(kImage), nullptr);
  ASSERT_TRUE(pb->SetValue(kImage, 0, L"/no/such/a.png"));
  PBBitmap* a = pb->GetBitmap(kImage);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->bi.Name(), L"/no/such/a.png");
  EXPECT_EQ(pb->GetBitmap(kImage), a);
  // Loading a missing file leaves no bitmap and says why.
  a->Load();
  EXPECT_EQ(a->bm, nullptr);
  EXPECT_EQ(host::LastBitmapError(), L"cannot open the image file /no/such/a.png");
  // Set from another PBBitmap, undone back to the first name.
  PBBitmap other(BitmapInfo(L"/no/such/b.png"));
  theHold.Begin();
  ASSERT_TRUE(pb->SetValue(kImage, 0, &other));
  theHold.Accept(L"image");
  EXPECT_STREQ(pb->GetBitmap(kImage)->bi.Name(), L"/no/such/b.png");
  ASSERT_TRUE(host::Undo());
  EXPECT_STREQ(pb->GetBitmap(kImage)->bi.Name(), L"/no/such/a.png");
  EXPECT_TRUE(pb->SetValue(kImage, 0, static_cast<PBBitmap*>(nullptr)));
  EXPECT_EQ(pb->GetBitmap(kImage), nullptr);
  // Only bitmap parameters take one.
  EXPECT_FALSE(pb->SetValue(kLabel, 0, &other));
  mod->DeleteThis();
}
