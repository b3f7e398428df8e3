// Removing the vertices a cut leaves in the middle of straight edges and flat
// patches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mesh/shatter_face_data.h"
#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

QVMesh flatMesh(const std::vector<Point3>& pts, const std::vector<QVTriple>& tris, const std::vector<int>& source) {
  QVMesh m(kMeshFaces);
  for (const Point3& p : pts) m.verts.emplace_back(p, 0, -1);
  for (std::size_t i = 0; i < tris.size(); ++i) {
    QVFace f(tris[i]);
    f.setEdgesVis(true, true, true);
    QVShatterFaceData d;
    d.originalFace = source[i];
    setShatterData(f, d);
    m.faces.push_back(std::move(f));
  }
  return m;
}

int liveFaces(const QVMesh& m) {
  int n = 0;
  for (const QVFace& f : m.faces) n += f.isDeleted() ? 0 : 1;
  return n;
}

}  // namespace

TEST(RemoveRedundantVerts, MidBorderVertexOfAFlatPatchGoes) {
  // A(0) M(1) B(2) on a line, C(3) above: M is a cut vertex of one input face.
  QVMesh m = flatMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 0}}, {0, 0});
  m.verts[1].flags |= kVertMadeByCut;
  m.buildVertFaces(true);
  m.removeRedundantVerts(0, 1e-5f, 1e-4f, false, false);
  EXPECT_TRUE(m.verts[1].flags & kVertDeleted);
  ASSERT_EQ(liveFaces(m), 1);
  const QVFace& f = m.faces.back();
  EXPECT_FALSE(f.isDeleted());
  EXPECT_EQ(f.v, (QVTriple{2, 3, 0}));
  ASSERT_NE(shatterData(f), nullptr);
  EXPECT_EQ(shatterData(f)->originalFace, 0);
  EXPECT_FALSE(f.flags & kFaceInner);
}

TEST(RemoveRedundantVerts, VerticesThatShapeTheSurfaceStay) {
  struct Case {
    const char* name;
    std::vector<Point3> pts;
    std::vector<QVTriple> tris;
    std::vector<int> source;
  };
  const std::vector<Case> cases = {
      // Not straight: A, M, B bend.
      {"bend", {{0, 0, 0}, {1, 0, 0}, {2.0f, 0.3f, 0.0f}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 0}}, {0, 0}},
      // Three input faces meet at M.
      {"three faces",
       {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {1, 0, 0}},
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}},
       {0, 1, 2, 2}},
      // Two input faces along the line: the sector is not one input face.
      {"two sources", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 0}}, {0, 1}},
  };
  for (const Case& c : cases) {
    QVMesh m = flatMesh(c.pts, c.tris, c.source);
    const int v = c.tris[0][0];
    m.verts[static_cast<std::size_t>(v)].flags |= kVertMadeByCut;
    m.buildVertFaces(true);
    const int before = liveFaces(m);
    m.removeRedundantVerts(0, 1e-5f, 1e-4f, false, false);
    EXPECT_FALSE(m.verts[static_cast<std::size_t>(v)].flags & kVertDeleted) << c.name;
    EXPECT_EQ(liveFaces(m), before) << c.name;
  }
}

TEST(RemoveRedundantVerts, UnflaggedVerticesAreLeftUnlessAllAreExamined) {
  QVMesh m = flatMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 0}}, {0, 0});
  // The spoke M-C between the two faces is hidden, the border spokes show.
  m.faces[0].setEdgeVis(2, false);
  m.faces[1].setEdgeVis(0, false);
  m.buildVertFaces(true);
  m.removeRedundantVerts(0, 1e-5f, 1e-4f, false, false);
  EXPECT_FALSE(m.verts[1].flags & kVertDeleted);
  m.removeRedundantVerts(0, 1e-5f, 1e-4f, true, false);
  EXPECT_TRUE(m.verts[1].flags & kVertDeleted);
  EXPECT_TRUE(m.faces.back().getEdgeVis(2));  // the new border edge 0-2 shows
}

TEST(RemoveRedundantVerts, OneVisibleSpokeKeepsTheVertex) {
  QVMesh m = flatMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{1, 2, 3}, {1, 3, 0}}, {0, 0});
  m.faces[0].setEdgesVis(false, true, false);
  m.faces[1].setEdgesVis(false, true, true);
  m.buildVertFaces(true);
  m.removeRedundantVerts(0, 1e-5f, 1e-4f, true, false);
  EXPECT_FALSE(m.verts[1].flags & kVertDeleted);
}

TEST(RemoveRedundantVerts, ClosedMeshStaysClosedWithItsVolume) {
  // Every vertex of a tessellated cube that lies inside a face or on an edge
  // is redundant; corners are not.
  QVMesh m = qvtest::makeUnitCube();
  boost::dynamic_bitset<> all(m.faces.size());
  all.set();
  m.buildEdges(true, true);
  ASSERT_TRUE(m.tessellateFaces(all));
  m.purgeDeleted();
  // One smoothing group per cube side, so faces merge only within a side.
  for (QVFace& f : m.faces) {
    Point3 n;
    m.getFaceNormal(f, 1e-12f, n);
    const int axis = std::fabs(n.x) > 0.5f ? 0 : (std::fabs(n.y) > 0.5f ? 1 : 2);
    f.smGroup = axis * 2 + (n[axis] > 0.0f ? 1 : 0);
  }
  const double volume = qvtest::signedVolume(m);
  const int vertsBefore = m.getNumVerts();
  for (QVVertex& v : m.verts) v.flags |= kVertMadeByCut;
  m.buildVertFaces(true);
  m.removeRedundantVerts(0, 1e-5f, 1e-4f, false, true);
  m.flagIsolatedVerts(kVertDeleted);
  m.purgeDeleted();
  m.flags &= ~(kMeshEdges | kMeshVertFaces);
  EXPECT_LT(m.getNumVerts(), vertsBefore);
  EXPECT_EQ(qvtest::checkMesh(m), std::vector<std::string>{});
  EXPECT_NEAR(qvtest::signedVolume(m), volume, 1e-6);
}
