// The gizmo: fitting a new modifier to its object, the viewport display,
// the world box and the "Gizmo" sub-object level.
#include <gtest/gtest.h>

#include <cmath>

#include "clusters_scene.h"
#include "host/cmdmode.h"
#include "host/graphics_window.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "modifier/clusters_param_ids.h"
#include "support/host_fixtures.h"

namespace {

using namespace Kzt::Max;
using clusterstest::ClustersScene;
using P = ClustersParam;

// Checks how the gizmo gets its size and place, how it is drawn and how it is moved. A new
// modifier waits with fitPending set until its first evaluation, which writes the sizes to the
// block and the centre to the gizmo's controller; tests therefore apply, evaluate and only then
// read. Drawing is checked through the primitives that the GraphicsWindow records, and their
// colour depends on the edited object and the sub-object level, both held by the host.
class ClustersGizmo : public ClustersScene {
 protected:
  // Width, length and height are read as x, y and z, the order in which the tests write their
  // expected sizes.
  static Point3 Sizes(QVClusterMod* m) {
    return Point3(m->pblock->GetFloat(P::pc_width), m->pblock->GetFloat(P::pc_length), m->pblock->GetFloat(P::pc_height));
  }
  static int Count(const GraphicsWindow* gw, host::GwPrimitive::Kind kind) {
    int n = 0;
    // The comparison adds 1 for each primitive of the wanted kind and 0 for the others.
    for (const auto& p : gw->Recorded()) n += p.kind == kind;
    return n;
  }
};

TEST_F(ClustersGizmo, ANewModifierFitsItsObject) {
  struct Case {
    const char* name;
    Mesh mesh;
    Point3 sizes;
    float radius;
    Point3 centre;
  };
  // Expected sizes are the object's extents times 1.001, and the radius is the largest of them: 20
  // x 30 x 40 gives 20.02, 30.03, 40.04 and radius 40.04. An extent of zero becomes 1.0, and an
  // empty mesh leaves the block's defaults of 10.
  const Case cases[] = {
      {"box", qvtest::MakeHostBox({5, 5, 5}, {25, 35, 45}), {20.02f, 30.03f, 40.04f}, 40.04f, {15, 20, 25}},
      {"flat", qvtest::MakeHostBox({0, 0, 2}, {20, 30, 2}), {20.02f, 30.03f, 1.0f}, 30.03f, {10, 15, 2}},
      {"empty", Mesh(), {10, 10, 10}, 10.0f, {0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    host::ResetScene();
    INode* node = AddMeshNode(k.mesh);
    QVClusterMod* mod = Apply(node);
    EXPECT_TRUE(mod->fitPending);
    Evaluate(node);
    EXPECT_FALSE(mod->fitPending);
    EXPECT_TRUE(Sizes(mod).Equals(k.sizes, 1e-3f)) << Sizes(mod).x << " " << Sizes(mod).y << " " << Sizes(mod).z;
    EXPECT_NEAR(mod->pblock->GetFloat(P::pc_radius), k.radius, 1e-3f);
    EXPECT_TRUE(Gizmo(mod).GetTrans().Equals(k.centre, 1e-4f));
    // A key set by the fit could make the width differ between frame 0 and frame 100.
    EXPECT_EQ(mod->pblock->GetFloat(P::pc_width, 0), mod->pblock->GetFloat(P::pc_width, 100 * GetTicksPerFrame()))
        << "the fitting makes no keys";
  }
}

TEST_F(ClustersGizmo, OneModifierOnTwoObjectsTakesTheContextBoxAndStaysAtItsOrigin) {
  INode* a = AddMeshNode(qvtest::MakeHostBox({2, 2, 2}, {4, 6, 10}), L"A");
  INode* b = AddMeshNode(qvtest::MakeHostBox({-1, -1, -1}, {1, 1, 1}), L"B");
  QVClusterMod* mod = Apply(a);
  // The second object must be added before the first evaluation, since that is when the fit
  // happens. With A alone the gizmo would move to the box centre (3, 4, 6); shared, it stays at
  // the origin and only the sizes are taken.
  Apply(b, mod);
  Evaluate(a);
  EXPECT_TRUE(Gizmo(mod).GetTrans().Equals(Point3(0, 0, 0), 1e-6f));
  EXPECT_TRUE(Sizes(mod).Equals(Point3(2.002f, 4.004f, 8.008f), 1e-3f));
}

TEST_F(ClustersGizmo, ACloneOrALoadedModifierKeepsItsGizmo) {
  INode* node = AddMeshNode(qvtest::MakeHostBox({5, 5, 5}, {25, 35, 45}));
  // Created as if read from a scene, so no fit is pending: the sizes stay at 10 although the
  // object measures 20 x 30 x 40.
  QVClusterMod* loaded = Apply(node, NewMod(true));
  SetGizmo(loaded, TransMatrix(Point3(1, 2, 3)));
  Evaluate(node);
  EXPECT_EQ(Gizmo(loaded).GetTrans(), Point3(1, 2, 3));
  EXPECT_EQ(Sizes(loaded), Point3(10, 10, 10));
}

TEST_F(ClustersGizmo, DisplayDrawsTheShapeInTheLevelsColourAndAtMostAThousandPoints) {
  INode* node = AddMeshNode(qvtest::MakeHostBox({0, 0, 0}, {10, 10, 10}));
  QVClusterMod* mod = Apply(node);
  mod->pblock->SetValue(P::pc_numpoints, 0, 1500);
  Evaluate(node);
  ModContext* mc = host::GetDerivedObject(node)->GetModContext(0);
  ViewExp view;
  GraphicsWindow* gw = view.getGW();
  mod->Display(0, node, &view, 0, mc);
  // A box has 12 edges, and either primitive kind may draw them, so both are counted.
  EXPECT_EQ(Count(gw, host::GwPrimitive::kPolyline) + Count(gw, host::GwPrimitive::kSegment), 12);
  EXPECT_EQ(Count(gw, host::GwPrimitive::kMarker), 1000);
  EXPECT_EQ(gw->Recorded().front().color, GetUIColor(COLOR_GIZMOS));
  // The limits now may differ from those used while drawing by the depth buffer flag alone, which
  // Display may switch off but has to restore.
  EXPECT_EQ(gw->getRndLimits(), gw->Recorded().front().rndLimits | (gw->getRndLimits() & GW_Z_BUFFER))
      << "the limits come back";
  // Every box corner lies on the gizmo: the unit cube through the sized matrix.
  for (const auto& p : gw->Recorded()) {
    if (p.kind == host::GwPrimitive::kMarker) continue;
    // The fitted box runs from -0.005 to 10.005, so on every axis a corner is more than 4.98 away
    // from the middle at 5.
    for (const Point3& w : p.WorldPoints())
      for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::fabs(w[a] - 5.0f) > 5.0f - 0.02f) << w[a];
  }

  // Clears the first drawing, so that the counts and front() below see the second one alone.
  gw->ClearRecorded();
  mod->pblock->SetValue(P::pc_mode, 0, kGizmoSpherical);
  // The selected colour is expected once the modifier is the edited object and level 1 is active,
  // so both are set before drawing.
  host::SetEditedObject(mod);
  GetCOREInterface()->SetSubObjectLevel(1);
  mod->Display(0, node, &view, 0, mc);
  EXPECT_EQ(Count(gw, host::GwPrimitive::kPolyline) + Count(gw, host::GwPrimitive::kSegment), 48);
  EXPECT_EQ(gw->Recorded().front().color, GetUIColor(COLOR_SEL_GIZMOS));
}

TEST_F(ClustersGizmo, TheGizmoLevelMovesTheGizmoAndTheWorldBoxNeedsShowEndResult) {
  INode* node = AddMeshNode(qvtest::MakeHostBox({0, 0, 0}, {10, 10, 10}));
  QVClusterMod* mod = Apply(node);
  Evaluate(node);
  ASSERT_EQ(mod->NumSubObjTypes(), 1);
  EXPECT_STREQ(mod->GetSubObjType(0)->GetName(), L"Gizmo");
  // Types are indexed from 0 while levels count from 1, as level 0 is the object itself; index 0
  // here is level 1 below.
  EXPECT_EQ(mod->GetSubObjType(1), nullptr);
  const Point3 before = Gizmo(mod).GetTrans();

  host::SetEditedObject(mod);
  XFormModes modes;
  mod->ActivateSubobjSel(1, modes);
  ASSERT_NE(modes.move, nullptr);
  EXPECT_EQ(modes.select, nullptr);
  // At object level a move leaves the gizmo.
  Matrix3 parent, axis;
  Point3 by(10, 0, 0);
  mod->Move(0, parent, axis, by);
  EXPECT_EQ(Gizmo(mod).GetTrans(), before);
  GetCOREInterface()->SetSubObjectLevel(1);
  // Ten pixels to the right are ten units along x in this view.
  ASSERT_TRUE(host::DragInViewport({IPoint2(320, 240), IPoint2(330, 240)}));
  EXPECT_TRUE(Gizmo(mod).GetTrans().Equals(before + Point3(10, 0, 0), 1e-4f));

  ModContext* mc = host::GetDerivedObject(node)->GetModContext(0);
  // An arbitrary box away from the expected result, so that both an unwanted write and a merge
  // with the old content would show.
  Box3 box(Point3(7, 7, 7), Point3(8, 8, 8));
  ViewExp view;
  mod->GetWorldBoundBox(0, node, &view, box, mc);
  EXPECT_EQ(box, Box3(Point3(7, 7, 7), Point3(8, 8, 8))) << "left as given without show end result";
  host::SetShowEndResult(true);
  // The fit put the gizmo at (5, 5, 5) and the drag moved it to (15, 5, 5); the context box of 0
  // to 10 shifted by that gives the corners below.
  mod->GetWorldBoundBox(0, node, &view, box, mc);
  // The context's box through the gizmo frame: moved with the gizmo.
  EXPECT_TRUE(box.Min().Equals(Point3(15, 5, 5), 1e-3f));
  EXPECT_TRUE(box.Max().Equals(Point3(25, 15, 15), 1e-3f));
}

}  // namespace
