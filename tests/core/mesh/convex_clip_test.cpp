// The cut of a closed mesh by one convex cell, capped side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "mesh/convex_clip.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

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

namespace {

// An axis-aligned box as a cell, corner i at the maximum along x, y, z for
// bits 0, 1, 2; sides -x, +x, -y, +y, -z, +z.
QVConvexCell boxCell(const Point3& lo, const Point3& hi) {
  QVConvexCell cell;
  for (int i = 0; i < 8; ++i)
    cell.corners.emplace_back((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
  const int outlines[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
  for (int k = 0; k < 6; ++k) {
    Point3 n(0.0f, 0.0f, 0.0f);
    n[k / 2] = k % 2 ? 1.0f : -1.0f;
    const float d = k % 2 ? hi[k / 2] : -lo[k / 2];
    cell.sides.push_back({n, d, std::vector<int>(outlines[k], outlines[k] + 4)});
  }
  // The line where two sides meet through points that every box around it
  // shares, so that neighbours place the points on it alike.
  cell.edgeLine = [lo, hi](std::size_t k, std::size_t q, Point3& a, Point3& b) {
    const int ak = static_cast<int>(k / 2), aq = static_cast<int>(q / 2);
    if (ak == aq) return false;
    const int along = 3 - ak - aq;
    a = b = Point3(0.0f, 0.0f, 0.0f);
    a[ak] = b[ak] = k % 2 ? hi[ak] : lo[ak];
    a[aq] = b[aq] = q % 2 ? hi[aq] : lo[aq];
    a[along] = -8.0f;
    b[along] = 8.0f;
    return true;
  };
  return cell;
}

using Triangle = std::array<Point3, 3>;

// The cap triangles of one side by their corners' positions, each turned to
// start at its least corner, and wound backwards when asked.
std::vector<Triangle> capTriangles(const QVMesh& piece, const std::vector<int>& capSide, int side, bool backwards) {
  auto less = [](const Point3& a, const Point3& b) {
    return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
  };
  std::vector<Triangle> out;
  const std::size_t first = piece.faces.size() - capSide.size();
  for (std::size_t i = 0; i < capSide.size(); ++i) {
    if (capSide[i] != side) continue;
    const QVFace& f = piece.faces[first + i];
    Triangle t{piece.verts[f.v[0]].pos, piece.verts[f.v[1]].pos, piece.verts[f.v[2]].pos};
    if (backwards) std::swap(t[1], t[2]);
    std::rotate(t.begin(), std::min_element(t.begin(), t.end(), less), t.end());
    out.push_back(t);
  }
  std::sort(out.begin(), out.end(), [&](const Triangle& a, const Triangle& b) {
    for (int k = 0; k < 3; ++k)
      if (a[k] != b[k]) return less(a[k], b[k]);
    return false;
  });
  return out;
}

}  // namespace

// Two cells that share a side cap the same polygon from its two sides. Their
// caps must meet triangle for triangle, wound against each other, so that a
// later pass can tell the two pieces met there and join them again; each
// cell's own frame and starting corner split the polygon otherwise.
TEST(ConvexClip, TwoCellsSharingASideCapItWithTheSameTriangles) {
  QVMesh sphere = qvtest::makeUVSphere(10, 2, 1.0f);
  sphere.buildBBox(true);
  const QVSmGroupKinship kinship;
  QVConvexClipSettings s;
  s.absTol = 1e-4f;
  s.cutTol = 1e-6f;
  s.relTol = 1e-4f;
  s.kinship = &kinship;
  s.inside = [](const Point3& p) { return p.Length() < 1.0f; };
  for (const float at : {0.13f, -0.41f, 0.31f, -0.22f}) {
    SCOPED_TRACE(at);
    QVMesh below, above;
    std::vector<int> belowSides, aboveSides;
    EXPECT_TRUE(clipByConvexCell(sphere, boxCell(Point3(-2.0f, -0.8f, -0.8f), Point3(at, 0.8f, 0.8f)), s, below, belowSides));
    ASSERT_TRUE(clipByConvexCell(sphere, boxCell(Point3(at, -0.8f, -0.8f), Point3(2.0f, 0.8f, 0.8f)), s, above, aboveSides));
    EXPECT_EQ(qvtest::checkMesh(below), std::vector<std::string>{});
    EXPECT_EQ(qvtest::checkMesh(above), std::vector<std::string>{});
    const std::vector<Triangle> top = capTriangles(below, belowSides, 1, false);
    const std::vector<Triangle> bottom = capTriangles(above, aboveSides, 0, true);
    EXPECT_GE(top.size(), 6u);
    // Where a side's outline crosses the surface the two cuts may place the
    // point a few float steps apart; the triangles must still be the same.
    ASSERT_EQ(top.size(), bottom.size());
    auto near = [](const Triangle& a, const Triangle& b) {
      for (int k = 0; k < 3; ++k)
        if ((a[k] - b[k]).Length() > 1e-5f) return false;
      return true;
    };
    for (const Triangle& t : top)
      EXPECT_TRUE(std::any_of(bottom.begin(), bottom.end(), [&](const Triangle& b) { return near(t, b); }))
          << "(" << t[0].x << " " << t[0].y << " " << t[0].z << ") (" << t[1].x << " " << t[1].y << " " << t[1].z
          << ") (" << t[2].x << " " << t[2].y << " " << t[2].z << ")";
  }
}
