// The poly mesh: conversion from and to triangle meshes with selections,
// edges, centres and normals, flagged-face deletion and collapse, and the
// border-vertex weld.
#include <gtest/gtest.h>

#include <string>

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
