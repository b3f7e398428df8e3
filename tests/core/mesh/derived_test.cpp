#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "QVTypeCounts.h"
#include "mesh/kdtree_triangles_index.h"
#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"
#include "support/serial_parallel.h"

using namespace Quarvex;

namespace {

QVMesh triangles(const std::vector<Point3>& pts, const std::vector<QVTriple>& tris, bool visible = true) {
  QVMesh m(kMeshFaces);
  for (const Point3& p : pts) m.verts.emplace_back(p);
  for (const QVTriple& t : tris) {
    QVFace f(t);
    f.setEdgesVis(visible, visible, visible);
    m.faces.push_back(f);
  }
  return m;
}

// Three triangles on the edge (0, 1): the third one makes it non-manifold.
QVMesh nonManifoldFan() {
  return triangles({{0, 0, 0}, {1, 0, 0}, {0.5f, 1.f, 0.f}, {0.5f, -1.f, 0.f}, {0.5f, 0.f, 1.f}}, {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}});
}

qvtest::MeshCheckOptions openMesh() {
  qvtest::MeshCheckOptions o;
  o.closed = false;
  o.consistentWinding = false;
  return o;
}

void buildAll(QVMesh& m, bool repair) {
  m.buildEdges(true, repair);
  m.buildPolygons(true);
  m.buildElements(true);
  m.buildVertFaces(true);
  m.buildBBox(true);
}

}  // namespace

TEST(DerivedParts, CountsOfEdgesPolygonsAndElements) {
  struct Case {
    const char* name;
    QVMesh mesh;
    bool repair;
    bool closed;
    int edges, polygons, elements, verts;
  };
  Case cases[] = {
      {"cube", qvtest::makeUnitCube(), true, true, 18, 6, 1, 8},
      {"two cubes", qvtest::makeTwoDisjointCubes(), true, true, 36, 12, 2, 16},
      {"open box", qvtest::makeOpenBox(), true, false, 17, 5, 1, 8},
      {"fan", nonManifoldFan(), false, false, 7, 3, 2, 5},
      {"fan repaired", nonManifoldFan(), true, false, 8, 3, 2, 6},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    buildAll(c.mesh, c.repair);
    EXPECT_EQ(c.mesh.edges.size(), std::size_t(c.edges));
    EXPECT_EQ(c.mesh.polygons.size(), std::size_t(c.polygons));
    EXPECT_EQ(c.mesh.elements.size(), std::size_t(c.elements));
    EXPECT_EQ(c.mesh.getNumVerts(), c.verts);
    const int32_t parts = kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshBox;
    EXPECT_EQ(c.mesh.flags & parts, parts);
    qvtest::MeshCheckOptions opt = openMesh();
    opt.closed = c.closed;
    opt.consistentWinding = c.closed;
    // Without repair a side of the third fan face has no edge, as intended.
    if (!c.repair) continue;
    const auto problems = qvtest::checkMesh(c.mesh, opt);
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

TEST(DerivedParts, SharedEdgeRecordAndVisibilityUnified) {
  QVMesh m = triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}, false);
  m.faces[0].setEdgeVis(1, true);  // only the first face marks the shared side visible
  m.buildEdges(true, false);
  const int e = m.faces[0].e[1];
  ASSERT_GE(e, 0);
  EXPECT_EQ(m.faces[1].e[0], e);
  const QVEdge& edge = m.edges[e];
  EXPECT_EQ(edge.face0, 0);
  EXPECT_EQ(edge.side0, 1);
  EXPECT_EQ(edge.face1, 1);
  EXPECT_EQ(edge.side1, 0);
  EXPECT_TRUE(edge.flags & kEdgeVisible);
  EXPECT_TRUE(m.faces[1].getEdgeVis(0));
  EXPECT_EQ(m.edges.size(), 5u);
  // Per-vertex edge lists name every edge at both ends.
  for (std::size_t i = 0; i < m.edges.size(); ++i)
    for (int v : {m.edges[i].v0, m.edges[i].v1}) {
      const auto& list = m.vertEdges[v];
      EXPECT_NE(std::find(list.begin(), list.end(), int(i)), list.end());
    }
}

TEST(DerivedParts, PolygonsFollowHiddenEdgesAndElementsFollowAllEdges) {
  struct Case {
    const char* name;
    std::vector<QVTriple> tris;
    bool sharedVisible;
    int polygons, elements;
  };
  const std::vector<Point3> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  const Case cases[] = {
      {"hidden shared edge", {{0, 1, 2}, {2, 1, 3}}, false, 1, 1},
      {"visible shared edge", {{0, 1, 2}, {2, 1, 3}}, true, 2, 1},
      {"apart", {{0, 1, 2}, {4, 5, 6}}, false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh m = triangles(pts, c.tris, true);
    // The shared side (side 1 of the first, side 0 of the second) decides.
    m.faces[0].setEdgeVis(1, c.sharedVisible);
    m.faces[1].setEdgeVis(0, c.sharedVisible);
    m.buildElements(true);  // builds edges and polygons first
    EXPECT_EQ(m.polygons.size(), std::size_t(c.polygons));
    EXPECT_EQ(m.elements.size(), std::size_t(c.elements));
    for (std::size_t p = 0; p < m.polygons.size(); ++p)
      for (int f : m.polygons[p].faces) EXPECT_EQ(m.faces[f].poly, int(p));
  }
}

TEST(DerivedParts, BuildPolygonsClearsElementsAndForcedElementsRebuild) {
  QVMesh m = qvtest::makeTwoDisjointCubes();
  buildAll(m, false);
  m.buildPolygons(true);
  EXPECT_FALSE(m.flags & kMeshElements);
  m.buildElements(false);
  m.buildElements(true);  // polygons already carry their elements
  EXPECT_EQ(m.elements.size(), 2u);
}

// The lists made on all cores are those of the loop in face order: each
// vertex's (face, corner) pairs in face order, none for a deleted face, on a
// mesh large enough for the parallel build, with faces given twice and
// lists of an earlier build to be emptied.
TEST(DerivedParts, VertexFaceListsOnAllCoresMatchTheLoopInFaceOrder) {
  QVMesh m = qvtest::makeUVSphere(128, 64);
  ASSERT_GE(m.getNumFaces(), 1 << 13);
  const int nf = m.getNumFaces();
  for (int f = 0; f < nf; f += 97) m.faces.push_back(m.faces[static_cast<std::size_t>(f)]);
  for (std::size_t f = 0; f < m.faces.size(); f += 13) m.faces[f].flags |= kFaceDeleted;
  m.buildVertFaces(true);
  std::swap(m.faces[5], m.faces[6]);  // the earlier lists go stale
  QVMesh serial = m;
  m.buildVertFaces(true);
  {
    qvtest::SerialLoops loops;
    serial.buildVertFaces(true);
  }
  EXPECT_EQ(m.vertFaces, serial.vertFaces);
  EXPECT_TRUE(m.flags & kMeshVertFaces);
}

TEST(DerivedParts, DeletedFaceKeepsNoEdgesNoVertexEntriesButAPolygon) {
  QVMesh m = qvtest::makeUnitCube();
  m.buildEdges(true, false);
  m.faces[3].flags |= kFaceDeleted;  // its old edge indices must not survive the rebuild
  m.buildEdges(true, false);
  m.buildVertFaces(true);
  m.buildPolygons(true);
  EXPECT_EQ(m.faces[3].e, (QVTriple{-1, -1, -1}));
  for (int v = 0; v < m.getNumVerts(); ++v)
    for (const auto& [f, c] : m.getVertFaces(v)) EXPECT_NE(f, 3);
  const int p = m.faces[3].poly;
  ASSERT_GE(p, 0);
  EXPECT_EQ(m.polygons[p].faces, std::vector<int>{3});
  // The open borders of the missing face.
  int open = 0;
  for (const QVEdge& e : m.edges) open += e.face1 < 0;
  EXPECT_EQ(open, 3);
}

TEST(DerivedParts, RepairDetachesTheThirdFace) {
  QVMesh m = nonManifoldFan();
  m.buildEdges(true, true);
  // The first two faces keep the shared edge; the third runs on a copy of vertex 0.
  const int shared = m.faces[0].e[0];
  EXPECT_EQ(m.edges[shared].face1, 1);
  for (int s = 0; s < 3; ++s) EXPECT_GE(m.faces[2].e[s], 0);
  EXPECT_EQ(m.faces[2].v[0], 5);
  EXPECT_EQ(m.verts[5].pos, m.verts[0].pos);
  EXPECT_EQ(m.edges[m.faces[2].e[0]].face1, -1);
  // Visible sides stay visible on their new edges.
  EXPECT_TRUE(m.edges[m.faces[2].e[0]].flags & kEdgeVisible);
}

TEST(DerivedParts, RepairWithTwoAndThreeOpenSides) {
  // Faces 0 and 1 take edges (0,1), (1,2) and (2,0) twice; face 2 then has all
  // three sides on full edges, face 3 two.
  QVMesh m = triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {0, 2, 1}, {0, 1, 2}, {0, 1, 3}});
  m.buildEdges(true, true);
  EXPECT_EQ(m.getNumVerts(), 4 + 3 + 1);
  for (int f = 0; f < 4; ++f)
    for (int s = 0; s < 3; ++s) EXPECT_GE(m.faces[f].e[s], 0) << f << " " << s;
  EXPECT_EQ(m.faces[2].v, (QVTriple{4, 5, 6}));
  const auto problems = qvtest::checkMesh(m, openMesh());
  EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST(DerivedParts, RepairMakesNewVerticesStaleForListsAndVertexIndex) {
  QVMesh m = nonManifoldFan();
  m.buildVertFaces(true);
  m.flags |= kMeshVertIndex;
  m.buildEdges(true, true);
  EXPECT_FALSE(m.flags & kMeshVertFaces);
  EXPECT_FALSE(m.flags & kMeshVertIndex);
}

// The sorted build, and the one with the face lists, give the edges of the
// build in face order: same numbers, ends, faces, sides and flags, same
// per-vertex lists, same face sides and mirror bits, same repair, on meshes
// with everything awkward: a sphere with faces given a second and third time
// (some reversed), sides of one vertex twice, deleted faces, and visible and
// selected sides at random.
TEST(DerivedParts, SortedEdgeBuildMatchesTheBuildInFaceOrder) {
  const auto awkward = [](int segments, unsigned seed) {
    QVMesh m = qvtest::makeUVSphere(segments, segments / 2);
    unsigned x = seed;
    const auto next = [&] { return x = x * 1664525u + 1013904223u; };
    const int nf = m.getNumFaces();
    for (int k = 0; k < nf / 50; ++k) {
      QVFace f = m.faces[static_cast<std::size_t>(next() % static_cast<unsigned>(nf))];
      if (next() % 2) std::swap(f.v[1], f.v[2]);
      if (next() % 7 == 0) f.v[1] = f.v[0];
      m.faces.push_back(f);
    }
    for (QVFace& f : m.faces) {
      f.flags = static_cast<uint32_t>(next()) & ((kFaceEdgeVis * 7) | (kFaceEdgeSel * 7));
      if (next() % 40 == 0) f.flags |= kFaceDeleted;
    }
    return m;
  };
  struct Case {
    const char* name;
    QVMesh mesh;
    bool repair;
  };
  Case cases[] = {
      {"cube", qvtest::makeUnitCube(), true},
      {"small awkward sphere", awkward(16, 1), true},
      {"awkward sphere, no repair", awkward(64, 2), false},
      {"awkward sphere", awkward(256, 3), true},
  };
  for (Case& c : cases) {
    QVMesh inOrder = c.mesh, sorted = c.mesh, withLists = c.mesh;
    inOrder.buildEdgesInFaceOrder(c.repair);
    sorted.buildEdgesSorted(c.repair);
    withLists.buildEdgesWithVertFaces(c.repair);
    // The face lists of the build with them, when it keeps them, are those
    // of the mesh with its edges built.
    const bool listsKept = (withLists.flags & kMeshVertFaces) != 0;
    withLists.flags &= ~kMeshVertFaces;
    for (const QVMesh* built : {&sorted, &withLists}) {
      const char* how = built == &sorted ? "sorted" : "with face lists";
      ASSERT_EQ(built->edges.size(), inOrder.edges.size()) << c.name << ", " << how;
      int wrongEdges = 0, wrongFaces = 0;
      for (std::size_t e = 0; e < inOrder.edges.size(); ++e) {
        const QVEdge &a = inOrder.edges[e], &b = built->edges[e];
        wrongEdges += a.v0 != b.v0 || a.v1 != b.v1 || a.face0 != b.face0 || a.side0 != b.side0 ||
                      a.face1 != b.face1 || a.side1 != b.side1 || a.flags != b.flags;
      }
      ASSERT_EQ(built->faces.size(), inOrder.faces.size()) << c.name << ", " << how;
      for (std::size_t f = 0; f < inOrder.faces.size(); ++f) {
        const QVFace &a = inOrder.faces[f], &b = built->faces[f];
        wrongFaces += a.v != b.v || a.e != b.e || a.flags != b.flags;
      }
      EXPECT_EQ(wrongEdges, 0) << c.name << ", " << how;
      EXPECT_EQ(wrongFaces, 0) << c.name << ", " << how;
      EXPECT_EQ(built->getNumVerts(), inOrder.getNumVerts()) << c.name << ", " << how;
      EXPECT_EQ(built->vertEdges, inOrder.vertEdges) << c.name << ", " << how;
      EXPECT_EQ(built->flags, inOrder.flags) << c.name << ", " << how;
    }
    // Built again over lists of other lengths that hold old entries: the
    // same lists, whether a vertex had its list already or not.
    for (const std::size_t had : {std::size_t(0), c.mesh.verts.size() / 2, c.mesh.verts.size() + 3}) {
      QVMesh again = c.mesh;
      again.vertEdges.assign(had, std::vector<int>{7, 8});
      again.vertFaces.assign(c.mesh.verts.size() - had / 2, QVMesh::VertFaceList{{1, 2}});
      again.buildEdgesWithVertFaces(c.repair);
      EXPECT_EQ(again.vertEdges, withLists.vertEdges) << c.name << ", " << had;
      EXPECT_EQ(again.vertFaces, withLists.vertFaces) << c.name << ", " << had;
      EXPECT_EQ(again.flags & ~kMeshVertFaces, withLists.flags) << c.name << ", " << had;
    }
    // Kept exactly when the repair added no vertex.
    EXPECT_EQ(listsKept, withLists.getNumVerts() == c.mesh.getNumVerts()) << c.name;
    if (listsKept) {
      inOrder.buildVertFaces(true);
      EXPECT_EQ(withLists.vertFaces, inOrder.vertFaces) << c.name;
    }
    // Without the per-vertex lists: the same edges and faces, and the lists
    // either built for the repair or left empty.
    int wrongEdges = 0, wrongFaces = 0;
    QVMesh bare = c.mesh;
    bare.buildEdgesSorted(c.repair, false);
    ASSERT_EQ(bare.edges.size(), sorted.edges.size()) << c.name;
    for (std::size_t e = 0; e < sorted.edges.size(); ++e) {
      const QVEdge &a = sorted.edges[e], &b = bare.edges[e];
      wrongEdges += a.v0 != b.v0 || a.v1 != b.v1 || a.face0 != b.face0 || a.face1 != b.face1 || a.flags != b.flags;
    }
    ASSERT_EQ(bare.faces.size(), sorted.faces.size()) << c.name;
    for (std::size_t f = 0; f < sorted.faces.size(); ++f)
      wrongFaces += sorted.faces[f].v != bare.faces[f].v || sorted.faces[f].e != bare.faces[f].e ||
                    sorted.faces[f].flags != bare.faces[f].flags;
    EXPECT_EQ(wrongEdges, 0) << c.name;
    EXPECT_EQ(wrongFaces, 0) << c.name;
    EXPECT_EQ(bare.getNumVerts(), sorted.getNumVerts()) << c.name;
    if (bare.getNumVerts() > c.mesh.getNumVerts()) {
      EXPECT_EQ(bare.vertEdges, sorted.vertEdges) << c.name;
    } else {
      EXPECT_TRUE(bare.vertEdges.empty()) << c.name;
    }
  }
}

TEST(TriangleIndex, SmallMeshIsOneLeafAndEveryFaceIsListedOnce) {
  QVMesh cube = qvtest::makeUnitCube();
  cube.buildTriangleIndex(true);
  ASSERT_TRUE(cube.flags & kMeshTriIndex);
  const KDTreeTrianglesIndex* index = cube.kdTriangleIndex();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->getType(), 8);
  EXPECT_EQ(index->leafMaxSize(), 10);
  EXPECT_FALSE(index->root()->isLeaf());  // 12 faces split once at least

  QVMesh sphere = qvtest::makeUVSphere(16, 8);
  sphere.buildTriangleIndex(true);
  const auto& tri = sphere.kdTriangleIndex()->triangles();
  EXPECT_EQ(std::set<int>(tri.begin(), tri.end()).size(), std::size_t(sphere.getNumFaces()));
  EXPECT_EQ(tri.size(), std::size_t(sphere.getNumFaces()));

  QVMesh ten = qvtest::makeUVSphere(5, 2);  // 10 faces
  ten.buildTriangleIndex(true);
  EXPECT_TRUE(ten.kdTriangleIndex()->root()->isLeaf());
  EXPECT_EQ(ten.kdTriangleIndex()->root()->right - ten.kdTriangleIndex()->root()->left, 10);
}

namespace {

// The nodes depth first, lower child first: their splits and leaf runs.
std::vector<float> treeShape(const KDTreeTrianglesIndex& index) {
  std::vector<float> out;
  std::vector<const KDTreeTrianglesIndex::Node*> stack{index.root()};
  while (!stack.empty()) {
    const KDTreeTrianglesIndex::Node* n = stack.back();
    stack.pop_back();
    if (n->isLeaf()) {
      out.insert(out.end(), {-1.0f, float(n->left), float(n->right)});
      continue;
    }
    out.insert(out.end(), {float(n->divfeat), n->divlow, n->divhigh});
    stack.push_back(n->child2);
    stack.push_back(n->child1);
  }
  return out;
}

}  // namespace

// The nodes of a level split on all workers, and the long runs of the first
// levels each on all of them: the tree is the one a serial build makes, to
// the order of the triangle list, and every face sits in exactly one leaf.
// The soup's long random triangles straddle every split; a tenth of its faces
// are one repeated triangle that no split can separate.
TEST(TriangleIndex, ParallelBuildGivesTheSerialTree) {
  const auto soup = [](int faces, unsigned seed) {
    unsigned x = seed;
    const auto coord = [&] {
      x = x * 1664525u + 1013904223u;
      return float(x >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    std::vector<Point3> pts;
    std::vector<QVTriple> tris;
    for (int f = 0; f < faces; ++f) {
      const int v = int(pts.size());
      if (f % 10 == 0) {
        pts.insert(pts.end(), {Point3(0.1f, 0.2f, 0.3f), Point3(0.4f, 0.2f, 0.3f), Point3(0.1f, 0.5f, 0.3f)});
      } else {
        for (int k = 0; k < 3; ++k) pts.emplace_back(coord(), coord() * 0.5f, coord() * 0.25f);
      }
      tris.push_back({v, v + 1, v + 2});
    }
    return triangles(pts, tris);
  };
  struct Case {
    const char* name;
    QVMesh mesh;
  };
  Case cases[] = {
      {"sphere", qvtest::makeUVSphere(96, 48)},
      {"long-run sphere", qvtest::makeUVSphere(384, 192)},
      {"soup", soup(150000, 7)},
  };
  for (Case& c : cases) {
    QVMesh parallel = c.mesh, serial = c.mesh;
    parallel.buildTriangleIndex(true);
    {
      qvtest::SerialLoops loops;
      serial.buildTriangleIndex(true);
    }
    const KDTreeTrianglesIndex& a = *parallel.kdTriangleIndex();
    const KDTreeTrianglesIndex& b = *serial.kdTriangleIndex();
    EXPECT_TRUE(a.triangles() == b.triangles()) << c.name;
    EXPECT_EQ(a.numNodes(), b.numNodes()) << c.name;
    const std::vector<float> shape = treeShape(a);
    EXPECT_TRUE(shape == treeShape(b)) << c.name;
    std::vector<int> leafOf(parallel.faces.size(), 0);
    for (std::size_t i = 0; i < shape.size(); i += 3)
      if (shape[i] < 0.0f)
        for (int k = int(shape[i + 1]); k < int(shape[i + 2]); ++k) ++leafOf[std::size_t(a.triangles()[std::size_t(k)])];
    EXPECT_EQ(std::count(leafOf.begin(), leafOf.end(), 1), std::ptrdiff_t(parallel.faces.size())) << c.name;
  }
  QVMesh sphere = std::move(cases[0].mesh);
  sphere.buildTriangleIndex(true);
  const KDTreeTrianglesIndex& a = *sphere.kdTriangleIndex();
  EXPECT_GT(a.numNodes(), 2 * sphere.getNumFaces() / a.leafMaxSize() - 1);  // split down to small leaves
}

TEST(TriangleIndex, SameMeshSameTree) {
  QVMesh a = qvtest::makeUVSphere(24, 12);
  QVMesh b = qvtest::makeUVSphere(24, 12);
  a.buildTriangleIndex(true);
  b.buildTriangleIndex(true);
  EXPECT_EQ(a.kdTriangleIndex()->triangles(), b.kdTriangleIndex()->triangles());
  EXPECT_EQ(a.kdTriangleIndex()->numNodes(), b.kdTriangleIndex()->numNodes());
  // A rebuild starts over from the same seed.
  const std::vector<int> first = a.kdTriangleIndex()->triangles();
  a.buildTriangleIndex(true);
  EXPECT_EQ(a.kdTriangleIndex()->triangles(), first);
  EXPECT_GT(a.kdTriangleIndex()->usedMemory(), 4u * first.size());
}

TEST(TriangleIndex, TrianglesThatAllStraddleEveryAxisStayOneLeaf) {
  std::vector<QVTriple> tris(20, QVTriple{0, 1, 2});
  QVMesh m = triangles({{0, 0, 0}, {1, 1, 1}, {0, 1, 0}}, tris);
  m.buildTriangleIndex(true);
  const auto* root = m.kdTriangleIndex()->root();
  EXPECT_TRUE(root->isLeaf());
  EXPECT_EQ(root->right - root->left, 20);
}

TEST(TriangleIndex, CopiedMeshOwnsAWorkingIndex) {
  QVMesh copy;
  {
    QVMesh original = qvtest::makeUVSphere(12, 6);
    original.buildTriangleIndex(true);
    copy = original;
  }
  ASSERT_TRUE(copy.flags & kMeshTriIndex);
  EXPECT_EQ(copy.kdTriangleIndex()->mesh(), &copy);
  std::vector<int> faces;
  EXPECT_TRUE(copy.getRayCandidates(QVRay(Point3(0, 0, -5), Point3(0, 0, 1)), 0.0f, faces));
}

TEST(TypeCounts, ExportedConstants) {
  EXPECT_EQ(IQVShatter::GetNumFragmentTypes(), 3);
  EXPECT_EQ(IQVShatter::GetNumVoroTypes(), 4);
  EXPECT_EQ(IQVShatter::GetNumTetraTypes(), 2);
}

TEST(DerivedParts, ListsOverAnotherVertexCountAreRebuilt) {
  QVMesh m = qvtest::makeUnitCube();
  m.buildEdges(true, false);
  m.buildVertFaces(true);
  // Vertices appended behind the builders' back, bits left set.
  m.setNumVerts(10, true);
  m.buildVertFaces(false);
  m.buildEdges(false, false);
  EXPECT_EQ(m.vertFaces.size(), 10u);
  EXPECT_EQ(m.vertEdges.size(), 10u);
}
