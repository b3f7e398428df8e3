// The modify pass over the recording engine: first-pass set-up, the full
// push, the reset from the selection box, failures and the sound behaviour
// around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "QVExceptions.h"
#include "QVParamIds.h"
#include "shatter_enum_procs.h"
#include "shatter_fixture.h"
#include "shatter_param_ids.h"

namespace {

using P = QVShatterParamID;
namespace E = Quarvex::IQVShatter::ParamId;

// Engine ids and value types that the first pass sets from the block and the gizmos.
const std::pair<int, const char*> kAllPassIds[] = {
{2, "float"}, {3, "float"}, {5, "int"}, {6, "int"}, {7, "float"}, {8, "int"},
{9, "int"}, {10, "float"}, {11, "int"}, {12, "float"}, {13, "int"}, {14, "int"},
{15, "int"}, {16, "int"}, {17, "float"}, {10001, "int"}, {10002, "int"}, {10006, "int"},
{10007, "int"}, {10008, "Point3"}, {10009, "int"}, {10010, "Point3"}, {10011, "Point3"}, {10012, "int"},
{10013, "int"}, {10014, "int"}, {10015, "int"}, {10016, "int"}, {10017, "int"}, {10018, "int"},
{10019, "float"}, {10020, "float"}, {10021, "float"}, {10022, "float"}, {10023, "float"}, {10024, "float"},
{10025, "int"}, {10026, "int"}, {10027, "float"}, {10028, "float"}, {10029, "float"}, {10030, "int"},
{10031, "float"}, {10032, "float"}, {10035, "int"}, {10036, "float"}, {10037, "int"}, {10038, "float"},
{10039, "float"}, {10040, "float"}, {20001, "int"}, {20003, "int"}, {20004, "float"}, {20005, "float"},
{20006, "int"}, {20007, "float"}, {20008, "float"}, {20009, "float"}, {20010, "float"}, {20011, "int"},
{20012, "int"}, {20013, "float"}, {20014, "float"}, {20015, "int"}, {20016, "int"}, {20017, "int"},
{20018, "int"}, {20019, "int"}, {20020, "float"}, {20021, "float"}, {20022, "float"}, {20023, "float"},
{20024, "int"}, {20025, "int"}, {20026, "int"}, {20027, "float"}, {20028, "int"}, {20029, "int"},
{20030, "int"}, {20031, "int"}, {30001, "int"}, {30005, "int"}, {30006, "Texmap"}, {30007, "int"},
{30008, "float"}, {30009, "int"}, {30010, "int"}, {30011, "int"}, {30012, "int"}, {30013, "int"},
{30014, "int"}, {30015, "float"}, {30016, "float"}, {30017, "float"}, {30018, "int"}, {30019, "int"},
{30020, "int"}, {30021, "int"}, {30022, "int"}, {30023, "float"}, {30024, "int"}, {30025, "int"},
{30026, "int"}, {30027, "int"}, {30028, "int"},
    {1, "Matrix3"}, {4, "Matrix3"}, {10003, "Matrix3"}, {20002, "Matrix3"}, {30002, "Matrix3"}, {30003, "Matrix3"},
    {30004, "Matrix3"}, {10004, "Point3"}, {10005, "Matrix3"},
};

// Adds nothing to ShatterScene; it gives these tests a suite name of their own.
class ModifyPass : public ShatterScene {};

TEST_F(ModifyPass, FirstPassCreatesTheEngineAndPushesEverything) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(4, 2, 2));
  QuarvexShatter* mod = Shatter(node);
  FakeEngine* e = EngineOf(node);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Count("New"), 1);
  EXPECT_EQ(e->Count("InitAllParams"), 1);
  // Ids are paired with the value type they were set with, so a missing id, an extra one or a
  // wrong type breaks the comparison. Setting the same id twice does not show.
  std::set<std::pair<int, std::string>> expected;
  for (const auto& [id, type] : kAllPassIds) expected.insert({id, type});
  EXPECT_EQ(SetIds(*e), expected);
  // The object list is not part of the full push; the custom points arrive as an empty list.
  EXPECT_EQ(e->Count("setParam", E::voronoi_object_obj_list), 0);
  // An empty list still has to be sent as a count of zero, or the engine would hear nothing about
  // the custom points.
  EXPECT_EQ(e->Count("setCount", E::voronoi_custom_points), 1);
  EXPECT_EQ(e->params[E::voronoi_custom_points].p.size(), 0u);
  // Box 4 x 2 x 2 around (2, 1, 1): the input box and the shift to its centre.
  EXPECT_EQ(e->params[E::input_box_size].p[0], Point3(4, 2, 2));
  EXPECT_EQ(e->params[E::input_tm].m[0].GetTrans(), Point3(-2, -1, -1));
  // The triples arrive whole, the switches as 0/1.
  EXPECT_EQ(e->params[E::num_cubes].p[0], Point3(11, 6, 6));
  EXPECT_EQ(e->params[E::fragment_go].i[0], 0);
  EXPECT_EQ(e->params[E::mesh_pre_shatter].i[0], 1);
  EXPECT_FLOAT_EQ(e->params[E::abs_err].f[0], 0.001f);
  // Every block value was set with the callback off; it is on again afterwards.
  EXPECT_EQ(e->fn, &ShatterParamHandler);
  // The handler gets this pointer back from the engine, which is how it finds the modifier to act
  // on.
  EXPECT_EQ(e->user, mod);
  int offDuringPush = 0;
  // The recording engine notes for each set whether the callback was on. The exact difference of
  // two below means that one more set with the callback on would fail the test.
  for (bool on : e->callbackOnAtSet) offDuringPush += on ? 0 : 1;
  EXPECT_EQ(offDuringPush, static_cast<int>(e->callbackOnAtSet.size()) - 2);  // all but box size and input tm
  EXPECT_EQ(e->Count("Modify"), 1);
  EXPECT_EQ(e->Count("GetFinalMesh"), 1);
}

TEST_F(ModifyPass, ListenerHearsOneTraceLinePerPass) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  Shatter(node);
  // Applying the modifier already ran one pass, so this second one accounts for the second line of
  // text.
  Evaluate(node);
  ASSERT_TRUE(the_listener && the_listener->edit_stream);
  EXPECT_EQ(the_listener->edit_stream->Text(), L"ModifyObject begin\nModifyObject begin\n");
  // The flushed text must equal the whole text; a line still waiting in the buffer would make them
  // differ.
  EXPECT_EQ(the_listener->edit_stream->Flushed(), the_listener->edit_stream->Text());
}

TEST_F(ModifyPass, FirstPassResetsTheLatticeFromTheBox) {
  INode* node = AddBoxNode(Point3(0, 0, 0), Point3(100, 50, 25));
  QuarvexShatter* mod = Shatter(node);
  IParamBlock2* pb = mod->pblock;
  // The counts fit a cell of a tenth of the largest side: 100 / 10 + 1 = 11, 50 / 10 + 1 = 6, and
  // 25 / 10 cut down to 2, plus 1, is 3.
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 11);
  EXPECT_EQ(pb->GetInt(P::num_cubes_y), 6);
  EXPECT_EQ(pb->GetInt(P::num_cubes_z), 3);
  EXPECT_EQ(pb->GetInt(P::fragment_density_x), 8);
  EXPECT_EQ(pb->GetInt(P::fragment_density_y), 2);
  EXPECT_EQ(pb->GetInt(P::fragment_density_z), 2);
  EXPECT_FLOAT_EQ(pb->GetFloat(P::voronoi_rad_radius), 50.0f);
  EXPECT_EQ(pb->GetInt(P::voronoi_irr_num), 200);
  // Clusters and Damage gizmos are scaled to the box plus 5 % of its largest side.
  Matrix3 m;
  Interval iv = FOREVER;
  // CTRL_RELATIVE makes the controller apply its transform to the matrix it is given, so what m
  // holds beforehand is part of the result.
  mod->Gizmo(kGizmoDamage)->GetValue(0, &m, iv, CTRL_RELATIVE);
  // 5 % of the largest side, 100, is 5, and that same amount goes on both axes checked: 100 + 5 =
  // 105 and 50 + 5 = 55. A share of each side's own length would give 52.5 for y.
  EXPECT_FLOAT_EQ((m * Point3(1, 1, 1)).x, 105.0f);
  EXPECT_FLOAT_EQ((m * Point3(1, 1, 1)).y, 55.0f);
  // A second pass does not reset again.
  pb->SetValue(P::num_cubes_x, 0, 4);
  // The value 4 set just above differs from the 11 that a reset would write, so a repeated reset
  // would show.
  Evaluate(node);
  EXPECT_EQ(pb->GetInt(P::num_cubes_x), 4);
}

TEST_F(ModifyPass, FlatOrEmptyBoxKeepsTheDefaults) {
  // Both corners are the same point, so all sides are 0 and there is no length to derive a cell
  // size from.
  INode* node = AddBoxNode(Point3(1, 1, 1), Point3(1, 1, 1));
  QuarvexShatter* mod = Shatter(node);
  EXPECT_EQ(mod->pblock->GetInt(P::num_cubes_x), 3);
  EXPECT_EQ(mod->pblock->GetInt(P::fragment_density_z), 3);
  EXPECT_FLOAT_EQ(mod->pblock->GetFloat(P::voronoi_rad_radius), 50.0f);
  // The missing size skips the reset, not the pass: the engine is still created.
  EXPECT_NE(EngineOf(node), nullptr);
}

// An object that refuses conversion to any type, so the modifier cannot obtain a mesh from it.
class NotGeometric : public Object {
 public:
  Class_ID ClassID() override { return Class_ID(0x51a7, 0x7e57); }
  int CanConvertToType(Class_ID) override { return FALSE; }
  // It has no channels to share, so a fresh instance serves as the copy.
  Object* MakeShallowCopy(ChannelMask) override { return new NotGeometric; }
};

TEST_F(ModifyPass, NonGeometricInputIsLeftAlone) {
  auto* obj = new NotGeometric;
  INode* node = GetCOREInterface()->CreateObjectNode(obj);
  Shatter(node);
  EXPECT_EQ(host::CurrentPrompt(), L"The object is not geometric!");
  EXPECT_EQ(EngineOf(node), nullptr);
  // Looks at all engines alive, not just this node's, so one created and then forgotten would also
  // be caught.
  EXPECT_TRUE(LiveEngines().empty());
}

TEST_F(ModifyPass, TwoObjectsSharingOneModifierGetOneEngineEach) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  // This box is 2 wide and the other 1, so the box size checked below tells which engine received
  // which input.
  INode* b = AddBoxNode(Point3(5, 0, 0), Point3(7, 1, 1));
  QuarvexShatter* mod = Shatter(a);
  Shatter(b, mod);
  // A further pass must reuse the engine kept in the mod context. The New count of 1 below would
  // not hold if it built another.
  Evaluate(a);
  ASSERT_NE(EngineOf(a), nullptr);
  ASSERT_NE(EngineOf(b), nullptr);
  EXPECT_NE(EngineOf(a), EngineOf(b));
  EXPECT_EQ(LiveEngines().size(), 2u);
  EXPECT_EQ(EngineOf(a)->Count("New"), 1);
  EXPECT_EQ(EngineOf(b)->params[E::input_box_size].p[0], Point3(2, 1, 1));
  // Later passes pass the mesh again only when the engine's input went stale.
  EXPECT_EQ(EngineOf(a)->setMeshCount, 0);
  // NEVER contains no time at all, so the next pass has to treat the engine's input as stale and
  // hand over the mesh.
  EngineOf(a)->inputValid = NEVER;
  Evaluate(a);
  EXPECT_EQ(EngineOf(a)->setMeshCount, 1);
}

TEST_F(ModifyPass, CancelledFragmentSwitchesTheParameterOffEverywhere) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  INode* b = AddBoxNode(Point3(3, 0, 0), Point3(4, 1, 1));
  QuarvexShatter* mod = Shatter(a);
  Shatter(b, mod);
  mod->pblock->SetValue(P::fragment_go, 0, 1);
  // Confirms that the switch reached b's engine, so the 0 expected there later is a real change.
  EXPECT_EQ(EngineOf(b)->params[E::fragment_go].i[0], 1);
  // Thrown from inside the engine's Modify, so the pass is interrupted after its parameters have
  // been pushed.
  EngineOf(a)->onModify = [](FakeEngine&) {
    throw Quarvex::Shatter::CancelFragmentException("The Fragment process aborted");
  };
  // The pass runs inside an open hold, so a recorded switch-off would turn into an undo entry when
  // the hold is accepted.
  theHold.Begin();
  Evaluate(a);
  theHold.Accept(L"edit");
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted");
  EXPECT_EQ(mod->pblock->GetInt(P::fragment_go), 0);
  EXPECT_EQ(EngineOf(a)->params[E::fragment_go].i[0], 0);
  // b's engine did not throw, yet it must follow: the switch lives in the shared block, so a
  // cancel on one object turns it off for both.
  EXPECT_EQ(EngineOf(b)->params[E::fragment_go].i[0], 0);
  EXPECT_EQ(EngineOf(a)->fn, &ShatterParamHandler);
  // The switch-off made no undo entry of its own.
  EXPECT_EQ(theHold.UndoCount(), 0);
}

TEST_F(ModifyPass, CancelledClusteringSwitchesClustersOff) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  QuarvexShatter* mod = Shatter(a);
  mod->pblock->SetValue(P::clusters_go, 0, 1);
  // Both switches are on beforehand, so the checks show that the exception type decides which one
  // goes off. Fragmenting stays on.
  mod->pblock->SetValue(P::fragment_go, 0, 1);
  EngineOf(a)->onModify = [](FakeEngine&) {
    throw Quarvex::Shatter::CancelClusteringException("The Clustering process aborted");
  };
  Evaluate(a);
  EXPECT_EQ(host::CurrentPrompt(), L"The Clustering process aborted");
  EXPECT_EQ(mod->pblock->GetInt(P::clusters_go), 0);
  EXPECT_EQ(mod->pblock->GetInt(P::fragment_go), 1);
}

TEST_F(ModifyPass, AnyExceptionIsReportedAndLeavesTheCallbackOn) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  Shatter(a);
  // Pairs what the engine throws with the prompt expected from it. One literal below is split
  // after \xa9 because a hex escape would otherwise take the following e as another digit.
  struct Case {
    std::function<void(FakeEngine&)> thrower;
    std::wstring prompt;
  } cases[] = {
      {[](FakeEngine&) { throw Quarvex::Shatter::InputMeshException("PreShatter: Input mesh invalid"); },
       L"PreShatter: Input mesh invalid"},
      {[](FakeEngine& e) {
         // The engine throws from inside with its callback switched off.
         Quarvex::IQVShatter::Handle h(&e, [](Quarvex::Shatter::QVShatter*) {});
         // A null function switches the callback off, and the throw skips any restoring, so the
         // pass itself must put the handler back. The handle h only borrows the engine: its empty
         // deleter keeps it from destroying an object owned elsewhere.
         Quarvex::IQVShatter::IQVParams::setExternalFunc(h, nullptr);
         throw std::out_of_range("invalid map<K, T> key");
       },
       L"invalid map<K, T> key"},
      // UTF-8 text reaches the prompt line as its characters, from both kinds.
      {[](FakeEngine&) { throw Quarvex::Shatter::InputMeshException("Maillage d'entr\xc3\xa9" "e invalide"); },
       L"Maillage d'entr\u00e9e invalide"},
      {[](FakeEngine&) {
         // Three bytes make up each character here, so 12 bytes have to arrive as 4 characters.
         // Widening byte by byte would give 12.
         throw Quarvex::Shatter::CancelFragmentException("\xe7\xa2\x8e\xe8\xa3\x82\xe4\xb8\xad\xe6\xad\xa2");
       },
       L"\u788e\u88c2\u4e2d\u6b62"},
      {[](FakeEngine&) { throw std::runtime_error("contr\xc3\xb4leur cass\xc3\xa9 \xe4\xb8\xad"); },
       L"contr\u00f4leur cass\u00e9 \u4e2d"},
  };
  for (const Case& c : cases) {
    // The same engine serves all the cases in turn, so each one also shows that the exception
    // before it left the modifier able to run another pass.
    EngineOf(a)->onModify = c.thrower;
    Evaluate(a);
    EXPECT_EQ(host::CurrentPrompt(), c.prompt);
    EXPECT_EQ(EngineOf(a)->fn, &ShatterParamHandler);
  }
}

TEST_F(ModifyPass, AThrowDuringTheFirstPushDropsThatEngine) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  // The modifier is created without a node so that the failing controller can be in place before
  // the first pass.
  QuarvexShatter* mod = NewModifier();
  // A controller that fails on read makes the first push throw half-way.
  class Failing : public Control {
   public:
    // Reports itself as a matrix controller, the kind a gizmo slot holds.
    SClass_ID SuperClassID() override { return CTRL_MATRIX3_CLASS_ID; }
    void GetValue(TimeValue, void*, Interval&, GetSetMethod) override { throw std::runtime_error("controller broken"); }
    // Writes are accepted and ignored, so the failure comes from reading alone.
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}
  };
  mod->ReplaceReference(kGizmoCenter, new Failing, TRUE);
  host::ApplyModifier(a, mod);
  Evaluate(a);
  EXPECT_EQ(host::CurrentPrompt(), L"controller broken");
  // An engine that received only part of its parameters must not be kept, since later passes would
  // take it as already set up.
  EXPECT_EQ(EngineOf(a), nullptr);
  EXPECT_TRUE(LiveEngines().empty());
  // With a working controller the next pass starts over with a new engine, whose New count is
  // therefore 1.
  mod->ReplaceReference(kGizmoCenter, NewDefaultMatrix3Controller(), TRUE);
  Evaluate(a);
  ASSERT_NE(EngineOf(a), nullptr);
  EXPECT_EQ(EngineOf(a)->Count("New"), 1);
}

TEST_F(ModifyPass, EveryPassPointsTheEngineBackAtThisModifier) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  QuarvexShatter* mod = Shatter(a);
  // A copied mod context's engine still names the modifier it was copied from.
  IDerivedObject* d = host::GetDerivedObject(a);
  QVShatterModData* data = ShatterData(d->GetModContext(0));
  // Clone hands over a raw pointer that the caller owns; the unique_ptr deletes the copy, along
  // with its hold on the engine, at the end of the test.
  std::unique_ptr<LocalModData> copy(data->Clone());
  auto* copied = dynamic_cast<QVShatterModData*>(copy.get());
  ASSERT_NE(copied, nullptr);
  // A cloned context needs an engine of its own, or work on one object would alter the other's
  // results.
  ASSERT_NE(copied->engine.get(), data->engine.get());
  EXPECT_EQ(copied->capturedVertexColorMode, -1);
  // Null plays the part of an outdated owner, as a copied engine would have.
  EngineOf(a)->user = nullptr;
  // Checked while Modify runs: the pointer has to be right before the engine can call back, so
  // correcting it after the pass would be too late.
  EngineOf(a)->onModify = [mod](FakeEngine& e) { EXPECT_EQ(e.user, mod); };
  Evaluate(a);
  EXPECT_EQ(EngineOf(a)->user, mod);
}

TEST_F(ModifyPass, InputChangesInvalidateInputAndLattice) {
  INode* a = AddBoxNode(Point3(0, 0, 0), Point3(1, 1, 1));
  QuarvexShatter* mod = Shatter(a);
  // Clears the records of the first pass, so the counts below belong to the two notifications
  // alone.
  ClearAllCalls();
  IDerivedObject* d = host::GetDerivedObject(a);
  // The mod context tells the modifier which object's engine the changed geometry belongs to.
  mod->NotifyInputChanged(FOREVER, PART_GEOM, REFMSG_CHANGE, d->GetModContext(0));
  EXPECT_EQ(EngineOf(a)->Count("InvalidateInput"), 1);
  EXPECT_EQ(EngineOf(a)->Count("InvalidateVerts"), 1);
  // A display change leaves the geometry as it was, so the count stays at 1 and the engine keeps
  // its input.
  mod->NotifyInputChanged(FOREVER, PART_DISPLAY, REFMSG_CHANGE, d->GetModContext(0));
  EXPECT_EQ(EngineOf(a)->Count("InvalidateInput"), 1);
}

}  // namespace
