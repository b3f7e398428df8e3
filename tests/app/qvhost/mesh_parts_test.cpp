// Cutting a mesh into parts for OBJ import: a part built from its faces alone
// holds what deleting every other face and what that leaves unused holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/mesh.h"
#include "host/mesh_adjacency.h"
#include "mesh_parts.h"

namespace {

// A strip of quads sharing their vertices, with texture and colour values,
// specified normals on some corners and selections.
Mesh strip(int quads) {
  Mesh m;
  m.setNumVerts(2 * (quads + 1));
  for (int i = 0; i <= quads; ++i) {
    m.verts[static_cast<size_t>(2 * i)] = Point3(static_cast<float>(i), 0.0f, 0.0f);
    m.verts[static_cast<size_t>(2 * i + 1)] = Point3(static_cast<float>(i), 1.0f, 0.0f);
  }
  m.setNumFaces(2 * quads);
  for (int i = 0; i < quads; ++i) {
    const DWORD a = static_cast<DWORD>(2 * i), b = a + 1, c = a + 2, d = a + 3;
    m.faces[static_cast<size_t>(2 * i)].setVerts(a, c, d);
    m.faces[static_cast<size_t>(2 * i + 1)].setVerts(a, d, b);
    for (int k = 0; k < 2; ++k) {
      m.faces[static_cast<size_t>(2 * i + k)].setMatID(static_cast<MtlID>(i % 3));
      m.faces[static_cast<size_t>(2 * i + k)].smGroup = static_cast<DWORD>(1 << (i % 4));
    }
  }
  for (int mp : {0, 1}) {
    m.setMapSupport(mp);
    MeshMap& map = m.Map(mp);
    map.setNumVerts(m.getNumVerts() + 1);  // one value no face uses
    for (int v = 0; v <= m.getNumVerts(); ++v) map.tv[static_cast<size_t>(v)] = UVVert(0.5f * static_cast<float>(v), static_cast<float>(mp), 0.0f);
    map.setNumFaces(m.getNumFaces());
    for (int f = 0; f < m.getNumFaces(); ++f) {
      const Face& face = m.faces[static_cast<size_t>(f)];
      map.tf[static_cast<size_t>(f)] = TVFace(face.v[0] + 1, face.v[1] + 1, face.v[2] + 1);
    }
  }
  m.SpecifyNormals();
  MeshNormalSpec& spec = *m.GetSpecifiedNormals();
  spec.SetNumNormals(quads + 2);
  for (int n = 0; n < quads + 2; ++n) {
    spec.Normal(n) = Point3(0.0f, 0.0f, static_cast<float>(n + 1));
    spec.SetNormalExplicit(n, n % 2 == 0);
  }
  spec.SetNumFaces(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f)
    if (f % 3 != 2) spec.Face(f).SpecifyNormalID(f % 2, f / 2 + 1);  // the other corners name none
  for (int v = 0; v < m.getNumVerts(); v += 3) m.vertSel.Set(v);
  for (int f = 0; f < m.getNumFaces(); f += 4) m.faceSel.Set(f);
  for (int e = 0; e < 3 * m.getNumFaces(); e += 5) m.edgeSel.Set(e);
  return m;
}

void expectSameBits(const BitArray& a, const BitArray& b) {
  ASSERT_EQ(a.GetSize(), b.GetSize());
  for (int i = 0; i < a.GetSize(); ++i) EXPECT_EQ(a[i], b[i]) << i;
}

TEST(MeshParts, APartHoldsWhatDeletingTheOtherFacesLeaves) {
  // Parts in no particular order, sharing vertices with each other: large
  // beside the short strip, small beside the long one.
  const std::vector<std::vector<int>> parts = {{0, 1, 2, 3}, {23, 5, 4}, {7}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}};
  for (const int quads : {12, 400}) {
    for (const std::vector<int>& part : parts) {
      SCOPED_TRACE(::testing::Message() << quads << " " << part.front());
      const Mesh src = strip(quads);
      const Mesh got = qvhost::ExtractFaces(src, part);
      const Mesh want = qvhost::ExtractFacesByDeleting(src, part);
      EXPECT_EQ(got.verts, want.verts);
      ASSERT_EQ(got.getNumFaces(), want.getNumFaces());
      for (int f = 0; f < got.getNumFaces(); ++f) {
        const Face& a = got.faces[static_cast<size_t>(f)];
        const Face& b = want.faces[static_cast<size_t>(f)];
        for (int k = 0; k < 3; ++k) EXPECT_EQ(a.v[k], b.v[k]);
        EXPECT_EQ(a.flags, b.flags);
        EXPECT_EQ(a.smGroup, b.smGroup);
      }
      expectSameBits(got.vertSel, want.vertSel);
      expectSameBits(got.faceSel, want.faceSel);
      expectSameBits(got.edgeSel, want.edgeSel);
      for (int mp : {0, 1}) {
        ASSERT_TRUE(got.mapSupport(mp));
        EXPECT_EQ(got.Map(mp).tv, want.Map(mp).tv);
        EXPECT_EQ(got.Map(mp).tf, want.Map(mp).tf);
      }
      // The normals: the same at every corner, but only those the part names.
      const MeshNormalSpec& a = *got.GetSpecifiedNormals();
      const MeshNormalSpec& b = *want.GetSpecifiedNormals();
      ASSERT_EQ(a.GetNumFaces(), b.GetNumFaces());
      std::vector<int> named;
      for (int f = 0; f < a.GetNumFaces(); ++f)
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(a.Face(f).GetSpecified(k), b.Face(f).GetSpecified(k));
          ASSERT_EQ(a.Face(f).GetNormalID(k) < 0, b.Face(f).GetNormalID(k) < 0);
          if (a.Face(f).GetNormalID(k) < 0) continue;
          EXPECT_EQ(a.Normal(a.Face(f).GetNormalID(k)), b.Normal(b.Face(f).GetNormalID(k)));
          EXPECT_EQ(a.GetNormalExplicit(a.Face(f).GetNormalID(k)), b.GetNormalExplicit(b.Face(f).GetNormalID(k)));
          named.push_back(a.Face(f).GetNormalID(k));
        }
      std::sort(named.begin(), named.end());
      named.erase(std::unique(named.begin(), named.end()), named.end());
      EXPECT_EQ(a.GetNumNormals(), static_cast<int>(named.size()));
    }
  }
}

// Faces joined into elements as the host's edge list, face list and
// element list join them, on meshes where that pairing matters: several
// faces on one edge, a face twice, sides from a vertex to itself, corners
// past the vertices, faces that share only a vertex.
TEST(MeshParts, ElementsAreTheHostAdjacencysElements) {
  std::vector<Mesh> meshes;
  meshes.push_back(strip(30));
  meshes.push_back(Mesh());
  {
    Mesh m = strip(6);
    const int nf = m.getNumFaces();
    m.setNumFaces(nf + 6, true);
    m.faces[static_cast<size_t>(nf)].setVerts(0, 2, 13);      // a third face on edge 0-2
    m.faces[static_cast<size_t>(nf + 1)].setVerts(2, 0, 12);  // and a fourth
    m.faces[static_cast<size_t>(nf + 2)].setVerts(5, 5, 7);   // a side from 5 to itself
    m.faces[static_cast<size_t>(nf + 3)].setVerts(7, 5, 99);  // a corner past the vertices
    m.faces[static_cast<size_t>(nf + 4)] = m.faces[3];        // face 3 twice
    m.faces[static_cast<size_t>(nf + 5)].setVerts(13, 12, 13);
    meshes.push_back(m);
  }
  // Random faces on few vertices: most edges carry several faces.
  unsigned x = 12345;
  const auto next = [&x](unsigned n) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) % n;
  };
  for (int r = 0; r < 40; ++r) {
    Mesh m;
    const unsigned nv = 4 + next(20);
    m.setNumVerts(static_cast<int>(nv));
    m.setNumFaces(static_cast<int>(1 + next(60)));
    for (Face& f : m.faces) f.setVerts(next(nv + 1), next(nv), next(nv));
    meshes.push_back(m);
  }
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const Mesh& m = meshes[i];
    const FaceElementList want(m, AdjFaceList(m, AdjEdgeList(m)));
    int count = -1;
    const std::vector<int> got = qvhost::FaceElements(m, &count);
    EXPECT_EQ(count, static_cast<int>(want.count)) << "mesh " << i;
    EXPECT_EQ(got, std::vector<int>(want.elem.begin(), want.elem.end())) << "mesh " << i;
  }
}

}  // namespace
