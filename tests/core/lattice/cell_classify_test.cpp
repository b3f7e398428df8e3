// Where lattice elements stand against a mesh, and the polyhedron of a cell.
#include <gtest/gtest.h>

#include <vector>

#include "lattice/lattice_cell.h"
#include "lattice/pcloud_data.h"
#include "mesh/shatter_face_data.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// One cell filling the box [-1, 1]^3 (a cube of 6 quadrilateral sides).
VoroData oneCell() {
  VoroData d;
  d.setNumPoints(1);
  d.setPoint(0, Point3(0.0f, 0.0f, 0.0f));
  d.computeCells(QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  return d;
}

QVMesh indexed(QVMesh m, const Point3& scale, const Point3& offset) {
  for (QVVertex& v : m.verts) v.pos = v.pos * scale + offset;
  m.buildBBox(true);
  m.buildTriangleIndex(true);
  return m;
}

std::uint32_t classified(const VoroCell& cell, const QVMesh& m) {
  VoroCell c = cell;
  c.removeFlags(static_cast<int>(kElementEmpty | kElementCut));
  c.classify(m, QVMatrix4(true), 1e-5f);
  return c.flags() & (kElementEmpty | kElementCut);
}

}  // namespace

TEST(CellClassify, VoronoiCellAgainstMeshes) {
  VoroData d = oneCell();
  const VoroCell& cell = *d.getCell(0);
  const QVMesh cube = qvtest::makeUnitCube();  // [0, 1]^3
  struct Case {
    const char* name;
    Point3 scale, offset;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"outside", {1, 1, 1}, {5, 5, 5}, kElementEmpty},
      {"surface crosses", {1, 1, 1}, {0.5f, 0.5f, 0.5f}, kElementCut},
      {"cell wholly inside", {4, 4, 4}, {-2, -2, -2}, 0u},
      // A small mesh that no segment between cell vertices meets: cut, not lost.
      {"small mesh inside the cell", {0.1f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f}, kElementCut},
  };
  for (const Case& c : cases) EXPECT_EQ(classified(cell, indexed(cube, c.scale, c.offset)), c.expected) << c.name;
}

TEST(CellClassify, BuildMeshGivesTheClosedCellWithItsTags) {
  VoroData d = oneCell();
  QVMesh out(kMeshFaces);
  d.getCell(0)->buildMesh(out, 70000, QVMatrix4(true), false);
  EXPECT_EQ(out.verts.size(), 8u);
  ASSERT_EQ(out.faces.size(), 12u);
  EXPECT_EQ(qvtest::checkMesh(out), std::vector<std::string>{});
  EXPECT_NEAR(qvtest::signedVolume(out), 8.0, 1e-3);  // the cell container has a small margin
  int visible = 0;
  for (const QVFace& f : out.faces) {
    EXPECT_EQ(f.matID(), 70000u & 0xFFFFu);
    EXPECT_EQ(f.flags & (kFaceInner | kFaceSelected), kFaceInner | kFaceSelected);
    const QVShatterFaceData* sd = shatterData(f);
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->element, 0);
    EXPECT_GE(sd->side, 0);
    EXPECT_EQ(sd->originalFace, -1);
    for (int k = 0; k < 3; ++k) visible += f.getEdgeVis(k) ? 1 : 0;
  }
  // Each quadrilateral side shows its four outline edges, not its diagonal.
  EXPECT_EQ(visible, 6 * 4);
}
