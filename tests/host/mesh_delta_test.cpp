#include <gtest/gtest.h>

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"
#include "support/host_fixtures.h"

namespace {
Mesh CubeWithChannels() {
  Mesh m = qvtest::MakeHostTwoCubes();
  m.setMapSupport(1);  // one map vertex per mesh vertex
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->CheckNormals();
  m.setVDataSupport(0);
  for (int v = 0; v < m.getNumVerts(); ++v) m.vertexFloat(0)[v] = static_cast<float>(v);
  m.FaceSel().Set(23);
  return m;
}
}  // namespace

TEST(MeshDelta, DetachCopiesFacesWithWhatTheyUse) {
  const Mesh m = CubeWithChannels();
  BitArray set(24);
  for (int f = 12; f < 24; ++f) set.Set(f);
  MeshDelta md(m);
  Mesh out;
  md.Detach(m, &out, set, true, false, false);
  EXPECT_TRUE(md.IsEmpty());  // nothing to apply without del
  ASSERT_EQ(out.getNumFaces(), 12);
  ASSERT_EQ(out.getNumVerts(), 8);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(out, &why)) << why;
  EXPECT_NEAR(qvtest::HostSignedVolume(out), 1.0, 1e-6);
  EXPECT_EQ(out.verts[0], Point3(3.0f, 0.0f, 0.0f));
  for (int f = 0; f < 12; ++f) {
    EXPECT_EQ(out.faces[f].flags, m.faces[12 + f].flags);
    EXPECT_EQ(out.faces[f].smGroup, m.faces[12 + f].smGroup);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(out.Map(1).tv[out.Map(1).tf[f].t[k]], m.Map(1).tv[m.Map(1).tf[12 + f].t[k]]);
      EXPECT_EQ(out.GetSpecifiedNormals()->GetNormal(f, k), m.GetSpecifiedNormals()->GetNormal(12 + f, k));
    }
  }
  EXPECT_EQ(out.Map(1).getNumVerts(), 8);
  EXPECT_EQ(out.GetSpecifiedNormals()->GetNumNormals(), 24);
  EXPECT_EQ(out.GetSpecifiedNormals()->GetParent(), &out);
  EXPECT_TRUE(out.FaceSel()[11]);
  EXPECT_EQ(out.vertexFloat(0)[0], 8.0f);

  // By vertex set: faces whose three vertices are all in it.
  BitArray vs(16);
  for (int v : {0, 1, 4, 5}) vs.Set(v);  // the -y side of the first cube
  md.Detach(m, &out, vs, false, false, false);
  EXPECT_EQ(out.getNumFaces(), 2);
  EXPECT_EQ(out.getNumVerts(), 4);
}

TEST(MeshDelta, DetachWithDeleteRemovesFacesAndTheirOwnVertices) {
  Mesh m = CubeWithChannels();
  BitArray set(24);
  for (int f = 0; f < 12; ++f) set.Set(f);
  MeshDelta md(m);
  md.Detach(m, nullptr, set, true, true, false);
  EXPECT_EQ(m.getNumFaces(), 24);  // nothing changes before Apply
  md.Apply(m);
  EXPECT_TRUE(md.IsEmpty());
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.getNumVerts(), 8);
  EXPECT_EQ(m.verts[0], Point3(3.0f, 0.0f, 0.0f));
  EXPECT_TRUE(m.FaceSel()[11]);
  EXPECT_EQ(m.vertexFloat(0)[0], 8.0f);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(m, &why)) << why;
}

TEST(MeshDelta, DetachAsElementSplitsSharedVerticesAndKeepsFaceIndices) {
  Mesh m = qvtest::MakeHostUnitCube();
  const Mesh before = m;
  BitArray set(12);
  set.Set(10);
  set.Set(11);  // the +z side
  MeshDelta md(m);
  md.Detach(m, nullptr, set, true, true, true);
  md.Apply(m);
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.getNumVerts(), 12);  // the four top corners cloned
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.verts[m.faces[f].v[k]], before.verts[before.faces[f].v[k]]);
  const AdjEdgeList el(m);
  const AdjFaceList af(m, el);
  const FaceElementList fe(m, af);
  EXPECT_EQ(fe.count, 2u);
  EXPECT_EQ(fe[10], fe[11]);
  EXPECT_NE(fe[10], fe[0]);
  // An empty set records nothing.
  MeshDelta none(m);
  none.Detach(m, nullptr, BitArray(12), true, true, true);
  EXPECT_TRUE(none.IsEmpty());
}

// Attaching appends a transformed copy; channels one side lacks are filled
// with their defaults on that side, so both keep one map face per face.
TEST(MeshDelta, AttachMeshAppendsATransformedCopy) {
  const Mesh base = CubeWithChannels();
  Mesh part = qvtest::MakeHostTwoCubes();
  part.faces[0].setMatID(3);
  part.faces[5].setEdgeVisFlags(0, 1, 0);
  part.VertSel().Set(2);
  const Matrix3 tm = RotateZMatrix(1.5707964f) * TransMatrix(Point3(10, 0, 0));

  Mesh m = base;
  MeshDelta md(m);
  md.AttachMesh(m, part, tm, 2);
  md.Apply(m);
  const int nv = base.getNumVerts(), nf = base.getNumFaces();
  ASSERT_EQ(m.getNumVerts(), nv + part.getNumVerts());
  ASSERT_EQ(m.getNumFaces(), nf + part.getNumFaces());
  for (int v = 0; v < nv; ++v) EXPECT_EQ(m.verts[v], base.verts[v]);
  for (int v = 0; v < part.getNumVerts(); ++v) {
    const Point3 want = part.verts[v] * tm;
    EXPECT_NEAR(Length(m.verts[nv + v] - want), 0.0f, 1e-5f) << v;
  }
  for (int f = 0; f < part.getNumFaces(); ++f) {
    const Face& got = m.faces[nf + f];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.v[k], part.faces[f].v[k] + nv);
    EXPECT_EQ(got.getMatID(), part.faces[f].getMatID() + 2);
    EXPECT_EQ(got.flags & EDGE_ALL, part.faces[f].flags & EDGE_ALL);
    EXPECT_EQ(got.smGroup, part.faces[f].smGroup);
  }
  EXPECT_TRUE(m.VertSel()[nv + 2]);
  EXPECT_TRUE(m.FaceSel()[23]);
  EXPECT_FALSE(m.FaceSel()[nf + 23]);
  ASSERT_TRUE(m.mapSupport(1));
  EXPECT_EQ(m.Map(1).getNumFaces(), m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (DWORD t : m.Map(1).tf[f].t) EXPECT_LT(t, static_cast<DWORD>(m.Map(1).getNumVerts()));
  ASSERT_NE(m.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(m.GetSpecifiedNormals()->GetNumFaces(), m.getNumFaces());
  ASSERT_TRUE(m.vDataSupport(0));
  EXPECT_EQ(m.vertexFloat(0)[5], 5.0f);
  EXPECT_EQ(m.vertexFloat(0)[nv + 5], 0.0f);
}

TEST(MeshDelta, AttachMeshesOneAfterAnother) {
  Mesh m;
  Mesh tri;
  tri.setNumVerts(3);
  tri.setNumFaces(1);
  tri.setVert(1, 1, 0, 0);
  tri.setVert(2, 0, 1, 0);
  tri.faces[0].setVerts(0, 1, 2);
  MeshDelta md(m);
  md.AttachMesh(m, tri, Matrix3());
  md.AttachMesh(m, tri, TransMatrix(Point3(0, 0, 5)));
  md.Apply(m);
  ASSERT_EQ(m.getNumVerts(), 6);
  ASSERT_EQ(m.getNumFaces(), 2);
  EXPECT_EQ(m.verts[4], Point3(1, 0, 5));
  EXPECT_EQ(m.faces[1].v[0], 3u);
  EXPECT_EQ(m.FaceSel().GetSize(), 2);
}
