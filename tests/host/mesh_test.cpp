#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "host/mesh.h"
#include "support/host_fixtures.h"

TEST(Face, FlagsHoldEdgeVisibilityAndMaterial) {
  Face f;
  f.setVerts(3, 4, 5);
  f.setMatID(5);
  f.setEdgeVis(0, EDGE_VIS);
  f.setEdgeVis(2, EDGE_VIS);
  EXPECT_EQ(f.flags, (5u << 16) | EDGE_A | EDGE_C);
  EXPECT_EQ(f.getMatID(), 5);
  f.setEdgeVis(0, EDGE_INVIS);
  EXPECT_EQ(f.getEdgeVis(0), 0);
  EXPECT_EQ(f.getEdgeVis(2), 1);
  f.setMatID(0xFFFF);
  EXPECT_EQ(f.getMatID(), 0xFFFF);
  EXPECT_EQ(f.flags & EDGE_ALL, EDGE_C);  // material change leaves the edges alone
  f.Hide();
  EXPECT_TRUE(f.Hidden());
  EXPECT_EQ(f.getMatID(), 0xFFFF);
  EXPECT_EQ(f.GetEdgeIndex(5, 3), 2);
  EXPECT_EQ(f.GetEdgeIndex(3, 4), 0);
  EXPECT_EQ(f.GetEdgeIndex(3, 9), -1);
}

TEST(Mesh, SizingKeepsSelectionsChannelsAndNormalsInStep) {
  Mesh m = qvtest::MakeHostUnitCube();
  m.FaceSel().Set(11);
  m.VertSel().Set(7);
  m.EdgeSel().Set(35);
  m.setMapSupport(1);
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->CheckNormals();
  ASSERT_EQ(m.Map(1).getNumFaces(), 12);

  m.setNumFaces(14, true);
  EXPECT_EQ(m.FaceSel().GetSize(), 14);
  EXPECT_EQ(m.EdgeSel().GetSize(), 42);
  EXPECT_TRUE(m.FaceSel()[11]);
  EXPECT_TRUE(m.EdgeSel()[35]);
  EXPECT_EQ(m.Map(1).getNumFaces(), 14);
  EXPECT_EQ(m.GetSpecifiedNormals()->GetNumFaces(), 14);
  EXPECT_EQ(m.faces[11].getMatID(), 5);  // kept

  m.setNumVerts(10, true);
  EXPECT_EQ(m.VertSel().GetSize(), 10);
  EXPECT_TRUE(m.VertSel()[7]);
  EXPECT_EQ(m.verts[7], Point3(1.0f, 1.0f, 1.0f));

  // Without keep and without synchronising the selections.
  m.setNumFaces(3, false, false);
  EXPECT_EQ(m.faces[0], Face());
  EXPECT_EQ(m.FaceSel().GetSize(), 14);
  m.setNumVerts(2, false, false);
  EXPECT_EQ(m.verts[1], Point3());
  EXPECT_EQ(m.VertSel().GetSize(), 10);
  // A selection shorter than the mesh reads its missing bits as clear.
  m.FaceSel().SetSize(1);
  EXPECT_FALSE(m.FaceSel()[2]);
}

// Building a large mesh a few vertices and faces at a time must not copy
// the whole array at every step (that made such builds quadratic).
TEST(Mesh, GrowingAVertexAtATimeKeepsFewAllocations) {
  Mesh m;
  const Point3* lastVerts = nullptr;
  const Face* lastFaces = nullptr;
  int vertMoves = 0, faceMoves = 0;
  for (int i = 1; i <= 300000; ++i) {
    m.setNumVerts(i, true);
    m.setNumFaces(i, true);
    m.verts[i - 1] = Point3(static_cast<float>(i), 0.0f, 0.0f);
    if (m.verts.data() != lastVerts) ++vertMoves, lastVerts = m.verts.data();
    if (m.faces.data() != lastFaces) ++faceMoves, lastFaces = m.faces.data();
  }
  EXPECT_LT(vertMoves, 64);
  EXPECT_LT(faceMoves, 64);
  EXPECT_EQ(m.verts[0], Point3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.verts[299999], Point3(300000.0f, 0.0f, 0.0f));
}

TEST(Mesh, MapChannels) {
  Mesh m = qvtest::MakeHostUnitCube();
  EXPECT_EQ(m.getNumMaps(), 0);
  EXPECT_FALSE(m.mapSupport(1));
  EXPECT_FALSE(m.mapSupport(-2));
  m.setMapSupport(3);
  EXPECT_EQ(m.getNumMaps(), 4);  // one more than the highest channel
  EXPECT_TRUE(m.mapSupport(3));
  EXPECT_FALSE(m.mapSupport(2));
  const MeshMap& c3 = m.Map(3);
  EXPECT_EQ(c3.flags, MESHMAP_USED | MESHMAP_TEXTURE);
  EXPECT_EQ(c3.getNumFaces(), 12);
  EXPECT_EQ(c3.tf[4].t[1], m.faces[4].v[1]);
  EXPECT_EQ(c3.tv[7], m.verts[7]);

  m.setMapSupport(0);
  EXPECT_EQ(m.Map(0).flags, MESHMAP_USED | MESHMAP_VERTCOLOR);
  EXPECT_EQ(m.Map(0).tv[2], Point3(1.0f, 1.0f, 1.0f));

  // Hidden channels exist below 0 without counting in getNumMaps.
  m.setMapSupport(MAP_ALPHA);
  m.setMapSupport(MAP_SHADING);
  EXPECT_TRUE(m.mapSupport(-2));
  EXPECT_TRUE(m.mapSupport(-1));
  m.setNumMapVerts(-1, 3);
  m.setNumMapFaces(-1, 12, true);
  EXPECT_EQ(m.getNumMapVerts(-1), 3);
  EXPECT_EQ(m.mapFaces(-1)[0].t[0], 0u);
  EXPECT_EQ(m.mapVerts(2), nullptr);

  // Sizing a channel without keep resets it.
  m.Map(3).setNumVerts(2);
  m.Map(3).setNumFaces(1);
  EXPECT_EQ(m.Map(3).tv[1], Point3());
  EXPECT_EQ(m.Map(3).tf[0], TVFace());

  EXPECT_THROW(m.Map(4), std::out_of_range);
  EXPECT_THROW(m.Map(-3), std::out_of_range);
  EXPECT_THROW(m.setMapSupport(100), std::out_of_range);
  EXPECT_THROW(m.setNumMaps(101), std::out_of_range);

  m.setMapSupport(3, false);
  EXPECT_FALSE(m.mapSupport(3));
  m.setNumMaps(2, true);
  EXPECT_EQ(m.getNumMaps(), 2);
  EXPECT_TRUE(m.mapSupport(0));
  EXPECT_TRUE(m.mapSupport(-2));
  // Zero channels without keep removes every channel, the hidden ones too.
  m.setNumMaps(0, false);
  EXPECT_EQ(m.getNumMaps(), 0);
  EXPECT_FALSE(m.mapSupport(-2));
  EXPECT_FALSE(m.mapSupport(-1));
}

TEST(Mesh, BoundingBoxAndNormals) {
  Mesh empty;
  EXPECT_TRUE(empty.getBoundingBox().IsEmpty());
  Mesh m = qvtest::MakeHostUnitCube();
  const Box3 b = m.getBoundingBox();
  EXPECT_EQ(b.pmin, Point3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(b.pmax, Point3(1.0f, 1.0f, 1.0f));
  const Matrix3 tm = TransMatrix(Point3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.getBoundingBox(&tm).pmax, Point3(2.0f, 3.0f, 4.0f));

  m.buildNormals();
  EXPECT_TRUE(m.normalsBuilt());
  EXPECT_EQ(m.getFaceNormal(10), Point3(0.0f, 0.0f, 1.0f));
  const Point3 corner = m.getNormal(7);  // (1, 1, 1): equal share of +x, +y, +z
  EXPECT_NEAR(corner.x, corner.y, 1e-6f);
  EXPECT_NEAR(corner.y, corner.z, 1e-6f);
  EXPECT_NEAR(corner.Length(), 1.0f, 1e-6f);
  m.InvalidateGeomCache();
  EXPECT_FALSE(m.normalsBuilt());
}

TEST(MeshNormalSpec, CheckNormalsFollowsSmoothingGroups) {
  struct Case {
    const char* name;
    DWORD (*group)(int face);
    int normals;
  };
  const Case cases[] = {
      {"one group per side", [](int f) { return DWORD{1} << (f / 2); }, 24},
      {"all smooth", [](int) { return DWORD{1}; }, 8},
      {"no groups", [](int) { return DWORD{0}; }, 36},
      // -x and +x share bit 1 with neither touching the other: still 24.
      {"shared bit on opposite sides", [](int f) { return f < 4 ? DWORD{1} : DWORD{2} << (f / 2); }, 24},
  };
  for (const Case& c : cases) {
    Mesh m = qvtest::MakeHostUnitCube();
    for (int f = 0; f < 12; ++f) m.faces[f].smGroup = c.group(f);
    m.SpecifyNormals();
    MeshNormalSpec* spec = m.GetSpecifiedNormals();
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->GetParent(), &m);
    spec->CheckNormals();
    EXPECT_EQ(spec->GetNumFaces(), 12) << c.name;
    EXPECT_EQ(spec->GetNumNormals(), c.normals) << c.name;
    EXPECT_TRUE(spec->GetFlag(MESH_NORMAL_NORMALS_BUILT));
    for (int f = 0; f < 12; ++f)
      for (int k = 0; k < 3; ++k) {
        const int id = spec->GetNormalIndex(f, k);
        ASSERT_GE(id, 0) << c.name;
        ASSERT_LT(id, spec->GetNumNormals()) << c.name;
        EXPECT_NEAR(spec->Normal(id).Length(), 1.0f, 1e-6f);
        // Angle weighting: a smoothed cube corner is the exact diagonal, (1,1,1)/sqrt(3) at worst.
        EXPECT_GT(DotProd(spec->Normal(id), m.FaceNormal(f, true)), 0.57f) << c.name;
      }
    // Idempotent.
    spec->CheckNormals();
    EXPECT_EQ(spec->GetNumNormals(), c.normals) << c.name;
  }
}

TEST(MeshNormalSpec, SpecifiedCornersKeepTheirNormals) {
  Mesh m = qvtest::MakeHostUnitCube();
  m.SpecifyNormals();
  MeshNormalSpec* spec = m.GetSpecifiedNormals();
  spec->SetNumFaces(12);
  spec->SetNormal(0, 0, Point3(0.0f, 1.0f, 0.0f));  // a new normal, specified
  spec->SetNormalExplicit(0, true);
  // An invalid id on a specified corner is dropped and recomputed.
  spec->Face(1).SpecifyNormalID(2, 99);
  spec->CheckNormals();
  EXPECT_EQ(spec->GetNormal(0, 0), Point3(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(spec->GetNormalExplicit(spec->GetNormalIndex(0, 0)));
  EXPECT_TRUE(spec->Face(0).GetSpecified(0));
  EXPECT_FALSE(spec->Face(1).GetSpecified(2));
  EXPECT_EQ(spec->GetNormal(1, 2), Point3(-1.0f, 0.0f, 0.0f));
  // The corner's former neighbours on the -x side still share one computed normal.
  EXPECT_EQ(spec->GetNormalIndex(0, 2), spec->GetNormalIndex(1, 1));
  EXPECT_EQ(spec->GetNumNormals(), 25);

  // Marking every normal explicit specifies every corner.
  spec->MakeNormalsExplicit(false);
  for (int f = 0; f < 12; ++f) EXPECT_EQ(spec->Face(f).GetSpecifiedBits(), 0x7);
  spec->CheckNormals();
  EXPECT_EQ(spec->GetNumNormals(), 25);
  m.ClearSpecifiedNormals();
  EXPECT_EQ(m.GetSpecifiedNormals(), nullptr);
}

TEST(MeshNormalSpec, AllocationAndArrays) {
  MeshNormalSpec spec;
  EXPECT_EQ(spec.GetFaceArray(), nullptr);
  EXPECT_EQ(spec.GetNormalArray(), nullptr);
  EXPECT_EQ(spec.GetNormalIndex(0, 0), -1);
  spec.FAlloc(4, false);
  spec.SetNumFaces(4);
  spec.NAlloc(2, false);
  spec.SetNumNormals(2);
  ASSERT_NE(spec.GetFaceArray(), nullptr);
  ASSERT_NE(spec.GetNormalArray(), nullptr);
  EXPECT_EQ(spec.Face(3).GetNormalID(0), -1);
  EXPECT_FALSE(spec.GetNormalExplicit(1));
  spec.Face(0).SpecifyNormalID(0, 1);
  // Without a parent mesh the ids are only checked: every corner gets a normal.
  spec.CheckNormals();
  EXPECT_EQ(spec.GetNormalIndex(0, 0), 1);
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_GE(spec.GetNormalIndex(f, k), 0);
}

TEST(Mesh, CopyAndMoveKeepTheirOwnNormalSpec) {
  Mesh a = qvtest::MakeHostUnitCube();
  a.setMapSupport(1);
  a.SpecifyNormals();
  a.GetSpecifiedNormals()->CheckNormals();
  Mesh b = a;
  ASSERT_NE(b.GetSpecifiedNormals(), nullptr);
  EXPECT_NE(b.GetSpecifiedNormals(), a.GetSpecifiedNormals());
  EXPECT_EQ(b.GetSpecifiedNormals()->GetParent(), &b);
  EXPECT_EQ(b.Map(1), a.Map(1));
  b.faces[0].setMatID(9);
  EXPECT_EQ(a.faces[0].getMatID(), 0);

  Mesh c = std::move(b);
  EXPECT_EQ(c.GetSpecifiedNormals()->GetParent(), &c);
  EXPECT_EQ(c.getNumFaces(), 12);
  EXPECT_EQ(b.getNumFaces(), 0);  // NOLINT(bugprone-use-after-move): the source is left empty
  EXPECT_EQ(b.getNumMaps(), 0);
  EXPECT_EQ(b.GetSpecifiedNormals(), nullptr);

  a = c;
  EXPECT_EQ(a.GetSpecifiedNormals()->GetParent(), &a);
  a.FreeAll();
  EXPECT_EQ(a.getNumVerts(), 0);
  EXPECT_EQ(a.GetSpecifiedNormals(), nullptr);
  EXPECT_FALSE(a.mapSupport(1));
}

TEST(Mesh, VertexDataChannels) {
  Mesh m = qvtest::MakeHostUnitCube();
  EXPECT_FALSE(m.vDataSupport(0));
  m.setVDataSupport(0);
  ASSERT_NE(m.vertexFloat(0), nullptr);
  m.vertexFloat(0)[7] = 0.5f;
  m.setNumVerts(9, true);
  EXPECT_EQ(m.vertexFloat(0)[7], 0.5f);
  m.freeAllVData();
  EXPECT_FALSE(m.vDataSupport(0));
  EXPECT_EQ(m.vertexFloat(0), nullptr);
}

TEST(Mesh, PlanarMappingThroughItsTransform) {
  Mesh m;
  m.setNumVerts(4);
  m.setNumFaces(2);
  m.setVert(0, -1, -1, 3);
  m.setVert(1, 1, -1, 0);
  m.setVert(2, 1, 1, 0);
  m.setVert(3, 0, 0.5f, -2);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[1].setVerts(2, 3, 0);
  // Channel 2 is made; the square [-1, 1]^2 of the mapping's space is [0, 1]^2.
  m.ApplyUVWMap(MAP_PLANAR, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 2);
  ASSERT_TRUE(m.mapSupport(2));
  ASSERT_EQ(m.getNumMapVerts(2), 4);
  EXPECT_EQ(m.Map(2).tv[0], UVVert(0, 0, 0));
  EXPECT_EQ(m.Map(2).tv[2], UVVert(1, 1, 0));
  EXPECT_EQ(m.Map(2).tv[3], UVVert(0.5f, 0.75f, 0.0f));
  ASSERT_EQ(m.getNumMapFaces(2), 2);
  EXPECT_EQ(m.Map(2).tf[1], TVFace(2, 3, 0));
  // Scaled by 2, tiled twice in u and flipped in v.
  m.ApplyUVWMap(MAP_PLANAR, 2, 1, 1, 0, 1, 0, 0, ScaleMatrix(Point3(0.5f, 0.5f, 0.5f)), 2);
  EXPECT_EQ(m.Map(2).tv[0], UVVert(0.5f, 0.75f, 0.0f));
  EXPECT_EQ(m.Map(2).tv[3], UVVert(1.0f, 1 - 0.625f, 0.0f));
  // Other mapping types are not the stand-in's: the channel is left alone.
  const MeshMap before = m.Map(2);
  m.ApplyUVWMap(MAP_PLANAR + 4, 1, 1, 1, 0, 0, 0, 0, Matrix3(), 2);
  EXPECT_EQ(m.Map(2), before);
}
