// Geometry.explodeToElements: every element of a node becomes a node that
// sits where the element was, named from one base, in one undo entry that
// a script's own undo block keeps open; nothing made, nothing recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/hold.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/mxs_error.h"
#include "host/triobj.h"
#include "host/win.h"
#include "script_utils_scene.h"
#include "support/host_fixtures.h"

namespace {

using mxstest::CallGeometry;
using mxstest::NodesOf;

// A box given by two opposite corners, from which the expected pivot and volume of a piece are
// worked out. Volume takes no absolute value, so min must not exceed max on any axis. The second
// box below gives 6 * 8 * 4 = 192 and a centre of (23, 4, 2).
struct Box {
  Point3 min, max;
  Point3 Centre() const { return (min + max) * 0.5f; }
  float Volume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }
};

// The boxes do not touch, so each is an element of its own. The last two both have a volume of
// 192, so it is their places that tell them apart and fix the order of the pieces.
const std::vector<Box> kBoxes = {
    {{0, 0, 0}, {10, 10, 10}}, {{20, 0, 0}, {26, 8, 4}}, {{0, 30, 0}, {4, 34, 12}}};

// Holds one node made of the three boxes, with a transform that is not the identity, and the undo
// count from before the call under test.
class ExplodeToElements : public mxstest::ScriptUtilsScene {
 protected:
  void SetUp() override {
    ScriptUtilsScene::SetUp();
    std::vector<Mesh> parts;
    for (const Box& b : kBoxes) parts.push_back(qvtest::MakeHostBox(b.min, b.max));
    source_ = mxstest::Combined(parts);
    node_ = mxstest::MeshNode(source_, L"Boxes");
    // A turned, moved node with an object offset: the pieces must land in
    // the world where the elements were, whatever carries them there.
    Matrix3 tm = RotateZMatrix(0.5f);
    tm.SetTrans(Point3(100, -40, 7));
    node_->SetNodeTM(0, tm);
    node_->SetObjOffsetPos(Point3(1, 2, 3));
    // Taken last, so whatever the setup recorded is not counted against the call.
    undoBefore_ = theHold.UndoCount();
  }

  // A null node stands for the fixture's own. The result is the raw script value, because some
  // calls return something other than an array of nodes.
  Value* Explode(std::vector<host::FPKeywordArg> keywords = {}, INode* node = nullptr) {
    return CallGeometry(L"explodeToElements", {MAXNode::intern(node ? node : node_)}, keywords);
  }
  // Includes the object offset, which GetNodeTM leaves out, so it carries the mesh's own
  // coordinates into the world.
  Matrix3 ObjTM() { return node_->GetObjTMAfterWSM(0); }

  Mesh source_;
  INode* node_ = nullptr;
  int undoBefore_ = 0;
};

// The cast is unchecked: use it only on a node whose object is a plain TriObject, without
// modifiers on top.
const Mesh& MeshOf(INode* node) { return static_cast<TriObject*>(node->GetObjectRef())->GetMesh(); }

TEST_F(ExplodeToElements, ThreeBoxesGiveThreeNodesInElementOrderWhereTheBoxesWere) {
  const std::vector<INode*> made = NodesOf(Explode());
  ASSERT_EQ(made.size(), kBoxes.size());
  const Matrix3 objTM = ObjTM();
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    const Mesh& mesh = MeshOf(made[i]);
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsClosed(mesh, &why)) << why;
    // Six sides of two triangles: no face was lost or taken from a neighbouring box.
    EXPECT_EQ(mesh.getNumFaces(), 12);
    EXPECT_NEAR(qvtest::HostSignedVolume(mesh), kBoxes[i].Volume(), 1e-3 * kBoxes[i].Volume());
    // The pivot at the box's centre, every vertex at its world place.
    const Matrix3 tm = made[i]->GetNodeTM(0);
    EXPECT_LT(Length(tm.GetTrans() - kBoxes[i].Centre() * objTM), 1e-3f);
    const Box3 world = mesh.getBoundingBox(&tm);
    Box3 expected;
    // The node is turned, so all eight corners have to be transformed; min and max alone would not
    // give the world box. Each bit of c picks one axis: 5, binary 101, takes max x, min y and max
    // z.
    for (int c = 0; c < 8; ++c) {
      const Box& b = kBoxes[i];
      expected += Point3(c & 1 ? b.max.x : b.min.x, c & 2 ? b.max.y : b.min.y, c & 4 ? b.max.z : b.min.z) * objTM;
    }
    EXPECT_LT(Length(world.pmin - expected.pmin) + Length(world.pmax - expected.pmax), 1e-3f);
    EXPECT_EQ(made[i]->GetMtl(), node_->GetMtl());
  }
  // The first node gets the bare base name, and numbering starts with 001 at the second.
  EXPECT_EQ(std::wstring(made[0]->GetName()), L"Boxes_Exploded_");
  EXPECT_EQ(std::wstring(made[1]->GetName()), L"Boxes_Exploded_001");
  EXPECT_EQ(std::wstring(made[2]->GetName()), L"Boxes_Exploded_002");
  EXPECT_FALSE(node_->IsDeleted());
  EXPECT_EQ(theHold.UndoCount(), undoBefore_ + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Detach to Elements");
}

TEST_F(ExplodeToElements, ASuffixAloneNamesTheNodes) {
  const std::vector<INode*> made = NodesOf(Explode({{L"suffix", new String(L"Chunk")}}));
  ASSERT_EQ(made.size(), 3u);
  // The suffix replaces the whole base, so the source's name Boxes no longer appears.
  EXPECT_EQ(std::wstring(made[0]->GetName()), L"Chunk");
  EXPECT_EQ(std::wstring(made[1]->GetName()), L"Chunk001");
  EXPECT_EQ(std::wstring(made[2]->GetName()), L"Chunk002");
}

TEST_F(ExplodeToElements, EditingIsSuspendedAndResumedOnceEachAroundTheCall) {
  Explode();
  using K = host::EditingCall;
  const std::vector<host::EditingCall>& calls = host::EditingCalls();
  // An assertion that aborts, since the loop below indexes four entries.
  ASSERT_EQ(calls.size(), 4u);
  // The calls nest: motion is suspended first and resumed last, with the editing pair inside. Only
  // that inner pair, entries 1 and 2, has its panel mask checked.
  const K::Kind order[] = {K::kSuspendMotion, K::kSuspendEditing, K::kResumeEditing, K::kResumeMotion};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(calls[i].kind, order[i]) << i;
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(calls[i].panels, static_cast<DWORD>(1 << TASK_MODE_MODIFY));
    EXPECT_FALSE(calls[i].forced);
  }
  EXPECT_EQ(host::EditingSuspendDepth(), 0);
  EXPECT_EQ(host::MotionEditingSuspendDepth(), 0);
}

TEST_F(ExplodeToElements, DeletingTheSourceDeselectsItKeepsItsChildInPlaceAndOneUndoRestoresAll) {
  INode* child = mxstest::MeshNode(qvtest::MakeHostUnitCube(), L"Child");
  node_->AttachChild(child, 1);
  Matrix3 childTM = TransMatrix(Point3(5, 5, 5));
  child->SetNodeTM(0, childTM);
  // Read back after setting, so the later comparison is with the transform the host really holds
  // for an attached child.
  childTM = child->GetNodeTM(0);
  GetCOREInterface()->SelectNode(node_);
  const size_t nodesBefore = host::SceneNodes().size();
  // Taken again because the test has changed the scene since SetUp.
  undoBefore_ = theHold.UndoCount();

  const std::vector<INode*> made = NodesOf(Explode({{L"deleteOriginal", &true_value}}));
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(node_->IsDeleted());
  EXPECT_EQ(GetCOREInterface()->GetSelNodeCount(), 0);
  EXPECT_LT(Length(child->GetNodeTM(0).GetTrans() - childTM.GetTrans()), 1e-4f);
  // The new nodes and the deletion share one entry, which is why a single Undo below can reverse
  // both.
  EXPECT_EQ(theHold.UndoCount(), undoBefore_ + 1);

  ASSERT_TRUE(host::Undo());
  EXPECT_FALSE(node_->IsDeleted());
  for (INode* n : made) EXPECT_TRUE(n->IsDeleted());
  EXPECT_EQ(host::SceneNodes().size(), nodesBefore);
  EXPECT_EQ(child->GetParentNode(), node_);
}

TEST_F(ExplodeToElements, InsideAScriptsUndoBlockTheHoldStaysOpenAndIsTheScripts) {
  theHold.Begin();
  const std::vector<INode*> made = NodesOf(Explode({{L"deleteOriginal", &true_value}}));
  ASSERT_EQ(made.size(), 3u);
  EXPECT_TRUE(theHold.Holding());
  // No entry appears yet: the call has joined the open hold, and only the Accept below closes it,
  // under the script's name.
  EXPECT_EQ(theHold.UndoCount(), undoBefore_);
  theHold.Accept(L"Script block");
  EXPECT_EQ(theHold.UndoCount(), undoBefore_ + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Script block");
  ASSERT_TRUE(host::Undo());
  EXPECT_FALSE(node_->IsDeleted());
  for (INode* n : made) EXPECT_TRUE(n->IsDeleted());
}

TEST_F(ExplodeToElements, WhatMakesNothingKeepsTheNodeAndRecordsNothing) {
  INode* light = GetCOREInterface()->CreateObjectNode(new host::OmniLight, L"Light");
  INode* gone = mxstest::MeshNode(qvtest::MakeHostUnitCube(), L"Gone");
  GetCOREInterface()->DeleteNode(gone);
  undoBefore_ = theHold.UndoCount();

  // One call that must create nothing. The last field tells a refusal, which returns undefined,
  // from a call that ran and found nothing, which returns an empty array.
  struct Case {
    const char* what;
    Value* node;
    bool escape;
    bool undefinedResult;
  };
  const Case cases[] = {
      {"no node", &undefined, false, true},
      {"a deleted node", MAXNode::intern(gone), false, true},
      {"a light, which has no mesh", MAXNode::intern(light), false, false},
      {"Esc with the host in front", MAXNode::intern(node_), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log grows from call to call, so it is emptied to count the calls of one case.
    host::ClearEditingCalls();
    // Set on every pass, so the key is up for all cases but the last.
    host::SetKeyDown(VK_ESCAPE, c.escape);
    SetForegroundWindow(host::MainWindow());
    const size_t nodes = host::SceneNodes().size();
    // Deletion is requested each time, so a surviving source shows that it is skipped when no
    // piece was made.
    Value* result = CallGeometry(L"explodeToElements", {c.node}, {{L"deleteOriginal", &true_value}});
    if (c.undefinedResult) {
      EXPECT_TRUE(is_undefined(result));
      EXPECT_TRUE(host::EditingCalls().empty());
    } else {
      ASSERT_TRUE(is_array(result));
      EXPECT_EQ(static_cast<Array*>(result)->size(), 0);
      // Even a call that yields nothing, or is broken off by Esc, must resume what it suspended:
      // two suspends and two resumes.
      EXPECT_EQ(host::EditingCalls().size(), 4u);
    }
    EXPECT_EQ(host::SceneNodes().size(), nodes);
    EXPECT_EQ(theHold.UndoCount(), undoBefore_);
    EXPECT_FALSE(theHold.Holding());
  }
  EXPECT_FALSE(light->IsDeleted());
  EXPECT_FALSE(node_->IsDeleted());
}

TEST_F(ExplodeToElements, AFlatElementThroughTheOriginGetsItsPivotAtItsBoxCentre) {
  // Two triangles in the plane z = 0: no volume to take a centroid of.
  Mesh quad;
  quad.setNumVerts(4);
  quad.setNumFaces(2);
  quad.verts = {Point3(0, 0, 0), Point3(4, 0, 0), Point3(4, 2, 0), Point3(0, 2, 0)};
  // Both triangles use the diagonal from vertex 0 to 2, which makes them one element.
  quad.faces[0].setVerts(0, 1, 2);
  quad.faces[1].setVerts(0, 2, 3);
  INode* flat = mxstest::MeshNode(quad, L"Flat");
  const std::vector<INode*> made = NodesOf(Explode({}, flat));
  ASSERT_EQ(made.size(), 1u);
  const Point3 pivot = made[0]->GetNodeTM(0).GetTrans();
  // A centroid weighted by volume would divide by zero here. The box centre is the midpoint of (0,
  // 0, 0) and (4, 2, 0), which is (2, 1, 0).
  EXPECT_TRUE(std::isfinite(pivot.x) && std::isfinite(pivot.y) && std::isfinite(pivot.z));
  EXPECT_LT(Length(pivot - Point3(2, 1, 0)), 1e-5f);
}

}  // namespace
