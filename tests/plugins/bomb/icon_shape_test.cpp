// The icon in icon units: its pieces, extents, telling rows and outlines.
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "bomb_icon.h"

namespace {

// A piece is named by runs of vertex indexes because its vertices need not be contiguous: the
// band's second run comes after the right sticks.
struct Piece {
  const char* name;
  std::vector<std::pair<int, int>> verts;  // inclusive runs
  Point3 lo, hi;
  bool flat;
};

// The runs cover the indexes 0 to 362 without a gap or an overlap, so a vertex that moves out of
// its piece's box is caught here. Each group of sticks has 126 vertices, 18 for each of its seven
// sticks.
const Piece kPieces[] = {
    {"outer square", {{0, 3}}, {-23.2715f, -23.5230f, 0.0f}, {23.5713f, 23.3384f, 0.0f}, true},
    {"inner square", {{4, 7}}, {-19.6346f, -19.8847f, 0.0f}, {19.9344f, 19.7001f, 0.0f}, true},
    {"left sticks", {{8, 133}}, {-16.6776f, -5.7076f, -5.8023f}, {-5.5133f, 5.4590f, 5.8023f}, false},
    {"band", {{134, 153}, {280, 291}}, {-5.6440f, -7.6622f, -6.5280f}, {5.1851f, 7.4136f, 6.5280f}, false},
    {"right sticks", {{154, 279}}, {5.1911f, -5.7076f, -5.8023f}, {16.3423f, 5.4590f, 5.8023f}, false},
    {"M", {{292, 316}}, {-8.8882f, -47.3655f, 0.0f}, {10.8075f, -29.9420f, 0.0f}, true},
    {"right B", {{317, 339}}, {12.4873f, -47.3655f, 0.0f}, {26.6846f, -29.9420f, 0.0f}, true},
    {"left B", {{340, 362}}, {-24.6367f, -47.3655f, 0.0f}, {-10.4390f, -29.9420f, 0.0f}, true},
};

constexpr float kTol = 2e-4f;

void ExpectNear(const Point3& a, const Point3& b, float tol = kTol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

Point3 FaceNormal(const Mesh& m, const Face& f) {
  // The corner order decides the sign: corners that run counter-clockwise as seen by the viewer
  // give a normal pointing at the viewer.
  return CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]).Normalize();
}

TEST(BombIconShape, PiecesHaveThePartsExtents) {
  const Mesh& icon = BombIconShape();
  ASSERT_EQ(icon.getNumVerts(), 363);
  Box3 all;
  for (const Piece& p : kPieces) {
    SCOPED_TRACE(p.name);
    Box3 box;
    for (auto [first, last] : p.verts)
      for (int v = first; v <= last; ++v) box += icon.verts[v];
    ExpectNear(box.pmin, p.lo);
    ExpectNear(box.pmax, p.hi);
    all += box;
  }
  // Half of these extents give the icon box that the display mesh tests expect at icon size 20.
  ExpectNear(all.pmin, Point3(-24.6367f, -47.3655f, -6.5280f));
  ExpectNear(all.pmax, Point3(26.6846f, 23.3384f, 6.5280f));
}

TEST(BombIconShape, TellingRowsOfTheFrame) {
  const Mesh& icon = BombIconShape();
  const Point3 rows[] = {{23.5713f, -23.5230f, 0.0f},   {23.5713f, 23.3384f, 0.0f},  {-23.2715f, -23.5230f, 0.0f},
                         {-23.2715f, 23.3384f, 0.0f},   {-19.6346f, -19.8847f, 0.0f}, {19.9344f, -19.8847f, 0.0f},
                         {19.9344f, 19.7001f, 0.0f},    {-19.6346f, 19.7001f, 0.0f}};
  // Compared exactly, without the tolerance used for the extents.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(icon.verts[v], rows[v]) << v;
  // Two faces make the outer square and two the inner one. Edge 2 of each face is the diagonal
  // shared with its partner, such as 3 to 0 in the first pair, so it is hidden while the sides
  // show.
  const DWORD faces[4][3] = {{0, 1, 3}, {3, 2, 0}, {5, 6, 7}, {7, 4, 5}};
  for (int f = 0; f < 4; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(icon.faces[f].v[k], faces[f][k]);
    EXPECT_EQ(icon.faces[f].getEdgeVis(0), 1);
    EXPECT_EQ(icon.faces[f].getEdgeVis(1), 1);
    EXPECT_EQ(icon.faces[f].getEdgeVis(2), 0);
  }
}

TEST(BombIconShape, EveryFaceIsInGroupTwoWithMaterialZero) {
  const Mesh& icon = BombIconShape();
  // Frame 4, sticks 2 x 7 x 32, band 60, M 23, two Bs 25 each.
  EXPECT_EQ(icon.getNumFaces(), 4 + 448 + 60 + 23 + 50);
  for (const Face& f : icon.faces) {
    EXPECT_EQ(f.smGroup, 2u);
    EXPECT_EQ(f.getMatID(), 0);
    for (DWORD v : f.v) EXPECT_LT(v, 363u);
  }
}

// Edge use over a set of faces: undirected edge -> (faces using it, visible uses).
std::map<std::pair<DWORD, DWORD>, std::pair<int, int>> EdgeUse(const Mesh& m, int first, int last) {
  std::map<std::pair<DWORD, DWORD>, std::pair<int, int>> use;
  for (int f = first; f <= last; ++f)
    for (int k = 0; k < 3; ++k) {
      DWORD a = m.faces[f].v[k], b = m.faces[f].v[(k + 1) % 3];
      // Neighbouring faces run along a shared edge in opposite directions, so the ends are sorted
      // to count both under one key.
      if (a > b) std::swap(a, b);
      auto& u = use[{a, b}];
      ++u.first;
      u.second += m.faces[f].getEdgeVis(k);
    }
  return use;
}

// Flat pieces show their outline: the edges of one face only, and nothing else.
TEST(BombIconShape, FlatPiecesShowExactlyTheirOutlines) {
  const Mesh& icon = BombIconShape();
  const struct {
    const char* name;
    int first, last, outline;
  } flat[] = {{"frame", 0, 3, 8}, {"M", 512, 534, 25}, {"right B", 535, 559, 23}, {"left B", 560, 584, 23}};
  for (const auto& p : flat) {
    SCOPED_TRACE(p.name);
    int outline = 0;
    for (const auto& [edge, use] : EdgeUse(icon, p.first, p.last)) {
      EXPECT_LE(use.first, 2);
      // An edge used by one face belongs to the outline and shows once; an edge shared by two
      // faces is interior and must be hidden on both.
      EXPECT_EQ(use.second, use.first == 1 ? 1 : 0);
      outline += use.first == 1;
    }
    EXPECT_EQ(outline, p.outline);
    for (int f = p.first; f <= p.last; ++f) {
      for (DWORD v : icon.faces[f].v) EXPECT_EQ(icon.verts[v].z, 0.0f);
      // A normal along +z means the flat pieces all face up, towards a top view.
      EXPECT_GT(FaceNormal(icon, icon.faces[f]).z, 0.99f) << f;
    }
  }
}

// Sticks and band are closed, face outwards and hide only edges inside flat areas.
TEST(BombIconShape, SolidPiecesAreClosedAndHideOnlyFlatEdges) {
  const Mesh& icon = BombIconShape();
  // The 448 stick faces and the 60 faces of the band, 508 in all.
  const int first = 4, last = 511;
  std::map<std::pair<DWORD, DWORD>, std::vector<int>> faces;
  for (int f = first; f <= last; ++f)
    for (int k = 0; k < 3; ++k) {
      DWORD a = icon.faces[f].v[k], b = icon.faces[f].v[(k + 1) % 3];
      faces[{std::min(a, b), std::max(a, b)}].push_back(f);
    }
  for (const auto& [edge, fs] : faces) {
    // Two faces on every edge mean the surface has no gaps. This has to be an ASSERT because fs[0]
    // and fs[1] are read further down.
    ASSERT_EQ(fs.size(), 2u) << edge.first << "-" << edge.second;
    int visible = 0;
    for (int f : fs)
      for (int k = 0; k < 3; ++k) {
        DWORD a = icon.faces[f].v[k], b = icon.faces[f].v[(k + 1) % 3];
        // Finds the edge in either direction, since the two faces that share it may run along it
        // in opposite ways.
        if (std::minmax(a, b) == std::minmax(edge.first, edge.second)) visible += icon.faces[f].getEdgeVis(k);
      }
    // A shared edge must show on both faces or on neither; a count of 1 would mean that its two
    // faces disagree.
    EXPECT_TRUE(visible == 0 || visible == 2) << edge.first << "-" << edge.second;
    if (visible == 0) {
      const float cosine = DotProd(FaceNormal(icon, icon.faces[fs[0]]), FaceNormal(icon, icon.faces[fs[1]]));
      // A cosine above 0.9999 allows less than one degree between the two faces, so an edge at a
      // real bend cannot be hidden.
      EXPECT_GT(cosine, 0.9999f) << edge.first << "-" << edge.second;
    }
  }
  // Outward: each closed piece encloses a positive volume.
  double volume = 0.0;
  for (int f = first; f <= last; ++f) {
    const Face& fc = icon.faces[f];
    // Adds the signed volume of the tetrahedron between the origin and the face. On a closed
    // surface the parts outside it cancel, wherever the origin lies, and faces turned inwards
    // would make the total negative.
    volume += DotProd(icon.verts[fc.v[0]], CrossProd(icon.verts[fc.v[1]], icon.verts[fc.v[2]])) / 6.0;
  }
  // Seven sticks of about 2.23 circumradius and 11 long, twice, plus the band.
  EXPECT_GT(volume, 2 * 7 * 11.0 * 12.0 + 10.0 * 140.0);
}

}  // namespace
