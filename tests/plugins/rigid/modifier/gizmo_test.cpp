// The Rigid modifier's gizmo: the cube, its drawing at the gizmo level, its
// box and its editing through the gizmo controller.
#include "host/graphics_window.h"
#include "host/viewexp.h"
#include "rigid_fixture.h"

namespace {

// Checks the modifier's gizmo, from the cube mesh built out of the gizmo controller's value to its
// drawing, its world box and its movement. BuildGizmoMesh is called directly on a loose modifier,
// while the other tests put the modifier on a node and go through Display, GetWorldBoundBox and
// Move. Drawing depends on the active sub-object level, and the transform modes depend on the
// modifier being the edited object, so the tests set these states before they ask for a result.
class RigidGizmo : public RigidScene {
 protected:
  ViewExp view;
};

// Corner numbers are bit patterns: bit 0 picks the sign of x, bit 1 of y and bit 2 of z, so corner
// 5 (binary 101) is (10, -10, 10). The face table relies on this numbering.
TEST_F(RigidGizmo, CubeTable) {
  QV_RIGID_MOD* mod = NewRigidMod();
  mod->BuildGizmoMesh();
  const Mesh& m = mod->gizmoMesh;
  ASSERT_EQ(m.getNumVerts(), 8);
  ASSERT_EQ(m.getNumFaces(), 12);
  const Point3 corners[8] = {{-10, -10, -10}, {10, -10, -10}, {-10, 10, -10}, {10, 10, -10},
                             {-10, -10, 10},  {10, -10, 10},  {-10, 10, 10},  {10, 10, 10}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.getVert(i), corners[i]) << i;
  const DWORD faces[12][3] = {{0, 2, 3}, {3, 1, 0}, {4, 5, 7}, {7, 6, 4}, {0, 1, 5}, {5, 4, 0},
                              {1, 3, 7}, {7, 5, 1}, {3, 2, 6}, {6, 7, 3}, {2, 0, 4}, {4, 6, 2}};
  for (int f = 0; f < 12; ++f) {
    SCOPED_TRACE(f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[f].v[k], faces[f][k]);
    EXPECT_EQ(m.faces[f].getSmGroup(), 2u);
    EXPECT_EQ(m.faces[f].getEdgeVis(0), 1);
    EXPECT_EQ(m.faces[f].getEdgeVis(1), 1);
    // Edge 2 runs from the third vertex back to the first. Faces 0 and 1 share the edge 0-3 there,
    // so hiding it leaves the outline of a square side without its diagonal.
    EXPECT_EQ(m.faces[f].getEdgeVis(2), 0);
  }
  // The controller's value places the corners.
  Matrix3 moved = TransMatrix(Point3(5, 0, 0));
  SetXFormPacket set(moved);
  mod->gizmoControl->SetValue(0, &set);
  mod->BuildGizmoMesh();
  // The move is added to the table's corner: -10 + 5 = -5 in x.
  EXPECT_EQ(mod->gizmoMesh.getVert(0), Point3(-5, -10, -10));
  // No node owns this modifier, so the test deletes it itself.
  mod->DeleteThis();
}

TEST_F(RigidGizmo, DrawnOnlyAtTheGizmoLevel) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  ASSERT_NE(mod, nullptr);
  node->SetWireColor(RGB(255, 0, 0));
  ModContext* mc = host::GetDerivedObject(node)->GetModContext(0);
  GraphicsWindow& gw = *view.getGW();
  // The sub-object level is still off, so the call succeeds but records nothing.
  EXPECT_EQ(mod->Display(0, node, &view, 0, mc), 0);
  EXPECT_TRUE(gw.Recorded().empty());

  XFormModes modes;
  mod->ActivateSubobjSel(1, modes);
  EXPECT_EQ(mod->Display(0, node, &view, 0, mc), 0);
  ASSERT_EQ(gw.Recorded().size(), 1u);
  EXPECT_EQ(gw.Recorded()[0].kind, host::GwPrimitive::kMesh);
  EXPECT_EQ(gw.Recorded()[0].faces, 12);
  // The drawing takes the node's wire colour, scaled from 0..255 to 0..1.
  EXPECT_EQ(gw.Recorded()[0].color, Point3(1, 0, 0));
  const Box3 cube = mod->gizmoMesh.getBoundingBox();
  EXPECT_EQ(cube.pmin, Point3(-10, -10, -10));
  EXPECT_EQ(cube.pmax, Point3(10, 10, 10));

  Box3 box;
  mod->GetWorldBoundBox(0, node, &view, box, mc);
  EXPECT_EQ(box.pmin, Point3(-10, -10, -10));
  EXPECT_EQ(box.pmax, Point3(10, 10, 10));
  // The box still holds the cube from the call above, so an empty result shows that a dead view
  // resets it.
  view.SetAlive(false);
  mod->GetWorldBoundBox(0, node, &view, box, mc);
  EXPECT_TRUE(box.IsEmpty());
  mod->GetWorldBoundBox(0, node, nullptr, box, mc);
  EXPECT_TRUE(box.IsEmpty());
  EXPECT_EQ(mod->NumSubObjTypes(), 1);
  ASSERT_NE(mod->GetSubObjType(0), nullptr);
  EXPECT_STREQ(mod->GetSubObjType(0)->GetName(), L"Continuity");
  EXPECT_EQ(mod->GetSubObjType(1), nullptr);
}

TEST_F(RigidGizmo, MoveAtFrame10WithAnimationKeysTheController) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  const TimeValue f10 = 10 * GetTicksPerFrame();
  Matrix3 partm;
  Matrix3 axis;
  Point3 by(0, 0, 4);
  AnimateOn();
  // The node stands at x = 100 and the move adds 4 in z at frame 10, while frame 0 must keep the
  // unmoved position.
  mod->Move(f10, partm, axis, by);
  AnimateOff();
  EXPECT_TRUE(mod->gizmoControl->IsKeyAtTime(f10, 0));
  ModContext* mc = host::GetDerivedObject(node)->GetModContext(0);
  EXPECT_EQ(mod->GetGizmoTM(f10, node, mc).GetTrans(), Point3(100, 0, 4));
  EXPECT_EQ(mod->GetGizmoTM(0, node, mc).GetTrans(), Point3(100, 0, 0));

  // Keeps what the last callback call delivered, so one object can serve both queries.
  struct Centre : SubObjAxisCallback {
    Point3 c;
    Matrix3 tm;
    void Center(Point3 p, int) override { c = p; }
    void TM(Matrix3 m, int) override { tm = m; }
  } cb;
  mod->GetSubObjectCenters(&cb, f10, node, mc);
  EXPECT_EQ(cb.c, Point3(100, 0, 4));
  mod->GetSubObjectTMs(&cb, f10, node, mc);
  EXPECT_EQ(cb.tm.GetTrans(), Point3(100, 0, 4));
}

}  // namespace

namespace {

class RigidGizmoEditing : public RigidScene {};

TEST_F(RigidGizmoEditing, CommandModesLiveWhileTheModifierIsEdited) {
  QV_RIGID_MOD* mod = nullptr;
  AddRigidBox(&mod);
  XFormModes modes;
  mod->ActivateSubobjSel(1, modes);
  // Activating the level is not enough: without an editing session the modes stay null.
  EXPECT_EQ(modes.move, nullptr);
  host::SetEditedObject(mod);
  EXPECT_TRUE(mod->TestAFlag(A_MOD_BEING_EDITED));
  mod->ActivateSubobjSel(1, modes);
  EXPECT_NE(modes.move, nullptr);
  EXPECT_NE(modes.rotate, nullptr);
  EXPECT_NE(modes.scale, nullptr);
  EXPECT_NE(modes.uscale, nullptr);
  EXPECT_NE(modes.squash, nullptr);
  EXPECT_EQ(modes.select, nullptr);
  EXPECT_EQ(mod->subObjectLevel, 1);
  host::SetEditedObject(nullptr);
  EXPECT_FALSE(mod->TestAFlag(A_MOD_BEING_EDITED));
  // A fresh set is needed here, since the first one still holds the pointers it was given.
  XFormModes after;
  mod->ActivateSubobjSel(1, after);
  EXPECT_EQ(after.move, nullptr);
}

}  // namespace
