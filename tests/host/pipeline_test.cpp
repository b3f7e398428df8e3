// The modifier pipeline: evaluation on a copy, caching by validity, mod
// contexts per node, input-change notices and enumeration of mod contexts.
#include <gtest/gtest.h>

#include "host/hold.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/particles.h"
#include "host/polyobj.h"
#include "host/triobj.h"
#include "test_classes.h"

using namespace testing_host;

namespace {
// Runs the node's pipeline at time t and hands back the result as a TriObject, or null when the
// result is another kind of object. Many calls drop the return value: they evaluate for the side
// effect, which modify_count then shows.
TriObject* eval_tri(INode* n, TimeValue t = 0) { return dynamic_cast<TriObject*>(n->EvalWorldState(t).obj); }
}  // namespace

// modify_count is the probe for the cache: an evaluation that reuses a result leaves it alone, one
// that runs the modifier raises it. It is a running total through the whole test (1, 2, 2, 2, 4),
// so a step added in the middle shifts the numbers below it.
TEST(Pipeline, ReEvaluatesAfterAParameterChangeAndNotOtherwise) {
  FreshHost();
  auto* box = new BoxObject(Point3(2, 2, 2));
  INode* node = GetCOREInterface()->CreateObjectNode(box);
  auto* mod = new OffsetModifier;
  host::ApplyModifier(node, mod);
  TriObject* tri = eval_tri(node);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(mod->modify_count, 1);
  // The box's own smallest x is 0, so pmin.x reads the offset back directly: 2 here, 5 after the
  // change below.
  EXPECT_FLOAT_EQ(tri->GetMesh().getBoundingBox().pmin.x, 2.0f);  // offset default 2
  EXPECT_NE(static_cast<Object*>(tri), static_cast<Object*>(box));  // the base object is untouched
  eval_tri(node);
  // Another time, same count: with the modifier's default validity the result made at time 0 also
  // serves 4800.
  eval_tri(node, 4800);
  EXPECT_EQ(mod->modify_count, 1);
  mod->pblock->SetValue(kOffset, 0, 5);
  tri = eval_tri(node);
  EXPECT_EQ(mod->modify_count, 2);
  EXPECT_FLOAT_EQ(tri->GetMesh().getBoundingBox().pmin.x, 5.0f);
  // With notifications off the change is not announced, so nothing re-runs.
  mod->pblock->EnableNotifications(FALSE);
  // The value is stored but the cached result is not dropped. Turning notifications on again does
  // not announce it afterwards either, so the next evaluation still finds the old result and the
  // count stays 2.
  mod->pblock->SetValue(kOffset, 0, 7);
  mod->pblock->EnableNotifications(TRUE);
  eval_tri(node);
  EXPECT_EQ(mod->modify_count, 2);
  // A disabled modifier is skipped.
  mod->DisableMod();
  Object* out = node->EvalWorldState(0).obj;
  EXPECT_EQ(mod->modify_count, 2);
  // With its one modifier off, the pipeline returns the base box itself, by address, neither
  // copied nor converted to a mesh.
  EXPECT_EQ(out, static_cast<Object*>(box));
  mod->EnableMod();
  // NEVER as local validity means no caching at all.
  mod->local_validity = NEVER;
  // Writing the local_validity field announces nothing by itself. This parameter change drops the
  // result cached earlier, so that the new validity comes into play.
  mod->pblock->SetValue(kOffset, 0, 1);
  eval_tri(node);
  eval_tri(node);
  // Two evaluations with no change between them run the modifier twice: 2 + 2 = 4. The count is
  // read before the next EvalWorldState, which would otherwise be free to add to it.
  EXPECT_EQ(mod->modify_count, 4);
  EXPECT_TRUE(node->EvalWorldState(0).obj->ObjectValidity(0).Empty());
}

// Each case gives the modifier a local validity, forces a new evaluation and compares the validity
// of the whole object with that of two channels. Topology stays FOREVER, so the whole object ends
// up with the geometry channel's interval: FOREVER cut with 0..100 is 0..100.
TEST(Pipeline, ValidityOfTheResultIsTheIntersectionOfTheChannels) {
  FreshHost();
  INode* node = GetCOREInterface()->CreateObjectNode(new BoxObject);
  auto* mod = new OffsetModifier;
  host::ApplyModifier(node, mod);
  struct Case {
    Interval local;
    TimeValue t;
    Interval expected;
  };
  // Each t lies inside its local interval, as the result must be valid at the time it was made
  // for. The last case is the narrowest one, a single tick.
  const Case cases[] = {{FOREVER, 0, FOREVER}, {Interval(0, 100), 50, Interval(0, 100)}, {Interval(10, 10), 10, Interval(10, 10)}};
  for (const auto& c : cases) {
    mod->local_validity = c.local;
    // From the second case on this sets the 3 that is already there and still has to cause a new
    // evaluation. If equal values were not announced, the case at t = 50 would get the FOREVER
    // result of the first.
    mod->pblock->SetValue(kOffset, 0, 3);  // invalidates the cache
    const ObjectState& os = node->EvalWorldState(c.t);
    EXPECT_EQ(os.obj->ObjectValidity(c.t), c.expected);
    // Only the channel the modifier changes is narrowed.
    EXPECT_EQ(os.obj->ChannelValidity(c.t, TOPO_CHAN_NUM), FOREVER);
    EXPECT_EQ(os.obj->ChannelValidity(c.t, GEOM_CHAN_NUM), c.expected);
  }
  // Inside the interval the result is reused; outside it is made again.
  mod->local_validity = Interval(0, 100);
  mod->pblock->SetValue(kOffset, 0, 4);
  node->EvalWorldState(10);
  // Read after the evaluation at 10 has filled the cache, so that run is not counted. 90 lies
  // inside 0..100 and reuses it; 101 is one tick past the end and costs exactly one run.
  const int runs = mod->modify_count;
  node->EvalWorldState(90);
  EXPECT_EQ(mod->modify_count, runs);
  node->EvalWorldState(101);
  EXPECT_EQ(mod->modify_count, runs + 1);
}

// One modifier instance is shared by two pipelines, so whatever differs per node has to live in
// the ModContext that ApplyModifier returns for it.
TEST(Pipeline, OneInstanceOnTwoNodesGetsTwoModContextsWithTheirOwnBoxes) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* small = ip->CreateObjectNode(new BoxObject(Point3(1, 2, 3)));
  INode* large = ip->CreateObjectNode(new BoxObject(Point3(100, 50, 25)));
  auto* mod = new OffsetModifier;
  ModContext* mc1 = host::ApplyModifier(small, mod);
  ModContext* mc2 = host::ApplyModifier(large, mod);
  ASSERT_TRUE(mc1 && mc2);
  EXPECT_NE(mc1, mc2);
  // The box is already there before any evaluation, and it holds the size of the object the
  // modifier was applied to.
  EXPECT_EQ(mc1->box->pmax, Point3(1, 2, 3));
  EXPECT_EQ(mc2->box->pmax, Point3(100, 50, 25));
  EXPECT_TRUE(mc1->tm->IsIdentity());
  eval_tri(small);
  eval_tri(large);
  ASSERT_EQ(mod->nodes_seen.size(), 2u);
  // nodes_seen grows in the order of evaluation, small first and then large, so the two eval_tri
  // calls above must keep their order.
  EXPECT_EQ(mod->nodes_seen[0], small);
  EXPECT_EQ(mod->nodes_seen[1], large);
  // Each mod context keeps its own local data.
  ASSERT_TRUE(mc1->localData && mc2->localData);
  EXPECT_NE(mc1->localData, mc2->localData);

  // Counts the contexts handed to it. The comparison adds 0 or 1, so a null context would leave n
  // short of 2; returning TRUE lets the enumeration go on to the next one.
  struct Count : ModContextEnumProc {
    int n = 0;
    BOOL proc(ModContext* mc) override {
      n += mc != nullptr;
      return TRUE;
    }
  } count;
  mod->EnumModContexts(&count);
  EXPECT_EQ(count.n, 2);

  // The command panel lists the edited modifier's contexts with their nodes.
  host::SetEditedObject(mod);
  // The flag follows the edited object: set while the modifier is being edited, cleared again once
  // null takes its place.
  EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
  ModContextList list;
  INodeTab nodes;
  // Fills both tables in step: the same index gives a context and its node, in the order in which
  // the modifier was applied.
  ip->GetModContexts(list, nodes);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(nodes[0], small);
  EXPECT_EQ(list[1], mc2);
  host::SetEditedObject(nullptr);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
  // One parameter change re-runs the modifier on both objects.
  mod->pblock->SetValue(kOffset, 0, 9);
  eval_tri(small);
  eval_tri(large);
  // Two runs from the first evaluations plus one for each object after the change.
  EXPECT_EQ(mod->modify_count, 4);
}

// The stack is box, lower, upper. A change travels upwards, so input_changes of a modifier records
// what happened below it and not its own edits.
TEST(Pipeline, InputChangesReachTheModifierWithTheirPartIds) {
  FreshHost();
  auto* box = new BoxObject;
  INode* node = GetCOREInterface()->CreateObjectNode(box);
  auto* lower = new OffsetModifier;
  auto* upper = new OffsetModifier;
  host::ApplyModifier(node, lower);
  host::ApplyModifier(node, upper);
  eval_tri(node);
  box->SetSize(Point3(4, 4, 4));
  ASSERT_EQ(lower->input_changes.size(), 1u);
  // The resize arrives as a single notice with both parts joined in one mask, and it passes the
  // lower modifier to reach the upper one too.
  EXPECT_EQ(lower->input_changes[0], PART_GEOM | PART_TOPO);
  ASSERT_EQ(upper->input_changes.size(), 1u);
  TriObject* tri = eval_tri(node);
  // The modifiers' offset does not show in y, so the new size of 4 can be read back even after
  // both have run.
  EXPECT_FLOAT_EQ(tri->GetMesh().getBoundingBox().pmax.y, 4.0f);
  // A change of the lower modifier is an input change of the upper one only,
  // limited to the channels the lower one changes.
  lower->pblock->SetValue(kOffset, 0, 1);
  EXPECT_EQ(lower->input_changes.size(), 1u);
  ASSERT_EQ(upper->input_changes.size(), 2u);
  // The box's resize carried PART_TOPO as well; here that bit must be missing.
  EXPECT_EQ(upper->input_changes[1], PART_GEOM);
  // The modifier heard the change from its own block.
  ASSERT_FALSE(lower->messages.empty());
  // Each entry holds the sender first, and back() is the newest one.
  EXPECT_EQ(lower->messages.back().first, lower->pblock);
  EXPECT_EQ(lower->pblock->LastNotifyParamID(), kOffset);
}

TEST(Pipeline, ObjectsThatCannotBeCopiedOrConvertedReachTheModifierAsTheyAre) {
  FreshHost();
  INode* node = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
  auto* mod = new OffsetModifier;
  host::ApplyModifier(node, mod);
  // The counter is static and outlives a test, so it is zeroed right before the evaluation it
  // measures.
  BoxObject::conversions = 0;
  eval_tri(node);
  EXPECT_EQ(BoxObject::conversions, 0);  // a triangle mesh needs no conversion
  EXPECT_EQ(mod->modify_count, 1);
}

// The listener is shared by the whole program, hence the Clear first. Text from putch and printf
// gathers in one buffer, in order, and Flushed shows it after flush. The newline in the first text
// does not cause a flush.
TEST(Listener, KeepsTextAndFlushes) {
  the_listener->edit_stream->Clear();
  for (const wchar_t* p = L"ModifyObject begin\n"; *p; ++p) the_listener->edit_stream->putch(*p);
  the_listener->edit_stream->printf(L"%s %d", L"pass", 2);
  EXPECT_EQ(the_listener->edit_stream->Flushed(), L"");
  the_listener->edit_stream->flush();
  EXPECT_EQ(the_listener->edit_stream->Flushed(), L"ModifyObject begin\npass 2");
}

TEST(Pipeline, DependencyTestMarksTheNodesThatCarryAModifier) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* carrier = ip->CreateObjectNode(new BoxObject);
  INode* other = ip->CreateObjectNode(new BoxObject);
  auto* mod = new OffsetModifier;
  host::ApplyModifier(carrier, mod);
  // Both flags are cleared first so that a mark left from earlier cannot pass for an answer to the
  // message.
  for (INode* n : {carrier, other}) n->ClearAFlag(A_DEPENDENCY_TEST);
  mod->NotifyDependents(FOREVER, 0, REFMSG_TEST_DEPENDENCY);
  EXPECT_TRUE(carrier->TestAFlag(A_DEPENDENCY_TEST));
  EXPECT_FALSE(other->TestAFlag(A_DEPENDENCY_TEST));
  // A node in a parameter table is not made dependent by being listed.
  mod->pblock->Append(kTargets, 1, &other);
  other->ClearAFlag(A_DEPENDENCY_TEST);
  mod->NotifyDependents(FOREVER, 0, REFMSG_TEST_DEPENDENCY);
  EXPECT_FALSE(other->TestAFlag(A_DEPENDENCY_TEST));
}

// ConvertToType may return the object itself or a new one. A new one belongs to the caller and
// ends with DeleteThis, as poly, back and conv do; the objects on the stack must not be given to
// it.
TEST(Objects, KindsAndConversions) {
  FreshHost();
  TriObject tri;
  EXPECT_TRUE(tri.IsSubClassOf(triObjectClassID));
  EXPECT_TRUE(tri.IsSubClassOf(defObjectClassID));
  EXPECT_EQ(tri.ConvertToType(0, triObjectClassID), &tri);  // itself, nothing to delete
  Object* poly = tri.ConvertToType(0, polyObjectClassID);
  ASSERT_NE(poly, nullptr);
  EXPECT_NE(poly, static_cast<Object*>(&tri));
  EXPECT_TRUE(poly->IsSubClassOf(polyObjectClassID));
  Object* back = poly->ConvertToType(0, triObjectClassID);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsSubClassOf(triObjectClassID));
  back->DeleteThis();
  poly->DeleteThis();
  PatchObject patch;
  EXPECT_TRUE(patch.CanConvertToType(triObjectClassID));
  // A patch does not offer the polygon type directly, although the triangle object it can become
  // converts to one.
  EXPECT_FALSE(patch.CanConvertToType(polyObjectClassID));
  BoxObject box(Point3(1, 1, 1));
  EXPECT_FALSE(box.IsSubClassOf(triObjectClassID));
  Object* conv = box.ConvertToType(0, triObjectClassID);
  ASSERT_NE(conv, nullptr);
  EXPECT_NE(conv, static_cast<Object*>(&box));  // a new object the caller owns
  // Six sides of two triangles each.
  EXPECT_EQ(dynamic_cast<TriObject*>(conv)->GetMesh().getNumFaces(), 12);
  conv->DeleteThis();
  EXPECT_FALSE(box.IsShapeObject());
  EXPECT_FALSE(box.IsParticleSystem());
  SimpleParticle ps;
  // The count comes first: it makes the room that the indexed writes below need.
  ps.parts.SetCount(2);
  ps.parts.points[1] = Point3(3, 0, 0);
  // A negative age has to come back from ParticleAge still below zero, not clamped.
  ps.parts.ages[0] = -1;
  EXPECT_TRUE(ps.IsParticleSystem());
  EXPECT_EQ(ps.NumParticles(), 2);
  EXPECT_EQ(ps.ParticlePosition(0, 1), Point3(3, 0, 0));
  EXPECT_LT(ps.ParticleAge(0, 0), 0);
  // Channel masks mean what the host means.
  EXPECT_EQ(OBJ_CHANNELS, 0x23FFu);
  EXPECT_EQ(ChannelNumToMask(VERT_COLOR_CHAN_NUM), PART_VERTCOLOR);
}

TEST(Pipeline, AddingAndDeletingModifiersUndo) {
  FreshHost();
  INode* node = GetCOREInterface()->CreateObjectNode(new BoxObject(Point3(1, 1, 1)));
  auto* mod = new OffsetModifier;
  // Begin and Accept enclose one undo step, so a single Undo takes back all that ApplyModifier
  // did.
  theHold.Begin();
  host::ApplyModifier(node, mod);
  theHold.Accept(L"Add Modifier");
  // Fetched once and used through every undo and redo below: the derived object has to stay alive
  // even while it holds no modifier.
  IDerivedObject* d = host::GetDerivedObject(node);
  ASSERT_EQ(d->NumModifiers(), 1);
  ModContext* mc = d->GetModContext(0);
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(d->NumModifiers(), 0);
  ASSERT_TRUE(host::Redo());
  ASSERT_EQ(d->NumModifiers(), 1);
  EXPECT_EQ(d->GetModifier(0), mod);
  EXPECT_EQ(d->GetModContext(0), mc);  // the same mod context comes back
  theHold.Begin();
  d->DeleteModifier(0);
  theHold.Accept(L"Delete Modifier");
  EXPECT_EQ(d->NumModifiers(), 0);
  ASSERT_TRUE(host::Undo());
  ASSERT_EQ(d->NumModifiers(), 1);
  EXPECT_EQ(d->GetModContext(0), mc);
  node->EvalWorldState(0);
  // The first evaluation of this test. A count of 1 shows that the restored modifier works and
  // that undo and redo did not run it themselves.
  EXPECT_EQ(mod->modify_count, 1);
  // theHold is shared too, so its records are dropped here and not left to later tests.
  theHold.Flush();
}
