// Between passes: each parameter change invalidates exactly its stages in
// every object of the modifier, pushes the changed value, and answers the
// host; the engine's requests for missing values go through the callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "QVParamIds.h"
#include "shatter_enum_procs.h"
#include "shatter_fixture.h"
#include "shatter_param_ids.h"

namespace {

using P = QVShatterParamID;
namespace E = Quarvex::IQVShatter::ParamId;
namespace IQ = Quarvex::IQVShatter;

// The names a recorded engine call must carry to count as stage work. StageCalls matches them
// exactly, so a stage missing from this list would go unseen by the row comparisons, and pushes
// such as setParam and setCount are left out on purpose to be counted separately.
const char* const kStageCalls[] = {
    "InvalidateInput",     "InvalidateVerts",      "InvalidateElements",   "InvalidateFrSlice",
    "InvalidateFrMaterial", "InvalidateDmTotal",   "InvalidateDmSTR",      "InvalidateDmMaterial",
    "InvalidateDmInner",   "InvalidateDmBySize",   "InvalidateDmRandom",   "InvalidateDmScratches",
    "InvalidateDmChunks",  "InvalidateDmNoise",    "InvalidateClAll",      "InvalidateClSTR",
    "InvalidateClMaterial", "InvalidateClColor",   "RemoveDebris",         "RestoreDebris",
    "InvalidateUVWMapping", "RestoreVNormals",
};

// Keeps only the stage names and forgets their order. A multiset is used so that repeats still
// count: invalidating the vertices twice differs from doing it once, which a plain set would hide.
std::multiset<std::string> StageCalls(const FakeEngine& e) {
  std::multiset<std::string> out;
  for (const EngineCall& c : e.calls)
    if (std::find(std::begin(kStageCalls), std::end(kStageCalls), c.fn) != std::end(kStageCalls)) out.insert(c.fn);
  return out;
}

// Two boxes that share one modifier and therefore one parameter block, while each has its own fake
// engine. A change made once through pb can then be checked in both engines, which shows whether a
// handler reached every object or only the first.
class Notify : public ShatterScene {
 protected:
  void SetUp() override {
    ShatterScene::SetUp();
    a = AddBoxNode(Point3(0, 0, 0), Point3(2, 1, 1));
    b = AddBoxNode(Point3(4, 0, 0), Point3(5, 1, 1));
    mod = Shatter(a);
    Shatter(b, mod);
    pb = mod->pblock;
  }
  // Sets one value as the user would, then asks the modifier again for its answer.
  RefResult Change(ParamID id, int v) {
    // Must come before the set. Calls left from building the scene or from an earlier change would
    // otherwise be counted as effects of this one.
    ClearAllCalls();
    pb->SetValue(id, 0, v);
    return Answer();
  }
  // The overload decides which SetValue runs, so a caller has to hand over the type the parameter
  // is declared with. The row test casts its whole-number values for this reason.
  RefResult Change(ParamID id, float v) {
    ClearAllCalls();
    pb->SetValue(id, 0, v);
    return Answer();
  }
  // SetValue does not hand back what the modifier answered, so the same notification is sent a
  // second time by hand to read the result. The stage calls are copied first, because the second
  // run records its calls in the same engine logs.
  RefResult Answer() {
    // The value's own notification already ran the row; compare one run only.
    std::vector<std::multiset<std::string>> once;
    // Index 0 holds the calls of a and index 1 those of b, which is the object number printed when
    // a row fails.
    for (FakeEngine* e : {EngineOf(a), EngineOf(b)}) once.push_back(StageCalls(*e));
    calls = once;
    // NotifyRefChanged takes the part by non-const reference, so it needs a named variable here.
    PartID part = PART_ALL;
    return mod->NotifyRefChanged(FOREVER, pb, part, REFMSG_CHANGE, TRUE);
  }
  INode* a = nullptr;
  INode* b = nullptr;
  QuarvexShatter* mod = nullptr;
  IParamBlock2* pb = nullptr;
  std::vector<std::multiset<std::string>> calls;
};

// One change and its expected effects. The value is a float for both kinds of parameter and is
// cast back for the int ones, which is exact for whole numbers up to 2^24, so 5000 survives
// unchanged.
struct Row {
  ParamID id;
  float value;
  bool isFloat;
  std::multiset<std::string> stages;
  RefResult result;
  int engineId;  // the id the change is pushed to; 0 when the parameter is not pushed
  const char* setup;  // "", "drag", "glue", "fg", "presh-off"
};

TEST_F(Notify, EachChangeInvalidatesItsStagesInEveryObjectAndPushesTheValue) {
  // A parameter appears twice where its effect depends on other state. Setting mesh_optimize
  // touches no stage by itself, but with the "glue" setup it invalidates InvalidateDmSTR and
  // InvalidateClSTR. Likewise offset invalidates the vertices normally, and under "drag" it is
  // still pushed but invalidates nothing and answers REF_DONTCARE.
  const Row rows[] = {
      {P::offset, 7, false, {"InvalidateVerts"}, REF_SUCCEED, E::offset, ""},
      {P::offset, 8, false, {}, REF_DONTCARE, E::offset, "drag"},
      {P::noise_scale, 50, false, {"InvalidateVerts"}, REF_SUCCEED, E::noise_scale, ""},
      {P::fragment_type, 1, false, {"InvalidateVerts"}, REF_SUCCEED, E::fragment_type, ""},
      {P::max_tet_amount, 5000, false, {}, REF_DONTCARE, E::max_tet_amount, ""},
      {P::mesh_delete_collinear, 0, false, {"InvalidateFrSlice"}, REF_SUCCEED, E::mesh_delete_collinear, ""},
      {P::mesh_pre_shatter, 0, false, {"InvalidateInput"}, REF_SUCCEED, E::mesh_pre_shatter, ""},
      {P::mesh_pre_weld, 0, false, {"InvalidateInput"}, REF_SUCCEED, E::mesh_pre_weld, ""},
      {P::mesh_pre_cap, 0, false, {}, REF_DONTCARE, E::mesh_pre_cap, "presh-off"},
      {P::mesh_map_scale, 2.0f, true, {"InvalidateUVWMapping"}, REF_DONTCARE, E::mesh_map_scale, ""},
      {P::mesh_map_scale, 3.0f, true, {"InvalidateUVWMapping"}, REF_SUCCEED, E::mesh_map_scale, "fg"},
      {P::damage_go, 1, false, {"InvalidateClAll"}, REF_SUCCEED, E::damage_go, ""},
      {P::damage_all_inner, 1, false, {"InvalidateDmInner"}, REF_SUCCEED, E::damage_all_inner, ""},
      {P::damage_opt_invert_gizmo, 1, false, {"InvalidateDmTotal"}, REF_SUCCEED, E::damage_opt_invert_gizmo, ""},
      {P::damage_random, 5.0f, true, {"InvalidateDmRandom"}, REF_DONTCARE, E::damage_random, ""},
      {P::damage_scr_length, 3.0f, true, {}, REF_DONTCARE, E::damage_scr_length, ""},
      {P::damage_opt_inv, 1, false, {"InvalidateDmTotal"}, REF_DONTCARE, E::damage_opt_inv, ""},
      {P::clusters_go, 1, false, {}, REF_DONTCARE, E::clusters_go, ""},
      {P::clusters_chaos, 10, false, {"InvalidateClAll"}, REF_DONTCARE, E::clusters_chaos, ""},
      {P::clusters_use_damage, 1, false, {"InvalidateClAll"}, REF_DONTCARE, E::clusters_use_damage, ""},
      {P::clusters_single_scale, 0.3f, true, {"InvalidateClSTR"}, REF_DONTCARE, E::clusters_single_scale, ""},
      {P::clusters_preview_color, 1, false, {"InvalidateClColor"}, REF_DONTCARE, E::clusters_preview_color, ""},
      {P::mesh_glue, 1, false, {"InvalidateDmTotal", "InvalidateClAll"}, REF_DONTCARE, E::mesh_glue, ""},
      {P::mesh_optimize, 1, false, {}, REF_DONTCARE, 0, ""},
      {P::mesh_optimize, 1, false, {"InvalidateDmSTR", "InvalidateClSTR"}, REF_DONTCARE, 0, "glue"},
      {P::mesh_relax, 0.5f, true, {"InvalidateDmSTR", "InvalidateClSTR"}, REF_DONTCARE, E::mesh_relax, ""},
      {P::mesh_material_id, 3, false,
       {"InvalidateDmSTR", "InvalidateClSTR", "InvalidateDmMaterial", "InvalidateFrMaterial", "InvalidateClMaterial"},
       REF_SUCCEED, E::mesh_material_id, ""},
      {P::preserve_normals, 1, false, {"RestoreVNormals"}, REF_SUCCEED, E::preserve_normals, ""},
      {P::voronoi_irr_num, 50, false, {"InvalidateVerts"}, REF_SUCCEED, E::voronoi_irr_num, ""},
      {P::voronoi_rad_radius, 9.0f, true, {"InvalidateVerts"}, REF_SUCCEED, E::voronoi_rad_radius, ""},
      {P::fragment_update, 1, false, {}, REF_DONTCARE, 0, ""},
      {P::explode_glue, 0, false, {}, REF_DONTCARE, 0, ""},
      {P::fragment_go, 1, false, {}, REF_SUCCEED, E::fragment_go, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Builds a fresh scene and fresh pointers for each row, so a value set by one row, such as
    // offset 7, is not the starting state of the next.
    SetUp();
    const std::string setup = r.setup;
    // The setup values go in silently. The modifier then meets them as existing state when the
    // row's own change arrives, not as changes to handle in their own right.
    pb->EnableNotifications(FALSE);
    if (setup == "glue") pb->SetValue(P::mesh_glue, 0, 1);
    if (setup == "fg") pb->SetValue(P::fragment_go, 0, 1);
    if (setup == "presh-off") pb->SetValue(P::mesh_pre_shatter, 0, 0);
    pb->EnableNotifications(TRUE);
    // This has to be set before the change, since it is read while the change is handled. The
    // value -1 is what separates the "drag" offset row, which expects no stage, from the plain
    // one.
    mod->dialogParamId = setup == "drag" ? -1 : 0;
    const RefResult result = r.isFloat ? Change(r.id, r.value) : Change(r.id, static_cast<int>(r.value));
    EXPECT_EQ(result, r.result);
    // Compares whole multisets, so an extra stage or a repeated one fails the row just as a
    // missing one does.
    for (std::size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(calls[k], r.stages) << "object " << k;
    for (FakeEngine* e : {EngineOf(a), EngineOf(b)}) {
      // Rows with engine id 0 are checked for their stages and answer only.
      if (!r.engineId) continue;
      // The log covers both the set and the repeated notification from Answer, so the push may
      // appear more than once and only a minimum is fixed.
      EXPECT_GE(e->Count("setParam", r.engineId), 1);
      const StoredParam& s = e->params[r.engineId];
      // The fake engine stores values by type. A float pushed as an int leaves s.f empty, and
      // at(0) then throws and fails the test instead of reading past the end.
      if (r.isFloat) {
        EXPECT_FLOAT_EQ(s.f.at(0), r.value);
      } else {
        EXPECT_EQ(s.i.at(0), static_cast<int>(r.value));
      }
    }
    TearDown();
  }
}

TEST_F(Notify, LockedTriplesFollowOnlyUndoableEdits) {
  // Begin and Accept make the write an undoable edit. Within it, setting y to 7 carries x and z to
  // 7 as well.
  theHold.Begin();
  pb->SetValue(P::num_cubes_y, 0, 7);
  theHold.Accept(L"spin");
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 7);
  EXPECT_EQ(pb->GetInt(P::num_cubes_z), 7);
  // The engine holds the three block values as one Point3 under a single id, and the object that
  // is not asked about elsewhere in this test gets it too.
  EXPECT_EQ(EngineOf(b)->params[E::num_cubes].p[0], Point3(7, 7, 7));
  // The same change made outside an undoable edit (an undo, a script) moves the changed value alone.
  pb->SetValue(P::num_cubes_y, 0, 4);
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 7);
  // Only y moved, from 7 to 4, yet the push still sends the full triple with the current x and z.
  EXPECT_EQ(EngineOf(a)->params[E::num_cubes].p[0], Point3(7, 4, 7));
}

// The pairs keep order in two ways. A noise bound stops at its partner: with defaults 0.8 and 1.2,
// a low of 1.5 becomes 1.2 and a high of 0.5 becomes 0.8. For the crumb counts the changed bound
// wins, so lowering the maximum to 3 brings the minimum down to 3.
TEST_F(Notify, LowAndHighBoundsStayOrdered) {
  pb->SetValue(P::damage_noise_low, 0, 1.5f);
  EXPECT_FLOAT_EQ(pb->GetFloat(P::damage_noise_low), 1.2f);
  pb->SetValue(P::clusters_crumb_max, 0, 0);
  pb->SetValue(P::clusters_crumb_min, 0, 5);
  pb->SetValue(P::clusters_crumb_max, 0, 3);
  EXPECT_EQ(pb->GetInt(P::clusters_crumb_min), 3);
  pb->SetValue(P::voronoi_irr_noise_high, 0, 0.5f);
  EXPECT_FLOAT_EQ(pb->GetFloat(P::voronoi_irr_noise_high), 0.8f);
}

TEST_F(Notify, ResetButtonActsOnlyWhilePressed) {
  // A count that the reset would not produce, so the next check can tell whether the button acted.
  pb->SetValue(P::num_cubes_x, 0, 2);
  pb->SetValue(P::button_reset, 0, 1);
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 2);
  // The write of 0 inside an undoable edit is what triggers the reset here, whereas the write of 1
  // outside one left the count at 2.
  theHold.Begin();
  pb->SetValue(P::button_reset, 0, 0);
  theHold.Accept(L"reset");
  // The objects together measure 5 x 1 x 1.
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 11);
  // The three counts are set independently: y and z become 3 and do not follow x to 11, although
  // the reset also runs inside an undoable edit.
  EXPECT_EQ(EngineOf(a)->params[E::num_cubes].p[0], Point3(11, 3, 3));
}

TEST_F(Notify, GizmoMovesPushTheGizmoAndInvalidate) {
  // The gizmos are moved through their own controllers, not through the parameter block, so this
  // test covers the notification path that the row table does not reach.
  ClearAllCalls();
  SetXFormPacket move(Point3(1, 0, 0), Matrix3(), Matrix3());
  mod->Gizmo(kGizmoDamage)->SetValue(0, &move, TRUE, CTRL_RELATIVE);
  EXPECT_EQ(EngineOf(a)->Count("InvalidateDmTotal"), 1);
  // The expected position is read back from the controller instead of being written as a number,
  // so the check holds wherever the gizmo started. The interval begins as FOREVER because GetValue
  // narrows the one it is given.
  EXPECT_EQ(EngineOf(b)->params[E::damage_gizmo_tm].m[0].GetTrans().x,
            [&] {
              Matrix3 m;
              Interval iv = FOREVER;
              mod->Gizmo(kGizmoDamage)->GetValue(0, &m, iv, CTRL_RELATIVE);
              return m.GetTrans().x;
            }());
  ClearAllCalls();
  mod->Gizmo(kGizmoMapping)->SetValue(0, &move, TRUE, CTRL_RELATIVE);
  // The whole set is compared, so moving the mapping gizmo must not disturb the damage or cluster
  // stages.
  EXPECT_EQ(StageCalls(*EngineOf(a)), std::multiset<std::string>{"InvalidateUVWMapping"});
  EXPECT_EQ(EngineOf(a)->Count("setParam", E::mapping_gizmo_tm), 1);
  // A point-cloud lattice without bias re-cuts its elements when the lattice gizmo moves.
  pb->SetValue(P::fragment_type, 0, 1);
  // Cleared after the type change, because setting fragment_type invalidates the vertices by
  // itself and would add a second entry to the set below.
  ClearAllCalls();
  mod->Gizmo(kGizmoLattice)->SetValue(0, &move, TRUE, CTRL_RELATIVE);
  EXPECT_EQ(StageCalls(*EngineOf(b)), std::multiset<std::string>{"InvalidateElements"});
}

TEST_F(Notify, LoadedModifierIgnoresChangesUntilItsFirstPass) {
  // Puts the modifier by hand into the state it has after loading. The offset change that follows
  // would otherwise invalidate the vertices and be pushed, as the row table shows.
  mod->loaded = true;
  ClearAllCalls();
  pb->SetValue(P::offset, 0, 9);
  EXPECT_TRUE(StageCalls(*EngineOf(a)).empty());
  EXPECT_EQ(EngineOf(a)->Count("setParam"), 0);
}

TEST_F(Notify, EngineRequestsAreAnsweredThroughTheCallback) {
  FakeEngine* e = EngineOf(a);
  // With notifications off, the counts reach the block but are not pushed. The engines can then
  // only learn (4, 3, 3) by asking, which is what the next checks rely on.
  pb->EnableNotifications(FALSE);
  pb->SetValue(P::num_cubes_x, 0, 4);
  pb->SetValue(P::num_cubes_y, 0, 3);
  pb->SetValue(P::num_cubes_z, 0, 3);
  pb->EnableNotifications(TRUE);
  ClearAllCalls();
  EXPECT_TRUE(e->Ask(E::num_cubes, 0));
  EXPECT_EQ(e->params[E::num_cubes].p[0], Point3(4, 3, 3));
  // Every engine of the modifier is answered, not only the one that asked.
  EXPECT_EQ(EngineOf(b)->params[E::num_cubes].p[0], Point3(4, 3, 3));
  // A gizmo request pushes that gizmo alone.
  ClearAllCalls();
  EXPECT_TRUE(e->Ask(E::center_gizmo_tm, 0));
  // The full set of pushed ids is compared together with the value type, so any additional push
  // would fail.
  EXPECT_EQ(SetIds(*e), (std::set<std::pair<int, std::string>>{{E::center_gizmo_tm, "Matrix3"}}));
  // The input transform has no source in the block: the first pass's value stays.
  ClearAllCalls();
  const Matrix3 before = e->params[E::input_tm].m[0];
  // Ask still returns true when nothing is pushed, so its result alone does not show that a value
  // was sent.
  EXPECT_TRUE(e->Ask(E::input_tm, 0));
  EXPECT_EQ(e->Count("setParam"), 0);
  EXPECT_EQ(e->params[E::input_tm].m[0], before);
  // The object list reaches the engine only on request or change.
  ClearAllCalls();
  EXPECT_TRUE(e->Ask(E::voronoi_object_obj_list, 0));
  // No node has been listed in this test, and the request is still answered with a count.
  EXPECT_EQ(e->Count("setCount", E::voronoi_object_obj_list), 1);
}

TEST_F(Notify, EngineSetTolerancesAreReplacedByTheBlocks) {
  pb->SetValue(P::abs_err, 0, 0.25f);
  IDerivedObject* d = host::GetDerivedObject(a);
  IQ::Handle& h = ShatterData(d->GetModContext(0))->engine;
  Interval never = NEVER;
  // Writes 7 straight into the engine of a, bypassing the block. Both engines must end up with the
  // block's 0.25, so the write itself has to cause the block's value to be pushed again.
  IQ::IQVParams::setParam<float>(h, E::abs_err, 0, 7.0f, never, 0);
  EXPECT_FLOAT_EQ(EngineOf(a)->params[E::abs_err].f[0], 0.25f);
  EXPECT_FLOAT_EQ(EngineOf(b)->params[E::abs_err].f[0], 0.25f);
}

TEST_F(Notify, DeletedListedNodesNeverReachTheEngine) {
  INode* c = AddBoxNode(Point3(9, 0, 0), Point3(10, 1, 1));
  INode* d = AddBoxNode(Point3(12, 0, 0), Point3(13, 1, 1));
  pb->Append(P::voronoi_object_obj_list, 1, &c);
  pb->Append(P::voronoi_object_obj_list, 1, &d);
  // Each Append is pushed as it happens, without an explicit request.
  EXPECT_EQ(EngineOf(a)->params[E::voronoi_object_obj_list].n.size(), 2u);
  GetCOREInterface()->DeleteNode(c);
  // Pushes the list explicitly, so the check does not depend on whether deleting the node sent it.
  PushParam(mod, P::voronoi_object_obj_list, 0);
  const StoredParam& s = EngineOf(a)->params[E::voronoi_object_obj_list];
  // Fatal on purpose, since the next line indexes the list. A size of one also shows that the
  // deleted node is dropped and not sent as an empty entry.
  ASSERT_EQ(s.n.size(), 1u);
  EXPECT_EQ(s.n[0], d);
}

// The smallest object that cannot be converted to anything, including geometry, which is the
// reason the list has to refuse its node.
class Helper : public Object {
 public:
  Class_ID ClassID() override { return Class_ID(0x4e1f, 0x77); }
  int CanConvertToType(Class_ID) override { return FALSE; }
};

TEST_F(Notify, ObjectListRefusesTheOwnNodeDuplicatesAndNonGeometry) {
  INode* c = AddBoxNode(Point3(9, 0, 0), Point3(10, 1, 1));
  INode* helper = GetCOREInterface()->CreateObjectNode(new Helper);
  // Makes two empty slots first, because the SetValue calls below assign into existing positions.
  pb->SetCount(P::voronoi_object_obj_list, 2);
  // The modifier sits on a, so listing a would make the object its own source.
  EXPECT_FALSE(pb->SetValue(P::voronoi_object_obj_list, 0, a, 0));
  EXPECT_FALSE(pb->SetValue(P::voronoi_object_obj_list, 0, helper, 0));
  EXPECT_TRUE(pb->SetValue(P::voronoi_object_obj_list, 0, c, 0));
  // The node already fills slot 0. A refused write leaves its slot as it was, which is why slot 1
  // is still null at the end.
  EXPECT_FALSE(pb->SetValue(P::voronoi_object_obj_list, 0, c, 1));
  EXPECT_EQ(pb->GetINode(P::voronoi_object_obj_list, 0, 0), c);
  EXPECT_EQ(pb->GetINode(P::voronoi_object_obj_list, 0, 1), nullptr);
}

}  // namespace
