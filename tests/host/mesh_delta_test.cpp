/*
 * Records edits in a MeshDelta and checks the meshes that come out. Detaches, attached meshes and
 * created faces are collected against a mesh that stays unchanged until Apply, which carries them
 * out and leaves the delta empty; Detach can also fill a separate output mesh at once. Results are
 * compared with the source corner by corner, with copies made on a fresh thread, or with the same
 * edits made step by step. Comparisons with the source go through each mesh's own indices, because
 * copying and deleting renumber vertices. CloneFaces, tested last, works on the mesh directly
 * without a delta.
 */
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"
#include "support/host_fixtures.h"

namespace {
// Two cubes, 16 vertices and 24 faces, carrying a map channel, specified normals, float vertex
// data and one selected face. Each vertex's float is its own index, so a copied value tells which
// source vertex it came from: 8.0 at vertex 0 means source vertex 8. The selected face 23 is the
// last of the second cube and turns up as face 11 once that cube stands alone.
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
  // The flags after the set are, in order: the set holds faces rather than vertices, delete the
  // originals, and split off as an element in place.
  md.Detach(m, &out, set, true, false, false);
  EXPECT_TRUE(md.IsEmpty());  // nothing to apply without del
  ASSERT_EQ(out.getNumFaces(), 12);
  ASSERT_EQ(out.getNumVerts(), 8);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(out, &why)) << why;
  // The sign matters as well as the size: faces copied with reversed winding would give a negative
  // volume.
  EXPECT_NEAR(qvtest::HostSignedVolume(out), 1.0, 1e-6);
  EXPECT_EQ(out.verts[0], Point3(3.0f, 0.0f, 0.0f));
  for (int f = 0; f < 12; ++f) {
    EXPECT_EQ(out.faces[f].flags, m.faces[12 + f].flags);
    EXPECT_EQ(out.faces[f].smGroup, m.faces[12 + f].smGroup);
    for (int k = 0; k < 3; ++k) {
      // Map vertices are renumbered in the copy, so the values behind the indices are compared,
      // not the indices.
      EXPECT_EQ(out.Map(1).tv[out.Map(1).tf[f].t[k]], m.Map(1).tv[m.Map(1).tf[12 + f].t[k]]);
      EXPECT_EQ(out.GetSpecifiedNormals()->GetNormal(f, k), m.GetSpecifiedNormals()->GetNormal(12 + f, k));
    }
  }
  EXPECT_EQ(out.Map(1).getNumVerts(), 8);
  EXPECT_EQ(out.GetSpecifiedNormals()->GetNumNormals(), 24);
  // The normals keep a pointer to their mesh, which must be the copy and not the source it was
  // taken from.
  EXPECT_EQ(out.GetSpecifiedNormals()->GetParent(), &out);
  EXPECT_TRUE(out.FaceSel()[11]);
  EXPECT_EQ(out.vertexFloat(0)[0], 8.0f);

  // By vertex set: faces whose three vertices are all in it.
  BitArray vs(16);
  for (int v : {0, 1, 4, 5}) vs.Set(v);  // the -y side of the first cube
  // The output mesh still holds the 12 faces from before; they are replaced, not added to. Faces
  // of neighbouring sides have at most two corners in the set and stay out, which leaves the
  // side's two triangles.
  md.Detach(m, &out, vs, false, false, false);
  EXPECT_EQ(out.getNumFaces(), 2);
  EXPECT_EQ(out.getNumVerts(), 4);
}

// Everything a copy carries, compared field by field.
void ExpectSameMesh(const Mesh& a, const Mesh& b, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(a.verts, b.verts);
  EXPECT_EQ(a.faces, b.faces);
  EXPECT_EQ(a.vertSel, b.vertSel);
  EXPECT_EQ(a.faceSel, b.faceSel);
  EXPECT_EQ(a.edgeSel, b.edgeSel);
  // A failed ASSERT leaves just this helper. The loops below index both meshes by the first one's
  // counts, so a mismatch has to end the comparison before they run.
  ASSERT_EQ(a.getNumMaps(), b.getNumMaps());
  // Hidden channels have negative numbers, so the loop starts below zero to include them.
  for (int ch = -NUM_HIDDENMAPS; ch < a.getNumMaps(); ++ch) EXPECT_TRUE(a.Map(ch) == b.Map(ch)) << "channel " << ch;
  for (int ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(a.vDataSupport(ch), b.vDataSupport(ch));
    for (int v = 0; a.vDataSupport(ch) && v < a.getNumVerts(); ++v) EXPECT_EQ(a.vertexFloat(ch)[v], b.vertexFloat(ch)[v]);
  }
  const MeshNormalSpec* na = a.GetSpecifiedNormals();
  const MeshNormalSpec* nb = b.GetSpecifiedNormals();
  // Both meshes may lack specified normals, which counts as equal; one having them alone does not.
  ASSERT_EQ(na == nullptr, nb == nullptr);
  if (!na) return;
  ASSERT_EQ(na->GetNumFaces(), nb->GetNumFaces());
  ASSERT_EQ(na->GetNumNormals(), nb->GetNumNormals());
  for (int f = 0; f < na->GetNumFaces(); ++f) EXPECT_TRUE(na->Face(f) == nb->Face(f)) << "normal face " << f;
  for (int i = 0; i < na->GetNumNormals(); ++i) {
    EXPECT_EQ(na->Normal(i), nb->Normal(i));
    EXPECT_EQ(na->GetNormalExplicit(i), nb->GetNormalExplicit(i));
  }
  EXPECT_EQ(na->GetFlags(), nb->GetFlags());
}

// A thread copies one piece after another with the same scratch lists:
// close sets, scattered ones (renumbered by sorting), sets reaching past the
// mesh and an empty one, from a large mesh and a small one in turn, each
// copy equal to the same copy made first on a fresh thread. Selections of
// every kind and explicit normals come along.
TEST(MeshDelta, CopiesOneAfterAnotherEqualFreshCopies) {
  Mesh big = qvtest::MakeHostSphere(40, 48);
  big.setMapSupport(1);
  big.setMapSupport(0);
  big.SpecifyNormals();
  big.GetSpecifiedNormals()->CheckNormals();
  // Normals, vertices, faces and edges are marked at different steps (3, 5, 3 and 7), so a flag
  // taken from the wrong source element is likely to show up as a difference.
  for (int i = 0; i < big.GetSpecifiedNormals()->GetNumNormals(); i += 3) big.GetSpecifiedNormals()->SetNormalExplicit(i, true);
  big.setVDataSupport(1);
  for (int v = 0; v < big.getNumVerts(); ++v) big.vertexFloat(1)[v] = 0.5f * static_cast<float>(v);
  for (int v = 0; v < big.getNumVerts(); v += 5) big.vertSel.Set(v);
  for (int f = 0; f < big.getNumFaces(); f += 3) big.faceSel.Set(f);
  for (int e = 1; e < 3 * big.getNumFaces(); e += 7) big.edgeSel.Set(e);
  const Mesh small = CubeWithChannels();
  const int nf = big.getNumFaces();
  struct Case {
    const Mesh* mesh;
    std::vector<int> faces;
    int size;
  };
  std::vector<Case> cases;
  std::vector<int> close, scattered;
  for (int f = 40; f < 100; ++f) close.push_back(f);
  for (int f = 1; f < nf; f += 301) scattered.push_back(f);
  // The order matters twice: each copy runs on the scratch lists left by the one before, and the
  // checks at the end pick cases 0, 1, 3 and 4 by position.
  cases.push_back({&big, close, nf});
  cases.push_back({&big, scattered, nf});
  cases.push_back({&small, {12, 13, 14, 20, 23}, 24});
  // Four bits are set but just nf - 2 and nf - 1 are faces of the mesh, so two faces are expected.
  cases.push_back({&big, {nf - 2, nf - 1, nf, nf + 5}, nf + 10});
  cases.push_back({&small, {}, 24});
  cases.push_back({&big, {0, 1, 2}, nf});
  auto copy = [](const Case& c) {
    BitArray set(c.size);
    for (int f : c.faces) set.Set(f);
    Mesh out;
    // A delta made without a mesh is enough here, since a detach that deletes nothing fills the
    // output and records nothing.
    MeshDelta().Detach(*c.mesh, &out, set, true, false, false);
    return out;
  };
  // All copies are made on this thread before the first comparison. The last case, for instance,
  // takes three faces of the big mesh right after an empty set from the small one.
  std::vector<Mesh> inTurn;
  for (const Case& c : cases) inTurn.push_back(copy(c));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Mesh fresh;
    // The join comes before fresh is read, and each case has a thread of its own, so no earlier
    // copy's lists can affect it.
    std::thread([&] { fresh = copy(cases[i]); }).join();
    ExpectSameMesh(inTurn[i], fresh, "case " + std::to_string(i));
  }
  // What the copies hold, against the source.
  const Mesh& c0 = inTurn[0];
  ASSERT_EQ(c0.getNumFaces(), 60);
  for (int i = 0; i < 60; ++i) {
    // Copied faces keep ascending source order: face 0 of the copy is face 40 of the sphere.
    const int f = close[static_cast<std::size_t>(i)];
    EXPECT_EQ(c0.faceSel[i], big.faceSel[f]);
    for (int k = 0; k < 3; ++k) {
      // Edge k of face f is bit 3 * f + k, so edge 1 of source face 40 is bit 121 and lands on bit
      // 1 of the copy.
      EXPECT_EQ(c0.edgeSel[3 * i + k], big.edgeSel[3 * f + k]);
      EXPECT_EQ(c0.verts[c0.faces[i].v[k]], big.verts[big.faces[f].v[k]]);
      EXPECT_EQ(c0.vertSel[static_cast<int>(c0.faces[i].v[k])], big.vertSel[static_cast<int>(big.faces[f].v[k])]);
      EXPECT_EQ(c0.vertexFloat(1)[c0.faces[i].v[k]], big.vertexFloat(1)[big.faces[f].v[k]]);
      // The explicit flag belongs to a normal, not to a corner, so the normal's index is looked up
      // in each mesh first.
      const int n = c0.GetSpecifiedNormals()->GetNormalIndex(i, k), bn = big.GetSpecifiedNormals()->GetNormalIndex(f, k);
      EXPECT_EQ(c0.GetSpecifiedNormals()->GetNormalExplicit(n), big.GetSpecifiedNormals()->GetNormalExplicit(bn));
    }
  }
  // Without a set bit in the copy, the selection comparisons above would hold for empty selections
  // too and prove little.
  EXPECT_GT(c0.vertSel.NumberSet(), 0);
  EXPECT_GT(c0.edgeSel.NumberSet(), 0);
  EXPECT_EQ(inTurn[1].getNumFaces(), static_cast<int>(scattered.size()));
  EXPECT_EQ(inTurn[3].getNumFaces(), 2);  // the faces past the mesh are not copied
  EXPECT_EQ(inTurn[4].getNumFaces(), 0);
  EXPECT_EQ(inTurn[4].getNumVerts(), 0);
}

TEST(MeshDelta, DetachWithDeleteRemovesFacesAndTheirOwnVertices) {
  Mesh m = CubeWithChannels();
  BitArray set(24);
  for (int f = 0; f < 12; ++f) set.Set(f);
  MeshDelta md(m);
  // No output mesh is given, so the call just records the deletion.
  md.Detach(m, nullptr, set, true, true, false);
  EXPECT_EQ(m.getNumFaces(), 24);  // nothing changes before Apply
  md.Apply(m);
  EXPECT_TRUE(md.IsEmpty());
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.getNumVerts(), 8);
  // The first cube's eight vertices go with its faces, so source vertex 8 moves to index 0 and
  // source face 23 to index 11.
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
  // With the element flag also set, the faces stay in the mesh under their old indices and get
  // vertices of their own where they shared them with the rest: 8 + 4 = 12.
  md.Detach(m, nullptr, set, true, true, true);
  md.Apply(m);
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(m.getNumVerts(), 12);  // the four top corners cloned
  for (int f = 0; f < 12; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.verts[m.faces[f].v[k]], before.verts[before.faces[f].v[k]]);
  // Each list is built from the one before: edges from the mesh, neighbours across edges, then
  // connected pieces. Once the top has its own corners, no edge joins it to the sides, which gives
  // two pieces.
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
  // The turn acts before the shift: (3, 0, 0) goes to about (0, 3, 0) and then to (10, 3, 0).
  const Matrix3 tm = RotateZMatrix(1.5707964f) * TransMatrix(Point3(10, 0, 0));

  Mesh m = base;
  MeshDelta md(m);
  // The last argument is added to the material IDs of the attached faces, so the 3 set on face 0
  // arrives as 5.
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
    // Attached vertices follow the 16 of the base, so every corner index moves up by nv.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(got.v[k], part.faces[f].v[k] + nv);
    EXPECT_EQ(got.getMatID(), part.faces[f].getMatID() + 2);
    EXPECT_EQ(got.flags & EDGE_ALL, part.faces[f].flags & EDGE_ALL);
    EXPECT_EQ(got.smGroup, part.faces[f].smGroup);
  }
  EXPECT_TRUE(m.VertSel()[nv + 2]);
  EXPECT_TRUE(m.FaceSel()[23]);
  // The base's selected face 23 stays selected, and the attached face with the same number, now
  // 47, must not pick that up.
  EXPECT_FALSE(m.FaceSel()[nf + 23]);
  ASSERT_TRUE(m.mapSupport(1));
  EXPECT_EQ(m.Map(1).getNumFaces(), m.getNumFaces());
  // Covers the map faces of both meshes, since an index past the channel's vertices would make
  // later map lookups read out of range.
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (DWORD t : m.Map(1).tf[f].t) EXPECT_LT(t, static_cast<DWORD>(m.Map(1).getNumVerts()));
  ASSERT_NE(m.GetSpecifiedNormals(), nullptr);
  EXPECT_EQ(m.GetSpecifiedNormals()->GetNumFaces(), m.getNumFaces());
  ASSERT_TRUE(m.vDataSupport(0));
  EXPECT_EQ(m.vertexFloat(0)[5], 5.0f);
  // The attached mesh was given no float data, so its vertices get 0 where the base keeps its own
  // values.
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
  // The mesh is still empty at this point, so the second attach has to count what the first one
  // recorded. Its vertices start at 3: vertex 4 is (1, 0, 0) moved by 5 in z, and face 1 begins at
  // vertex 3.
  md.AttachMesh(m, tri, TransMatrix(Point3(0, 0, 5)));
  md.Apply(m);
  ASSERT_EQ(m.getNumVerts(), 6);
  ASSERT_EQ(m.getNumFaces(), 2);
  EXPECT_EQ(m.verts[4], Point3(1, 0, 5));
  EXPECT_EQ(m.faces[1].v[0], 3u);
  // The face selection must grow with the faces, or its size would no longer match the mesh.
  EXPECT_EQ(m.FaceSel().GetSize(), 2);
}

namespace {

// Faces' corner positions, the comparison that tells which vertex a
// corner ended on without fixing the numbering.
std::vector<Point3> CornerPositions(const Mesh& m) {
  // Three points per face, in face and corner order, so entry 3 * f + k belongs to corner k of
  // face f.
  std::vector<Point3> out;
  for (const Face& f : m.faces)
    for (DWORD v : f.v) out.push_back(m.verts[v]);
  return out;
}

// The size n should be the mesh's face count, with the listed faces below it. Their order and
// repeats do not matter, as a bit is just set.
BitArray FaceSet(int n, std::initializer_list<int> faces) {
  BitArray set(n);
  for (int f : faces) set.Set(f);
  return set;
}

}  // namespace

// Several operations on one delta give what the same operations give one
// delta each, applied in turn, or built by hand.
TEST(MeshDelta, OperationsInOrderOnOneDelta) {
  // The square's two faces again, turned over.
  const Face back[2] = {[] { Face f; f.setVerts(0, 3, 1); f.setMatID(6); return f; }(),
                        [] { Face f; f.setVerts(3, 0, 2); f.setMatID(6); return f; }()};
  const UVVert uvs[3] = {UVVert(0.0f, 0.0f, 0.5f), UVVert(1.0f, 0.0f, 0.5f), UVVert(1.0f, 1.0f, 0.5f)};
  // One sequence of operations on a starting mesh. record puts it into a single delta, and byHand
  // turns its own copy of the start into the mesh expected. elements is the number of connected
  // pieces, or 0 where just the comparison with byHand is made.
  struct Case {
    const char* name;
    Mesh start;
    std::function<void(const Mesh&, MeshDelta&)> record;
    std::function<Mesh(Mesh)> byHand;
    int elements;
  };
  const Case cases[] = {
      {"two element detaches", qvtest::MakeHostGrid(3, 1),
       [](const Mesh& m, MeshDelta& md) {
         md.Detach(m, nullptr, FaceSet(6, {0, 1}), true, true, true);
         // The mesh still looks as it did before the first detach, so the clones of this one must
         // be numbered after those already recorded.
         md.Detach(m, nullptr, FaceSet(6, {4, 5}), true, true, true);
       },
       [](Mesh m) {
         // Here the second detach sees a mesh that already contains the first one's clones.
         for (std::initializer_list<int> set : {std::initializer_list<int>{0, 1}, {4, 5}}) {
           MeshDelta one(m);
           one.Detach(m, nullptr, FaceSet(6, set), true, true, true);
           one.Apply(m);
         }
         return m;
       },
       3},
      {"faces with their map faces", qvtest::MakeHostGrid(1, 1),
       [&](const Mesh&, MeshDelta& md) {
         md.FCreate(back, 2);
         md.Map(1).VCreate(uvs, 3);
         // The grid has map vertices 0 to 3, so the three created just before are 4, 5 and 6.
         const TVFace tv[2] = {TVFace(4, 5, 6), TVFace(6, 5, 4)};
         md.Map(1).FCreate(tv, 2);
       },
       [&](Mesh m) {
         // Passing true keeps the two existing faces. The map faces grow along with them, which
         // lets entries 2 and 3 be assigned below.
         m.setNumFaces(4, true);
         m.faces[2] = back[0];
         m.faces[3] = back[1];
         for (const UVVert& uv : uvs) m.Map(1).tv.push_back(uv);
         m.Map(1).tf[2] = TVFace(4, 5, 6);
         m.Map(1).tf[3] = TVFace(6, 5, 4);
         return m;
       },
       0},
      {"an element detach, then faces on its clones", qvtest::MakeHostGrid(2, 1),
       [&](const Mesh& m, MeshDelta& md) {
         md.Detach(m, nullptr, FaceSet(4, {2, 3}), true, true, true);
         Face f;
         // All three corners lie on the detached square, so the new face joins that piece and the
         // count stays at 2.
         f.setVerts(6, 2, 5);  // 6 and 7 are the clones of 1 and 4
         md.FCreate(&f, 1);
         md.Map(1).VCreate(uvs, 1);
         const TVFace tv(6, 2, 5);
         md.Map(1).FCreate(&tv, 1);
       },
       [&](Mesh m) {
         MeshDelta one(m);
         one.Detach(m, nullptr, FaceSet(4, {2, 3}), true, true, true);
         one.Apply(m);
         m.setNumFaces(5, true);
         m.faces[4].setVerts(6, 2, 5);
         m.Map(1).tv.push_back(uvs[0]);
         m.Map(1).tf[4] = TVFace(6, 2, 5);
         return m;
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m = c.start;
    MeshDelta md(m);
    c.record(m, md);
    EXPECT_FALSE(md.IsEmpty());
    EXPECT_EQ(m.faces, c.start.faces) << "nothing changes before Apply";
    md.Apply(m);
    EXPECT_TRUE(md.IsEmpty());
    const Mesh want = c.byHand(c.start);
    // Indices are compared exactly, so the single delta must also number clones and new faces as
    // the separate steps do, not just give the same shape.
    EXPECT_EQ(m.verts, want.verts);
    EXPECT_EQ(m.faces, want.faces);
    EXPECT_EQ(m.Map(1).tv, want.Map(1).tv);
    EXPECT_EQ(m.Map(1).tf, want.Map(1).tf);
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsConsistent(m, &why)) << why;
    auto elements = [](const Mesh& mesh) {
      const AdjEdgeList el(mesh);
      const AdjFaceList af(mesh, el);
      return static_cast<int>(FaceElementList(mesh, af).count);
    };
    EXPECT_EQ(elements(m), elements(want));
    // The fixed count catches the case where both ways of building the mesh go wrong alike.
    if (c.elements > 0) {
      EXPECT_EQ(elements(m), c.elements);
    }
  }
  // The elements keep their corners where they were: the second detach's
  // clones do not take over the first's.
  Mesh strip = qvtest::MakeHostGrid(3, 1);
  MeshDelta md(strip);
  md.Detach(strip, nullptr, FaceSet(6, {0, 1}), true, true, true);
  md.Detach(strip, nullptr, FaceSet(6, {4, 5}), true, true, true);
  md.Apply(strip);
  // The strip has 8 vertices, and each detach clones the two on the edge it shares with the middle
  // square: 8 + 2 + 2.
  EXPECT_EQ(strip.getNumVerts(), 12);
  // Were a clone index used twice, some corner would jump to another position and differ from the
  // untouched strip.
  EXPECT_EQ(CornerPositions(strip), CornerPositions(qvtest::MakeHostGrid(3, 1)));
}

TEST(MeshCloneFaces, CopiesFacesWithVerticesAndMapVerticesOfTheirOwn) {
  const Mesh grid = qvtest::MakeHostGrid(2, 2);
  Mesh m = grid;
  m.faces[3].setMatID(4);
  m.faces[3].smGroup = 2;
  // The set has no order of its own: the copies are appended in ascending face order, as faces 8,
  // 9 and 10 from 2, 3 and 7.
  m.CloneFaces(FaceSet(8, {3, 2, 7}));
  ASSERT_EQ(m.getNumFaces(), 11);
  // Faces 2 and 3 (one square) use 4 vertices, face 7 three, one shared: 6.
  EXPECT_EQ(m.getNumVerts(), 9 + 6);
  EXPECT_EQ(m.Map(1).getNumVerts(), 9 + 6);
  const int from[3] = {2, 3, 7};
  for (int i = 0; i < 3; ++i) {
    const Face& copy = m.faces[8 + i];
    const Face& was = m.faces[from[i]];
    EXPECT_EQ(copy.getMatID(), was.getMatID());
    EXPECT_EQ(copy.smGroup, was.smGroup);
    EXPECT_EQ(copy.flags, was.flags);
    for (int k = 0; k < 3; ++k) {
      // The grid had vertices 0 to 8, so an index of 9 or more is a new one.
      EXPECT_GE(copy.v[k], 9u) << "a vertex of its own";
      EXPECT_EQ(m.verts[copy.v[k]], m.verts[was.v[k]]);
      EXPECT_GE(m.Map(1).tf[8 + i].t[k], 9u);
      EXPECT_EQ(m.Map(1).tv[m.Map(1).tf[8 + i].t[k]], m.Map(1).tv[m.Map(1).tf[from[i]].t[k]]);
    }
  }
  // The copied vertices come in ascending order of the originals.
  EXPECT_EQ(m.verts[9], grid.verts[1]);
  // Corner 0 of face 2 and corner 2 of face 3 are the same source vertex. It is cloned once for
  // the whole set, so the copied faces stay joined to each other.
  EXPECT_EQ(m.faces[8].v[0], m.faces[9].v[2]);
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(m, &why)) << why;
  // The copies do not come out selected; a caller that wants to work on them has to select them
  // itself.
  EXPECT_EQ(m.FaceSel().NumberSet(), 0);
  // An empty set changes nothing.
  Mesh same = grid;
  same.CloneFaces(BitArray(8));
  EXPECT_EQ(same.faces, grid.faces);
  EXPECT_EQ(same.verts, grid.verts);
}
