// Mesh::Optimize: coplanar faces merge within their material and the
// selection, keeping the area, the material borders and the winding.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "host/mesh.h"
#include "host/mesh_adjacency.h"

namespace {

// n x n unit quads in the z = 0 plane, two triangles each, material
// (col / block + row / block) % 2.
Mesh Checkerboard(int n, int block) {
  Mesh m;
  m.setNumVerts((n + 1) * (n + 1));
  m.setNumFaces(2 * n * n);
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) m.verts[static_cast<std::size_t>(i * (n + 1) + j)] = Point3(float(j), float(i), 0.0f);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const DWORD a = static_cast<DWORD>(i * (n + 1) + j), b = a + 1, c = a + static_cast<DWORD>(n + 1), d = c + 1;
      const MtlID mat = static_cast<MtlID>((j / block + i / block) % 2);
      Face& f0 = m.faces[static_cast<std::size_t>(2 * (i * n + j))];
      f0.setVerts(a, b, d);
      f0.setEdgeVisFlags(1, 1, 0);
      f0.setMatID(mat);
      Face& f1 = m.faces[static_cast<std::size_t>(2 * (i * n + j) + 1)];
      f1.setVerts(d, c, a);
      f1.setEdgeVisFlags(1, 1, 0);
      f1.setMatID(mat);
    }
  return m;
}

double SignedArea(const Mesh& m, const Face& f) {
  return CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]).z * 0.5;
}

std::map<int, double> AreaByMaterial(const Mesh& m) {
  std::map<int, double> out;
  for (const Face& f : m.faces) out[f.getMatID()] += SignedArea(m, f);
  return out;
}

TEST(MeshOptimize, KeepsTheAreaAndTheMaterialBordersOfACheckerboard) {
  const int n = 12, block = 3;
  const Mesh before = Checkerboard(n, block);
  Mesh m = before;
  m.Optimize(1.17549435e-38f, 0.0f, 0.1f, 0.0f, OPTIMIZE_SAVEMATBOUNDRIES);
  // Each 3 x 3 block keeps its 12 border vertices: 10 triangles for 18.
  EXPECT_EQ(m.getNumFaces(), 16 * 10);
  const auto a0 = AreaByMaterial(before), a1 = AreaByMaterial(m);
  ASSERT_EQ(a1.size(), 2u);
  for (int mat : {0, 1}) EXPECT_NEAR(a1.at(mat), a0.at(mat), 1e-6);
  for (const Face& f : m.faces) {
    // Same winding, no sliver, and inside a block of its own material.
    EXPECT_GT(SignedArea(m, f), 1e-6);
    const Point3 c = (m.verts[f.v[0]] + m.verts[f.v[1]] + m.verts[f.v[2]]) / 3.0f;
    const int col = static_cast<int>(std::floor(c.x)), row = static_cast<int>(std::floor(c.y));
    EXPECT_EQ(f.getMatID(), (col / block + row / block) % 2) << c.x << " " << c.y;
  }
  // Borders meet vertex to vertex: every edge has at most two faces, and an
  // edge with one face lies on the board's outline.
  const AdjEdgeList ael(m);
  for (int e = 0; e < ael.edges.Count(); ++e) {
    const MEdge& me = ael.edges[e];
    if (me.f[1] != UNDEFINED) continue;
    const Point3 p = m.verts[me.v[0]], q = m.verts[me.v[1]];
    const bool outline = (p.x == 0 && q.x == 0) || (p.x == n && q.x == n) || (p.y == 0 && q.y == 0) || (p.y == n && q.y == n);
    EXPECT_TRUE(outline) << p.x << "," << p.y << " " << q.x << "," << q.y;
  }
  // Vertices inside a block went; the board's corners stayed.
  EXPECT_LT(m.getNumVerts(), before.getNumVerts());
}

TEST(MeshOptimize, OnlyTheSelectedFacesMergeAtTheFaceLevel) {
  Mesh m = Checkerboard(4, 4);  // one material
  m.faceSel.SetSize(m.getNumFaces());
  for (int f = 0; f < 16; ++f) m.faceSel.Set(f);  // the lower two rows
  m.selLevel = MESH_FACE;
  m.Optimize(1e-6f, 0.0f, 0.0f, 0.0f, OPTIMIZE_SAVEMATBOUNDRIES);
  // The upper half keeps its 16 faces; the lower half becomes fewer.
  int upper = 0;
  for (const Face& f : m.faces)
    if ((m.verts[f.v[0]].y + m.verts[f.v[1]].y + m.verts[f.v[2]].y) / 3.0f > 2.0f) ++upper;
  EXPECT_EQ(upper, 16);
  EXPECT_LT(m.getNumFaces(), 32);
  EXPECT_EQ(m.selLevel, MESH_FACE);
  double area = 0;
  for (const Face& f : m.faces) area += SignedArea(m, f);
  EXPECT_NEAR(area, 16.0, 1e-6);
}

TEST(MeshOptimize, FacesAtAnAngleAndHolesStay) {
  // Two triangles folded along their shared edge do not merge.
  Mesh fold;
  fold.setNumVerts(4);
  fold.setNumFaces(2);
  fold.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 1)};
  fold.faces[0].setVerts(0, 1, 2);
  fold.faces[1].setVerts(2, 3, 0);
  const Mesh before = fold;
  fold.Optimize(1e-6f, 0.0f, 0.0f, 0.0f, OPTIMIZE_SAVEMATBOUNDRIES);
  EXPECT_EQ(fold.faces, before.faces);
  // A ring of one material round a pixel of another keeps its faces.
  Mesh ring = Checkerboard(3, 1);
  for (Face& f : ring.faces) f.setMatID(0);
  ring.faces[8].setMatID(1);
  ring.faces[9].setMatID(1);
  ring.Optimize(1e-6f, 0.0f, 0.0f, 0.0f, OPTIMIZE_SAVEMATBOUNDRIES);
  EXPECT_EQ(ring.getNumFaces(), 18);
}

}  // namespace
