// The cache object in the viewports: what Display draws at object level and
// at the two sub-object levels, its icon, its boxes, the render items of the
// retained display, and what a click or a box hits, whole or per element.
#include <algorithm>
#include <map>

#include "cache_object_fixture.h"
#include "host/graphics_window.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/object_display.h"
#include "host/render_items.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "object/cache_icon.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;
using Kind = host::GwPrimitive::Kind;

constexpr DWORD kShaded = GW_Z_BUFFER | GW_ILLUM;
constexpr DWORD kWire = GW_Z_BUFFER | GW_WIREFRAME;
// Three 2-unit boxes along x.
const std::vector<Point3> kThree = {Point3(0, 0, 0), Point3(10, 0, 0), Point3(20, 0, 0)};

// Fixture for the tests below. A test fills obj and node through Play or AddCacheNode, sets
// parameters on pblock2, evaluates with MeshAt, then calls Draw or ElementHits, which return plain
// lists to compare. A parameter that changes the mesh needs another MeshAt before the next Draw.
class CacheViewport : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    // At this scale a 2-unit box covers 20 pixels, and the 8-unit gap between two neighbours in
    // kThree covers 80, so a click in the middle of a gap is 40 pixels from either box.
    view.SetView(Matrix3(), 10.0f);  // top view, 10 pixels a unit
  }
  void TearDown() override {
    // The retained display switch and the edited object belong to the host, not to this fixture,
    // so a test that left them set would change what the next test draws and hits.
    host::SetRetainedDisplay(false);
    host::SetEditedObject(nullptr);
    CacheObjectScene::TearDown();
  }
  GraphicsWindow& Gw() { return *view.getGW(); }
  // A cache node playing the boxes, evaluated at frame 0.
  INode* Play(const std::vector<Point3>& at, const char* name) {
    node = AddCacheNode(&obj, RecordBoxesAt(name, at));
    MeshAt(node, 0);
    return node;
  }
  // Runs Display once with the given render limits and returns what the window recorded. Display
  // has to return 0 and put the limits back as it found them, since it changes them while it
  // draws. The record is copied out before it is cleared, so one call never sees the primitives of
  // another.
  std::vector<host::GwPrimitive> Draw(DWORD limits, TimeValue t = 0) {
    Gw().ClearRecorded();
    Gw().setRndLimits(limits);
    EXPECT_EQ(obj->Display(t, node, &view, 0), 0);
    EXPECT_EQ(Gw().getRndLimits(), limits);
    std::vector<host::GwPrimitive> out = Gw().Recorded();
    Gw().ClearRecorded();
    return out;
  }
  // Faces of each mesh drawn, -1 for each marker.
  static std::vector<int> Shape(const std::vector<host::GwPrimitive>& rec) {
    std::vector<int> out;
    for (const auto& p : rec) out.push_back(p.kind == Kind::kMesh ? p.faces : p.kind == Kind::kMarker ? -1 : -2);
    return out;
  }
  IPoint2 Screen(const Point3& world) const { return view.MapWorldToScreen(world); }
  // The element indices a sub-object hit test logs.
  std::vector<int> ElementHits(int type, IPoint2* p, int flags = 0) {
    view.ClearSubObjHitList();
    EXPECT_EQ(obj->HitTest(0, node, type, TRUE, flags, p, &view, nullptr), 0);
    std::vector<int> out;
    for (HitRecord* h = view.GetSubObjHitList().First(); h; h = h->Next()) {
      EXPECT_EQ(h->nodeRef, node);
      out.push_back(static_cast<int>(h->hitInfo));
    }
    view.ClearSubObjHitList();
    return out;
  }
  // Level 1 is the elements level and level 2 the gizmo level. The object is made the edited one
  // first, because the level applies to whatever is being edited.
  void Level(int level) {
    host::SetEditedObject(obj);
    GetCOREInterface()->SetSubObjectLevel(level);
  }

  ViewExp view;
  // Both pointers stay null until AddCacheNode has run, directly or through Play, and a second
  // call makes them refer to the newer node. Draw and ElementHits use obj without a check.
  qvCache_obj* obj = nullptr;
  INode* node = nullptr;
};

// ------------------------------------------------------------------ object level

TEST_F(CacheViewport, ObjectLevelDrawsMeshMarkersAndIconAsTheSwitchesSay) {
  const std::wstring file = RecordBoxesAt("vp_switches.qvc", kThree);
  struct {
    const char* name;
    bool withFile, cache, icon, markers, deleteFaces;
    std::vector<int> want;
  } cases[] = {
      {"everything", true, true, true, true, false, {36, -1, -1, 114}},
      {"delete faces hides the markers", true, true, true, true, true, {36, 114}},
      {"markers off", true, true, true, false, false, {36, 114}},
      {"no cache: only the icon", true, false, true, true, false, {114}},
      {"no icon", true, true, false, true, false, {36, -1, -1}},
      {"neither", true, false, false, true, false, {}},
      {"no file: only the icon", false, true, true, true, false, {114}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a node of its own, so no switch or marker carries over from the case before.
    node = AddCacheNode(&obj, c.withFile ? file : std::wstring());
    obj->pblock2->SetValue(kVpDisplayCache, 0, c.cache ? 1 : 0);
    obj->pblock2->SetValue(kVpDisplayIcon, 0, c.icon ? 1 : 0);
    obj->pblock2->SetValue(kVpShowMarkers, 0, c.markers ? 1 : 0);
    obj->pblock2->SetValue(kVpDeleteObjects, 0, c.deleteFaces ? 1 : 0);
    obj->pblock2->SetValue(kIconSize, 0, 5.0f);
    // The evaluation comes before the markers are put in by hand, because a mesh build writes
    // markerTransforms itself and would replace them.
    MeshAt(node, 0);
    // Two hidden elements' places, as the mesh build leaves them.
    if (c.withFile) obj->markerTransforms = {TransMatrix(Point3(3, 4, 0)), TransMatrix(Point3(-6, 0, 2))};
    const auto rec = Draw(kShaded);
    EXPECT_EQ(Shape(rec), c.want);
    for (const auto& p : rec)
      if (p.kind == Kind::kMarker) {
        EXPECT_EQ(p.marker, X_MRKR);
        EXPECT_EQ(p.rndLimits, 0x200001u);
      }
    // Of the expected lists only the first has four entries, so this picks the case where the two
    // markers sit at 1 and 2, between the mesh and the icon. They must come in the order of
    // markerTransforms.
    if (c.want.size() == 4) {
      EXPECT_EQ(rec[1].WorldPoints()[0], Point3(3, 4, 0));
      EXPECT_EQ(rec[2].WorldPoints()[0], Point3(-6, 0, 2));
    }
  }
}

TEST_F(CacheViewport, WireframeViewsDrawInTheFrozenSelectionOrWireColour) {
  Play(kThree, "vp_colours.qvc");
  node->SetWireColor(RGB(0, 255, 0));
  // The selection and freeze colours are read from the host instead of being written out, so the
  // test holds whatever the user interface colours are. Green matches the wire colour set just
  // above.
  const Point3 green(0, 1, 0), sel = GetUIColor(COLOR_SELECTION), frozen = GetUIColor(COLOR_FREEZE);
  struct {
    const char* name;
    bool selected, frozen;
    Point3 want;
  } cases[] = {
      {"plain", false, false, green},
      {"selected", true, false, sel},
      {"frozen", false, true, frozen},
      {"frozen and selected", true, true, frozen},
  };
  // A node with three materials still draws with one display material.
  auto* multi = NewDefaultMultiMtl();
  multi->SetNumSubMtls(3);
  node->SetMtl(multi);
  for (const auto& c : cases)
    for (bool forced : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (forced ? ", forced wireframe" : ", wireframe view"));
      // The selection outlives a pass of the loop, so it is cleared before each case; the freeze
      // state is simply set again to the case's value.
      GetCOREInterface()->ClearNodeSelection(FALSE);
      if (c.selected) GetCOREInterface()->SelectNode(node);
      node->Freeze(c.frozen);
      obj->pblock2->SetValue(kVpWireframe, 0, forced ? 1 : 0);
      MeshAt(node, 0);
      const auto rec = Draw(forced ? kShaded : kWire);
      ASSERT_FALSE(rec.empty());
      EXPECT_EQ(rec[0].faces, 36);
      EXPECT_EQ(rec[0].color, c.want);
      EXPECT_EQ(rec[0].diffuse, c.want);
      EXPECT_EQ(rec[0].numMat, 1);
      // A wireframe view keeps its limits untouched. When the parameter forces wireframe in a
      // shaded view, only the bits of the view's limits inside the first mask survive, and the
      // second value is added to them.
      EXPECT_EQ(rec[0].rndLimits, forced ? (kShaded & 0x800020u) | 0x200001u : kWire);
    }
  // Shaded and not forced: the node's own materials, all of them.
  node->Freeze(false);
  obj->pblock2->SetValue(kVpWireframe, 0, 0);
  auto* first = NewDefaultStdMat();
  first->SetDiffuse(Point3(0.25f, 0.5f, 1.0f));
  multi->SetSubMtl(0, first);
  MeshAt(node, 0);
  const auto rec = Draw(kShaded);
  ASSERT_FALSE(rec.empty());
  EXPECT_EQ(rec[0].numMat, 3);
  EXPECT_EQ(rec[0].diffuse, Point3(0.25f, 0.5f, 1.0f));
  EXPECT_EQ(rec[0].rndLimits, kShaded);
}

TEST_F(CacheViewport, ChangingTheIconSizeRebuildsTheIconOnce) {
  node = AddCacheNode(&obj, L"");
  obj->pblock2->SetValue(kIconSize, 0, 10.0f);
  Draw(kShaded);
  ASSERT_NE(obj->iconMesh, nullptr);
  // Vertex 100 has x and y of 0.49983 at size 1, so size 10 gives 4.9983 and size 20 gives 9.9966.
  EXPECT_EQ(obj->iconMesh->verts[100], Point3(4.9983f, 4.9983f, 0.0f));
  // A mark that only a rebuild takes away.
  obj->iconMesh->verts[0] = Point3(99, 99, 99);
  // The size has not changed, so the mesh must be reused and the mark must still be there. After
  // the change to 20 the mark has to vanish once and then, set again, survive the next draw.
  Draw(kShaded);
  EXPECT_EQ(obj->iconMesh->verts[0], Point3(99, 99, 99));
  obj->pblock2->SetValue(kIconSize, 0, 20.0f);
  Draw(kShaded);
  EXPECT_NE(obj->iconMesh->verts[0], Point3(99, 99, 99));
  EXPECT_EQ(obj->iconMesh->verts[100], Point3(9.9966f, 9.9966f, 0.0f));
  obj->iconMesh->verts[0] = Point3(99, 99, 99);
  Draw(kShaded);
  EXPECT_EQ(obj->iconMesh->verts[0], Point3(99, 99, 99));
}

TEST_F(CacheViewport, TheIconSitsAtThePivotWithTheNodesMaterials) {
  node = AddCacheNode(&obj, L"");
  obj->pblock2->SetValue(kIconSize, 0, 10.0f);
  node->SetNodeTM(0, TransMatrix(Point3(5, 0, 0)));
  // The object offset moves the object but not the pivot. The icon's matrix below is therefore the
  // node's translation by 5 in x, with no trace of the 7 in z.
  node->SetObjOffsetPos(Point3(0, 0, 7));
  const auto rec = Draw(kShaded);
  ASSERT_EQ(Shape(rec), std::vector<int>{114});
  EXPECT_TRUE(rec[0].tm.Equals(TransMatrix(Point3(5, 0, 0))));
  EXPECT_EQ(rec[0].numMat, 1);
  EXPECT_EQ(rec[0].rndLimits, 0x200001u);
}

// ------------------------------------------------------------------ sub-object levels

TEST_F(CacheViewport, GizmoLevelDrawsThreeCirclesWhateverTheDisplaySwitches) {
  Play(kThree, "vp_gizmo.qvc");
  SetXFormPacket place(TransMatrix(Point3(0, 0, 3)));
  obj->gizmoController->SetValue(0, &place);
  // The gizmo's own matrix and the node's add up: the first circle starts at (40, 0, 0) in its own
  // space, moves by (0, 0, 3) and (100, 0, 0), and is found at (140, 0, 3) in the world.
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  Level(2);
  for (bool cache : {true, false})
    for (bool icon : {true, false}) {
      SCOPED_TRACE(testing::Message() << "cache " << cache << ", icon " << icon);
      obj->pblock2->SetValue(kVpDisplayCache, 0, cache ? 1 : 0);
      obj->pblock2->SetValue(kVpDisplayIcon, 0, icon ? 1 : 0);
      MeshAt(node, 0);
      const auto rec = Draw(kShaded);
      std::vector<host::GwPrimitive> circles;
      for (const auto& p : rec)
        if (p.kind == Kind::kPolyline) circles.push_back(p);
      ASSERT_EQ(circles.size(), 3u);
      EXPECT_EQ(rec.size(), cache ? 4u : 3u);  // the mesh first; never the icon
      const Point3 starts[3] = {Point3(40, 0, 0), Point3(0, 40, 0), Point3(0, 0, 40)};
      for (int k = 0; k < 3; ++k) {
        const auto& c = circles[static_cast<std::size_t>(k)];
        // Seventeen points make 16 segments, the last point repeating the first. Four segments are
        // a quarter of the circle, so point 4 stands at right angles to the start.
        ASSERT_EQ(c.points.size(), 17u);
        EXPECT_EQ(c.color, GetUIColor(COLOR_SELECTION));
        EXPECT_EQ(c.rndLimits, (kShaded & 0x800020u) | 0x200001u);
        EXPECT_TRUE(c.WorldPoints()[0].Equals(starts[k] + Point3(100, 0, 3), 1e-4f));
        EXPECT_TRUE(c.points[16].Equals(c.points[0], 1e-4f));
        for (const Point3& q : c.points) EXPECT_NEAR(Length(q), 40.0f, 1e-3f);
        EXPECT_NEAR(DotProd(c.points[4], starts[k]), 0.0f, 1e-3f);  // a quarter turn on
      }
    }
}

TEST_F(CacheViewport, ElementsLevelDrawsTheBoxesOfShownElementsSelectedFirst) {
  Play(kThree, "vp_elements.qvc");
  node->SetWireColor(RGB(255, 0, 0));
  Level(1);
  // The unknown index must be passed over without a box or a failure. The order expected below is
  // the mesh, then selected element 1 at x = 10, then the unselected elements 0 and 2 at x = 0 and
  // x = 20.
  obj->elementSelection = {1, 7};  // 7: an element the cache does not have
  auto rec = Draw(kShaded);
  ASSERT_EQ(Shape(rec), (std::vector<int>{36, 12, 12, 12}));
  const auto centre = [](const host::GwPrimitive& p) {
    Box3 b;
    for (const Point3& q : p.WorldPoints()) b += q;
    return b.Center();
  };
  EXPECT_TRUE(centre(rec[1]).Equals(Point3(10, 0, 0), 1e-4f));
  EXPECT_EQ(rec[1].diffuse, GetUIColor(COLOR_SELECTION));
  EXPECT_TRUE(centre(rec[2]).Equals(Point3(0, 0, 0), 1e-4f));
  EXPECT_TRUE(centre(rec[3]).Equals(Point3(20, 0, 0), 1e-4f));
  for (int k : {2, 3}) EXPECT_EQ(rec[static_cast<std::size_t>(k)].diffuse, Point3(1, 0, 0));
  for (int k : {1, 2, 3}) {
    EXPECT_EQ(rec[static_cast<std::size_t>(k)].numMat, 1);
    EXPECT_EQ(rec[static_cast<std::size_t>(k)].rndLimits, (kShaded & 0x800020u) | 0x200001u);
  }
  // One box mesh is kept for each element of the cache, and none for the selected index 7.
  EXPECT_EQ(obj->elementBoxMeshes.size(), 3u);
  // In a wireframe view the mesh of an object at a sub-object level takes
  // the frozen colour.
  rec = Draw(kWire);
  ASSERT_EQ(Shape(rec), (std::vector<int>{36, 12, 12, 12}));
  // The node itself is not frozen here; the colour comes from the sub-object level alone.
  EXPECT_EQ(rec[0].diffuse, GetUIColor(COLOR_FREEZE));
  EXPECT_EQ(rec[1].rndLimits, kWire);

  // Hidden before their start: no boxes.
  obj->pblock2->SetValue(kPlayInORT, 0, 0);
  // Draw looks at frame 0, which lies before this start, and with kPlayInORT at 0 the elements do
  // not show there.
  obj->pblock2->SetValue(kPlayStart, 0, 50);
  MeshAt(node, 0);
  rec = Draw(kShaded);
  for (const auto& p : rec) EXPECT_NE(p.faces, 12);

  // Without a readable cache: nothing per element.
  obj->pblock2->SetValue(kFileName, 0, L"missing.qvc");
  MeshAt(node, 0);
  EXPECT_TRUE(Draw(kShaded).empty());
}

// ------------------------------------------------------------------ icon

TEST_F(CacheViewport, IconIs104VerticesAnd114FacesWithItsTellingRows) {
  const std::unique_ptr<Mesh> icon = buildIconMesh(1.0f);
  ASSERT_EQ(icon->getNumVerts(), 104);
  ASSERT_EQ(icon->getNumFaces(), 114);
  const std::map<int, Point3> rows = {{0, Point3(-0.134764f, 0.169883f, 0.171256f)},
                                      {4, Point3(-0.134764f, -0.179998f, -0.434755f)},
                                      {9, Point3(0.134764f, 0.28651f, 0.37326f)},
                                      {22, Point3(0.426364f, 0.426364f, 0.0f)},
                                      {100, Point3(0.49983f, 0.49983f, 0.0f)}};
  for (const auto& [i, p] : rows) EXPECT_TRUE(icon->verts[static_cast<std::size_t>(i)].Equals(p, 1e-5f)) << i;
  // The solid mark's copy lies 0.123 along the tilted plane's normal.
  for (int i = 0; i < 11; ++i)
    EXPECT_TRUE((icon->verts[static_cast<std::size_t>(i + 11)] - icon->verts[static_cast<std::size_t>(i)])
                    .Equals(Point3(0.0f, -0.106512f, 0.061495f), 1e-5f))
        << i;
  // Packs the visibility of the three edges into one number, edge 0 in the lowest bit. A square's
  // two triangles have 3 and 5: face 40 (24, 25, 22) hides its third edge and face 41 (23, 24, 22)
  // its second, and both are the diagonal between 22 and 24.
  const auto edges = [&](int f) {
    const Face& face = icon->faces[static_cast<std::size_t>(f)];
    return face.getEdgeVis(0) | face.getEdgeVis(1) << 1 | face.getEdgeVis(2) << 2;
  };
  struct {
    int face, a, b, c, edges;
  } faces[] = {{0, 0, 1, 12, 3},      {1, 0, 12, 11, 6},     {40, 24, 25, 22, 3},
               {41, 23, 24, 22, 5},   {112, 102, 103, 100, 3}, {113, 101, 102, 100, 5}};
  for (const auto& f : faces) {
    const Face& face = icon->faces[static_cast<std::size_t>(f.face)];
    EXPECT_EQ(face.v[0], DWORD(f.a)) << f.face;
    EXPECT_EQ(face.v[1], DWORD(f.b)) << f.face;
    EXPECT_EQ(face.v[2], DWORD(f.c)) << f.face;
    EXPECT_EQ(edges(f.face), f.edges) << f.face;
  }
  std::map<int, int> histogram;
  for (int f = 0; f < 114; ++f) {
    ++histogram[edges(f)];
    EXPECT_EQ(icon->faces[static_cast<std::size_t>(f)].getSmGroup(), 0u);
    EXPECT_EQ(icon->faces[static_cast<std::size_t>(f)].getMatID(), 0);
  }
  // The counts add up to the 114 faces, so a change to the visibility of a single edge moves a
  // face from one entry to another and fails here.
  EXPECT_EQ(histogram, (std::map<int, int>{{3, 30}, {1, 26}, {2, 24}, {6, 16}, {0, 14}, {4, 2}, {5, 2}}));
  const Box3 box = icon->getBoundingBox();
  EXPECT_TRUE(box.pmin.Equals(Point3(-0.5f, -1.02992f, -0.434755f), 1e-5f));
  EXPECT_TRUE(box.pmax.Equals(Point3(0.5f, 0.49983f, 0.434755f), 1e-5f));
  // The solid mark is closed: each of its edges is in two of its faces.
  std::map<std::pair<DWORD, DWORD>, int> uses;
  for (int f = 0; f < 40; ++f)
    for (int s = 0; s < 3; ++s) {
      const Face& face = icon->faces[static_cast<std::size_t>(f)];
      const DWORD a = face.v[s], b = face.v[(s + 1) % 3];
      // The smaller vertex index goes first, so the two faces that run along an edge in opposite
      // directions count under the same key. Forty closed triangles share 60 edges.
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  for (const auto& [e, n] : uses) EXPECT_EQ(n, 2) << e.first << "-" << e.second;
  // The squares and flat outlines lie in z = 0 and face up, the outlines below the squares.
  for (int f = 40; f < 114; ++f) {
    const Face& face = icon->faces[static_cast<std::size_t>(f)];
    const Point3 a = icon->verts[face.v[0]], b = icon->verts[face.v[1]], c = icon->verts[face.v[2]];
    // A positive z in the normal means the vertices run counterclockwise seen from above, which is
    // what keeps the flat parts facing a top view.
    EXPECT_GT(CrossProd(b - a, c - a).z, 0.0f) << f;
    EXPECT_EQ(a.z, 0.0f);
    if (f >= 42 && f < 112) {
      EXPECT_LE(std::max({a.y, b.y, c.y}), -0.634867f + 1e-5f) << f;
    }
  }
}

TEST_F(CacheViewport, IconSizeScalesEveryVertex) {
  // Zero is still a valid size: the mesh keeps its 104 vertices, collapsed onto the origin. A
  // negative size is different and gives a mesh with no vertices or faces.
  const std::unique_ptr<Mesh> none = buildIconMesh(0.0f);
  ASSERT_EQ(none->getNumVerts(), 104);
  for (const Point3& v : none->verts) EXPECT_EQ(v, Point3(0, 0, 0));
  const std::unique_ptr<Mesh> empty = buildIconMesh(-1.0f);
  EXPECT_EQ(empty->getNumVerts(), 0);
  EXPECT_EQ(empty->getNumFaces(), 0);
  const std::unique_ptr<Mesh> two = buildIconMesh(2.0f);
  const Box3 box = two->getBoundingBox();
  EXPECT_NEAR(box.pmin.y, -2.05984f, 1e-5f);
  for (int i = 100; i < 104; ++i) {
    EXPECT_NEAR(std::fabs(two->verts[static_cast<std::size_t>(i)].x), 0.99966f, 1e-5f);
    EXPECT_NEAR(std::fabs(two->verts[static_cast<std::size_t>(i)].y), 0.99966f, 1e-5f);
  }
}

// ------------------------------------------------------------------ bounds

TEST_F(CacheViewport, BoundsFollowTheDisplaySwitches) {
  Play(kThree, "vp_bounds.qvc");
  obj->pblock2->SetValue(kIconSize, 0, 10.0f);
  // The boxes are centred on their positions and reach 1 unit each way, so centres from x = 0 to x
  // = 20 span -1 to 21.
  const Box3 meshBox(Point3(-1, -1, -1), Point3(21, 1, 1));
  const Box3 iconBox = buildIconMesh(10.0f)->getBoundingBox();
  ASSERT_FALSE(iconBox.IsEmpty());
  struct {
    const char* name;
    bool cache, icon, boxMode;
    int level;
    Box3 want;
  } cases[] = {
      {"cache and icon", true, true, false, 0, meshBox + iconBox},
      {"cache only", true, false, false, 0, meshBox},
      {"icon only", false, true, false, 0, iconBox},
      {"neither", false, false, false, 0, Box3()},
      {"the gizmo adds nothing", true, true, false, 2, meshBox + iconBox},
      {"box mode", true, false, true, 0, meshBox},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    obj->pblock2->SetValue(kVpDisplayCache, 0, c.cache ? 1 : 0);
    obj->pblock2->SetValue(kVpDisplayIcon, 0, c.icon ? 1 : 0);
    obj->pblock2->SetValue(kVpBoxMode, 0, c.boxMode ? 1 : 0);
    if (c.level) Level(c.level);
    // Both boxes start out empty, so with neither part displayed an empty result shows that the
    // object added nothing to them.
    Box3 local, world;
    obj->GetLocalBoundBox(0, node, &view, local);
    EXPECT_EQ(local.IsEmpty(), c.want.IsEmpty());
    if (!c.want.IsEmpty()) {
      EXPECT_TRUE(local.pmin.Equals(c.want.pmin, 1e-4f));
      EXPECT_TRUE(local.pmax.Equals(c.want.pmax, 1e-4f));
    }
    obj->GetWorldBoundBox(0, node, &view, world);
    EXPECT_EQ(world.IsEmpty(), c.want.IsEmpty());
    // Ends the editing begun by a case with a level, so the next case is back at object level.
    host::SetEditedObject(nullptr);
  }
  // Away from the origin and offset: the icon stays at the pivot, the mesh
  // follows the object transform.
  obj->pblock2->SetValue(kVpDisplayCache, 0, 0);
  obj->pblock2->SetValue(kVpDisplayIcon, 0, 1);
  node->SetNodeTM(0, TransMatrix(Point3(50, 0, 0)));
  node->SetObjOffsetPos(Point3(0, 0, 7));
  Box3 local, world;
  obj->GetLocalBoundBox(0, node, &view, local);
  // The local box is in object space, which lies 7 above the pivot, so an icon at the pivot
  // appears 7 lower there. In the world box the 7 is gone and only the node's 50 in x remains.
  EXPECT_TRUE(local.pmin.Equals(iconBox.pmin - Point3(0, 0, 7), 1e-4f));
  obj->GetWorldBoundBox(0, node, &view, world);
  EXPECT_TRUE(world.pmin.Equals(iconBox.pmin + Point3(50, 0, 0), 1e-4f));
  EXPECT_TRUE(world.pmax.Equals(iconBox.pmax + Point3(50, 0, 0), 1e-4f));
  // The object is valid for the asked instant alone, so it is evaluated anew at each time, even
  // where nothing seems to move.
  for (TimeValue t : {0, 17, 4800}) EXPECT_EQ(obj->ObjectValidity(t), Interval(t, t));
}

// ------------------------------------------------------------------ retained display

TEST_F(CacheViewport, RetainedDisplayPreparesTheMeshOnlyWhenTheCacheIsShown) {
  Play(kThree, "vp_retained.qvc");
  auto* display = dynamic_cast<MaxSDK::Graphics::IObjectDisplay2*>(
      obj->GetInterface(MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID));
  ASSERT_NE(display, nullptr);
  EXPECT_EQ(display->GetObjectDisplayRequirement(), 1u);
  EXPECT_EQ(obj->GetInterface(Interface_ID(0x12345678, 1)), nullptr);

  host::ClearDisplayPreparations();
  const MaxSDK::Graphics::UpdateDisplayContext ctx(0);
  MaxSDK::Graphics::UpdateNodeContext nodeCtx(node);
  MaxSDK::Graphics::IRenderItemContainer items;
  // Starts the container with five items, so that the count of one below proves the update
  // replaces what was there instead of adding to it.
  items.AddRenderItems(5);
  EXPECT_TRUE(display->PrepareDisplay(ctx));
  ASSERT_EQ(host::DisplayPreparations().size(), 1u);
  EXPECT_EQ(host::DisplayPreparations()[0].mesh, &obj->mesh);
  EXPECT_EQ(host::DisplayPreparations()[0].numFaces, 36);
  EXPECT_TRUE(host::DisplayPreparations()[0].defaultContext);
  EXPECT_TRUE(display->UpdatePerNodeItems(ctx, nodeCtx, items));
  EXPECT_EQ(items.GetNumberOfRenderItems(), 1);

  obj->pblock2->SetValue(kVpDisplayCache, 0, 0);
  host::ClearDisplayPreparations();
  // False tells the caller there is nothing to prepare, and the host must not have been asked to
  // prepare the mesh either.
  EXPECT_FALSE(display->PrepareDisplay(ctx));
  EXPECT_TRUE(host::DisplayPreparations().empty());

  // Under the retained display the host prepares the items and still calls
  // Display, which then leaves the mesh to the items.
  obj->pblock2->SetValue(kVpDisplayCache, 0, 1);
  MeshAt(node, 0);
  host::SetRetainedDisplay(true);
  host::ClearDisplayPreparations();
  Gw().ClearRecorded();
  Gw().setRndLimits(kShaded);
  // The path is the legacy one with the retained display on or off. What differs is the split of
  // the work: on, one preparation and only the icon from Display; off, no preparation and both
  // mesh and icon from Display.
  EXPECT_EQ(host::DisplayNode(view, node, 0), host::NodeDisplayPath::kLegacy);
  EXPECT_EQ(host::DisplayPreparations().size(), 1u);
  EXPECT_EQ(Shape(Gw().Recorded()), std::vector<int>{114});
  host::SetRetainedDisplay(false);
  Gw().ClearRecorded();
  host::ClearDisplayPreparations();
  EXPECT_EQ(host::DisplayNode(view, node, 0), host::NodeDisplayPath::kLegacy);
  EXPECT_TRUE(host::DisplayPreparations().empty());
  EXPECT_EQ(Shape(Gw().Recorded()), (std::vector<int>{36, 114}));
}

// ------------------------------------------------------------------ picking

TEST_F(CacheViewport, AClickPicksTheMeshTheIconOrAMarker) {
  Play(kThree, "vp_pick.qvc");
  obj->pblock2->SetValue(kIconSize, 0, 1.0f);
  // The marker stands 14 units above the edge of the nearest box, 140 pixels in this view, so a
  // hit there cannot come from the mesh.
  const Point3 marker(0, 15, 0);
  // The icon cases turn the cache off because the box at the origin covers the same spot and would
  // take the click itself. The marker cases turn the icon off. Markers can be hit under the same
  // switches that draw them: shown, and without delete faces.
  struct {
    const char* name;
    Point3 at;
    bool cache, icon, markers, deleteFaces;
    int want;
  } cases[] = {
      {"on a box", Point3(10, 0, 0), true, true, true, false, 1},
      {"between the boxes", Point3(5, 0, 0), true, true, true, false, 0},
      {"a box not shown", Point3(10, 0, 0), false, true, true, false, 0},
      {"on the icon", Point3(0.3f, 0.3f, 0.0f), false, true, true, false, 1},
      {"on the icon, icon off", Point3(0.3f, 0.3f, 0.0f), false, false, true, false, 0},
      {"on a marker", marker, true, false, true, false, 1},
      {"on a marker, markers off", marker, true, false, false, false, 0},
      {"on a marker, delete faces on", marker, true, false, true, true, 0},
  };
  for (bool retained : {false, true})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (retained ? ", retained display" : ""));
      host::SetRetainedDisplay(retained);
      obj->pblock2->SetValue(kVpDisplayCache, 0, c.cache ? 1 : 0);
      obj->pblock2->SetValue(kVpDisplayIcon, 0, c.icon ? 1 : 0);
      obj->pblock2->SetValue(kVpShowMarkers, 0, c.markers ? 1 : 0);
      obj->pblock2->SetValue(kVpDeleteObjects, 0, c.deleteFaces ? 1 : 0);
      MeshAt(node, 0);
      // Set after MeshAt, so that an evaluation does not replace the marker.
      obj->markerTransforms = {TransMatrix(marker)};
      Gw().setRndLimits(kShaded);
      IPoint2 p = Screen(c.at);
      EXPECT_EQ(obj->HitTest(0, node, HITTYPE_POINT, FALSE, 0, &p, &view), c.want);
      EXPECT_EQ(Gw().getRndLimits(), kShaded);
    }
}

TEST_F(CacheViewport, ElementHitsAreLoggedInOrderAndHonourTheSelectionFlags) {
  Play(kThree, "vp_element_hits.qvc");
  // The corners enclose all three boxes with room to spare, so any element left out of a result
  // was dropped by the selection flags and not by its place.
  IPoint2 box[2] = {Screen(Point3(-5, -5, 0)), Screen(Point3(25, 5, 0))};
  for (bool retained : {false, true}) {
    SCOPED_TRACE(retained ? "retained display" : "legacy display");
    host::SetRetainedDisplay(retained);
    // Without a flag the selection plays no part and 0, 1 and 2 are all logged. HIT_SELONLY leaves
    // 1 and HIT_UNSELONLY leaves 0 and 2; the index 9 never turns up as a hit.
    obj->elementSelection = {1, 9};  // 9: not in the cache
    EXPECT_EQ(ElementHits(HITTYPE_BOX, box), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(ElementHits(HITTYPE_BOX, box, HIT_SELONLY), std::vector<int>{1});
    EXPECT_EQ(ElementHits(HITTYPE_BOX, box, HIT_UNSELONLY), (std::vector<int>{0, 2}));
    // The box around x = 10 ends at x = 11, so this point lies right on its edge and must still
    // hit element 1, while the middle of the gap hits nothing.
    IPoint2 edge = Screen(Point3(11, 0, 0));
    EXPECT_EQ(ElementHits(HITTYPE_POINT, &edge), std::vector<int>{1});
    IPoint2 gap = Screen(Point3(5, 0, 0));
    EXPECT_TRUE(ElementHits(HITTYPE_POINT, &gap).empty());
  }
  // With no cache to read there are no elements to hit, and HitTest still has to return 0, as
  // ElementHits checks. The retained display is still on here from the last pass of the loop.
  obj->pblock2->SetValue(kFileName, 0, L"missing.qvc");
  MeshAt(node, 0);
  EXPECT_TRUE(ElementHits(HITTYPE_BOX, box).empty());
}

}  // namespace
}  // namespace cachetest
