// Host mesh to simulation mesh and back: positions, faces, edge visibility,
// material ids, smoothing masks, map channels and specified normals.
#include "scene/mesh_transfer.h"
#include "support/host_fixtures.h"

#include <gtest/gtest.h>

namespace {

using Quarvex::QV_BT_FaceInfo;
using Quarvex::QV_BT_MapChannel;
using Quarvex::QV_BT_Mesh;

// The result is written into an empty mesh, so whatever out holds has passed through bt. A caller
// that gives parts gets a copy of that middle form, taken before the way back, and can check each
// direction on its own.
Mesh RoundTrip(const Mesh& in, QV_BT_Mesh* parts = nullptr) {
  QV_BT_Mesh bt;
  MeshToBTMesh(in, bt.geometry, bt.faceInfo, bt.channels);
  if (parts) *parts = bt;
  Mesh out;
  BTMeshToMesh(out, bt.geometry, bt.faceInfo, bt.channels);
  return out;
}

// A cube with its own map channels 1 and 3 (3 with a different layout).
Mesh CubeWithChannels13() {
  Mesh m = qvtest::MakeHostUnitCube();
  for (int mp : {1, 3}) {
    m.setMapSupport(mp, true);
    // Channel 1 has one map vertex for each mesh vertex, so its faces can reuse the geometry's
    // indices. Channel 3 has three map vertices shared by all faces, so its vertex count differs
    // from the mesh's.
    const int nv = mp == 1 ? m.getNumVerts() : 3;
    m.setNumMapVerts(mp, nv);
    m.setNumMapFaces(mp, m.getNumFaces());
    // The y value carries the channel number, 0.2 in channel 1 and 0.6 in channel 3, so swapped
    // channels would fail the comparison.
    for (int i = 0; i < nv; ++i) m.mapVerts(mp)[i] = Point3(0.1f * i, 0.2f * mp, 0.5f);
    for (int f = 0; f < m.getNumFaces(); ++f) {
      const Face& face = m.faces[f];
      if (mp == 1) m.mapFaces(mp)[f].setTVerts(face.v[0], face.v[1], face.v[2]);
      else m.mapFaces(mp)[f].setTVerts(0, 1, 2);
    }
  }
  return m;
}

TEST(RigidMeshTransfer, GeometryAndChannelsRoundTrip) {
  const Mesh in = CubeWithChannels13();
  QV_BT_Mesh parts;
  const Mesh out = RoundTrip(in, &parts);
  EXPECT_EQ(parts.geometry.vertexCount(), in.getNumVerts());
  EXPECT_EQ(parts.geometry.faceCount(), in.getNumFaces());
  // The exact count shows that unsupported channels leave no empty entry, and that no normals
  // entry appears beside the two map channels.
  ASSERT_EQ(parts.channels.size(), 2u);
  EXPECT_TRUE(parts.channels.count(1));
  EXPECT_TRUE(parts.channels.count(3));
  EXPECT_EQ(out.verts, in.verts);
  EXPECT_EQ(out.faces, in.faces);
  // Every slot is visited, so a channel gained on the way back fails as well as a lost one. The
  // assertion comes first because Map(mp) is compared only where support is as expected.
  for (int mp = 0; mp < MAX_MESHMAPS; ++mp) {
    SCOPED_TRACE(mp);
    ASSERT_EQ(out.mapSupport(mp), mp == 1 || mp == 3);
    if (!out.mapSupport(mp)) continue;
    EXPECT_EQ(out.Map(mp).tv, in.Map(mp).tv);
    EXPECT_EQ(out.Map(mp).tf, in.Map(mp).tf);
  }
  EXPECT_TRUE(qvtest::HostMeshIsClosed(out));
}

TEST(RigidMeshTransfer, EdgeVisibilityMaterialIdsAndSmoothingMasks) {
  struct Case {
    int va, vb, vc;
    MtlID id;
    DWORD sm;
  };
  // The rows show each edge alone, then all and none. Ids 65535 and 32768 need the top bit of 16,
  // and masks such as 0x80000001 need the top bit of 32, so a narrower or sign-changing step would
  // show.
  const Case cases[] = {{1, 0, 0, 0, 0}, {0, 1, 0, 65535, 0xffffffffu}, {0, 0, 1, 7, 0x80000001u},
                        {1, 1, 1, 32768, 0x5a5a5a5au}, {0, 0, 0, 1, 2}};
  Mesh in;
  in.setNumVerts(3);
  in.setVert(0, 0, 0, 0);
  in.setVert(1, 1, 0, 0);
  in.setVert(2, 0, 1, 0);
  in.setNumFaces(static_cast<int>(std::size(cases)));
  for (int f = 0; f < in.getNumFaces(); ++f) {
    const Case& c = cases[f];
    // All faces lie on the same triangle, so only their attributes tell them apart.
    in.faces[f].setVerts(0, 1, 2);
    in.faces[f].setEdgeVisFlags(c.va, c.vb, c.vc);
    in.faces[f].setMatID(c.id);
    in.faces[f].setSmGroup(c.sm);
  }
  QV_BT_Mesh parts;
  const Mesh out = RoundTrip(in, &parts);
  ASSERT_EQ(out.getNumFaces(), in.getNumFaces());
  for (int f = 0; f < in.getNumFaces(); ++f) {
    SCOPED_TRACE(f);
    const Case& c = cases[f];
    const QV_BT_FaceInfo& rec = parts.faceInfo[f];
    // The record keeps a visible edge as its bit weight, not as 1: the all-visible row gives 1, 2,
    // 4 and the third row gives 0, 0, 4. Back in the host mesh the flags read as 0 or 1 again.
    EXPECT_EQ(rec.edgeVisibility[0], c.va ? 1 : 0);
    EXPECT_EQ(rec.edgeVisibility[1], c.vb ? 2 : 0);
    EXPECT_EQ(rec.edgeVisibility[2], c.vc ? 4 : 0);
    EXPECT_EQ(rec.materialId, c.id);
    EXPECT_EQ(static_cast<DWORD>(rec.smoothingGroups), c.sm);
    EXPECT_EQ(out.faces[f].getEdgeVis(0), c.va);
    EXPECT_EQ(out.faces[f].getEdgeVis(1), c.vb);
    EXPECT_EQ(out.faces[f].getEdgeVis(2), c.vc);
    EXPECT_EQ(out.faces[f].getMatID(), c.id);
    EXPECT_EQ(out.faces[f].getSmGroup(), c.sm);
  }
}

// Normals for every face of the cube, or for one face fewer.
Mesh CubeWithNormals(bool allFaces) {
  Mesh m = qvtest::MakeHostUnitCube();
  m.SpecifyNormals();
  MeshNormalSpec* n = m.GetSpecifiedNormals();
  // With allFaces false the normals cover one face fewer than the mesh has, which is the mismatch
  // that makes the transfer drop them.
  const int faces = m.getNumFaces() - (allFaces ? 0 : 1);
  n->SetNumFaces(faces);
  n->SetNumNormals(faces);
  for (int f = 0; f < faces; ++f) {
    n->Normal(f) = m.FaceNormal(f, true);
    // The three corners of face f share normal f, so a normal id equals its face index after the
    // round trip.
    for (int k = 0; k < 3; ++k) n->Face(f).SpecifyNormalID(k, f);
  }
  return m;
}

TEST(RigidMeshTransfer, NormalsKeptForMatchingCountsDroppedOtherwise) {
  QV_BT_Mesh parts;
  const Mesh in = CubeWithNormals(true);
  const Mesh out = RoundTrip(in, &parts);
  ASSERT_TRUE(parts.channels.count(QV_BT_Mesh::kNormalsChannel));
  const MeshNormalSpec* n = out.GetSpecifiedNormals();
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->GetNumFaces(), in.getNumFaces());
  ASSERT_EQ(n->GetNumNormals(), in.GetSpecifiedNormals()->GetNumNormals());
  for (int i = 0; i < n->GetNumNormals(); ++i) {
    EXPECT_EQ(n->Normal(i), in.GetSpecifiedNormals()->Normal(i));
    EXPECT_TRUE(n->GetNormalExplicit(i));
  }
  for (int f = 0; f < n->GetNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(n->Face(f).GetNormalID(k), f);

  // parts still holds the first trip's normals here. RoundTrip assigns the whole mesh, so an entry
  // found afterwards could come only from this second trip.
  const Mesh partial = RoundTrip(CubeWithNormals(false), &parts);
  EXPECT_FALSE(parts.channels.count(QV_BT_Mesh::kNormalsChannel));
  EXPECT_EQ(partial.GetSpecifiedNormals(), nullptr);
}

TEST(RigidMeshTransfer, WritingReplacesWhatTheTargetHeld) {
  // A target with more vertices, channel 2 and normals loses all of them.
  Mesh target = CubeWithNormals(true);
  target.setMapSupport(2, true);
  target.setNumMapVerts(2, 1);
  target.setNumMapFaces(2, target.getNumFaces());
  Mesh tri;
  tri.setNumVerts(3);
  tri.setVert(1, 1, 0, 0);
  tri.setVert(2, 0, 1, 0);
  tri.setNumFaces(1);
  tri.faces[0].setVerts(0, 1, 2);
  QV_BT_Mesh parts;
  MeshToBTMesh(tri, parts.geometry, parts.faceInfo, parts.channels);
  // The triangle has no channel 2 and no normals, so the write has to remove them from the target
  // and not just overwrite what the source supplies.
  BTMeshToMesh(target, parts.geometry, parts.faceInfo, parts.channels);
  EXPECT_EQ(target.getNumVerts(), 3);
  EXPECT_EQ(target.getNumFaces(), 1);
  EXPECT_FALSE(target.mapSupport(2));
  EXPECT_EQ(target.GetSpecifiedNormals(), nullptr);
}

TEST(RigidMeshTransfer, OffsetMovesTheCopyOnly) {
  QV_BT_Mesh bt;
  MeshToBTMesh(qvtest::MakeHostUnitCube(), bt.geometry, bt.faceInfo, bt.channels);
  // This copy is the reference for checking that the offset is applied on the way out and leaves
  // the stored vertices alone.
  const QV_BT_Mesh before = bt;
  Mesh out;
  BTMeshToMeshOffset(bt, out, Point3(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(bt.geometry.verts, before.geometry.verts);
  const Box3 box = out.getBoundingBox();
  // The offset is taken away from the positions: a cube from 0 to 1 lands at 0 - 0.5 = -0.5 and 1
  // - 0.5 = 0.5, centred on the origin.
  EXPECT_EQ(box.pmin, Point3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(box.pmax, Point3(0.5f, 0.5f, 0.5f));
}

}  // namespace
