#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include "mesh/qvmesh.h"
#include "mesh/shatter_face_data.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using Quarvex::Shatter::QVShatterFaceData;
using Quarvex::Shatter::setShatterData;
using Quarvex::Shatter::shatterData;
using Bits = boost::dynamic_bitset<>;

namespace {

Bits all(int n) {
  Bits b(static_cast<std::size_t>(n));
  b.set();
  return b;
}

QVMesh points(const std::vector<Point3>& pts) {
  QVMesh m(kMeshFaces);
  for (const Point3& p : pts) m.verts.emplace_back(p);
  return m;
}

// Every face on three vertices of its own, as a triangle soup.
QVMesh soup(const QVMesh& src) {
  QVMesh m(kMeshFaces);
  for (const QVFace& f : src.faces) {
    const int base = m.getNumVerts();
    for (int k = 0; k < 3; ++k) m.verts.emplace_back(src.verts[f.v[k]].pos);
    QVFace g(f);
    g.v = {base, base + 1, base + 2};
    m.faces.push_back(g);
  }
  return m;
}

void expectSound(const QVMesh& m, bool closed) {
  qvtest::MeshCheckOptions o;
  o.closed = o.consistentWinding = closed;
  const auto problems = qvtest::checkMesh(m, o);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace

TEST(Weld, DistanceIsStrict) {
  struct Case {
    float separation;
    bool welded;
  };
  const Case cases[] = {{0.5f, false}, {0.4999f, true}, {0.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.separation);
    QVMesh m = points({{0, 0, 0}, {c.separation, 0.f, 0.f}});
    EXPECT_EQ(m.weldVerts(all(2), 0.5f), c.welded);
    EXPECT_EQ(m.getNumVerts(), c.welded ? 1 : 2);
    if (c.welded) {
      EXPECT_EQ(m.verts[0].pos, Point3(c.separation / 2, 0.f, 0.f));
    }
  }
  QVMesh m = points({{0, 0, 0}, {0, 0, 0}});
  EXPECT_FALSE(m.weldVerts(all(2), 0.0f));
  EXPECT_EQ(m.flags & ~kMeshVertIndex, kMeshFaces);
}

TEST(Weld, GroupOfOneCountsAsWeldedAndMovesNothing) {
  QVMesh m = points({{0, 0, 0}, {0.1f, 0.f, 0.f}});
  m.buildBBox(true);
  Bits sel(2);
  sel.set(0);
  EXPECT_TRUE(m.weldVerts(sel, 0.5f));
  EXPECT_EQ(m.getNumVerts(), 2);
  EXPECT_EQ(m.verts[0].pos, Point3(0, 0, 0));
  EXPECT_FALSE(m.flags & kMeshBox);
}

TEST(Weld, GroupsNeitherOverlapNorChain) {
  struct Case {
    const char* name;
    std::vector<Point3> pts;
    int vertsAfter;
  };
  const Case cases[] = {
      {"along the line", {{0, 0, 0}, {0.6f, 0.f, 0.f}, {1.2f, 0.f, 0.f}}, 2},
      {"middle first", {{0.6f, 0.f, 0.f}, {0, 0, 0}, {1.2f, 0.f, 0.f}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh m = points(c.pts);
    EXPECT_TRUE(m.weldVerts(all(3), 1.0f));
    ASSERT_EQ(m.getNumVerts(), c.vertsAfter);
    if (c.vertsAfter == 1) {
      EXPECT_FLOAT_EQ(m.verts[0].pos.x, 0.6f);
    } else {
      EXPECT_FLOAT_EQ(m.verts[0].pos.x, 0.3f);
      EXPECT_FLOAT_EQ(m.verts[1].pos.x, 1.2f);
    }
  }
}

TEST(Weld, SoupOfASphereClosesAgain) {
  const QVMesh sphere = qvtest::makeUVSphere(16, 8);
  QVMesh m = soup(sphere);
  qvtest::addVertexUVMap(m, 1);
  EXPECT_TRUE(m.weldVerts(all(m.getNumVerts()), 1e-4f));
  EXPECT_EQ(m.getNumVerts(), sphere.getNumVerts());
  EXPECT_EQ(m.getNumFaces(), sphere.getNumFaces());
  EXPECT_FALSE(m.flags & (kMeshVertIndex | kMeshEdges | kMeshBox | kMeshVertFaces | kMeshTriIndex));
  m.buildEdges(true, false);
  expectSound(m, true);
  EXPECT_NEAR(qvtest::signedVolume(m), qvtest::signedVolume(sphere), 1e-5);
}

TEST(Weld, CollapsedFaceGoesWithItsMapFaces) {
  QVMesh m = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(m, 1);
  qvtest::addVertexColorMap(m, 0);
  // Vertex 1 moves next to vertex 0: faces using both collapse.
  m.verts[1].pos = Point3(0.01f, 0.f, 0.f);
  Bits sel(8);
  sel.set(0);
  sel.set(1);
  ASSERT_TRUE(m.weldVerts(sel, 0.05f));
  EXPECT_EQ(m.getNumVerts(), 7);
  EXPECT_EQ(m.getNumFaces(), 10);
  EXPECT_EQ(m.uvwMaps[1].getNumFaces(), 10);
  EXPECT_EQ(m.colorMaps[0].getNumFaces(), 10);
  expectSound(m, false);
}

TEST(Weld, InPlaceThenDeleteVertsIsConsistent) {
  const QVMesh sphere = qvtest::makeUVSphere(12, 6);
  QVMesh m = soup(sphere);
  m.buildVertFaces(true);
  Bits removed(static_cast<std::size_t>(m.getNumVerts()));
  ASSERT_TRUE(m.weldVertsInPlace(all(m.getNumVerts()), 1e-4f, removed));
  EXPECT_EQ(m.getNumVerts(), 3 * sphere.getNumFaces());
  EXPECT_EQ(m.getNumVerts() - int(removed.count()), sphere.getNumVerts());
  EXPECT_TRUE(m.flags & kMeshVertIndex);
  EXPECT_TRUE(m.flags & kMeshVertFaces);
  for (const QVFace& f : m.faces)
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(removed.test(std::size_t(f.v[k])));
  // A second weld with the kept index finds nothing new to merge.
  Bits again = removed;
  m.weldVertsInPlace(all(m.getNumVerts()), 1e-4f, again);
  EXPECT_EQ(again, removed);
  m.deleteVerts(removed);
  EXPECT_EQ(m.getNumVerts(), sphere.getNumVerts());
  m.buildEdges(true, false);
  expectSound(m, true);
}

TEST(Tessellate, SplitFacesAndTheirNeighbours) {
  QVMesh m(kMeshFaces);
  for (const Point3& p : {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0), Point3(2, 2, 0)}) m.verts.emplace_back(p);
  QVFace a(0, 1, 2, 1), b(2, 1, 3, 1);
  a.setEdgesVis(true, false, true);
  b.setEdgesVis(false, true, true);
  m.faces = {a, b};
  Bits sel(2);
  sel.set(0);
  ASSERT_TRUE(m.tessellateFaces(sel));
  EXPECT_EQ(sel.count(), 1u);  // the caller's set is not touched
  EXPECT_EQ(m.getNumFaces(), 6);
  EXPECT_EQ(m.getNumVerts(), 7);
  for (int v = 4; v < 7; ++v) EXPECT_EQ(m.verts[v].flags, kVertMadeByCut);
  double area = 0;
  for (const QVFace& f : m.faces) {
    EXPECT_TRUE(f.flags & kFaceSplit);
    area += m.getFaceArea(f);
  }
  EXPECT_NEAR(area, 4.0, 1e-6);
  EXPECT_EQ(m.flags, kMeshFaces);
  // Outer sides keep their visibility; the inner triangle of the split face
  // has three visible sides, the neighbour's new diagonal is hidden.
  int visibleSides = 0;
  for (const QVFace& f : m.faces)
    for (int s = 0; s < 3; ++s) visibleSides += f.getEdgeVis(s);
  // Outer visible sides: a's two (each halved: 4 pieces), b's two (2); inner
  // triangle 3 and its neighbours' sides on it 3.
  EXPECT_EQ(visibleSides, 4 + 2 + 3 + 3);
  m.buildEdges(true, false);
  qvtest::MeshCheckOptions o;
  o.closed = o.consistentWinding = false;
  const auto problems = qvtest::checkMesh(m, o);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // No vertex lies inside a side of another face: only the square's outline
  // (two halved sides of the first face, two whole ones of the second) is open.
  int open = 0;
  for (const QVEdge& e : m.edges) open += e.face1 < 0;
  EXPECT_EQ(open, 6);
}

TEST(Tessellate, EmptySetOnlyBuildsEdges) {
  QVMesh m = qvtest::makeUnitCube();
  EXPECT_FALSE(m.tessellateFaces(Bits(12)));
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.flags, kMeshFaces | kMeshEdges);
}

TEST(Tessellate, WholeCubeStaysClosed) {
  QVMesh m = qvtest::makeUnitCube();
  ASSERT_TRUE(m.tessellateFaces(all(12)));
  EXPECT_EQ(m.getNumFaces(), 48);
  EXPECT_EQ(m.getNumVerts(), 8 + 18);
  m.buildEdges(true, false);
  expectSound(m, true);
  EXPECT_NEAR(qvtest::signedVolume(m), 1.0, 1e-6);
}

// From kParallelSortedEdgeFaces faces the parallel path builds its edges
// sorted, the serial one in face order: both must split the same sides, take
// the same mirror bits and repair the same third faces. Without a third face
// the sorted build leaves out the per-vertex lists, with one it needs them.
TEST(Tessellate, LargeMeshGivesTheSameResultOnOneThreadAndOnAll) {
  for (const bool thirdFace : {true, false}) {
    SCOPED_TRACE(thirdFace ? "third face" : "manifold");
    QVMesh base = qvtest::makeUVSphere(128, 80);
    // Hidden sides here and there, and a copy of face 100 as a third face on
    // its three edges, which the repair gives vertices of its own.
    for (std::size_t f = 0; f < base.faces.size(); f += 5) base.faces[f].setEdgeVis(static_cast<int>(f % 3), false);
    if (thirdFace) base.faces.push_back(base.faces[100]);
    // Every face names itself in its record: each piece must carry its face's.
    for (std::size_t f = 0; f < base.faces.size(); ++f) {
      QVShatterFaceData d;
      d.originalFace = static_cast<int>(f);
      setShatterData(base.faces[f], d);
    }
    base.flags = kMeshFaces;
    ASSERT_GE(base.getNumFaces(), QVMesh::kParallelSortedEdgeFaces);
    Bits sel(base.faces.size());
    for (std::size_t f = 0; f < sel.size(); ++f) sel[f] = f % 7 == 0 || (f > 6000 && f < 9000);
    sel.set(base.faces.size() - 1);
    const auto run = [&] {
      QVMesh m = base;
      EXPECT_TRUE(m.tessellateFaces(sel));
      EXPECT_FALSE(m.flags & kMeshEdges);
      return m;
    };
    QVMesh serial;
    {
      qvtest::SerialLoops one;
      serial = run();
    }
    const QVMesh parallel = run();
    ASSERT_GT(serial.getNumFaces(), base.getNumFaces() + 6000);
    // The repair gave the third face three vertices of its own; each split
    // side has its midpoint.
    if (thirdFace) {
      ASSERT_GT(serial.getNumVerts(), base.getNumVerts() + 3);
    }
    EXPECT_TRUE(qvtest::sameMesh(serial, parallel, true));
    // The pieces follow the faces that stay, in face order, each face's
    // pieces together, so their records name ascending faces.
    int wrongRecords = 0, previous = -1;
    for (const QVFace& f : parallel.faces) {
      const QVShatterFaceData* d = shatterData(f);
      if (!(f.flags & kFaceSplit)) continue;
      wrongRecords += !d || d->originalFace < previous;
      if (d) previous = d->originalFace;
    }
    EXPECT_EQ(wrongRecords, 0);
    for (std::size_t v = 0; v < serial.verts.size(); ++v) ASSERT_EQ(serial.verts[v].flags, parallel.verts[v].flags) << v;
    // An empty set splits nothing and leaves no edges claimed whose
    // per-vertex lists were left out.
    QVMesh none = base;
    EXPECT_FALSE(none.tessellateFaces(Bits(base.faces.size())));
    EXPECT_TRUE(!(none.flags & kMeshEdges) || none.vertEdges.size() == none.verts.size());
  }
}

TEST(FaceQueries, NormalsAreasAndFlags) {
  QVMesh m = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
  m.faces = {QVFace(QVTriple{0, 1, 2}), QVFace(QVTriple{0, 0, 2}), QVFace(QVTriple{0, 1, 2})};
  m.faces[2].flags |= kFaceDeleted;
  Point3 n;
  EXPECT_TRUE(m.getFaceNormal(0, 1e-7f, n));
  EXPECT_EQ(n, Point3(0, 0, 1));
  EXPECT_FALSE(m.getFaceNormal(1, 1e-7f, n));
  EXPECT_EQ(n, Point3(0, 0, 0));
  EXPECT_FLOAT_EQ(m.getFaceArea(0), 0.5f);
  EXPECT_TRUE(m.flagDegenerateFaces(0x1000, 0.0f));
  EXPECT_FALSE(m.faces[0].flags & 0x1000);
  EXPECT_TRUE(m.faces[1].flags & 0x1000);
  EXPECT_FALSE(m.faces[2].flags & 0x1000);  // already deleted
  EXPECT_TRUE(m.flagIsolatedVerts(0x1));
  EXPECT_EQ(m.verts[3].flags, 0x1);
  EXPECT_EQ(m.verts[1].flags, 0);
  m.createFaceData();
  for (const QVFace& f : m.faces) EXPECT_NE(f.data, nullptr);
}

TEST(FaceQueries, SelectionBitsetsMatchTheFlags) {
  QVMesh m = qvtest::makeUVSphere(40, 30);
  for (int f = 0; f < m.getNumFaces(); f += 7) m.faces[f].flags |= kFaceSelected;
  const Bits fs = m.getFaceSel();
  ASSERT_EQ(fs.size(), std::size_t(m.getNumFaces()));
  for (int f = 0; f < m.getNumFaces(); ++f) EXPECT_EQ(fs.test(std::size_t(f)), f % 7 == 0);
  Bits vs(static_cast<std::size_t>(m.getNumVerts()));
  for (int v = 0; v < m.getNumVerts(); v += 5) vs.set(std::size_t(v));
  m.setVertSel(vs);
  EXPECT_EQ(m.getVertSel(), vs);
  m.setAllVertsSel(false);
  EXPECT_TRUE(m.getVertSel().none());
  m.setAllEdgesSel(true);
  EXPECT_EQ(m.faces[3].flags & kFaceEdgeSelMask, kFaceEdgeSelMask);
}
