// The bomb in a viewport: what Display draws, what a click hits, what it
// offers to snaps, and its display interface.
#include "bomb_fixture.h"
#include "bomb_icon.h"
#include "bomb_param_ids.h"
#include "host/graphics_window.h"
#include "host/object_display.h"
#include "host/render_items.h"
#include "host/ui_color.h"
#include "host/viewexp.h"

namespace {

using MaxSDK::Graphics::IObjectDisplay2;

class BombViewport : public BombScene {
 protected:
  // The window that Display and HitTest draw to through view, so its record and render limits can
  // be examined after a call.
  GraphicsWindow& Gw() { return *view.getGW(); }
};

// The node is moved, coloured and given non-wireframe limits first, so the recorded matrix, colour
// and limits can't match by default.
TEST_F(BombViewport, DisplayDrawsTheWholeMeshAsWireframe) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  node->SetNodeTM(0, TransMatrix(Point3(30, 0, 0)));
  // The colour is scaled to the range 0 to 1, so 51 becomes 51 / 255 = 0.2.
  node->SetWireColor(RGB(255, 0, 51));
  Gw().setRndLimits(GW_Z_BUFFER | GW_ILLUM);
  EXPECT_EQ(bomb->Display(0, node, &view, 0), 0);
  const auto& rec = Gw().Recorded();
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec[0].kind, host::GwPrimitive::kMesh);
  // Icon and gizmo are drawn as a single mesh: the icon's own faces plus 84 more.
  EXPECT_EQ(rec[0].faces, BombIconShape().getNumFaces() + 84);
  EXPECT_EQ(rec[0].numMat, 1);
  EXPECT_EQ(rec[0].rndLimits, GW_WIREFRAME | GW_EDGES_ONLY);
  EXPECT_EQ(rec[0].color, Point3(1.0f, 0.0f, 0.2f));
  EXPECT_TRUE(rec[0].tm.Equals(TransMatrix(Point3(30, 0, 0))));
  // Display switches to wireframe for its own drawing and must put back the limits it found.
  EXPECT_EQ(Gw().getRndLimits(), GW_Z_BUFFER | GW_ILLUM);
}

// Selection outranks freezing. A node that is frozen or dependent but not selected keeps the line
// colour already in the window, which is why each case presets one that differs from the wire
// colour.
TEST_F(BombViewport, LineColourFollowsSelectionFreezeAndDependency) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  node->SetWireColor(RGB(0, 255, 0));
  const Point3 preset(0.25f, 0.5f, 0.75f);
  struct {
    const char* name;
    bool selected, frozen, dependent;
    Point3 want;
  } cases[] = {
      {"plain", false, false, false, Point3(0, 1, 0)},
      {"selected", true, false, false, GetUIColor(COLOR_SELECTION)},
      {"selected and frozen", true, true, false, GetUIColor(COLOR_SELECTION)},
      {"frozen", false, true, false, preset},
      {"dependent", false, false, true, preset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One node serves all cases, so selection, freeze and dependency are set afresh each turn.
    GetCOREInterface()->ClearNodeSelection(FALSE);
    if (c.selected) GetCOREInterface()->SelectNode(node);
    node->Freeze(c.frozen);
    node->SetDependent(c.dependent);
    // Clearing the record lets the count of one below stand for this turn's drawing.
    Gw().ClearRecorded();
    Gw().setColor(LINE_COLOR, preset);
    bomb->Display(0, node, &view, 0);
    ASSERT_EQ(Gw().Recorded().size(), 1u);
    EXPECT_EQ(Gw().Recorded()[0].color, c.want);
  }
}

TEST_F(BombViewport, DisplayFlagsChangeNothingOnScreen) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  bomb->Display(0, node, &view, 0);
  // Takes a copy, since the second Display adds to the record while these points are still needed.
  const std::vector<Point3> before = Gw().Recorded().back().points;
  bomb->pblock->SetValue(kBombShowIcon, 0, 0);
  bomb->pblock->SetValue(kBombShowRange, 0, 0);
  bomb->pblock->SetValue(kBombConstantScreenSize, 0, 1);
  // Changes the view's scale while the constant-size switch is on. The points must still match, so
  // the switch has no effect on the mesh.
  view.SetView(Matrix3(), 4.0f);
  bomb->Display(0, node, &view, 0);
  EXPECT_EQ(Gw().Recorded().back().points, before);
}

TEST_F(BombViewport, AClickOnAGizmoLineHitsTheBomb) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  // (20, 0) lies on the equator of the range sphere, outside the icon.
  IPoint2 onGizmo = Screen(20, 0), onIcon = Screen(-9.8f, 0), empty = Screen(25, 25);
  EXPECT_TRUE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onGizmo, &view));
  EXPECT_TRUE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, HIT_ABORTONHIT, &onIcon, &view));
  // The point (25, 25) lies about 35 units from the centre, well outside the sphere of radius 20.
  EXPECT_FALSE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &empty, &view));
  EXPECT_EQ(view.HitTestScene(HITTYPE_POINT, TRUE, 0, &onGizmo), 1);
  EXPECT_EQ(view.GetClosestHit(), node);
  // A planar bomb has no gizmo there.
  bomb->pblock->SetValue(kBombIconType, 0, kBombPlanar);
  // No Display runs between the change and this call, so HitTest itself must work from the block's
  // present value.
  EXPECT_FALSE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onGizmo, &view));
  EXPECT_TRUE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onIcon, &view));
  // Picking leaves the window's render limits as they were.
  EXPECT_EQ(Gw().getRndLimits(), GW_Z_BUFFER | GW_ILLUM);
}

TEST_F(BombViewport, AnimatedRangeIsDrawnAndHitAtTheGivenTime) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  const TimeValue f10 = KeyRange(bomb, 60.0f);
  IPoint2 rim = Screen(60, 0);
  // The same pixel misses at time 0 and hits at f10, so the gizmo has to be built for the time
  // passed in.
  EXPECT_FALSE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &rim, &view));
  EXPECT_TRUE(bomb->HitTest(f10, node, HITTYPE_POINT, TRUE, 0, &rim, &view));
}

TEST_F(BombViewport, OffersItsPointsToSnaps) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  SnapInfo snap;
  // The node stands at x = 100 and the sphere's radius is 20, which puts a rim point at 120 in
  // world space. The cursor is placed just beside it.
  IPoint2 near = Screen(121, 1);
  bomb->Snap(0, node, &snap, &near, &view);
  ASSERT_TRUE(snap.found);
  EXPECT_NEAR(Length(snap.bestWorld - Point3(120, 0, 0)), 0.0f, 1e-3f);
}

TEST_F(BombViewport, WithoutALiveViewportNothingIsDrawnHitOrSnapped) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  IPoint2 onGizmo = Screen(20, 0);
  EXPECT_EQ(bomb->Display(0, node, nullptr, 0), 0);
  EXPECT_FALSE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onGizmo, nullptr));
  // The same calls now get a view that exists but is not alive, the second case each method has to
  // turn away besides null.
  view.SetAlive(false);
  EXPECT_EQ(bomb->Display(0, node, &view, 0), 0);
  EXPECT_FALSE(bomb->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onGizmo, &view));
  SnapInfo snap;
  bomb->Snap(0, node, &snap, &onGizmo, &view);
  EXPECT_FALSE(snap.found);
  view.SetAlive(true);
  // The empty record covers both Display calls above.
  EXPECT_TRUE(Gw().Recorded().empty());
}

TEST_F(BombViewport, AsksForTheLegacyDisplayAndPreparesItsMeshAsLastBuilt) {
  qvBomb_obj* bomb = nullptr;
  INode* node = AddBombNode(&bomb);
  // GetInterface returns a base interface, so the cast confirms that the object really implements
  // the display one.
  auto* display = dynamic_cast<IObjectDisplay2*>(bomb->GetInterface(MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetID(), MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID);
  EXPECT_EQ(display->GetObjectDisplayRequirement(), 1u);
  EXPECT_EQ(bomb->GetInterface(Interface_ID(0x12345678, 1)), nullptr);

  // Viewports draw it through Display.
  EXPECT_EQ(host::DisplayNode(view, node, 0), host::NodeDisplayPath::kLegacy);
  EXPECT_EQ(Gw().Recorded().size(), 1u);

  // Drops earlier preparations, so that the single entry expected below comes from this
  // PrepareDisplay.
  host::ClearDisplayPreparations();
  // The block now says cylinder, but nothing has rebuilt the mesh. PrepareDisplay hands over what
  // is there, so the count is still 363 + 96 = 459.
  bomb->pblock->SetValue(kBombIconType, 0, kBombCylindrical);
  const MaxSDK::Graphics::UpdateDisplayContext ctx(7);
  EXPECT_TRUE(display->PrepareDisplay(ctx));
  ASSERT_EQ(host::DisplayPreparations().size(), 1u);
  const host::DisplayPreparation& p = host::DisplayPreparations()[0];
  // The address is compared: the bomb's own mesh is handed over, not a copy, so it must outlive
  // its use by the display.
  EXPECT_EQ(p.mesh, &bomb->iconMesh);
  EXPECT_EQ(p.numVerts, 363 + 96);  // the sphere of the last Display, not yet the cylinder
  EXPECT_EQ(p.time, 7);
  EXPECT_TRUE(p.defaultContext);
  MaxSDK::Graphics::UpdateNodeContext nodeCtx(node);
  MaxSDK::Graphics::IRenderItemContainer items;
  // Reports success yet adds no items, which leaves the drawing to the Display path checked above.
  EXPECT_TRUE(display->UpdatePerNodeItems(ctx, nodeCtx, items));
  EXPECT_EQ(items.GetNumberOfRenderItems(), 0);
}

}  // namespace
