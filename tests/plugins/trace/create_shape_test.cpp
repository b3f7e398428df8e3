// Create Shape: the interior's borders in the optimize mesh become one new
// spline shape node where the trace node stands, straight or (with Shift)
// curved, as one undo step.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/controls.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/quat.h"
#include "host/scene_file.h"
#include "host/shape.h"
#include "host/win.h"
#include "object/trace_param_ids.h"
#include "stages/region_edits.h"
#include "build_fixture.h"

namespace {

// Gives the tests a trace node whose optimize mesh is put in place by hand, so that CreateShape
// can be tried without running the build stages. WithOptimizeMesh remembers the node in traceNode,
// and NewNodes leaves that one out, so what it returns is what the command added.
class TraceCreateShape : public TraceBuild {
 protected:
  // A trace object in a node, sized w x l, whose optimize stage holds the
  // mask's grid with the interior made an element of its own (relax and
  // optimisation off).
  qvTrace_obj* WithOptimizeMesh(const std::vector<std::string>& rows, float w, float l) {
    qvTrace_obj* ob = NewTrace();
    ob->pblock2->SetValue(kWidth, 0, w);
    ob->pblock2->SetValue(kLength, 0, l);
    traceNode = GetCOREInterface()->CreateObjectNode(ob);
    const MaskGrid g(rows);
    // A copy, because the grid is local to this function while the object keeps its mesh.
    auto m = std::make_unique<Mesh>(g.grid.mesh);
    // Has to come before the move below, which leaves m empty.
    DetachFacesAsElement(*m, g.grid.interiorFaces);
    ob->stageMeshes[2] = std::move(m);
    return ob;
  }

  // The nodes made since the trace node.
  std::vector<INode*> NewNodes() const {
    std::vector<INode*> out;
    for (INode* n : host::SceneNodes())
      if (n != traceNode) out.push_back(n);
    return out;
  }

  // Null both for a missing node and for a node whose object is not a spline shape.
  static SplineShape* ShapeOf(INode* n) { return n ? dynamic_cast<SplineShape*>(n->GetObjectRef()) : nullptr; }

  INode* traceNode = nullptr;
};

// At 4 x 4 units each pixel is one unit and the image is centred on the origin, so the black
// square runs from -1 to 1. Its border has eight unit edges and so eight vertices: four corners
// and four side midpoints.
const std::vector<std::string> kMiddleSquare = {"....", ".##.", ".##.", "...."};

TEST_F(TraceCreateShape, TheMiddleSquareBecomesOneClosedSplineOfEightCornerKnots) {
  qvTrace_obj* ob = WithOptimizeMesh(kMiddleSquare, 4.0f, 4.0f);
  // Rotation, position, colour and object offsets all get values of their own, so that one the
  // command fails to carry over shows up below.
  Matrix3 tm = RotateZMatrix(0.5f);
  tm.SetTrans(Point3(5, 6, 7));
  traceNode->SetNodeTM(0, tm);
  traceNode->SetWireColor(RGB(10, 200, 30));
  traceNode->SetObjOffsetPos(Point3(1, 2, 3));
  traceNode->SetObjOffsetRot(Quat(AngAxis(Point3(0, 0, 1), 0.25f)));
  traceNode->SetObjOffsetScale(ScaleValue(Point3(2, 2, 2)));
  // Taken after the node has been set up, so that the comparison below counts only what
  // CreateShape adds.
  const int undoSteps = theHold.UndoCount();

  ob->CreateShape();

  const std::vector<INode*> made = NewNodes();
  ASSERT_EQ(made.size(), 1u);
  INode* node = made[0];
  SplineShape* shape = ShapeOf(node);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->SuperClassID(), SHAPE_CLASS_ID);
  ASSERT_EQ(shape->shape.SplineCount(), 1);
  const Spline3D& s = shape->shape.splines[0];
  EXPECT_TRUE(s.Closed());
  EXPECT_EQ(s.InterpType(), KTYPE_CORNER);
  EXPECT_EQ(s.DisplayType(), KTYPE_BEZIER);
  ASSERT_EQ(s.KnotCount(), 8);
  std::vector<Point3> points;
  for (int i = 0; i < 8; ++i) {
    const SplineKnot& k = s.GetKnot(i);
    EXPECT_EQ(k.Ktype(), KTYPE_CORNER);
    EXPECT_EQ(k.Ltype(), LTYPE_LINE);
    // On a straight segment the handles coincide with the knot.
    EXPECT_EQ(k.in, k.p);
    EXPECT_EQ(k.out, k.p);
    points.push_back(k.p);
  }
  // Every knot on the border of the square from (-1,-1) to (1,1), each one
  // unit from the next around the ring, all eight distinct.
  for (int i = 0; i < 8; ++i) {
    // The larger of |x| and |y| is 1 everywhere on the square's border: (1, 0) and (1, 1) both
    // give 1, while the centre gives 0.
    const Point3& p = points[i];
    EXPECT_NEAR(std::max(std::fabs(p.x), std::fabs(p.y)), 1.0f, 1e-5f) << i;
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_NEAR(Length(points[(i + 1) % 8] - p), 1.0f, 1e-5f) << i;
    // Unit steps alone would also allow a path that runs back over itself; comparing each pair of
    // knots rules that out.
    for (int j = 0; j < i; ++j) EXPECT_GT(Length(points[j] - p), 0.5f) << i << " " << j;
  }
  // Placed as the trace node, with its properties; the only one selected.
  EXPECT_TRUE(node->GetNodeTM(0).Equals(tm, 1e-5f));
  EXPECT_EQ(node->GetWireColor(), traceNode->GetWireColor());
  EXPECT_EQ(node->GetObjOffsetPos(), Point3(1, 2, 3));
  EXPECT_TRUE(node->GetObjOffsetRot().Equals(traceNode->GetObjOffsetRot(), 1e-6f));
  EXPECT_EQ(node->GetObjOffsetScale().s, Point3(2, 2, 2));
  ASSERT_EQ(GetCOREInterface()->GetSelNodeCount(), 1);
  EXPECT_EQ(GetCOREInterface()->GetSelNode(0), node);
  EXPECT_FALSE(Animating());

  // One step named for the command; undo takes the node away, redo brings it back.
  ASSERT_EQ(theHold.UndoCount(), undoSteps + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Create Shape");
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(NewNodes().empty());
  // Undo takes the step off the count again, and the redo below must then bring back exactly one
  // node.
  EXPECT_EQ(theHold.UndoCount(), undoSteps);
  ASSERT_TRUE(host::Redo());
  ASSERT_EQ(NewNodes().size(), 1u);
}

TEST_F(TraceCreateShape, WithShiftTheKnotsAreSmoothWithHandlesAThirdOfTheWayAlongTheNeighbourChord) {
  qvTrace_obj* ob = WithOptimizeMesh(kMiddleSquare, 4.0f, 4.0f);
  // The key state belongs to the host, not to the object: it must be down while CreateShape runs
  // and is released at once so that later code does not see it.
  host::SetKeyDown(VK_SHIFT, true);
  ob->CreateShape();
  host::SetKeyDown(VK_SHIFT, false);
  const std::vector<INode*> made = NewNodes();
  ASSERT_EQ(made.size(), 1u);
  const Spline3D& s = ShapeOf(made[0])->shape.splines[0];
  ASSERT_EQ(s.KnotCount(), 8);
  EXPECT_TRUE(s.Closed());
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const SplineKnot& k = s.GetKnot(i);
    // Adding 7 modulo 8 steps back by one without going negative: for knot 0 the previous one is
    // 7, and for knot 7 the next one is 0.
    const Point3 prev = s.GetKnot((i + 7) % 8).p, next = s.GetKnot((i + 1) % 8).p;
    EXPECT_EQ(k.Ktype(), KTYPE_BEZIER);
    EXPECT_EQ(k.Ltype(), LTYPE_CURVE);
    // The tangent runs parallel to the chord between the two neighbours, and each handle is a
    // third as long as the distance to the neighbour on its side. For a corner (1, 1) between (0,
    // 1) and (1, 0) the direction is about (0.707, -0.707), so the outgoing handle is about
    // (0.236, -0.236).
    const Point3 d = Normalize(next - prev);
    EXPECT_TRUE((k.in - k.p).Equals(d * (-Length(k.p - prev) / 3.0f), 1e-5f));
    EXPECT_TRUE((k.out - k.p).Equals(d * (Length(next - k.p) / 3.0f), 1e-5f));
  }
  // A corner of the square: neighbours one unit away along each side, so
  // both handles have length 1/3 on the diagonal chord.
  for (int i = 0; i < 8; ++i) {
    const SplineKnot& k = s.GetKnot(i);
    // Both coordinates are 1 in size only at the four corners; a side midpoint has a 0 and is
    // passed over.
    if (std::fabs(std::fabs(k.p.x) - 1.0f) < 1e-5f && std::fabs(std::fabs(k.p.y) - 1.0f) < 1e-5f) {
      EXPECT_NEAR(Length(k.out - k.p), 1.0f / 3.0f, 1e-5f);
    }
  }
}

TEST_F(TraceCreateShape, TwoIslandsGiveOneShapeOfTwoSplinesScaledToWidthAndLength) {
  // Five by three pixels over 10 x 6 make each pixel 2 x 2 units. The single one covers x -5 to -3
  // and y 1 to 3, the pair x 1 to 5 and y -3 to -1, since rows are listed from the top.
  qvTrace_obj* ob = WithOptimizeMesh({"#....", ".....", "...##"}, 10.0f, 6.0f);
  ob->CreateShape();
  const std::vector<INode*> made = NewNodes();
  ASSERT_EQ(made.size(), 1u);
  const BezierShape& shape = ShapeOf(made[0])->shape;
  ASSERT_EQ(shape.SplineCount(), 2);
  // Starting values far outside the shape, so that the first knot replaces all four.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  int knots = 0;
  for (const Spline3D& s : shape.splines) {
    EXPECT_TRUE(s.Closed());
    knots += s.KnotCount();
    for (int i = 0; i < s.KnotCount(); ++i) {
      minX = std::min(minX, s.GetKnot(i).p.x);
      maxX = std::max(maxX, s.GetKnot(i).p.x);
      minY = std::min(minY, s.GetKnot(i).p.y);
      maxY = std::max(maxY, s.GetKnot(i).p.y);
    }
  }
  // One pixel (4 knots) and two pixels side by side (6 knots); the image's
  // corners, scaled to 10 x 6, bound them.
  EXPECT_EQ(knots, 10);
  EXPECT_FLOAT_EQ(minX, -5.0f);
  EXPECT_FLOAT_EQ(maxX, 5.0f);
  EXPECT_FLOAT_EQ(minY, -3.0f);
  EXPECT_FLOAT_EQ(maxY, 3.0f);
  // Both splines belong to one step, and making the trace node in the helper has left none of its
  // own.
  EXPECT_EQ(theHold.UndoCount(), 1);
}

// Covers the two ways to have nothing to outline: no optimize mesh at all, and a mesh in which no
// face is interior. Neither may leave a node or an empty undo step.
TEST_F(TraceCreateShape, NothingHappensWithoutABuildOrWithoutBorders) {
  const struct {
    const char* what;
    std::vector<std::string> rows;
    bool built;
  } cases[] = {
      {"no build yet", kMiddleSquare, false},
      {"no interior", {"...", "..."}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty scene, or nodes of the case before would count as new ones.
    host::ResetScene();
    qvTrace_obj* ob = WithOptimizeMesh(c.rows, 4.0f, 4.0f);
    // Dropping the mesh gives the state before the optimize stage has run.
    if (!c.built) ob->stageMeshes[2].reset();
    ob->CreateShape();
    EXPECT_TRUE(NewNodes().empty());
    EXPECT_EQ(theHold.UndoCount(), 0);
  }
}

TEST_F(TraceCreateShape, ARefusedNodeLeavesNoShapeAndNoUndoStep) {
  qvTrace_obj* ob = WithOptimizeMesh(kMiddleSquare, 4.0f, 4.0f);
  // Set only after the helper has made the trace node, which needs a node creation of its own. The
  // call with -1 lifts the refusal again.
  host::RefuseNodeCreation(0);
  ob->CreateShape();
  host::RefuseNodeCreation(-1);
  EXPECT_TRUE(NewNodes().empty());
  EXPECT_EQ(theHold.UndoCount(), 0);
  // The failed command must also close its hold; one left open would take in the edits that
  // follow.
  EXPECT_FALSE(theHold.Holding());
}

TEST_F(TraceCreateShape, AnObjectInNoNodeGivesAShapeAtTheOrigin) {
  // The helper is not used here because it would put the object in a node. For the same reason the
  // test deletes the object itself at the end.
  qvTrace_obj* loose = NewTrace();
  loose->pblock2->SetValue(kWidth, 0, 4.0f);
  loose->pblock2->SetValue(kLength, 0, 4.0f);
  const MaskGrid g(kMiddleSquare);
  loose->stageMeshes[2] = std::make_unique<Mesh>(g.grid.mesh);
  DetachFacesAsElement(*loose->stageMeshes[2], g.grid.interiorFaces);
  loose->CreateShape();
  // The trace object has no node, so the new shape must be the only node in the whole scene.
  const std::vector<INode*> made = host::SceneNodes();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0]->GetNodeTM(0).Equals(Matrix3(), 1e-6f));
  EXPECT_EQ(ShapeOf(made[0])->shape.splines[0].KnotCount(), 8);
  loose->DeleteThis();
}

TEST_F(TraceCreateShape, TheButtonOfTheInteriorRolloutMakesTheShapeAndTheSceneKeepsIt) {
  qvTrace_obj* ob = WithOptimizeMesh(kMiddleSquare, 4.0f, 4.0f);
  traceNode->SetName(L"Trace");
  // Editing the object is what creates its rollout windows; the click then goes through the real
  // button instead of a direct call to CreateShape.
  host::SetEditedObject(ob);
  ASSERT_NE(ob->rollouts[kMapInterior], nullptr);
  ASSERT_TRUE(host::ClickButton(GetDlgItem(ob->rollouts[kMapInterior], IDC_CREATE_SHAPE)));
  host::SetEditedObject(nullptr);
  const std::vector<INode*> made = NewNodes();
  ASSERT_EQ(made.size(), 1u);
  // Pointers into the old scene mean nothing after the reset below, so the node is found again by
  // this name.
  made[0]->SetName(L"Outline");

  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  ASSERT_FALSE(bytes.empty());
  // Emptying the scene first makes sure that the node found afterwards comes from the saved bytes.
  host::ResetScene();
  const host::SceneIOResult r = host::LoadSceneFromBytes(bytes);
  ASSERT_TRUE(r.ok) << r.error.ToUTF8().str();
  SplineShape* back = ShapeOf(GetCOREInterface()->GetINodeByName(L"Outline"));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->shape.SplineCount(), 1);
  EXPECT_EQ(back->shape.splines[0].KnotCount(), 8);
  EXPECT_EQ(back->shape.splines[0].GetKnot(0).Ktype(), KTYPE_CORNER);
}

// Unlike the tests above, this one runs the real build from an image file. Optimisation drops the
// four side midpoints, which lie on straight lines, and so leaves 8 - 4 = 4 knots; relaxing moves
// vertices but keeps all eight.
TEST_F(TraceCreateShape, AfterABuildTheShapeFollowsTheInteriorAsTheStagesLeftIt) {
  const struct {
    const char* what;
    bool relax, optimize;
    int knots;
  } cases[] = {
      {"relax and optimisation off", false, false, 8},
      {"optimised: the collinear border vertices go", false, true, 4},
      {"relaxed", true, false, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::ResetScene();
    qvTrace_obj* ob = Traced(kMiddleSquare, "square", 4.0f, 4.0f);
    traceNode = GetCOREInterface()->CreateObjectNode(ob);
    // Relax and both optimize switches are on by default, so each case writes all three.
    ob->pblock2->SetValue(kRelax, 0, c.relax ? 1 : 0);
    ob->pblock2->SetValue(kOptimizeInterior, 0, c.optimize ? 1 : 0);
    ob->pblock2->SetValue(kOptimizeExterior, 0, c.optimize ? 1 : 0);
    // Setting parameters does not build anything, so there is no mesh to outline until Evaluate
    // has run.
    ob->CreateShape();
    EXPECT_TRUE(NewNodes().empty());  // not built yet
    Evaluate(ob);
    ob->CreateShape();
    const std::vector<INode*> made = NewNodes();
    ASSERT_EQ(made.size(), 1u);
    const BezierShape& shape = ShapeOf(made[0])->shape;
    ASSERT_EQ(shape.SplineCount(), 1);
    const Spline3D& s = shape.splines[0];
    ASSERT_EQ(s.KnotCount(), c.knots);
    for (int i = 0; i < s.KnotCount(); ++i) {
      const Point3 p = s.GetKnot(i).p;
      // Distance from the centre measured as on a square: 1 on the border of the unrelaxed shape,
      // less inside it.
      const float ring = std::max(std::fabs(p.x), std::fabs(p.y));
      // Relaxing pulls the corners in; nothing leaves the square.
      if (c.relax)
        EXPECT_LE(ring, 1.0f + 1e-5f) << i;
      else
        EXPECT_NEAR(ring, 1.0f, 1e-5f) << i;
    }
    if (c.relax) {
      bool cornerMoved = false;
      for (int i = 0; i < s.KnotCount(); ++i)
        cornerMoved = cornerMoved || std::fabs(s.GetKnot(i).p.x) + std::fabs(s.GetKnot(i).p.y) < 2.0f - 1e-3f;
      EXPECT_TRUE(cornerMoved);
    }
  }
}

}  // namespace
