// The cut of a closed mesh by one convex cell, capped side by side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/convex_clip.h"
#include "support/mesh_checker.h"

using namespace Quarvex;

namespace {

// The unit cube as a cell, its sides y = 1 and x = 1 first, in either order.
QVConvexCell unitCubeCell(bool yFirst) {
  QVConvexCell cell;
  for (int i = 0; i < 8; ++i) cell.corners.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  const QVConvexCell::Side y1{Point3(0, 1, 0), 1.0f, {2, 3, 7, 6}}, x1{Point3(1, 0, 0), 1.0f, {1, 3, 7, 5}};
  cell.sides = {yFirst ? y1 : x1, yFirst ? x1 : y1, {Point3(-1, 0, 0), 0.0f, {0, 2, 6, 4}},
                {Point3(0, -1, 0), 0.0f, {0, 1, 5, 4}}, {Point3(0, 0, -1), 0.0f, {0, 1, 3, 2}},
                {Point3(0, 0, 1), 1.0f, {4, 5, 7, 6}}};
  return cell;
}

// The box [-1, 2]^2 x [-1, 0.5]; its top holds an edge that crosses x = 1 at
// y = 1 - gap, running at a shallow angle to y = 1. The top face that holds
// the cell's edge starts at its corner turn (0, 1 or 2), which decides how
// the cuts split it.
QVMesh slabWithEdgeNearTheCellEdge(float gap, int turn) {
  QVMesh m(kMeshFaces);
  const float lo = -1.0f, hi = 2.0f, top = 0.5f;
  const Point3 at[] = {{lo, lo, top}, {hi, lo, top}, {hi, hi, top}, {lo, hi, top},
                       {lo, lo, lo},  {hi, lo, lo},  {hi, hi, lo},  {lo, hi, lo},
                       {0.5f, 1.0f - gap - 0.05f, top}, {1.5f, 1.0f - gap + 0.05f, top}};
  for (const Point3& p : at) m.verts.emplace_back(p, 0, -1);
  const int A = 0, B = 1, C = 2, D = 3, P = 8, Q = 9;
  const int pqc[] = {P, Q, C};
  const int faces[][3] = {{A, B, Q}, {A, Q, P}, {A, P, D}, {pqc[turn], pqc[(turn + 1) % 3], pqc[(turn + 2) % 3]},
                          {P, C, D}, {Q, B, C},  // top
                          {4, 6, 5}, {4, 7, 6},                                              // bottom
                          {A, 4, 5}, {A, 5, B}, {B, 5, 6}, {B, 6, C}, {C, 6, 7}, {C, 7, D}, {D, 7, 4}, {D, 4, A}};
  for (const auto& f : faces) m.faces.emplace_back(f[0], f[1], f[2], m.getNumFaces());
  m.buildBBox(true);
  return m;
}

}  // namespace

// Where the surface meets one side a little inside a second one (closer than
// the slack that lets border points count as on a side), the border edge
// from there to the cell's edge lies on the first side only. Given to the
// second, it tilted that side's cap off its plane, and the piece lost a
// wedge of volume (a 4k sphere cut by one jittered grid cell lost 2.6e-6 of
// its volume so).
TEST(ConvexClip, ABorderPointNearASecondSideKeepsBothCapsOnTheirPlanes) {
  for (int c = 0; c < 12; ++c) {
    const float gap = c % 2 ? 1e-5f : 4e-6f;
    const int turn = (c / 2) % 3;
    const bool yFirst = c >= 6;
    const std::string at = "gap " + std::to_string(gap) + ", turn " + std::to_string(turn) + (yFirst ? ", y first" : ", x first");
    const QVMesh src = slabWithEdgeNearTheCellEdge(gap, turn);
    ASSERT_EQ(qvtest::checkMesh(src), std::vector<std::string>{});
    const QVConvexCell cell = unitCubeCell(yFirst);
    const QVSmGroupKinship kinship;
    QVConvexClipSettings s;
    s.absTol = 1e-3f;
    s.cutTol = 1e-6f;
    s.relTol = 1e-3f;
    s.kinship = &kinship;
    s.inside = [](const Point3& p) { return p.z < 0.5f; };
    QVMesh piece;
    std::vector<int> capSide;
    ASSERT_TRUE(clipByConvexCell(src, cell, s, piece, capSide)) << at;
    EXPECT_EQ(qvtest::checkMesh(piece), std::vector<std::string>{}) << at;
    EXPECT_NEAR(qvtest::signedVolume(piece), 0.5, 1e-7) << at;
    const std::size_t first = piece.faces.size() - capSide.size();
    for (std::size_t i = 0; i < capSide.size(); ++i) {
      const QVConvexCell::Side& side = cell.sides[static_cast<std::size_t>(capSide[i])];
      for (int k = 0; k < 3; ++k) {
        const Point3& p = piece.verts[static_cast<std::size_t>(piece.faces[first + i].v[k])].pos;
        EXPECT_NEAR(side.n % p, side.d, 1e-6f) << at << ", cap face " << i << " on side " << capSide[i];
      }
    }
  }
}
