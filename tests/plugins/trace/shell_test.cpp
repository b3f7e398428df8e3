// Border loops and the shell on small hand-made images: loops along the
// open borders of a region, back faces and side walls with their map
// coordinates, frame corners, element records and Esc.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/mesh_adjacency.h"
#include "host/win.h"
#include "stages/border_loops.h"
#include "stages/region_edits.h"
#include "stages/shell.h"
#include "support/host_fixtures.h"
#include "trace_fixture.h"

namespace {

// The interior of a mask as a mesh of its own (the exterior deleted),
// mapped on channel 1 from its positions.
Mesh InteriorOnly(const MaskGrid& g) {
  Mesh m = g.grid.mesh;
  BitArray exterior = g.grid.exteriorFaces;
  m.DeleteFaceSet(exterior);
  m.DeleteIsoVerts();
  m.setMapSupport(1);
  return m;
}

BitArray AllFaces(const Mesh& m) {
  BitArray set(m.getNumFaces());
  set.SetAll();
  return set;
}

int CountMaterial(const Mesh& m, int mat) {
  int n = 0;
  for (const Face& f : m.faces) n += f.getMatID() == mat ? 1 : 0;
  return n;
}

void ExpectChained(const BorderLoop& loop) {
  for (std::size_t k = 0; k < loop.edges.size(); ++k)
    EXPECT_EQ(loop.edges[k].to, loop.edges[(k + 1) % loop.edges.size()].from) << k;
}

TEST(BorderLoops, FourPixelSquareGivesOneLoopOfEight) {
  MaskGrid g({"....", ".##.", ".##.", "...."});
  // The region's border inside the grid (openOnly off) and, once it is an
  // element of its own, along its open edges: the same loop.
  std::vector<BorderLoop> loops;
  ASSERT_EQ(ExtractBorderLoops(g.grid.mesh, g.grid.interiorFaces, loops, false), 1);
  EXPECT_EQ(loops[0].edges.size(), 8u);
  ExpectChained(loops[0]);
  EXPECT_EQ(ExtractBorderLoops(g.grid.mesh, g.grid.interiorFaces, loops, true), 0);
  Mesh m = g.grid.mesh;
  DetachFacesAsElement(m, g.grid.interiorFaces);
  ASSERT_EQ(ExtractBorderLoops(m, g.grid.interiorFaces, loops, true), 1);
  ASSERT_EQ(loops[0].edges.size(), 8u);
  ExpectChained(loops[0]);
  for (const LoopEdge& e : loops[0].edges) EXPECT_TRUE(g.grid.interiorFaces[e.face]);
  // The walk turns at four corners by a right angle; the start leaves one.
  const LoopEdge& start = loops[0].edges[static_cast<std::size_t>(loops[0].startIndex % 8)];
  const LoopEdge& before = loops[0].edges[static_cast<std::size_t>((loops[0].startIndex + 7) % 8)];
  const Point3 in = m.verts[static_cast<std::size_t>(before.to)] - m.verts[static_cast<std::size_t>(before.from)];
  const Point3 out = m.verts[static_cast<std::size_t>(start.to)] - m.verts[static_cast<std::size_t>(start.from)];
  EXPECT_NEAR(DotProd(in, out), 0.0f, 1e-6f);
  // The region lies to the right of the walk exactly when it is reversed.
  const Point3 c = (m.verts[m.faces[start.face].v[0]] + m.verts[m.faces[start.face].v[1]] +
                    m.verts[m.faces[start.face].v[2]]) / 3.0f;
  EXPECT_EQ(loops[0].reversed, CrossProd(out, c - m.verts[static_cast<std::size_t>(start.from)]).z < 0.0f);
}

TEST(BorderLoops, RegionsTouchingAtOneVertexKeepSeparateLoops) {
  for (const auto& mask : {std::vector<std::string>{"....", ".#..", "..#.", "...."},
                           std::vector<std::string>{"....", "..#.", ".#..", "...."}}) {
    MaskGrid g(mask);
    Mesh m = g.grid.mesh;
    DetachFacesAsElement(m, g.grid.interiorFaces);
    std::vector<BorderLoop> loops;
    ASSERT_EQ(ExtractBorderLoops(m, g.grid.interiorFaces, loops, true), 2);
    for (const BorderLoop& loop : loops) {
      ASSERT_EQ(loop.edges.size(), 4u);
      ExpectChained(loop);
      for (const LoopEdge& e : loop.edges) EXPECT_EQ(e.face / 2, loop.edges[0].face / 2) << "one pixel per loop";
    }
  }
  // No border at all: nothing.
  MaskGrid none({"..", ".."});
  std::vector<BorderLoop> loops(3);
  EXPECT_EQ(ExtractBorderLoops(none.grid.mesh, none.grid.interiorFaces, loops, false), 0);
  EXPECT_TRUE(loops.empty());
}

TEST(BorderLoops, RemoveLoopsAtKeepsTheOthersInOrder) {
  std::vector<BorderLoop> loops(5);
  for (int i = 0; i < 5; ++i) loops[static_cast<std::size_t>(i)].startIndex = i;
  RemoveLoopsAt(loops, {3, 0, 9});
  ASSERT_EQ(loops.size(), 3u);
  EXPECT_EQ(loops[0].startIndex, 1);
  EXPECT_EQ(loops[1].startIndex, 2);
  EXPECT_EQ(loops[2].startIndex, 4);
}

ShellOptions Interior() {
  ShellOptions o;
  o.backMaterial = 6;
  o.sideMaterial = 7;
  return o;
}

TEST(Shell, FourPixelSquareGetsBackFacesAndSideWallsThatCloseIt) {
  MaskGrid g({"....", ".##.", ".##.", "...."});
  const Mesh front = InteriorOnly(g);
  Mesh m = front;
  BitArray set = AllFaces(m);
  std::vector<BorderLoop> loops;
  std::vector<SideMapRecord> sideMaps;
  BuildProgress p;
  ASSERT_TRUE(BuildShell(m, set, loops, sideMaps, Interior(), nullptr, p));
  EXPECT_EQ(set.GetSize(), m.getNumFaces());
  ASSERT_EQ(m.getNumFaces(), 8 + 8 + 16);
  EXPECT_EQ(CountMaterial(m, 6), 8);
  EXPECT_EQ(CountMaterial(m, 7), 16);
  // Back faces are flipped copies of the front faces, on vertices of their own.
  for (int f = 0; f < 8; ++f) {
    const Face& b = m.faces[static_cast<std::size_t>(8 + f)];
    const Face& a = m.faces[static_cast<std::size_t>(f)];
    EXPECT_EQ(m.verts[b.v[0]], m.verts[a.v[0]]);
    EXPECT_EQ(m.verts[b.v[1]], m.verts[a.v[2]]);
    EXPECT_EQ(m.verts[b.v[2]], m.verts[a.v[1]]);
    for (DWORD v : b.v) EXPECT_GE(v, static_cast<DWORD>(front.getNumVerts()));
  }
  // The side walls' 18 map vertices: two pairs at the first step, one at each later one.
  std::set<DWORD> sideMapVerts;
  for (int f = 16; f < 32; ++f)
    for (int k = 0; k < 3; ++k) {
      const DWORD t = m.Map(1).tf[static_cast<std::size_t>(f)].t[k];
      sideMapVerts.insert(t);
      // v is 1 on the front vertex, 0 on the back one.
      const DWORD v = m.faces[static_cast<std::size_t>(f)].v[k];
      EXPECT_EQ(m.Map(1).tv[t].y, v < static_cast<DWORD>(front.getNumVerts()) ? 1.0f : 0.0f);
    }
  EXPECT_EQ(sideMapVerts.size(), 18u);
  EXPECT_EQ(sideMaps.size(), 9u);
  EXPECT_EQ(m.Map(1).getNumVerts(), front.Map(1).getNumVerts() + 9 + 18);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(m, &why)) << why;
  // One record for the element, holding its front and back vertices.
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_TRUE(loops[0].edges.empty());
  EXPECT_EQ(loops[0].frontVerts.size(), 9u);
  EXPECT_EQ(loops[0].backVerts.size(), 9u);
  // Closed, and wound outward: pushed back by 1, it holds the region's area times 1.
  EXPECT_TRUE(qvtest::HostMeshIsClosed(m, &why)) << why;
  for (int v : loops[0].backVerts) m.verts[static_cast<std::size_t>(v)].z = -1.0f;
  EXPECT_NEAR(qvtest::HostSignedVolume(m), 4.0 / 16.0, 1e-6);
}

TEST(Shell, AClosedSurfaceGetsBackFacesOnly) {
  Mesh m = qvtest::MakeHostUnitCube();
  for (Face& f : m.faces) f.setMatID(0);
  BitArray set = AllFaces(m);
  std::vector<BorderLoop> loops(2);
  std::vector<SideMapRecord> sideMaps;
  BuildProgress p;
  ASSERT_TRUE(BuildShell(m, set, loops, sideMaps, Interior(), nullptr, p));
  EXPECT_TRUE(loops.empty());
  EXPECT_TRUE(sideMaps.empty());
  EXPECT_EQ(m.getNumFaces(), 24);
  EXPECT_EQ(CountMaterial(m, 6), 12);
}

TEST(Shell, TheEdgeDownFromTheTopLeftCornerBelongsToTheLeftSideWhenTheTopIsExtended) {
  for (float top : {0.0f, 5.0f}) {
    SCOPED_TRACE(top);
    MaskGrid g({"...", "...", "..."});
    Mesh m = g.grid.mesh;
    FrameCorners corners{g.V(0, 0), g.V(3, 0), g.V(3, 3), g.V(0, 3), -1, -1, -1, -1};
    std::vector<CornerSideRecord> cornerSides;
    const ShellFrame frame{&corners, &g.grid.frameVerts, &cornerSides};
    ShellOptions o;
    o.extendTop = top;
    o.backMaterial = 8;
    o.sideMaterial = 9;
    BitArray set = g.grid.exteriorFaces;
    std::vector<BorderLoop> loops;
    std::vector<SideMapRecord> sideMaps;
    BuildProgress p;
    ASSERT_TRUE(BuildShell(m, set, loops, sideMaps, o, &frame, p));
    // The two side faces on the edge from corner 0 (-0.5, 0.5) down to (-0.5, 1/6).
    int found = 0;
    for (const Face& f : m.faces) {
      int onEdge = 0;
      for (DWORD v : f.v) {
        const Point3& q = m.verts[v];
        if (std::fabs(q.x + 0.5f) < 1e-6f && (std::fabs(q.y - 0.5f) < 1e-6f || std::fabs(q.y - 1.0f / 6) < 1e-6f)) ++onEdge;
      }
      if (onEdge < 3 || f.getMatID() < 9) continue;
      ++found;
      EXPECT_EQ(f.getMatID(), top > 0 ? 13 : 11);
    }
    EXPECT_EQ(found, 2);
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(corners[static_cast<std::size_t>(4 + k)], g.grid.mesh.getNumVerts()) << "back copy of corner " << k;
      EXPECT_EQ(m.verts[static_cast<std::size_t>(corners[static_cast<std::size_t>(4 + k)])],
                m.verts[static_cast<std::size_t>(corners[static_cast<std::size_t>(k)])]);
    }
    // Two records per corner, one per edge leaving it.
    EXPECT_EQ(cornerSides.size(), 8u);
    // Side walls of the frame map u along their side.
    EXPECT_EQ(CountMaterial(m, 9) + CountMaterial(m, 11) + CountMaterial(m, 13) + CountMaterial(m, 15) +
                  CountMaterial(m, 17),
              2 * 12);
  }
}

TEST(Shell, EscLeavesTheBackFacesWithoutSideWalls) {
  MaskGrid g({"....", ".##.", ".##.", "...."});
  Mesh m = InteriorOnly(g);
  BitArray set = AllFaces(m);
  std::vector<BorderLoop> loops;
  std::vector<SideMapRecord> sideMaps;
  BuildProgress p;
  BeginBuild(p);
  host::TapKey(VK_ESCAPE);
  EXPECT_FALSE(BuildShell(m, set, loops, sideMaps, Interior(), nullptr, p));
  EXPECT_TRUE(p.cancelled);
  EXPECT_EQ(m.getNumFaces(), 16);
  EXPECT_EQ(CountMaterial(m, 7), 0);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].edges.size(), 8u);
}

}  // namespace
