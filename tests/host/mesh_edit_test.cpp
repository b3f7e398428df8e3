#include <gtest/gtest.h>

#include "host/mesh.h"
#include "host/mesh_adjacency.h"
#include "support/host_fixtures.h"

namespace {
// Two cubes with a UV channel (one map vertex per corner), specified
// normals, and face and edge selections on the second cube.
Mesh Decorated() {
  Mesh m = qvtest::MakeHostTwoCubes();
  m.setMapSupport(1);
  MeshMap& uv = m.Map(1);
  uv.setNumVerts(3 * m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) {
      uv.tv[3 * f + k] = UVVert(static_cast<float>(f), static_cast<float>(k), 0.0f);
      uv.tf[f].t[k] = 3 * f + k;
    }
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->CheckNormals();
  for (int f = 12; f < 24; ++f) m.FaceSel().Set(f);
  m.EdgeSel().Set(3 * 13 + 1);
  m.VertSel().Set(9);
  return m;
}
}  // namespace

TEST(MeshEdit, DeleteFaceSetCarriesEverythingAlong) {
  Mesh m = Decorated();
  const Point3 n13 = m.GetSpecifiedNormals()->GetNormal(13, 1);
  BitArray del(24);
  for (int f = 0; f < 12; ++f) del.Set(f);
  del.Clear(4);  // keep one face of the first cube
  BitArray iso;
  m.DeleteFaceSet(del, &iso);
  ASSERT_EQ(m.getNumFaces(), 13);
  EXPECT_EQ(m.getNumVerts(), 16);  // vertices stay
  EXPECT_EQ(m.faces[0].getMatID(), 2);
  EXPECT_EQ(m.FaceSel().GetSize(), 13);
  EXPECT_FALSE(m.FaceSel()[0]);
  EXPECT_EQ(m.FaceSel().NumberSet(), 12);
  EXPECT_TRUE(m.EdgeSel()[3 * 2 + 1]);  // old face 13 is now face 2
  EXPECT_EQ(m.Map(1).getNumFaces(), 13);
  EXPECT_EQ(m.Map(1).tv[m.Map(1).tf[2].t[1]], UVVert(13.0f, 1.0f, 0.0f));
  EXPECT_EQ(m.GetSpecifiedNormals()->GetNumFaces(), 13);
  EXPECT_EQ(m.GetSpecifiedNormals()->GetNormal(2, 1), n13);
  // Old face 4 (a -y triangle: 0, 1, 5) keeps vertices 0, 1, 5 in use.
  EXPECT_EQ(iso.GetSize(), 16);
  EXPECT_EQ(iso.NumberSet(), 5);
  EXPECT_FALSE(iso[0]);
  EXPECT_TRUE(iso[7]);
  EXPECT_FALSE(iso[8]);

  m.DeleteIsoVerts();
  EXPECT_EQ(m.getNumVerts(), 11);
  EXPECT_EQ(m.VertSel().GetSize(), 11);
  EXPECT_TRUE(m.VertSel()[9 - 5]);  // vertex 9 moved down past the five removed
  for (const Face& f : m.faces)
    for (DWORD v : f.v) EXPECT_LT(v, 11u);
  EXPECT_EQ(m.verts[m.faces[0].v[2]], Point3(1.0f, 0.0f, 1.0f));

  m.DeleteIsoMapVerts();
  EXPECT_EQ(m.Map(1).getNumVerts(), 39);
  EXPECT_EQ(m.Map(1).tv[m.Map(1).tf[2].t[1]], UVVert(13.0f, 1.0f, 0.0f));
}

TEST(MeshEdit, DeleteVertSetRemovesTheFacesUsingThem) {
  Mesh m = Decorated();
  BitArray del(16);
  del.Set(7);  // the (1,1,1) corner of the first cube: 6 faces use it
  m.DeleteVertSet(del);
  EXPECT_EQ(m.getNumVerts(), 15);
  EXPECT_EQ(m.getNumFaces(), 18);
  EXPECT_TRUE(m.VertSel()[8]);  // old vertex 9
  for (const Face& f : m.faces)
    for (DWORD v : f.v) EXPECT_LT(v, 15u);
  std::string why;
  EXPECT_FALSE(qvtest::HostMeshIsClosed(m, &why));
}

TEST(MeshEdit, ElementsAndFlips) {
  const Mesh m = qvtest::MakeHostTwoCubes();
  BitArray set;
  m.ElementFromFace(15, set);
  EXPECT_EQ(set.GetSize(), 24);
  EXPECT_EQ(set.NumberSet(), 12);
  EXPECT_TRUE(set[12]);
  EXPECT_FALSE(set[0]);
  m.ElementFromFace(0, set);  // adds to what is set
  EXPECT_EQ(set.NumberSet(), 24);

  Mesh c = Decorated();
  const Face before = c.faces[0];
  const TVFace tv = c.Map(1).tf[0];
  const Point3 n = c.FaceNormal(0, true);
  c.FlipNormal(0);
  EXPECT_EQ(c.FaceNormal(0, true), -n);
  EXPECT_EQ(c.faces[0].v[1], before.v[2]);
  // Side 0 (0-1) is visible and the diagonal (side 2) is not; after the flip
  // the diagonal runs v0-v2 on side 0.
  EXPECT_EQ(c.faces[0].getEdgeVis(0), before.getEdgeVis(2));
  EXPECT_EQ(c.faces[0].getEdgeVis(2), before.getEdgeVis(0));
  EXPECT_EQ(c.Map(1).tf[0].t[1], tv.t[2]);
  c.FlipNormal(0);
  EXPECT_EQ(c.faces[0], before);
  EXPECT_EQ(c.Map(1).tf[0], tv);
}

TEST(MeshAdjacency, EdgesFacesAndElements) {
  // Two cubes, plus a triangle hanging off the first cube at vertex 7 only.
  Mesh m = qvtest::MakeHostTwoCubes();
  m.setNumVerts(18, true);
  m.verts[16] = Point3(2.0f, 2.0f, 2.0f);
  m.verts[17] = Point3(2.0f, 1.0f, 2.0f);
  m.setNumFaces(25, true);
  m.faces[24].setVerts(7, 16, 17);

  const AdjEdgeList el(m);
  // 18 edges per triangulated cube and 3 for the triangle.
  EXPECT_EQ(el.edges.Count(), 18 + 18 + 3);
  int open = 0;
  for (const MEdge& e : el.edges) {
    if (e.f[1] == UNDEFINED) ++open;
    EXPECT_GE(e.EdgeIndex(m.faces.data(), 0), 0);
  }
  EXPECT_EQ(open, 3);
  // The first edge is side 0 of face 0; a diagonal is invisible in both faces.
  EXPECT_EQ(el.edges[0].f[0], 0u);
  EXPECT_EQ(el.edges[0].v[0], m.faces[0].v[0]);
  const int diag = el.FindEdge(m, 0, 2);
  ASSERT_GE(diag, 0);
  EXPECT_FALSE(el.edges[diag].Visible(m.faces.data()));
  EXPECT_TRUE(el.edges[0].Visible(m.faces.data()));
  EXPECT_EQ(el.edges[diag].OtherFace(0), 1u);
  EXPECT_EQ(el.FindEdge(m.faces[0].v[1], m.faces[0].v[0]), 0);
  EXPECT_EQ(el.FindEdge(0, 15), -1);
  BitArray esel(75);
  esel.Set(3 * 1 + 0);  // face 1's side 0 is the shared diagonal
  EXPECT_TRUE(el.edges[diag].Selected(m.faces.data(), esel));

  const AdjFaceList af(m, el);
  EXPECT_EQ(af[0].f[2], 1u);
  EXPECT_EQ(af[24].f[0], UNDEFINED);
  const FaceElementList fe(m, af);
  EXPECT_EQ(fe.count, 3u);  // sharing vertex 7 does not join the triangle to the cube
  EXPECT_EQ(fe[0], 0u);
  EXPECT_EQ(fe[12], 1u);
  EXPECT_EQ(fe[24], 2u);

  BitArray set;
  m.ElementFromFace(3, set, &af);
  EXPECT_EQ(set.NumberSet(), 12);
  EXPECT_FALSE(set[24]);
}
