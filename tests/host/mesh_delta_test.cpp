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
