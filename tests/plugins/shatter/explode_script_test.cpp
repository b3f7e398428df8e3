// The results as scene objects (Snapshot, Explode, explodeToElements) and
// the custom point cloud through the script interface, over the recording
// engine with the modifier open in the command panel.
#include <gtest/gtest.h>

#include <set>

#include "QVParamIds.h"
#include "host/fp_call.h"
#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "shatter_fixture.h"
#include "shatter_param_ids.h"

namespace {

using P = QVShatterParamID;

// Two boxes, Rock and Stone, share one modifier, so a single button press or script call works on
// two objects with one engine apiece. The modifier is also the edited object, because the buttons
// and script functions do their work only in that state.
class Results : public ShatterScene {
 protected:
  void SetUp() override {
    ShatterScene::SetUp();
    a = AddBoxNode(Point3(0, 0, 0), Point3(2, 2, 2));
    b = AddBoxNode(Point3(10, 0, 0), Point3(12, 2, 2));
    a->SetName(L"Rock");
    b->SetName(L"Stone");
    mod = Shatter(a);
    // Passing mod in puts the same modifier on b. Both nodes then read one parameter block, while
    // EngineOf(a) and EngineOf(b) remain different engines.
    Shatter(b, mod);
    host::SetEditedObject(mod);
  }
  void TearDown() override {
    // The edited object is host state set by SetUp, so it is cleared here, before the base class
    // takes the scene down and in the reverse of the set-up order.
    host::SetEditedObject(nullptr);
    ShatterScene::TearDown();
  }
  // Presses a button parameter as the user does: inside an undoable step.
  void Press(ParamID id, const wchar_t* step) {
    // Whatever the button handler does between Begin and Accept joins one undo step. The explode
    // test depends on this when a single Undo has to remove all the pieces.
    theHold.Begin();
    mod->pblock->SetValue(id, 0, 1);
    theHold.Accept(step);
  }
  // Returns the scene nodes absent from before, in the order the host lists them. The tests index
  // the result, so made[0] being the first object's piece depends on that order.
  std::vector<INode*> NewNodes(const std::set<INode*>& before) {
    std::vector<INode*> out;
    for (INode* n : host::SceneNodes())
      if (!before.count(n)) out.push_back(n);
    return out;
  }
  std::set<INode*> Nodes() {
    // The list is kept in a local so that begin and end come from the same container.
    const auto v = host::SceneNodes();
    return {v.begin(), v.end()};
  }
  INode* a = nullptr;
  INode* b = nullptr;
  QuarvexShatter* mod = nullptr;
};

TEST_F(Results, SnapshotOfTwoObjectsMakesTwoNamedCopies) {
  // A node already named like the first copy makes the host number it.
  GetCOREInterface()->CreateObjectNode(CreateNewTriObject())->SetName(L"Rock_snapshot_");
  // Taken after the extra node is added, so that node does not count among the copies.
  const auto before = Nodes();
  Press(P::damage_opt_snapshot, L"Snapshot");
  const auto made = NewNodes(before);
  ASSERT_EQ(made.size(), 2u);
  // Rock_snapshot_ is already taken, so the first copy gets the number 001. Stone_snapshot_ is
  // free and stays as it is.
  EXPECT_EQ(std::wstring(made[0]->GetName()), L"Rock_snapshot_001");
  EXPECT_EQ(std::wstring(made[1]->GetName()), L"Stone_snapshot_");
  EXPECT_EQ(host::CurrentPrompt(), L"Snapshot: success 2, failed 0");
  // The cast succeeds only when the node holds a plain mesh object. A copy that still carried the
  // modifier would have a derived object here and give null.
  auto* copy = dynamic_cast<TriObject*>(made[1]->GetObjectRef());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetMesh().getNumFaces(), 12);
  EXPECT_EQ(made[0]->GetCVertMode(), 0);
  // Undo and redo restore the button alone: no further copies.
  host::Undo();
  host::Redo();
  EXPECT_EQ(NewNodes(before).size(), 2u);
}

// Two pieces of a box: the faces 0-5 and 6-11 of two unit cubes far apart.
Mesh TwoCubes() {
  Mesh m = MakeBox(Point3(0, 0, 0), Point3(1, 1, 1));
  // The first cube is 1 wide and this one is 2 wide, from 4 to 6 along x. The joined mesh has 24
  // faces, 0-11 from the first and 12-23 from the second, with no vertex in common.
  const Mesh second = MakeBox(Point3(4, 0, 0), Point3(6, 2, 2));
  const int nv = m.getNumVerts(), nf = m.getNumFaces();
  // TRUE keeps the existing vertices and faces while the arrays grow. Without it the first cube
  // would be lost.
  m.setNumVerts(nv * 2, TRUE);
  m.setNumFaces(nf * 2, TRUE);
  for (int v = 0; v < nv; ++v) m.setVert(nv + v, second.verts[v]);
  for (int f = 0; f < nf; ++f) {
    m.faces[nf + f] = second.faces[f];
    // Corner indices count from the start of the joined vertex list. With 8 vertices per box,
    // corner 3 of the second cube becomes 11; unshifted, the face would use the first cube's
    // vertices.
    for (int k = 0; k < 3; ++k) m.faces[nf + f].v[k] += static_cast<DWORD>(nv);
  }
  return m;
}

TEST_F(Results, ExplodeMakesOneCentredNodePerGroupAndOneUndoRemovesThem) {
  FakeEngine* e = EngineOf(a);
  // The recording engine hands back this mesh and these groups as its explode result, so the
  // pieces do not depend on the box the node really holds.
  e->explodeMesh = TwoCubes();
  // The bit arrays span all 24 faces of the joined mesh. Bits 0-11 select the first cube and bits
  // 12-23 the second.
  BitArray first(24), second(24);
  for (int f = 0; f < 12; ++f) first.Set(f), second.Set(12 + f);
  e->explodeGroups = {first, second};
  // Moving the source shows that pieces are placed in world space: the second cube's centre is (5,
  // 1, 1) in the object and (105, 1, 1) in the world.
  a->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  mod->pblock->SetValue(P::explode_glue, 0, 0);
  mod->pblock->SetValue(P::explode_assign_rnd_color, 0, 1);
  mod->pblock->SetValue(P::explode_suffix, 0, L"_part");
  const auto before = Nodes();
  Press(P::explode_go, L"Explode");
  const auto made = NewNodes(before);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(std::wstring(made[0]->GetName()), L"Rock_part");
  EXPECT_EQ(std::wstring(made[1]->GetName()), L"Rock_part001");
  // The second cube (4..6) keeps its world place: pivot at its centre.
  EXPECT_TRUE(made[1]->GetNodeTM(0).GetTrans().Equals(Point3(105, 1, 1)));
  // The vertices are shifted against the pivot: 4..6 minus the centre 5 gives -1..1 along x, and
  // 0..2 minus 1 gives the same along y and z.
  const Box3 box = dynamic_cast<TriObject*>(made[1]->GetObjectRef())->GetMesh().getBoundingBox();
  EXPECT_TRUE(box.pmin.Equals(Point3(-1, -1, -1)) && box.pmax.Equals(Point3(1, 1, 1)));
  EXPECT_NE(made[0]->GetWireColor(), made[1]->GetWireColor());
  EXPECT_NE(made[0]->GetWireColor(), RGB(0, 0, 0));
  // The other object's engine gave no groups: it counts as failed, the summary still shows.
  EXPECT_EQ(host::CurrentPrompt(), L"Explode: success 2, failed 1");
  // b's engine was still asked once. The summary adds up a's two pieces as successes and b's
  // missing groups as one failure.
  EXPECT_EQ(EngineOf(b)->Count("Explode"), 1);
  // Reads the last recorded call, so Explode has to be the latest thing b's engine was asked to
  // do.
  EXPECT_FALSE(EngineOf(b)->calls.back().flag);  // glue off reached the engine
  ASSERT_TRUE(host::Undo());
  // The sets hold node pointers, so equality means the same nodes are back and no piece is left.
  EXPECT_EQ(Nodes(), before);
}

TEST_F(Results, ExplodeDeletesTheSourceAndSelectsThePieces) {
  FakeEngine* e = EngineOf(a);
  e->explodeMesh = TwoCubes();
  // tiny has the full 24 bits but none set, which makes it the empty group.
  BitArray first(24), tiny(24);
  for (int f = 0; f < 12; ++f) first.Set(f);
  e->explodeGroups = {first, tiny};  // an empty group makes no node
  mod->pblock->SetValue(P::explode_delete, 0, 1);
  const auto before = Nodes();
  Press(P::explode_go, L"Explode");
  // The one success is the first group. The two failures are the empty group and b, whose engine
  // gives no groups.
  EXPECT_EQ(host::CurrentPrompt(), L"Explode: success 1, failed 2");
  EXPECT_FALSE(host::IsLiveNode(a));
  ASSERT_EQ(GetCOREInterface()->GetSelNodeCount(), 1);
  // This test sets no suffix, so the name carries the modifier's own default, _s_.
  EXPECT_EQ(std::wstring(GetCOREInterface()->GetSelNode(0)->GetName()), L"Rock_s_");
}

TEST_F(Results, ButtonsDoNothingWhileTheModifierIsNotEdited) {
  // The presses below still write the button parameters, but with no edited object neither handler
  // may add a node.
  host::SetEditedObject(nullptr);
  const auto before = Nodes();
  Press(P::damage_opt_snapshot, L"Snapshot");
  Press(P::explode_go, L"Explode");
  EXPECT_EQ(Nodes(), before);
}

// Calls a published function by its script name as a script does.
Value* Call(FPInterface& iface, const wchar_t* name, const std::vector<Value*>& args) {
  // Script errors come out of this call as MAXException, which the tests below catch.
  return host::CallFunction(iface, name, 0, args);
}

Value* Points(std::initializer_list<Point3> pts) {
  // An empty list yields an empty array, which is a different value from undefined. The callers
  // open a host::ValueScope before they create values here.
  auto* arr = new Array();
  for (const Point3& p : pts) arr->append(new Point3Value(p));
  return arr;
}

TEST_F(Results, SetPCReplacesOrExtendsTheCustomPointsWithOneNotification) {
  host::ValueScope scope;
  FPInterface& pc = *static_cast<FPQuarvexShatter*>(mod);
  IParamBlock2* pb = mod->pblock;
  // SetPC refuses to work unless both switches are set: 1 selects the PointCloud type here and the
  // Custom type on the next line.
  pb->SetValue(P::fragment_type, 0, 1);
  pb->SetValue(P::voronoi_type, 0, 1);
  // Drops the calls caused by the two switches, so the count below comes from SetPC alone.
  ClearAllCalls();
  Call(pc, L"SetPC", {Points({{1, 2, 3}, {4, 5, 6}}), &false_value});
  // One change for the whole list: one vertex invalidation per engine.
  EXPECT_EQ(EngineOf(a)->Count("InvalidateVerts"), 1);
  EXPECT_EQ(EngineOf(a)->params[Quarvex::IQVShatter::ParamId::voronoi_custom_points].p.size(), 2u);
  // true appends to the two points already there, so the new one lands at index 2. false, as in
  // the calls before and after, replaces the list.
  Call(pc, L"SetPC", {Points({{7, 8, 9}}), &true_value});
  ASSERT_EQ(pb->Count(P::voronoi_custom_points), 3);
  EXPECT_TRUE(pb->GetPoint3(P::voronoi_custom_points, 0, 2).Equals(Point3(7, 8, 9)));
  // The selection list has to grow with the points, and added points start unselected.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pb->GetInt(P::voronoi_custom_selection, 0, i), 0);
  Call(pc, L"SetPC", {Points({{0, 0, 1}}), &false_value});
  EXPECT_EQ(pb->Count(P::voronoi_custom_points), 1);
}

TEST_F(Results, ScriptErrorsCarryTheirTextsAndChangeNothing) {
  host::ValueScope scope;
  FPInterface& pc = *static_cast<FPQuarvexShatter*>(mod);
  IParamBlock2* pb = mod->pblock;
  struct Case {
    int fragmentType, voronoiType;
    Value* points;
    const wchar_t* message;
  };
  // Each case breaks one condition and meets the other two, so its message can come from that
  // condition alone.
  const Case cases[] = {
      {0, 1, Points({{1, 1, 1}}), L"The appropriate fragment type is not selected. Select PointCloud type."},
      {1, 0, Points({{1, 1, 1}}), L"The appropriate point cloud type is not selected. Select Custom type."},
      {1, 1, Points({}), L"Number of points less than 1 or pointsArray is undefined."},
  };
  for (const Case& c : cases) {
    pb->SetValue(P::fragment_type, 0, c.fragmentType);
    pb->SetValue(P::voronoi_type, 0, c.voronoiType);
    try {
      Call(pc, L"SetPC", {c.points, &false_value});
      // Reached only if the call returns normally. It records the failure without leaving the
      // loop, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const MAXException& e) {
      EXPECT_EQ(std::wstring(e.message), c.message);
    }
    EXPECT_EQ(pb->Count(P::voronoi_custom_points), 0);
  }
  // The block reacts to later changes as before.
  ClearAllCalls();
  // A failed SetPC must not leave the block's notifications switched off; an ordinary change still
  // has to invalidate the vertices once.
  pb->SetValue(P::voronoi_irr_num, 0, 7);
  EXPECT_EQ(EngineOf(a)->Count("InvalidateVerts"), 1);
  pb->SetValue(P::fragment_type, 0, 0);
  host::SetEditedObject(nullptr);
  try {
    Call(pc, L"GetPC", {&undefined});
    ADD_FAILURE() << "no error";
  } catch (const MAXException& e) {
    EXPECT_EQ(std::wstring(e.message), L"There is no interface pointer. Reason: shatter is not being edited at this moment.");
  }
}

TEST_F(Results, GetPCPlacesTheLatticePointsInTheWorld) {
  host::ValueScope scope;
  FPInterface& pc = *static_cast<FPQuarvexShatter*>(mod);
  mod->pblock->SetValue(P::fragment_type, 0, 1);
  EngineOf(a)->voroPoints = {{1, 0, 0}, {0, 1, 0}};
  EngineOf(b)->voroPoints = {{0, 0, 1}};
  // b's engine holds a node transform that moves by 10 along x and a gizmo that scales by 2.
  Interval never = NEVER;
  // A reference to the handle inside b's mod context, so the two transforms below go straight into
  // b's own engine without passing through the block.
  Quarvex::IQVShatter::Handle& hb = ShatterData(host::GetDerivedObject(b)->GetModContext(0))->engine;
  Quarvex::IQVShatter::IQVParams::setParam<Matrix3>(hb, 1, 0, TransMatrix(Point3(10, 0, 0)), never, 0);
  Quarvex::IQVShatter::IQVParams::setParam<Matrix3>(hb, 10003, 0, ScaleMatrix(Point3(2, 2, 2)), never, 0);
  // undefined asks for the points of all objects: two from a and one from b. A node argument
  // limits the result to that node.
  auto* all = dynamic_cast<Array*>(Call(pc, L"GetPC", {&undefined}));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->size(), 3);
  auto* only = dynamic_cast<Array*>(Call(pc, L"GetPC", {MAXNode::intern(b)}));
  ASSERT_NE(only, nullptr);
  ASSERT_EQ(only->size(), 1);
  // The move applies first and the gizmo scale second: (0, 0, 1) becomes (10, 0, 1), then (20, 0,
  // 2). The other order would give (10, 0, 2).
  EXPECT_TRUE((*only)[0]->to_point3().Equals(Point3(20, 0, 2)));
}

TEST_F(Results, ExplodeToElementsMakesOneNodePerElement) {
  host::ValueScope scope;
  TriObject* tri = CreateNewTriObject();
  Mesh three = TwoCubes();
  {
    // Five units along y from the first cube, so it touches neither of the others and forms a
    // third element.
    const Mesh third = MakeBox(Point3(0, 5, 0), Point3(1, 6, 1));
    const int nv = three.getNumVerts(), nf = three.getNumFaces();
    three.setNumVerts(nv + 8, TRUE);
    three.setNumFaces(nf + 12, TRUE);
    for (int v = 0; v < 8; ++v) three.setVert(nv + v, third.verts[v]);
    for (int f = 0; f < 12; ++f) {
      three.faces[nf + f] = third.faces[f];
      // nv is 16 at this point, so corner 0 of the third box becomes 16.
      for (int k = 0; k < 3; ++k) three.faces[nf + f].v[k] += static_cast<DWORD>(nv);
    }
  }
  tri->GetMesh() = three;
  INode* src = GetCOREInterface()->CreateObjectNode(tri);
  src->SetName(L"Wall");
  // The function belongs to a global interface, so the source node needs no modifier.
  FPInterface& ext = *host::FindGlobalInterface(L"QVExternal");
  auto* made = dynamic_cast<Array*>(Call(ext, L"explodeToElements", {MAXNode::intern(src), &true_value,
                                                                     new String(L"_el")}));
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->size(), 3);
  EXPECT_EQ(std::wstring((*made)[0]->to_node()->GetName()), L"Wall_el");
  // The first piece takes the bare name and later ones are numbered, so the third ends in 002.
  EXPECT_EQ(std::wstring((*made)[2]->to_node()->GetName()), L"Wall_el002");
  // The centre of the third box, 0..1 by 5..6 by 0..1, which also shows that the elements come in
  // face order.
  EXPECT_TRUE((*made)[2]->to_node()->GetNodeTM(0).GetTrans().Equals(Point3(0.5f, 5.5f, 0.5f)));
  // The true argument asks for the source to be deleted.
  EXPECT_FALSE(host::IsLiveNode(src));
  EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 3);
  try {
    // A missing node is a script error here, not an empty result.
    Call(ext, L"explodeToElements", {&undefined, &false_value, new String(L"_x")});
    ADD_FAILURE() << "no error";
  } catch (const MAXException& e) {
    EXPECT_EQ(std::wstring(e.message), L"The specified node value cannot be null or undefined.");
  }
}

}  // namespace
