// The viewport: what a display call records, hit testing through the
// projection, node picking, snapping and the recorded display preparation.
#include <gtest/gtest.h>

#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/render_items.h"
#include "host/triobj.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "test_classes.h"

using testing_host::FreshHost;

namespace {

// A square of side 2s centred at the origin in the XY plane: two faces, the
// diagonal edge hidden.
Mesh Square(float s) {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, -s, -s, 0);
  m.setVert(1, s, -s, 0);
  m.setVert(2, s, s, 0);
  m.setVert(3, -s, s, 0);
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  // The flags follow the edges 0-1, 1-2 and 2-0. The diagonal is the last edge of this face but
  // the first edge (0-2) of the other, so the zero stands in a different place in each.
  m.faces[0].setEdgeVisFlags(1, 1, 0);
  m.faces[1].setVerts(0, 2, 3);
  m.faces[1].setEdgeVisFlags(0, 1, 1);
  return m;
}

INode* SquareNode(float s, Point3 at) {
  TriObject* obj = CreateNewTriObject();
  obj->GetMesh() = Square(s);
  INode* n = GetCOREInterface()->CreateObjectNode(obj);
  // Moves the node and leaves the mesh centred on its own origin, so hits have to go through the
  // node's transform.
  n->SetNodeTM(0, TransMatrix(at));
  return n;
}

// A helper whose display draws one of each primitive.
class Marker : public GeomObject {
 public:
  Class_ID ClassID() override { return Class_ID(0x51a10077, 0); }
  RefTargetHandle Clone(RemapDir&) override { return new Marker; }
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int) override {
    GraphicsWindow* gw = vpt->getGW();
    // Set before drawing, because the recorded points are in object space and the transform is
    // what takes them to world space.
    gw->setTransform(inode->GetObjectTM(t));
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_GIZMOS));
    Point3 line[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
    gw->polyline(3, line, nullptr, TRUE, nullptr);
    // Affects only what is drawn from here on; the polyline already recorded keeps the gizmo
    // colour.
    gw->setColor(LINE_COLOR, 0.0f, 1.0f, 0.0f);
    gw->marker(&line[1], DOT_MRKR);
    gw->text(&line[2], L"tip");
    return 1;
  }
};

class ViewportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshHost();
    // An identity view at one pixel per unit, with the world origin at screen (320, 240) and y
    // pointing up. World (x, y, 0) is therefore at (320 + x, 240 - y), which the screen figures in
    // these tests rely on.
    view.SetView(Matrix3(), 1.0f);
    host::SetSnapSettings({});
  }
  ViewExp view;
};

}  // namespace

TEST_F(ViewportTest, RecordsWhatADisplayCallDrew) {
  Marker* m = new Marker;
  INode* node = GetCOREInterface()->CreateObjectNode(m);
  node->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
  ASSERT_EQ(m->Display(0, node, &view, 0), 1);

  const auto& rec = view.getGW()->Recorded();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].kind, host::GwPrimitive::kPolyline);
  EXPECT_TRUE(rec[0].closed);
  EXPECT_EQ(rec[0].color, GetUIColor(COLOR_GIZMOS));
  // The third point (10, 10, 0) moved by the node's (5, 0, 0).
  EXPECT_EQ(rec[0].WorldPoints()[2], Point3(15, 10, 0));
  EXPECT_FALSE(rec[0].picking);
  EXPECT_EQ(rec[1].kind, host::GwPrimitive::kMarker);
  EXPECT_EQ(rec[1].marker, DOT_MRKR);
  EXPECT_EQ(rec[1].color, Point3(0, 1, 0));
  EXPECT_EQ(rec[2].kind, host::GwPrimitive::kText);
  EXPECT_EQ(rec[2].text, L"tip");

  // The top view puts world (15, 10) 15 pixels right of and 10 above the centre.
  EXPECT_EQ(view.MapWorldToScreen(Point3(15, 10, 0)), IPoint2(335, 230));
  view.SetAlive(false);
  EXPECT_EQ(view.getGW(), nullptr);
}

TEST_F(ViewportTest, PointRegionsHitWithinTheirTolerance) {
  GraphicsWindow* gw = view.getGW();
  Point3 seg[2] = {{-50, 0, 0}, {50, 0, 0}};  // screen y 240, x 270..370
  // The tolerance of 4 is inclusive: 4 pixels below the line hits and 5 misses. Past the right end
  // at x = 370 the distance is to the end point, so (374, 240) hits at 4, while (375, 243) is
  // nearly 6 away.
  struct Case {
    IPoint2 at;
    bool hit;
    DWORD dist;
  } cases[] = {{{320, 240}, true, 0}, {{320, 244}, true, 4}, {{320, 245}, false, 0}, {{374, 240}, true, 4},
               {{375, 243}, false, 0}};
  for (const Case& c : cases) {
    HitRegion hr;
    IPoint2 p = c.at;
    MakeHitRegion(hr, HITTYPE_POINT, TRUE, 4, &p);
    gw->setHitRegion(&hr);
    // GW_PICK turns the drawing call below into a hit test against the region. The hit code is
    // then cleared, because the window is shared by all cases and would otherwise still hold the
    // last hit.
    gw->setRndLimits(GW_WIREFRAME | GW_PICK);
    gw->clearHitCode();
    gw->polyline(2, seg, nullptr, FALSE, nullptr);
    EXPECT_EQ(gw->checkHitCode() != FALSE, c.hit) << c.at.x << "," << c.at.y;
    if (c.hit) {
      EXPECT_EQ(gw->getHitDistance(), c.dist);
    }
  }
  EXPECT_TRUE(gw->Recorded().back().picking);
}

TEST_F(ViewportTest, BoxRegionsCrossOrEncloseAndMeshesHitByEdgesOrFaces) {
  const Mesh sq = Square(10);  // screen x 310..330, y 230..250
  GraphicsWindow* gw = view.getGW();
  // Returns whether the mesh was hit by the rectangle with corners a and b. The cast is needed
  // because select is not a const method.
  auto box_hit = [&](IPoint2 a, IPoint2 b, int crossing) {
    HitRegion hr;
    IPoint2 p[2] = {a, b};
    MakeHitRegion(hr, HITTYPE_BOX, crossing, 0, p);
    return const_cast<Mesh&>(sq).select(gw, gw->getMaterial(), &hr) != 0;
  };
  EXPECT_TRUE(box_hit({300, 220}, {340, 260}, FALSE));   // encloses it
  EXPECT_FALSE(box_hit({315, 220}, {340, 260}, FALSE));  // cuts it: window mode wants it whole
  EXPECT_TRUE(box_hit({315, 220}, {340, 260}, TRUE));    // cuts it: crossing is enough
  EXPECT_FALSE(box_hit({0, 0}, {100, 100}, TRUE));
  EXPECT_TRUE(box_hit({318, 238}, {322, 242}, TRUE));    // inside a face, no edge crossed
  EXPECT_EQ(gw->getRndLimits() & GW_PICK, 0u);           // select leaves the limits as they were

  // Sets the drawing limits first, since select reads them to decide whether faces, visible edges
  // or all edges can be hit.
  auto point_hit = [&](IPoint2 p, DWORD limits) {
    gw->setRndLimits(limits);
    HitRegion hr;
    MakeHitRegion(hr, HITTYPE_POINT, TRUE, 2, &p);
    return const_cast<Mesh&>(sq).select(gw, gw->getMaterial(), &hr) != 0;
  };
  // This point is world (5, 5), on the hidden diagonal and 5 pixels from the nearest outer edge.
  // With a tolerance of 2, only the face can answer here.
  EXPECT_TRUE(point_hit({325, 235}, GW_Z_BUFFER));                    // shaded: the face hits
  EXPECT_FALSE(point_hit({325, 235}, GW_WIREFRAME));                  // wireframe: only edges
  EXPECT_FALSE(point_hit({320, 240}, GW_WIREFRAME | GW_EDGES_ONLY));  // the hidden diagonal
  EXPECT_TRUE(point_hit({320, 240}, GW_WIREFRAME | GW_ALL_EDGES));
  EXPECT_TRUE(point_hit({330, 240}, GW_WIREFRAME | GW_EDGES_ONLY));
}

TEST_F(ViewportTest, SceneHitTestsLogTheNearestNodeAndHonourFilters) {
  INode* a = SquareNode(10, Point3(0, 0, 0));
  INode* b = SquareNode(10, Point3(25, 0, 0));
  // Node picking works through the interface's own active viewport and not the fixture's, so that
  // one needs the same simple view.
  ViewExp& vpt = GetCOREInterface()->GetActiveViewExp();
  vpt.SetView(Matrix3(), 1.0f);
  IPoint2 between(333, 240);  // 3 px from a's right edge, 2 px from b's left edge
  // Both squares are near enough to be logged; the closest hit then decides between them.
  EXPECT_EQ(vpt.HitTestScene(HITTYPE_POINT, TRUE, 0, &between), 2);
  EXPECT_EQ(vpt.GetClosestHit(), b);
  EXPECT_EQ(GetCOREInterface()->PickNode(host::ViewportWindow(), between), b);

  struct OnlyA : PickNodeCallback {
    INode* a;
    BOOL Filter(INode* n) override { return n == a; }
  } only_a;
  only_a.a = a;
  // The filter rules out b although it is nearer, so the farther node is returned.
  EXPECT_EQ(GetCOREInterface()->PickNode(host::ViewportWindow(), between, &only_a), a);
  a->Freeze(true);
  EXPECT_EQ(GetCOREInterface()->PickNode(host::ViewportWindow(), between, &only_a), nullptr);
  GetCOREInterface()->SelectNode(b);
  // Nothing is left to hit: b is selected, which this flag excludes, and a is still frozen.
  EXPECT_EQ(vpt.HitTestScene(HITTYPE_POINT, TRUE, HIT_UNSELONLY, &between), 0);
}

TEST_F(ViewportTest, SnapPointFindsThePlaneTheGridOrAnObjectVertex) {
  SquareNode(10, Point3(40, 0, 5));  // a corner at world (50, 10, 5), screen (370, 230)
  IPoint2 out;
  // Off: the plane point under the cursor.
  EXPECT_EQ(view.SnapPoint(IPoint2(333, 240), out, nullptr, SNAP_IN_PLANE), Point3(13, 0, 0));
  EXPECT_EQ(out, IPoint2(333, 240));

  host::SetSnapSettings({true, 10.0f, true, 8});
  // The cursor is over (13, 4, 0), which rounds to the grid point (10, 0, 0). The returned screen
  // point moves with it, to (330, 240).
  EXPECT_EQ(view.SnapPoint(IPoint2(333, 236), out, nullptr, SNAP_IN_PLANE), Point3(10, 0, 0));
  EXPECT_EQ(out, IPoint2(330, 240));
  // Near the corner: the vertex, in 3D or dropped onto the plane.
  EXPECT_EQ(view.SnapPoint(IPoint2(366, 233), out, nullptr, SNAP_IN_3D), Point3(50, 10, 5));
  EXPECT_EQ(view.SnapPoint(IPoint2(366, 233), out, nullptr, SNAP_IN_PLANE), Point3(50, 10, 0));
  EXPECT_EQ(out, IPoint2(370, 230));
  // In a plane raised by 5 and turned, the result is in its coordinates.
  const Matrix3 plane = RotateZMatrix(1.0f) * TransMatrix(Point3(0, 0, 5));
  // The call takes a pointer to a matrix that can be changed, so it gets a copy and the original
  // stays fixed for the check below.
  Matrix3 given = plane;
  const Point3 in_plane = view.SnapPoint(IPoint2(366, 233), out, &given, SNAP_IN_PLANE);
  EXPECT_NEAR(in_plane.z, 0.0f, 1e-4f);
  // Taking the result back through the plane's matrix must give the corner again. Its local z is
  // near zero because the corner lies at the plane's height of 5.
  EXPECT_LT(Length(plane.PointTransform(in_plane) - Point3(50, 10, 5)), 1e-3f);
}

TEST_F(ViewportTest, HitLogsKeepOrderAndFindTheClosest) {
  view.LogHit(nullptr, nullptr, 5, 1);
  view.LogHit(nullptr, nullptr, 2, 2, new HitData);
  view.LogHit(nullptr, nullptr, 2, 3);
  HitLog& log = view.GetSubObjHitList();
  ASSERT_EQ(log.Count(), 3);
  EXPECT_EQ(log.First()->hitInfo, 1u);
  EXPECT_EQ(log.First()->Next()->Next()->hitInfo, 3u);
  EXPECT_EQ(log.First()->Next()->Next()->Next(), nullptr);
  // Hits 2 and 3 are both at distance 2, and the one logged first wins the tie.
  EXPECT_EQ(log.ClosestHit()->hitInfo, 2u);
  view.ClearSubObjHitList();
  EXPECT_EQ(view.NumSubObjHits(), 0);
  // The log was taken by reference, so it sees the list being emptied.
  EXPECT_EQ(log.ClosestHit(), nullptr);
}

TEST_F(ViewportTest, MeshDisplayPreparationIsRecorded) {
  using namespace MaxSDK::Graphics;
  host::ClearDisplayPreparations();
  Mesh m = Square(1);
  auto* disp = static_cast<IMeshDisplay2*>(m.GetInterface(IMESH_DISPLAY2_INTERFACE_ID));
  ASSERT_NE(disp, nullptr);
  EXPECT_EQ(m.GetInterface(Interface_ID(1, 2)), nullptr);
  GenerateMeshRenderItemsContext ctx;
  // The time of 160 is given only here, so finding it in the record shows that it travelled
  // through the context.
  ctx.GenerateDefaultContext(UpdateDisplayContext(160));
  EXPECT_TRUE(disp->PrepareDisplay(ctx));
  ASSERT_EQ(host::DisplayPreparations().size(), 1u);
  EXPECT_EQ(host::DisplayPreparations()[0].mesh, &m);
  EXPECT_EQ(host::DisplayPreparations()[0].numFaces, 2);
  EXPECT_EQ(host::DisplayPreparations()[0].time, 160);
  EXPECT_TRUE(host::DisplayPreparations()[0].defaultContext);
  // A copy has its own interface, bound to the copy.
  Mesh copy = m;
  EXPECT_NE(copy.GetInterface(IMESH_DISPLAY2_INTERFACE_ID), disp);
}

namespace {

// Picks one node, as a plug-in's "pick object" button does.
class PickOne : public PickModeCallback {
 public:
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) override {
    // The pick leaves its hits logged in the viewport, and Pick below reads the closest of them.
    // Pick is therefore only meaningful straight after a successful hit test.
    return ip->PickNode(hWnd, m, nullptr) ? TRUE : FALSE;
  }
  BOOL Pick(IObjParam*, ViewExp* vpt) override {
    picked = vpt->GetClosestHit();
    // TRUE ends the mode after a single pick.
    return TRUE;
  }
  void EnterMode(IObjParam*) override { ++entered; }
  void ExitMode(IObjParam*) override { ++exited; }
  INode* picked = nullptr;
  int entered = 0;
  int exited = 0;
};

}  // namespace

TEST_F(ViewportTest, APickModePicksTheNodeUnderThePoint) {
  SquareNode(10, Point3(-30, 0, 0));
  INode* right = SquareNode(10, Point3(30, 20, 0));  // screen x 340..360, y 210..230
  GetCOREInterface()->GetActiveViewExp().SetView(Matrix3(), 1.0f);
  PickOne pick;
  Interface* ip = GetCOREInterface();
  ip->SetPickMode(&pick);
  EXPECT_EQ(ip->GetCurPickMode(), &pick);
  EXPECT_EQ(pick.entered, 1);
  // The squares cover screen x 280..300 and 340..360, so this click is 20 pixels from either one.
  EXPECT_FALSE(host::ClickPickMode(IPoint2(320, 240)));  // empty space: the mode stays
  EXPECT_EQ(ip->GetCurPickMode(), &pick);
  EXPECT_TRUE(host::ClickPickMode(IPoint2(345, 225)));
  EXPECT_EQ(pick.picked, right);
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);
  EXPECT_EQ(pick.exited, 1);

  // Another mode ends the one before; a right click ends the mode.
  PickOne second;
  ip->SetPickMode(&pick);
  ip->SetPickMode(&second);
  // The first exit came from the successful pick, the second from being replaced by the other
  // mode.
  EXPECT_EQ(pick.exited, 2);
  host::RightClickPickMode();
  EXPECT_EQ(ip->GetCurPickMode(), nullptr);
  EXPECT_EQ(second.exited, 1);
}

TEST_F(ViewportTest, ACentreMarkIsThreeAxisLinesThroughTheBoxCentre) {
  GraphicsWindow* gw = view.getGW();
  DrawLineProc lines(gw);
  lines.SetLineColor(1.0f, 0.0f, 0.0f);
  // The centre of this box is (1, 0, -1). Each line runs the full length of the box along one axis
  // and keeps the centre's other two coordinates, so the x line goes from (-1, 0, -1) to (3, 0,
  // -1).
  DrawCenterMark(lines, Box3(Point3(-1, -2, -3), Point3(3, 2, 1)));
  const auto& rec = gw->Recorded();
  ASSERT_EQ(rec.size(), 3u);
  EXPECT_EQ(rec[0].points, (std::vector<Point3>{{-1, 0, -1}, {3, 0, -1}}));
  EXPECT_EQ(rec[2].points, (std::vector<Point3>{{1, 0, -3}, {1, 0, 1}}));
  EXPECT_EQ(rec[1].color, Point3(1, 0, 0));
  gw->ClearRecorded();
  // A box built without corners is empty and has no centre, so nothing may be drawn. The record
  // was cleared just before, so that the check sees this call alone.
  DrawCenterMark(lines, Box3());
  EXPECT_TRUE(gw->Recorded().empty());
}
