// The poly mesh: conversion from and to triangle meshes with selections,
// edges, centres and normals, flagged-face deletion and collapse, and the
// border-vertex weld, border loops and vertex removal.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/mesh_adjacency.h"
#include "host/mnmesh.h"
#include "support/host_fixtures.h"

namespace {

TEST(MNMesh, ATriangleMeshRoundTripsWithItsSelectionsAndChannels) {
  Mesh cube = qvtest::MakeHostMappedCube();
  cube.vertSel.SetSize(cube.getNumVerts());
  cube.vertSel.Set(2);
  cube.faceSel.SetSize(cube.getNumFaces());
  cube.faceSel.Set(4);
  cube.edgeSel.SetSize(3 * cube.getNumFaces());
  cube.edgeSel.Set(3 * 4 + 0);
  const MNMesh mesh(cube);
  EXPECT_EQ(mesh.numv, cube.getNumVerts());
  EXPECT_EQ(mesh.numf, 12);
  // A closed cube: 18 edges, each with two faces.
  ASSERT_EQ(mesh.nume, 18);
  for (int i = 0; i < mesh.nume; ++i) EXPECT_GE(mesh.E(i)->f2, 0);
  EXPECT_TRUE(mesh.V(2)->GetFlag(MN_SEL));
  EXPECT_TRUE(mesh.F(4)->GetFlag(MN_SEL));

  Mesh back;
  mesh.OutToTri(back);
  EXPECT_EQ(back.verts, cube.verts);
  EXPECT_EQ(back.faces, cube.faces);
  EXPECT_EQ(back.vertSel, cube.vertSel);
  EXPECT_EQ(back.faceSel, cube.faceSel);
  // The selected side's edge is selected from both of its faces.
  EXPECT_EQ(back.edgeSel.NumberSet(), 2);
  EXPECT_TRUE(back.edgeSel[3 * 4 + 0]);
  ASSERT_TRUE(back.mapSupport(1));
  EXPECT_EQ(back.Map(1).tv, cube.Map(1).tv);
  EXPECT_EQ(back.Map(1).tf, cube.Map(1).tf);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(back, &why)) << why;
}

TEST(MNMesh, CentresAndNormals) {
  Mesh tri;
  tri.setNumVerts(3);
  tri.setNumFaces(1);
  tri.verts = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0)};
  tri.faces[0].setVerts(0, 1, 2);
  const MNMesh mesh(tri);
  Point3 c;
  mesh.ComputeCenter(0, c);
  EXPECT_NEAR(Length(c - Point3(2.0f / 3, 2.0f / 3, 0.0f)), 0.0f, 1e-6f);
  EXPECT_NEAR(Length(mesh.GetFaceNormal(0)), 4.0f, 1e-6f);  // twice the area
  EXPECT_EQ(mesh.GetFaceNormal(0, true), Point3(0, 0, 1));
}

TEST(MNMesh, DeletingFlaggedFacesOpensBordersAndCollapseRenumbers) {
  MNMesh mesh(qvtest::MakeHostUnitCube());
  constexpr DWORD kGo = MN_USER;
  mesh.F(10)->SetFlag(kGo);
  mesh.F(11)->SetFlag(kGo);
  EXPECT_FALSE(mesh.DeleteFlaggedFaces(MN_USER << 1));
  ASSERT_TRUE(mesh.DeleteFlaggedFaces(kGo));
  mesh.CollapseDeadStructs();
  EXPECT_EQ(mesh.numf, 10);
  EXPECT_EQ(mesh.numv, 8);  // every corner still has a face
  EXPECT_EQ(mesh.nume, 17);  // the diagonal went
  int open = 0;
  for (int i = 0; i < mesh.nume; ++i) {
    const MNEdge* e = mesh.E(i);
    ASSERT_GE(e->f1, 0);
    ASSERT_LT(e->f1, mesh.numf);
    // An open edge runs along its one face.
    if (e->f2 < 0) {
      ++open;
      const MNFace* f = mesh.F(e->f1);
      const int k = f->EdgeIndex(i);
      ASSERT_GE(k, 0);
      EXPECT_EQ(f->vtx[static_cast<std::size_t>(k)], e->v1);
    }
  }
  EXPECT_EQ(open, 4);
  Mesh out;
  mesh.OutToTri(out);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(out, &why)) << why;
}

// Two open boxes facing each other across x = 1 (each missing the side
// there), as separate pieces, the second moved by (d, d, d).
MNMesh TwoOpenBoxes(float d) {
  Mesh a = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1));
  Mesh b = qvtest::MakeHostBox(Point3(1 + d, d, d), Point3(2 + d, 1 + d, 1 + d));
  BitArray dropA(12), dropB(12);
  for (int f = 0; f < 12; ++f) {
    if (a.faces[static_cast<std::size_t>(f)].getMatID() == 1) dropA.Set(f);
    if (b.faces[static_cast<std::size_t>(f)].getMatID() == 0) dropB.Set(f);
  }
  a.DeleteFaceSet(dropA);
  b.DeleteFaceSet(dropB);
  Mesh both = a;
  const int nv = a.getNumVerts(), nf = a.getNumFaces();
  both.setNumVerts(nv + b.getNumVerts(), true);
  both.setNumFaces(nf + b.getNumFaces(), true);
  for (int i = 0; i < b.getNumVerts(); ++i) both.verts[static_cast<std::size_t>(nv + i)] = b.verts[static_cast<std::size_t>(i)];
  for (int f = 0; f < b.getNumFaces(); ++f) {
    Face face = b.faces[static_cast<std::size_t>(f)];
    for (DWORD& v : face.v) v += static_cast<DWORD>(nv);
    both.faces[static_cast<std::size_t>(nf + f)] = face;
  }
  MNMesh mesh(both);
  for (int i = 0; i < mesh.numv; ++i) mesh.V(i)->SetFlag(MN_USER);
  return mesh;
}

TEST(MNMesh, TheWeldJoinsCoincidentBorderVerticesOnly) {
  MNMesh mesh = TwoOpenBoxes(0.0f);
  EXPECT_FALSE(mesh.WeldBorderVerts(0.5f, MN_USER << 1)) << "no vertex carries the flag";
  ASSERT_TRUE(mesh.WeldBorderVerts(0.001f, MN_USER));
  mesh.CollapseDeadStructs();
  Mesh out;
  mesh.OutToTri(out);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(out, &why)) << why;
  EXPECT_EQ(out.getNumVerts(), 12);
  EXPECT_NEAR(qvtest::HostSignedVolume(out), 2.0, 1e-5);
  // Nothing is open any more, so a second weld has nothing to do.
  EXPECT_FALSE(mesh.WeldBorderVerts(0.001f, MN_USER));
}

// Every loop closes, its edges are open and run on one into the next.
void ExpectLoopsChain(MNMesh& mesh, MNMeshBorder& brd) {
  for (int l = 0; l < brd.Num(); ++l) {
    const Tab<int>& loop = *brd.Loop(l);
    for (int k = 0; k < loop.Count(); ++k) {
      const MNEdge* e = mesh.E(loop[k]);
      const MNEdge* next = mesh.E(loop[(k + 1) % loop.Count()]);
      EXPECT_LT(e->f2, 0);
      EXPECT_EQ(e->v2, next->v1) << "loop " << l << " edge " << k;
    }
  }
}

// The triangles face +z, have area, and the map follows the positions.
void ExpectFlatAndMapped(const Mesh& out, double area) {
  std::string why;
  ASSERT_TRUE(qvtest::HostMeshIsConsistent(out, &why)) << why;
  double sum = 0;
  for (int f = 0; f < out.getNumFaces(); ++f) {
    const Face& fc = out.faces[static_cast<std::size_t>(f)];
    const Point3 n = CrossProd(out.verts[fc.v[1]] - out.verts[fc.v[0]], out.verts[fc.v[2]] - out.verts[fc.v[0]]);
    EXPECT_GT(n.z, 1e-6f) << "face " << f;
    sum += 0.5 * n.z;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(out.Map(1).tv[out.Map(1).tf[static_cast<std::size_t>(f)].t[k]], out.verts[fc.v[k]]);
  }
  EXPECT_NEAR(sum, area, 1e-5);
}

TEST(MNMesh, BorderLoopsOfAHoledGrid) {
  MNMesh mesh(qvtest::MakeHostGrid(3, 3, {{1, 1}}));
  mesh.F(0)->SetFlag(MN_USER);
  MNMeshBorder brd;
  mesh.GetBorder(brd);
  ASSERT_EQ(brd.Num(), 2);
  std::multiset<int> sizes{brd.Loop(0)->Count(), brd.Loop(1)->Count()};
  EXPECT_EQ(sizes, (std::multiset<int>{4, 12}));
  EXPECT_TRUE(brd.LoopTarg(0));
  EXPECT_TRUE(brd.LoopTarg(1));
  ExpectLoopsChain(mesh, brd);
  // By face flag: only the outer loop runs along face 0.
  mesh.GetBorder(brd, MNM_SL_FACE, MN_USER);
  ASSERT_EQ(brd.Num(), 2);
  for (int l = 0; l < 2; ++l) EXPECT_EQ(brd.LoopTarg(l), brd.Loop(l)->Count() == 12);
  // A closed mesh has none.
  MNMesh cube(qvtest::MakeHostUnitCube());
  cube.GetBorder(brd);
  EXPECT_EQ(brd.Num(), 0);
}

TEST(MNMesh, RemovingVerticesMergesTheirFacesAndKeepsTheMeshWhole) {
  struct Case {
    const char* name;
    Mesh grid;
    std::vector<int> remove;
    int loopEdges;  // of the outer loop afterwards
    double area;
  };
  Mesh notch = qvtest::MakeHostGrid(2, 2);
  notch.verts[1].y = 0.6f;  // a reflex corner in the centre vertex's ring
  notch.Map(1).tv[1].y = 0.6f;
  const Case cases[] = {
      {"border midpoint", qvtest::MakeHostGrid(2, 1), {1}, 5, 2.0},
      {"a straight run of the border", qvtest::MakeHostGrid(4, 1), {1, 2, 3}, 7, 4.0},
      {"inner vertex", qvtest::MakeHostGrid(2, 2), {4}, 8, 4.0},
      {"inner vertex with a reflex ring", notch, {4}, 8, 3.4},
      {"border then inner", qvtest::MakeHostGrid(3, 2), {1, 5}, 9, 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MNMesh mesh(c.grid);
    for (int v : c.remove) EXPECT_TRUE(mesh.RemoveVertex(v)) << v;
    EXPECT_TRUE(mesh.V(c.remove[0])->GetFlag(MN_DEAD));
    MNMeshBorder brd;
    mesh.GetBorder(brd);
    ASSERT_EQ(brd.Num(), 1);
    EXPECT_EQ(brd.Loop(0)->Count(), c.loopEdges);
    ExpectLoopsChain(mesh, brd);
    mesh.CollapseDeadStructs();
    Mesh out;
    mesh.OutToTri(out);
    EXPECT_EQ(out.getNumVerts(), c.grid.getNumVerts() - static_cast<int>(c.remove.size()));
    ExpectFlatAndMapped(out, c.area);
    // The outline stays visible.
    const AdjEdgeList ael(out);
    for (int e = 0; e < ael.edges.Count(); ++e)
      if (ael.edges[e].f[1] == UNDEFINED) {
        EXPECT_TRUE(ael.edges[e].Visible(out.faces.data())) << e;
      }
  }
}

TEST(MNMesh, VerticesThatCannotGoAreKept) {
  // Two squares touching at vertex 4 only: a pinch.
  MNMesh pinch(qvtest::MakeHostGrid(2, 2, {{1, 0}, {0, 1}}));
  EXPECT_FALSE(pinch.RemoveVertex(4));
  // The corner of a lone triangle would leave two corners.
  Mesh tri;
  tri.setNumVerts(3);
  tri.setNumFaces(1);
  tri.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  tri.faces[0].setVerts(0, 1, 2);
  MNMesh lone(tri);
  EXPECT_FALSE(lone.RemoveVertex(1));
  EXPECT_FALSE(lone.RemoveVertex(7));
  for (MNMesh* m : {&pinch, &lone}) {
    for (int f = 0; f < m->numf; ++f) EXPECT_FALSE(m->F(f)->GetFlag(MN_DEAD));
    for (int v = 0; v < m->numv; ++v) EXPECT_FALSE(m->V(v)->GetFlag(MN_DEAD));
  }
  Mesh out;
  lone.OutToTri(out);
  EXPECT_EQ(out.faces, tri.faces);
}

// Partners closer than the threshold are found wherever the grid that
// sorts the vertices happens to split them; those farther stay apart.
TEST(MNMesh, TheWeldFindsPartnersWithinTheThresholdOnlyAcrossCells) {
  struct Case {
    float thresh, d;
    bool joined;
  };
  for (const Case c : {Case{0.001f, -0.0005f, true}, Case{0.001f, 0.0005f, true}, Case{0.001f, 0.00056f, true},
                       Case{0.001f, -0.0006f, false}, Case{0.25f, 0.1f, true}, Case{0.25f, -0.15f, false},
                       Case{0.0f, 0.0f, true}, Case{0.0f, 1e-6f, false}}) {
    SCOPED_TRACE(testing::Message() << "thresh " << c.thresh << ", moved by " << c.d);
    MNMesh mesh = TwoOpenBoxes(c.d);
    EXPECT_EQ(mesh.WeldBorderVerts(c.thresh, MN_USER), c.joined);
    mesh.CollapseDeadStructs();
    Mesh out;
    mesh.OutToTri(out);
    EXPECT_EQ(out.getNumVerts(), c.joined ? 12 : 16);
    EXPECT_EQ(qvtest::HostMeshIsClosed(out), c.joined);
  }
}

}  // namespace
