// The middle stages on small hand-made images: classification, border
// chains and their relaxing, region detaches and edge visibility, and the
// interior fracture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "host/crt.h"
#include "host/mesh_adjacency.h"
#include "host/win.h"
#include "support/host_fixtures.h"
#include "stages/border_chains.h"
#include "stages/classify.h"
#include "stages/interior_fracture.h"
#include "stages/pixel_grid.h"
#include "stages/region_edits.h"
#include "stages/remove_optimize.h"
#include "trace_fixture.h"

namespace {

TEST(Classification, ThresholdsAndTheHueCircle) {
  // Hue and saturation tests are off by default, so here the value alone decides: a pixel of value
  // 0.1 is interior whatever its hue.
  ClassifyOptions black;  // interior colour black, value threshold 0.4
  // Hue is measured the short way round a circle of length 1: 0.01 and 0.98 are 0.03 apart, not
  // 0.97, and pass a threshold of 0.05, while 0.9 is 0.08 away and fails. The last row uses 0.5,
  // 0.75 and 0.25, which are exact in binary, so it really tests equality and shows that the
  // threshold itself still counts as interior.
  const struct {
    const char* what;
    ClassifyOptions o;
    PixelHsv c;
    bool interior;
  } cases[] = {
      {"value 0.4", black, {0.5, 1.0, 0.4}, true},
      {"value 0.41", black, {0.0, 0.0, 0.41}, false},
      {"hue and saturation off", black, {0.7, 1.0, 0.1}, true},
      {"hue 0.01 near 0.98", {{0.98, 0.5, 0.5}, true, false, 0.05f}, {0.01, 0.5, 0.5}, true},
      {"hue 0.9 from 0.98", {{0.98, 0.5, 0.5}, true, false, 0.05f}, {0.9, 0.5, 0.5}, false},
      {"hue 0.95 near 0.02", {{0.02, 0.5, 0.5}, true, false, 0.1f}, {0.95, 0.5, 0.5}, true},
      {"saturation on", {{0.0, 0.9, 0.5}, false, true, 0.2f, 0.2f}, {0.0, 0.5, 0.5}, false},
      {"a difference equal to its threshold", {{0.0, 0.0, 0.5}, false, false, 0.2f, 0.2f, 0.25f}, {0.0, 0.0, 0.75}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsInterior(c.c, c.o), c.interior) << c.what;
}

TEST(Classification, FacesGetTheirRegionAndMaterial) {
  MaskGrid g({"#.", ".#"});
  // Pixels are numbered row by row and pixel p owns faces 2p and 2p + 1, so this mask makes pixels
  // 0 and 3 interior, that is faces 0, 1, 6 and 7. Other tests here rely on the same numbering.
  for (int p = 0; p < 4; ++p) {
    const bool in = p == 0 || p == 3;
    for (int f = 2 * p; f < 2 * p + 2; ++f) {
      // Both sets are checked for each face, since they must be complements: a face in neither or
      // in both would fail here.
      EXPECT_EQ(g.grid.interiorFaces[f] != 0, in);
      EXPECT_EQ(g.grid.exteriorFaces[f] != 0, !in);
      EXPECT_EQ(g.grid.mesh.faces[static_cast<std::size_t>(f)].getMatID(), in ? 0 : 1);
    }
  }
  // Disabled: one exterior rectangle of faces 0 and 1.
  ClassifyOptions off;
  off.enabled = false;
  BuildProgress p;
  PixelGrid one;
  // Without an image the grid is a single rectangle, which classification must then put wholly
  // into the exterior set.
  ASSERT_TRUE(BuildPixelGrid(one, nullptr, true, p));
  ASSERT_TRUE(ClassifyPixels(one, off, p));
  EXPECT_EQ(one.exteriorFaces.NumberSet(), 2);
  EXPECT_TRUE(one.interiorFaces.IsEmpty());
}

TEST(BorderChains, OnePixelGivesOneClosedChainOfFive) {
  MaskGrid g({"...", ".#.", "..."});
  std::vector<BorderChain> chains;
  ASSERT_EQ(ExtractBorderChains(g.grid.mesh, chains), 1);
  const BorderChain& c = chains[0];
  // A closed chain repeats its first vertex at the end, so four corners give five entries. The
  // code that walks chains has to allow for that repeat.
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c.front(), c.back());
  const std::set<int> corners(c.begin(), c.end());
  EXPECT_EQ(corners, (std::set<int>{g.V(1, 1), g.V(1, 2), g.V(2, 1), g.V(2, 2)}));
  // Consecutive entries are edge neighbours on the pixel's square.
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    // The grid is one unit wide, so a pixel of this 3 x 3 mask has sides of 1/3. The sum of the
    // absolute differences is 1/3 along a side but 2/3 across the diagonal, so a chain cutting
    // across the pixel would fail.
    const Point3 d = g.grid.mesh.verts[c[k + 1]] - g.grid.mesh.verts[c[k]];
    EXPECT_NEAR(std::fabs(d.x) + std::fabs(d.y), 1.0f / 3.0f, 1e-6f);
  }
  // The grid's own adjacency gives the same.
  const AdjEdgeList ael(g.grid.mesh);
  std::vector<BorderChain> again;
  ExtractBorderChains(g.grid.mesh, again, &ael);
  EXPECT_EQ(again, chains);
}

TEST(BorderChains, NoBorderAndShortPiecesGiveNoChain) {
  for (const auto& rows : {std::vector<std::string>{"..", ".."}, std::vector<std::string>{"##", "##"}}) {
    MaskGrid g(rows);
    // Starts with a leftover chain to show that the result replaces what the vector held instead
    // of adding to it.
    std::vector<BorderChain> chains{{1, 2, 3}};
    // An all-interior grid has its frame as border.
    const int n = ExtractBorderChains(g.grid.mesh, chains);
    EXPECT_EQ(n, rows[0][0] == '#' ? 1 : 0);
    EXPECT_EQ(static_cast<int>(chains.size()), n);
  }
  // An open piece of two edges (three vertices) is dropped.
  Mesh m;
  m.setNumVerts(5);
  m.setNumFaces(3);
  // Face 0 is the interior one and shares edge 0-1 with face 1 and edge 1-2 with face 2, both
  // exterior.
  m.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, -1, 0), Point3(2, 1, 0)};
  m.faces[0].setVerts(0, 1, 2);
  // Edge 2-0 of the interior face is left hidden, so the border is the open piece 0, 1, 2 and does
  // not close into a triangle.
  m.faces[0].setEdgeVisFlags(1, 1, 0);
  m.faces[0].setMatID(0);
  m.faces[1].setVerts(1, 0, 3);
  m.faces[1].setEdgeVisFlags(1, 1, 1);
  m.faces[1].setMatID(1);
  m.faces[2].setVerts(2, 1, 4);
  m.faces[2].setEdgeVisFlags(1, 1, 1);
  m.faces[2].setMatID(1);
  std::vector<BorderChain> chains;
  EXPECT_EQ(ExtractBorderChains(m, chains), 0);
  EXPECT_TRUE(chains.empty());
}

TEST(BorderChains, RelaxKeepsTheFrameAndSmoothsTheSeamOfAClosedChainLikeAnyVertex) {
  MaskGrid g({"....", ".##.", ".##.", "...."});
  std::vector<BorderChain> chains;
  ASSERT_EQ(ExtractBorderChains(g.grid.mesh, chains), 1);
  const BorderChain& c = chains[0];
  // Eight distinct vertices around the square plus the repeated first one, so c[7] is the last
  // distinct vertex and c[8] is c[0] again.
  ASSERT_EQ(c.size(), 9u);
  Mesh relaxed = g.grid.mesh;
  BuildProgress p;
  RelaxChains(relaxed, chains, g.grid.frameVerts, 1, p);
  EXPECT_FALSE(p.cancelled);
  // The seam vertex moves once, between its two neighbours on the ring (the
  // last distinct vertex, not moved yet, and the second), not with itself.
  const std::vector<Point3>& was = g.grid.mesh.verts;
  // A vertex keeps half of its position and takes a quarter from each neighbour. Treating the
  // repeated entry as a neighbour would average the seam with itself, and moving it at both ends
  // of the chain would smooth it twice.
  const Point3 seam = was[c[0]] * 0.5f + (was[c[7]] + was[c[1]]) * 0.25f;
  EXPECT_TRUE(relaxed.verts[c[0]].Equals(seam, 1e-6f));
  // The next vertex uses the seam's new position, the one after it old ones.
  const Point3 second = was[c[1]] * 0.5f + (seam + was[c[2]]) * 0.25f;
  EXPECT_TRUE(relaxed.verts[c[1]].Equals(second, 1e-6f));
  // Two more passes on the mesh that was already relaxed once, three in total.
  RelaxChains(relaxed, chains, g.grid.frameVerts, 2, p);
  // Every corner of the square moves towards the centre, in the plane.
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    EXPECT_EQ(relaxed.verts[c[k]].z, 0.0f);
    // Border vertices lie at -0.25, 0 or 0.25 on either axis. Both coordinates exceed 0.1 in size
    // just at the four corners; the middles of the sides have one coordinate at 0 and are left out
    // of this test.
    if (std::fabs(was[c[k]].x) > 0.1f && std::fabs(was[c[k]].y) > 0.1f) {
      EXPECT_LT(Length(relaxed.verts[c[k]]), Length(was[c[k]]));
    }
  }
  // The square shrank towards its centre and vertices off the chains stayed.
  for (int v = 0; v < relaxed.getNumVerts(); ++v) {
    if (std::find(chains[0].begin(), chains[0].end(), v) == chains[0].end()) {
      EXPECT_EQ(relaxed.verts[v], g.grid.mesh.verts[v]);
    }
  }

  // An interior on the frame: its frame vertices do not move.
  MaskGrid edge({"##.", "##.", "..."});
  ASSERT_EQ(ExtractBorderChains(edge.grid.mesh, chains), 1);
  Mesh moved = edge.grid.mesh;
  RelaxChains(moved, chains, edge.grid.frameVerts, 2, p);
  // Vertex (2, 2) of the grid is a corner of the border and lies off the frame, so it has to move.
  // The repeated entry can count one vertex twice, which is why the total is only compared with 0.
  int changed = 0;
  for (int v : chains[0]) {
    if (edge.grid.frameVerts[v]) EXPECT_EQ(moved.verts[v], edge.grid.mesh.verts[v]) << v;
    else changed += moved.verts[v] == edge.grid.mesh.verts[v] ? 0 : 1;
  }
  EXPECT_GT(changed, 0);
  // Esc stops the relaxing with the cancel flag set.
  BuildProgress esc;
  BeginBuild(esc);
  // The key is tapped after BeginBuild, so it falls inside the build that is to be stopped.
  host::TapKey(VK_ESCAPE);
  Mesh stopped = edge.grid.mesh;
  RelaxChains(stopped, chains, edge.grid.frameVerts, 8, esc);
  EXPECT_TRUE(esc.cancelled);
}

TEST(RegionEdits, DetachMakesAnElementAndEdgeVisibilityFollowsTheMaterials) {
  MaskGrid g({"#.", ".."});
  Mesh m = g.grid.mesh;
  DetachFacesAsElement(m, g.grid.interiorFaces);
  EXPECT_EQ(m.getNumFaces(), 8);
  EXPECT_EQ(m.getNumVerts(), 9 + 3);  // three corners of the pixel were shared
  const AdjEdgeList ael(m);
  const AdjFaceList afl(m, ael);
  // Elements are found through shared edges, so the count of 2 shows that the pixel is really cut
  // loose and not merely marked. Faces 0 and 2 belong to the first two pixels, one on each side of
  // the cut.
  const FaceElementList elems(m, afl);
  EXPECT_EQ(elems.count, 2u);
  EXPECT_NE(elems[0], elems[2]);
  // An empty set has nothing to cut and must add no vertices.
  Mesh same = m;
  DetachFacesAsElement(same, BitArray(8));
  EXPECT_EQ(same.getNumVerts(), m.getNumVerts());

  // Open edges of the set's materials turn visible; inner ones only with autoEdge.
  for (Face& f : m.faces) f.setEdgeVisFlags(0, 0, 1);
  // This set is indexed by material number, not by face: bit 0 selects the interior.
  BitArray interiorOnly(2);
  interiorOnly.Set(0);
  Mesh off = m;
  SetOptimizedEdgeVisibility(off, false, interiorOnly);
  const AdjEdgeList offEdges(off);
  for (int e = 0; e < offEdges.edges.Count(); ++e) {
    const MEdge& me = offEdges.edges[e];
    for (int side = 0; side < 2; ++side) {
      // An edge with one face has UNDEFINED on its other side; that side has no flags to compare.
      if (me.f[side] == UNDEFINED) continue;
      const Face& now = off.faces[me.f[side]];
      const Face& was = m.faces[me.f[side]];
      // The flag is stored in the face, so the edge must first be turned into its position, 0 to
      // 2, within that face.
      const int k = me.EdgeIndex(off.faces.data(), side);
      if (me.f[1] != UNDEFINED) EXPECT_EQ(now.getEdgeVis(k), was.getEdgeVis(k)) << "inner edge " << e;
      else if (now.getMatID() == 0) EXPECT_EQ(now.getEdgeVis(k), 1) << "open interior edge " << e;
      else EXPECT_EQ(now.getEdgeVis(k), was.getEdgeVis(k)) << "open exterior edge " << e;
    }
  }
  // The copy above was used for the run without autoEdge, so this one starts from the same flags.
  SetOptimizedEdgeVisibility(m, true, interiorOnly);
  // The interior pixel's diagonal (visible before) is inner and now hidden.
  EXPECT_EQ(m.faces[0].getEdgeVis(2), 0);
  EXPECT_EQ(m.faces[2].getEdgeVis(2), 1);  // exterior faces keep theirs
}

double Area(const Mesh& m, int mat) {
  // Signed area: a face wound the other way subtracts. The grid covers one unit of area, so a
  // region's expected area is its pixels divided by the pixels of the image, and gaps, overlaps or
  // flipped faces shift the sum.
  double a = 0;
  for (const Face& f : m.faces)
    if (f.getMatID() == mat) a += CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]).z * 0.5;
  return a;
}

int FacesOf(const Mesh& m, int mat) {
  return static_cast<int>(std::count_if(m.faces.begin(), m.faces.end(), [&](const Face& f) { return f.getMatID() == mat; }));
}

TEST(RemoveAndOptimize, RemovingRegions) {
  MaskGrid g({"##..", "##..", "...."});
  // A base for the cases below with the stage switched on but nothing removed or optimised; the
  // cases change single members of copies of it.
  const RemoveOptimizeOptions keep{true, false, false, false, false, 0.1f, true};
  BuildProgress p;
  // The interior goes with its vertices; the exterior stays whole.
  RemoveOptimizeOptions noInterior = keep;
  noInterior.removeInterior = true;
  Mesh m = g.grid.mesh;
  ASSERT_TRUE(RemoveAndOptimize(m, g.grid.interiorFaces, g.grid.exteriorFaces, noInterior, p));
  // Four of the twelve pixels are interior, so 24 - 8 = 16 faces remain. The grid has 5 * 4 = 20
  // vertices, of which the four at the top left touch interior faces alone and go too; those on
  // the border are still used by the exterior.
  EXPECT_EQ(m.getNumFaces(), 16);
  EXPECT_EQ(FacesOf(m, 0), 0);
  EXPECT_EQ(m.getNumVerts(), 20 - 4);  // the vertices only interior faces used
  EXPECT_NEAR(Area(m, 1), 8.0 / 12.0, 1e-6);
  // Both regions removed: nothing left.
  RemoveOptimizeOptions none = keep;
  none.removeInterior = none.removeExterior = true;
  Mesh empty = g.grid.mesh;
  ASSERT_TRUE(RemoveAndOptimize(empty, g.grid.interiorFaces, g.grid.exteriorFaces, none, p));
  EXPECT_EQ(empty.getNumFaces(), 0);
  EXPECT_EQ(empty.getNumVerts(), 0);
  // Disabled: nothing happens.
  RemoveOptimizeOptions off = none;
  // The remove flags stay set in this copy, so the result shows that enabled overrides them.
  off.enabled = false;
  Mesh same = g.grid.mesh;
  ASSERT_TRUE(RemoveAndOptimize(same, g.grid.interiorFaces, g.grid.exteriorFaces, off, p));
  EXPECT_EQ(same.faces, g.grid.mesh.faces);
}

TEST(RemoveAndOptimize, OptimisingOnlyTheInteriorLeavesTheExteriorPerPixel) {
  MaskGrid g({"###.", "###.", "###.", "...."});
  RemoveOptimizeOptions o;
  o.optimizeExterior = false;
  BuildProgress p;
  Mesh m = g.grid.mesh;
  ASSERT_TRUE(RemoveAndOptimize(m, g.grid.interiorFaces, g.grid.exteriorFaces, o, p));
  // Seven exterior pixels keep two faces each. For the interior just an upper limit is tested,
  // because how the merged region is cut into triangles is free; the areas show that its shape is
  // kept.
  EXPECT_EQ(FacesOf(m, 1), 2 * 7);
  EXPECT_LT(FacesOf(m, 0), 2 * 9);
  EXPECT_NEAR(Area(m, 0), 9.0 / 16.0, 1e-6);
  EXPECT_NEAR(Area(m, 1), 7.0 / 16.0, 1e-6);
  // Inner edges of the merged interior are hidden, its outline shown.
  const AdjEdgeList ael(m);
  for (int e = 0; e < ael.edges.Count(); ++e) {
    const MEdge& me = ael.edges[e];
    const Face& f0 = m.faces[me.f[0]];
    // Edges are looked at from their first face, and only when that one is interior: an open edge
    // must show, and one between two interior faces must be hidden.
    if (f0.getMatID() != 0) continue;
    const int k = me.EdgeIndex(m.faces.data(), 0);
    if (me.f[1] == UNDEFINED) {
      EXPECT_EQ(f0.getEdgeVis(k), 1);
    } else if (m.faces[me.f[1]].getMatID() == 0) {
      EXPECT_EQ(f0.getEdgeVis(k), 0);
    }
  }
  // Both optimised: fewer faces of each, the same areas.
  MaskGrid wide({"##....", "##....", "......", "......"});
  Mesh both = wide.grid.mesh;
  // The default options optimise both regions.
  ASSERT_TRUE(RemoveAndOptimize(both, wide.grid.interiorFaces, wide.grid.exteriorFaces, RemoveOptimizeOptions{}, p));
  EXPECT_LT(FacesOf(both, 0), 2 * 4);
  EXPECT_LT(FacesOf(both, 1), 2 * 20);
  EXPECT_NEAR(Area(both, 0), 4.0 / 24.0, 1e-6);
  EXPECT_NEAR(Area(both, 1), 20.0 / 24.0, 1e-6);
}

// Distinct vertices on open edges of faces of material mat.
std::set<int> OpenBorderVerts(const Mesh& m, int mat) {
  const AdjEdgeList ael(m);
  std::set<int> out;
  for (int e = 0; e < ael.edges.Count(); ++e) {
    const MEdge& me = ael.edges[e];
    // An open edge has no second face. A region inside the grid has such edges only after it was
    // detached, because its outline is otherwise shared with the exterior. The set counts a vertex
    // once although two border edges meet there.
    if (me.f[1] != UNDEFINED || m.faces[me.f[0]].getMatID() != mat) continue;
    out.insert(static_cast<int>(me.v[0]));
    out.insert(static_cast<int>(me.v[1]));
  }
  return out;
}

// A stair of three interior pixels: six corners, the stair's inner one
// among them, and the midpoints of its two long sides.
const std::vector<std::string> kStair = {"....", ".##.", ".#..", "...."};

TEST(RemoveAndOptimize, CollinearBorderVerticesGoAndCornersStay) {
  // A 2 x 1 block has six border vertices, four of them corners. Both three-pixel shapes have
  // eight, six of them corners including the inward one; the remaining two lie in the middle of a
  // straight side and are what removeCollinear takes away.
  const struct {
    const char* name;
    std::vector<std::string> mask;
    int corners, withMidpoints;
  } cases[] = {
      {"a 2 x 1 block", {"....", ".##.", "...."}, 4, 6},
      {"a stair", kStair, 6, 8},
      {"at the frame", {"##..", "#...", "...."}, 6, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaskGrid g(c.mask);
    const double area = Area(g.grid.mesh, 0);
    for (bool collinear : {true, false}) {
      Mesh m = g.grid.mesh;
      // Detaching first turns the region's outline into open edges, which OpenBorderVerts counts.
      // The number and order of the faces do not change, so the grid's face sets still fit the
      // mesh.
      DetachFacesAsElement(m, g.grid.interiorFaces);
      RemoveOptimizeOptions o;
      o.removeCollinear = collinear;
      BuildProgress p;
      ASSERT_TRUE(RemoveAndOptimize(m, g.grid.interiorFaces, g.grid.exteriorFaces, o, p));
      std::string why;
      EXPECT_TRUE(qvtest::HostMeshIsConsistent(m, &why)) << why;
      EXPECT_EQ(static_cast<int>(OpenBorderVerts(m, 0).size()), collinear ? c.corners : c.withMidpoints);
      EXPECT_NEAR(Area(m, 0), area, 1e-6);
      // Together the two regions still fill the unit square, so the simplified outline leaves no
      // gap or overlap against the exterior.
      EXPECT_NEAR(Area(m, 0) + Area(m, 1), 1.0, 1e-6);
      for (const Face& f : m.faces) {
        // The z of the normal must be strictly positive, which rejects triangles without area as
        // well as those turned over.
        const Point3 n = CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]);
        EXPECT_GT(n.z, 0.0f);
      }
    }
  }
}

TEST(RemoveAndOptimize, TheCollinearTestTakesTheSharedVertexWhicheverWayTheLoopRuns) {
  MaskGrid g(kStair);
  Mesh m = g.grid.mesh;
  BitArray exterior = g.grid.exteriorFaces;
  // With the exterior gone, the stair's outline is the single border of the mesh, so exactly one
  // loop is expected.
  m.DeleteFaceSet(exterior);
  MNMesh mn(m);
  MNMeshBorder border;
  mn.GetBorder(border);
  ASSERT_EQ(border.Num(), 1);
  // The loop lists edges, not vertices. The vertex to test is the one that two successive edges
  // share, and which end of an edge that is depends on the direction of the walk.
  const Tab<int>& loop = *border.Loop(0);
  Tab<int> reversed;
  for (int k = loop.Count() - 1; k >= 0; --k) reversed.Append(1, &loop[k]);
  BitArray interior(2);
  interior.Set(0);
  // All three vectors are copied while still zero, before the first marking, so none can later
  // show that nothing was marked.
  std::vector<char> forward(static_cast<std::size_t>(mn.numv), 0), backward = forward, none = forward;
  MarkCollinearVertices(mn, loop, interior, forward);
  MarkCollinearVertices(mn, reversed, interior, backward);
  EXPECT_EQ(forward, backward);
  std::vector<Point3> marked;
  for (int v = 0; v < mn.numv; ++v)
    if (forward[static_cast<std::size_t>(v)]) marked.push_back(mn.V(v)->p);
  // The midpoints of the top and the left side; the stair corner is not one.
  ASSERT_EQ(marked.size(), 2u);
  // Pixels are a quarter wide and the grid is centred on the origin. The top side runs from
  // (-0.25, 0.25) to (0.25, 0.25) and the left one down to (-0.25, -0.25), which puts the
  // midpoints at (0, 0.25) and (-0.25, 0). The inward corner is at (0, 0).
  EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [](const Point3& p) { return p.Equals(Point3(0.0f, 0.25f, 0.0f), 1e-6f); }));
  EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [](const Point3& p) { return p.Equals(Point3(-0.25f, 0.0f, 0.0f), 1e-6f); }));
  // A material that is not selected is not looked at.
  BitArray exteriorOnly(2);
  exteriorOnly.Set(1);
  MarkCollinearVertices(mn, loop, exteriorOnly, none);
  EXPECT_EQ(std::count(none.begin(), none.end(), 1), 0);
}

// Region of every grid pixel after a fracture.
std::vector<int> Regions(const PixelGrid& g) {
  // Flattened row by row, so entry p belongs to faces 2p and 2p + 1. A pixel that is in no region
  // holds -1.
  std::vector<int> out;
  for (const auto& row : g.pixels)
    for (const PixelRecord& p : row) out.push_back(p.region);
  return out;
}

// The generator is passed by reference and moves on, so successive calls give different masks,
// while its fixed seed makes a test repeat the same ones with the same library.
std::vector<std::string> RandomMask(std::mt19937& gen, int w, int h, double fill) {
  std::bernoulli_distribution in(fill);
  std::vector<std::string> rows(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
  for (auto& r : rows)
    for (char& c : r) c = in(gen) ? '#' : '.';
  return rows;
}

TEST(InteriorFracture, RoundHalfAway) {
  // The halves are the cases that matter: 2.5 goes to 3 and -2.5 to -3, where rounding to even
  // would give 2 and -2. All these halves are exact in float.
  const std::pair<float, int> cases[] = {{2.5f, 3}, {-2.5f, -3}, {2.49f, 2}, {-0.4f, 0}, {0.0f, 0}, {0.5f, 1}};
  for (auto [x, r] : cases) EXPECT_EQ(RoundHalfAway(x), r) << x;
}

TEST(InteriorFracture, EveryInteriorPixelInOneRegionAndTouchingRegionsApart) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 12; ++trial) {
    // Widths run from 3 to 7, heights from 2 to 5 and fragment sizes from 1 to 4, in changing
    // combinations; trial 11 gives 4 x 5 with size 4.
    const int w = 3 + trial % 5, h = 2 + trial % 4;
    MaskGrid g(RandomMask(gen, w, h, 0.7));
    const int size = 1 + trial % 4;
    host::crt_srand(7);
    BuildProgress p;
    const int regions =
        FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, w, h, size, 30, 99, p);
    const std::vector<int> reg = Regions(g.grid);
    std::map<int, int> count;
    for (int px = 0; px < w * h; ++px) {
      const bool in = g.grid.interiorFaces[2 * px] != 0;
      EXPECT_EQ(reg[px] >= 0, in) << trial << " pixel " << px;
      if (in) {
        EXPECT_LT(reg[px], regions);
        ++count[reg[px]];
      }
    }
    // Each number seen is below regions, so an equal count of distinct numbers means that none is
    // left unused.
    EXPECT_EQ(static_cast<int>(count.size()), regions);
    // No vertex is shared by two regions, nor by a region and the exterior.
    std::map<DWORD, int> owner;
    // The first face that uses a vertex fixes its owner, and a later face with another region
    // fails. Exterior pixels take part with region -1, so a vertex shared between a fragment and
    // the exterior is caught as well.
    for (int px = 0; px < w * h; ++px)
      for (int f = 2 * px; f < 2 * px + 2; ++f)
        for (DWORD v : g.grid.mesh.faces[static_cast<std::size_t>(f)].v) {
          auto [it, fresh] = owner.emplace(v, reg[px]);
          if (!fresh) {
            EXPECT_EQ(it->second, reg[px]) << trial << " vertex " << v;
          }
        }
  }
}

TEST(InteriorFracture, SizesDrawsAndSeeds) {
  const std::vector<std::string> mask = {"####", "##.#", "####"};
  // Fragment size 1 without variation: a region per pixel, no draw.
  {
    MaskGrid g(mask);
    host::crt_srand(5);
    BuildProgress p;
    // The mask has twelve pixels and one hole, hence 11 regions.
    EXPECT_EQ(FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 4, 3, 1, 0, 1, p), 11);
    // Draws are counted through the generator's state: if the fracture took none, the next number
    // equals the first one after the same seed.
    const int next = host::crt_rand();
    host::crt_srand(5);
    EXPECT_EQ(next, host::crt_rand());
  }
  // One draw per region with variation.
  {
    MaskGrid g(mask);
    host::crt_srand(5);
    BuildProgress p;
    const int regions = FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 4, 3, 2, 50, 1, p);
    const int next = host::crt_rand();
    host::crt_srand(5);
    // Replays as many draws as there were regions; one draw more or fewer would leave the two
    // sequences out of step.
    for (int i = 0; i < regions; ++i) host::crt_rand();
    EXPECT_EQ(next, host::crt_rand());
  }
  // No interior: no region, no draw, nothing detached.
  {
    MaskGrid g({"...", "..."});
    const int verts = g.grid.mesh.getNumVerts();
    host::crt_srand(5);
    BuildProgress p;
    EXPECT_EQ(FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 3, 2, 3, 50, 1, p), 0);
    const int next = host::crt_rand();
    host::crt_srand(5);
    EXPECT_EQ(next, host::crt_rand());
    EXPECT_EQ(g.grid.mesh.getNumVerts(), verts);
    for (int r : Regions(g.grid)) EXPECT_EQ(r, -1);
  }
  // The same seed gives the same regions; another seed may not.
  std::mt19937 gen(3);
  const std::vector<std::string> big = RandomMask(gen, 12, 10, 0.8);
  std::vector<std::vector<int>> runs;
  // The C generator is restarted with 9 in each run, so the seed argument is the one thing that
  // differs between the second and third run.
  for (std::uint32_t seed : {4u, 4u, 5u}) {
    MaskGrid g(big);
    host::crt_srand(9);
    BuildProgress p;
    FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 12, 10, 4, 40, seed, p);
    runs.push_back(Regions(g.grid));
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_NE(runs[0], runs[2]);
}

TEST(InteriorFracture, EscLeavesTheMeshUndetached) {
  MaskGrid g({"####", "####"});
  // Kept for comparison, because the fracture works on the mesh in place and would add vertices
  // once it detaches regions.
  const Mesh before = g.grid.mesh;
  BuildProgress p;
  BeginBuild(p);
  host::TapKey(VK_ESCAPE);
  FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 4, 2, 2, 0, 1, p);
  EXPECT_TRUE(p.cancelled);
  EXPECT_EQ(g.grid.mesh.getNumVerts(), before.getNumVerts());
  EXPECT_EQ(g.grid.mesh.faces, before.faces);
}

TEST(RegionEdits, GroupedDetachesInOnePassGiveWhatOneDetachPerGroupGives) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 20; ++trial) {
    SCOPED_TRACE(trial);
    MaskGrid g(RandomMask(gen, 7, 5, 0.6));
    const int faces = g.grid.mesh.getNumFaces();
    // The value -1 stands for no group; such faces are to stay where they are.
    std::uniform_int_distribution<int> pick(-1, 3);
    std::vector<int> faceGroup(static_cast<std::size_t>(faces));
    // Both faces of a pixel get the same group, so the cuts follow pixel sides and not the
    // diagonals.
    for (int p = 0; p < faces / 2; ++p) faceGroup[2 * p] = faceGroup[2 * p + 1] = pick(gen);
    Mesh one = g.grid.mesh;
    DetachGroupsAsElements(one, faceGroup, 4);
    // The reference result: the groups are detached one after another in rising order. Face
    // numbers stay the same through a detach, so faceGroup remains usable for the later groups.
    Mesh each = g.grid.mesh;
    for (int grp = 0; grp < 4; ++grp) {
      BitArray set(faces);
      for (int f = 0; f < faces; ++f)
        if (faceGroup[static_cast<std::size_t>(f)] == grp) set.Set(f);
      DetachFacesAsElement(each, set);
    }
    // Positions are compared in order, so the single pass must also append its vertex copies in
    // the order in which the separate detaches do.
    EXPECT_EQ(one.verts, each.verts);
    EXPECT_EQ(one.faces, each.faces);
  }
}

// Both ways of holding the groups' vertex sets (bits for a few groups,
// lists for many), from face groups or pixel groups, with a vertex
// selection and a vertex channel: the one-pass detach gives what one detach
// per group gives, vertices, faces, selection and channel alike.
TEST(RegionEdits, GroupedDetachesWithFewOrManyGroupsGiveWhatOneDetachPerGroupGives) {
  struct Case {
    int w, h, groups;
    bool byPixel;
  };
  const Case cases[] = {{9, 7, 5, false}, {9, 7, 5, true}, {30, 20, 64, false}, {30, 20, 80, false},
                        {30, 20, 80, true}, {40, 30, 200, true}};
  std::mt19937 gen(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " groups " << c.groups << (c.byPixel ? " by pixel" : ""));
    MaskGrid g(RandomMask(gen, c.w, c.h, 0.7));
    Mesh start = g.grid.mesh;
    // Every third vertex is selected, so a copy that loses its original's selection, or takes that
    // of another vertex, makes the sets differ.
    for (int v = 0; v < start.getNumVerts(); v += 3) start.vertSel.Set(v);
    start.setVDataSupport(2);
    // Each vertex gets a value of its own, so the channel shows which vertex a copy was made from.
    // Multiples of 0.5 are exact in float, which allows comparing for equality.
    for (int v = 0; v < start.getNumVerts(); ++v) start.vertexFloat(2)[v] = 0.5f * static_cast<float>(v);
    const int faces = start.getNumFaces();
    std::uniform_int_distribution<int> pick(-1, c.groups - 1);
    std::vector<int> faceGroup(static_cast<std::size_t>(faces));
    // One byte per pixel instead of one number per face. The largest group number used here is
    // 199, which fits a byte, and pixels without a group get kNoPixelGroup in place of -1.
    std::vector<std::uint8_t> pixelGroup(static_cast<std::size_t>(faces / 2));
    for (int p = 0; p < faces / 2; ++p) {
      faceGroup[2 * p] = faceGroup[2 * p + 1] = pick(gen);
      pixelGroup[static_cast<std::size_t>(p)] = faceGroup[2 * p] < 0 ? kNoPixelGroup : static_cast<std::uint8_t>(faceGroup[2 * p]);
    }
    Mesh one = start;
    if (c.byPixel)
      DetachPixelGroupsAsElements(one, pixelGroup, c.groups);
    else
      DetachGroupsAsElements(one, faceGroup, c.groups);
    Mesh each = start;
    for (int grp = 0; grp < c.groups; ++grp) {
      BitArray set(faces);
      for (int f = 0; f < faces; ++f)
        if (faceGroup[static_cast<std::size_t>(f)] == grp) set.Set(f);
      DetachFacesAsElement(each, set);
    }
    // Makes sure that something was detached; two untouched meshes would pass the comparisons
    // below without testing anything.
    ASSERT_GT(one.getNumVerts(), start.getNumVerts());
    EXPECT_EQ(one.verts, each.verts);
    EXPECT_EQ(one.faces, each.faces);
    EXPECT_TRUE(one.vertSel == each.vertSel);
    // The channel has to exist before its values are read.
    ASSERT_TRUE(each.vDataSupport(2));
    EXPECT_TRUE(std::equal(one.vertexFloat(2), one.vertexFloat(2) + one.getNumVerts(), each.vertexFloat(2)));
  }
}

// The classification and the fracture give the same sets, materials,
// regions and mesh on one worker as on all of them.
TEST(InteriorFracture, OneWorkerAndAllWorkersGiveTheSameResult) {
  std::mt19937 gen(23);
  const std::vector<std::string> mask = RandomMask(gen, 150, 120, 0.75);
  // Size 1 gives many tiny regions and 40 a few large ones, so the work is shared out differently
  // among the workers.
  for (int size : {1, 6, 40}) {
    SCOPED_TRACE(size);
    std::vector<PixelGrid> results;
    for (std::size_t threads : {std::size_t{1}, std::size_t{8}}) {
      // The limit holds as long as this object lives, so it comes before the work and ends with
      // the loop body. Eight is an upper bound, not a promise of eight running threads.
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      MaskGrid g(mask);
      BuildProgress p;
      ASSERT_TRUE(ClassifyPixels(g.grid, ClassifyOptions{}, p));
      // The variation draws from the C generator, so both runs must start it at the same point to
      // be comparable.
      host::crt_srand(3);
      FractureInterior(g.grid.mesh, g.grid.interiorFaces, g.grid.pixels, 150, 120, size, 30, 77, p);
      // The mask grid is dropped at the end of this pass, so its grid can be moved out: results[0]
      // is then the run on one worker and results[1] the run on up to eight.
      results.push_back(std::move(g.grid));
    }
    EXPECT_TRUE(results[0].interiorFaces == results[1].interiorFaces);
    EXPECT_TRUE(results[0].exteriorFaces == results[1].exteriorFaces);
    EXPECT_EQ(Regions(results[0]), Regions(results[1]));
    EXPECT_EQ(results[0].mesh.verts, results[1].mesh.verts);
    EXPECT_EQ(results[0].mesh.faces, results[1].mesh.faces);
  }
}

}  // namespace
