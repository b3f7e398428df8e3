/*
 * Checks how texture coordinates and face records pass from an input mesh to the pieces made from
 * it. Input faces are tagged with their own index before the mesh is copied, so each result face
 * can name the face it came from. From those records a table of barycentric weights per result
 * vertex is filled, and applyUVWMapping needs that table, built for the same two meshes, to carry
 * the channels over. The table is made either in one serial pass or by fillBaryTable, which also
 * keeps each face's source, and the tests hold the two ways against each other. Inner faces have
 * no original and take box-mapped coordinates instead.
 */
#include <gtest/gtest.h>

#include "engine/face_mapping.h"
#include "mesh/box_mapping.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// Each face names itself as its original, so face 7 carries 7. This has to happen before the mesh
// is copied, since the result gets its records through that copy.
void tagOriginals(QVMesh& m) {
  for (int i = 0; i < m.getNumFaces(); ++i) setShatterData(*m.getFace(i), QVShatterFaceData(-1, -1, i));
}

// The tagged input cube scaled and moved, with one face left without an
// original face.
QVMesh movedCopy(const QVMesh& input, float scale, const Point3& offset, int untagged) {
  // The copy brings the face records along, so only the one face that is to have no original needs
  // rewriting, with -1 as its original face.
  QVMesh result = input;
  for (QVVertex& v : result.verts) v.pos = v.pos * scale + offset;
  setShatterData(*result.getFace(untagged), QVShatterFaceData(-1, -1, -1));
  return result;
}

// Runs the body once over all faces on the calling thread, which makes this the reference for the
// parallel fill. The table must be sized to the vertex count first, because the body works on the
// table it is pointed at.
BaryTable tableFor(QVMesh& result, const QVMesh& input) {
  BaryTable t(static_cast<std::size_t>(result.getNumVerts()));
  BaryCoordsBody{&result, &input, &t}(QVRange(0, result.getNumFaces(), 0));
  return t;
}

// Goes through the map's own face indices, so two maps compare equal corner by corner even when
// they number or share their vertices differently.
Point3 uvOf(const QVMesh& m, int channel, int face, int corner) {
  const QVMap<QVPoint3>& map = m.uvwMaps.at(channel);
  const QVPoint3& p = *map.getVert((*map.getFace(face))[corner]);
  return Point3(p.x, p.y, p.z);
}

}  // namespace

TEST(FaceMapping, IdenticalResultCopiesTheInputCoordinates) {
  QVMesh input = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(input, 1);
  qvtest::addVertexUVMap(input, 3);
  tagOriginals(input);
  QVMesh result = input;
  // The result was copied from a mapped input. Flag and channels must both go, because
  // applyUVWMapping leaves a result that counts as mapped untouched and the test would then
  // compare the copy with itself.
  result.flags &= ~kMeshUVWMaps;
  result.uvwMaps.clear();
  const BaryTable table = tableFor(result, input);
  applyUVWMapping(input, result, QVMapGizmo{QVMatrix4(true)}, table);
  EXPECT_TRUE(result.flags & kMeshUVWMaps);
  for (int ch : {1, 3}) {
    ASSERT_EQ(result.uvwMaps.at(ch).getNumFaces(), 12);
    // The result gets one map vertex per face corner, 12 * 3 = 36, with none shared between faces.
    EXPECT_EQ(result.uvwMaps.at(ch).getNumVerts(), 36);
    for (int f = 0; f < 12; ++f)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(uvOf(result, ch, f, c), uvOf(input, ch, f, c));
  }
}

// The three calls build on each other. The second one marks the result as mapped although there
// was no channel to copy, and that flag is why the third adds nothing even though the input has a
// channel by then.
TEST(FaceMapping, MappedResultsAndUnmappedInputsAreLeftAlone) {
  QVMesh input = qvtest::makeUnitCube();
  tagOriginals(input);
  QVMesh result = input;
  applyUVWMapping(input, result, QVMapGizmo{QVMatrix4(true)}, tableFor(result, input));
  EXPECT_FALSE(result.flags & kMeshUVWMaps);  // input not mapped
  input.setUVWMapped();                         // mapped, but without a channel
  applyUVWMapping(input, result, QVMapGizmo{QVMatrix4(true)}, tableFor(result, input));
  EXPECT_TRUE(result.flags & kMeshUVWMaps);
  EXPECT_TRUE(result.uvwMaps.empty());
  qvtest::addVertexUVMap(input, 1);
  applyUVWMapping(input, result, QVMapGizmo{QVMatrix4(true)}, tableFor(result, input));
  EXPECT_TRUE(result.uvwMaps.empty());  // already mapped
}

TEST(FaceMapping, PiecesInterpolateAndInnerFacesAreBoxMapped) {
  QVMesh input = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(input, 1);
  tagOriginals(input);
  const QVFace& f0 = *input.getFace(0);
  // Result: a piece of face 0 whose first corner is the midpoint of its edge
  // 0-1, an inner face facing +z, a degenerate inner face and an orphan face.
  QVMesh result(kMeshFaces);
  const Point3 a = input.getVert(f0.v[0])->pos, b = input.getVert(f0.v[1])->pos,
               c = input.getVert(f0.v[2])->pos;
  // Three vertices per triangle: 0 to 2 form the piece of face 0, 3 to 5 a triangle at z = 2, and
  // 6 to 8 lie on one line at z = 3, so the face on them has no area and no normal.
  for (const Point3& p : {(a + b) * 0.5f, b, c, Point3(0, 0, 2), Point3(1, 0, 2), Point3(0, 1, 2),
                          Point3(0, 0, 3), Point3(1, 0, 3), Point3(2, 0, 3)}) {
    QVVertex v;
    v.pos = p;
    result.verts.push_back(v);
  }
  result.faces.resize(4);
  // The modulo keeps the fourth face within the nine vertices; its corners are replaced a few
  // lines below by those of face 1.
  for (int i = 0; i < 4; ++i) result.faces[i].v = {3 * (i % 3), 3 * (i % 3) + 1, 3 * (i % 3) + 2};
  result.faces[0].flags = kFaceSplit;
  setShatterData(result.faces[0], QVShatterFaceData(0, -1, 0));
  result.faces[1].flags = kFaceInner;
  result.faces[2].flags = kFaceInner;
  result.faces[3].v = {3, 4, 5};  // neither an original face nor inner
  QVMapGizmo gizmo{QVMatrix4(true)};
  applyUVWMapping(input, result, gizmo, tableFor(result, input));

  const QVMap<QVPoint3>& in = input.uvwMaps.at(1);
  auto inUV = [&](int corner) {
    const QVPoint3& p = *in.getVert((*in.getFace(0))[corner]);
    return Point3(p.x, p.y, p.z);
  };
  // The midpoint of edge 0-1 has the weights 0.5, 0.5 and 0 in the input face, so its coordinates
  // must be the mean of those at corners 0 and 1.
  const Point3 mid = uvOf(result, 1, 0, 0);
  const Point3 expect = (inUV(0) + inUV(1)) * 0.5f;
  EXPECT_NEAR(mid.x, expect.x, 1e-6f);
  EXPECT_NEAR(mid.y, expect.y, 1e-6f);

  // The same six matrices the mapping derives from the gizmo are built here to predict the inner
  // faces. The one facing +z uses matrix 4, and the one without a normal falls back to matrix 0.
  std::vector<QVMatrix4> m(6, QVMatrix4(true));
  makeBoxMapMatrices(gizmo, m);
  EXPECT_EQ(uvOf(result, 1, 1, 1), m[4].transformPoint(Point3(1, 0, 2)));
  EXPECT_EQ(uvOf(result, 1, 2, 2), m[0].transformPoint(Point3(2, 0, 3)));
  // The orphan face gets coordinates of its own rather than invalid indices.
  for (int c = 0; c < 3; ++c) EXPECT_GE((*result.uvwMaps.at(1).getFace(3))[c], 0);
}

TEST(FaceMapping, InnerMaterialAndFaceData) {
  QVMesh m = qvtest::makeUnitCube();
  // The material id sits in the upper 16 bits of the face flags. The low bits 0x12 are set to show
  // that changing the material leaves them as they were, and face 1, which is not inner, has to
  // keep its 7.
  m.faces[0].flags = kFaceInner | 0x12u | (7u << 16);
  m.faces[1].flags = 0x2u | (7u << 16);
  setInnerMaterial(5, m);
  EXPECT_EQ(m.faces[0].flags, kFaceInner | 0x12u | (5u << 16));
  EXPECT_EQ(m.faces[1].flags, 0x2u | (7u << 16));
  // An id too large for 16 bits wraps instead of spilling over: 70000 - 65536 = 4464 is what gets
  // stored.
  setInnerMaterial(70000, m);
  EXPECT_EQ(m.faces[0].flags >> 16, 70000u & 0xFFFFu);

  QVFaceDataMap map;
  QVShatterFaceData out;
  EXPECT_FALSE(faceDataGet(map, out));
  faceDataSet(map, QVShatterFaceData(3, 1, 9));
  ASSERT_TRUE(faceDataGet(map, out));
  EXPECT_EQ(out, QVShatterFaceData(3, 1, 9));
  // The record is filed under 2, the value its kind() returns. Keeping the raw pointer lets the
  // next check tell an overwrite from a replacement, which matters to code that holds on to a
  // record.
  const QVFaceDataBase* before = map.entries().at(2).get();
  faceDataSet(map, QVShatterFaceData(4, 2, 8));
  EXPECT_EQ(map.entries().at(2).get(), before);  // overwritten in place
  faceDataGet(map, out);
  EXPECT_EQ(out.element, 4);
  // Unset fields are -1 because 0 would be a valid face index.
  QVShatterFaceData fresh;
  EXPECT_EQ(fresh.aux[2], -1);
  EXPECT_EQ(fresh.originalFace, -1);
  EXPECT_EQ(fresh.kind(), 2);
}

TEST(FaceMapping, SameCornersTable) {
  QVFace f;
  struct Case {
    QVTriple t;
    QVTriple face;
    bool same;
  };
  // The test runs one way only: every index of the triple must occur among the face's corners. So
  // {1, 1, 1} matches {1, 5, 6} although 5 and 6 are missing from the triple, while {1, 2, 4}
  // fails on the 4.
  const Case cases[] = {{{1, 2, 3}, {3, 1, 2}, true}, {{1, 1, 1}, {1, 5, 6}, true}, {{1, 2, 4}, {1, 2, 3}, false}};
  for (const Case& c : cases) {
    f.v = c.face;
    EXPECT_EQ(sameCorners(c.t, f), c.same);
  }
}

TEST(FaceMapping, ParallelBaryTableEqualsTheOnePassTable) {
  // Cube corners are shared by faces of several input faces, and a face
  // without an original face adds nothing.
  QVMesh input = qvtest::makeUnitCube();
  tagOriginals(input);
  QVMesh result = movedCopy(input, 0.75f, Point3(0.1f, 0.05f, 0.0f), 5);
  const BaryTable expected = tableFor(result, input);
  BaryTable table(static_cast<std::size_t>(result.getNumVerts()));
  fillBaryTable(result, input, table);
  ASSERT_EQ(table.size(), expected.size());
  for (std::size_t v = 0; v < table.size(); ++v) {
    // Equal row sizes, with every expected face found in the row, make the rows the same without
    // relying on their order. The weights are compared exactly, so splitting the work must not
    // change a single bit of them.
    ASSERT_EQ(table[v].size(), expected[v].size()) << "vertex " << v;
    for (const auto& [face, b] : expected[v]) {
      ASSERT_EQ(table[v].count(face), 1u) << "vertex " << v << " face " << face;
      EXPECT_EQ(table[v].at(face), b) << "vertex " << v << " face " << face;
    }
  }
}

TEST(FaceMapping, SourcesGivenForTheFirstFacesStandInForTheirRecords) {
  // Faces 0-5 come with their input faces read beforehand; face 2's given
  // source differs from its record and is the one taken, faces 6-11 are
  // read from their records.
  QVMesh input = qvtest::makeUnitCube();
  tagOriginals(input);
  QVMesh result = movedCopy(input, 0.5f, Point3(0.25f, 0.25f, 0.25f), 8);
  // Six entries cover faces 0 to 5, and the one at index 2 says 3 where the record says 2. Face 8
  // lies past the list, so the -1 in its record has to show up in the sources.
  std::vector<int> given{0, 1, 3, 3, 4, 5};
  BaryTable table, fromRecords;
  fillBaryTable(result, input, table, false, given.data(), given.size());
  fillBaryTable(result, input, fromRecords);
  ASSERT_TRUE(table.hasSources(12, false));
  for (int f = 0; f < 12; ++f)
    EXPECT_EQ(table.sources()[static_cast<std::size_t>(f)], f == 2 ? 3 : f == 8 ? -1 : f) << "face " << f;
  // Given the records' own values, the table is the one the records make.
  given[2] = 2;
  BaryTable same;
  fillBaryTable(result, input, same, false, given.data(), given.size());
  EXPECT_EQ(same.sources(), fromRecords.sources());
  ASSERT_EQ(same.size(), fromRecords.size());
  for (std::size_t v = 0; v < same.size(); ++v) {
    ASSERT_EQ(same[v].size(), fromRecords[v].size()) << "vertex " << v;
    // Both tables come from fillBaryTable here, so the entries are compared position by position,
    // order included.
    for (std::size_t k = 0; k < same[v].size(); ++k) {
      EXPECT_EQ(same[v].begin()[k].face, fromRecords[v].begin()[k].face);
      EXPECT_EQ(same[v].begin()[k].weights, fromRecords[v].begin()[k].weights);
    }
  }
}

TEST(FaceMapping, ParallelTableKeepsEachFaceSourceForTheChannels) {
  // Face 3's original lies beyond the input and face 5 has none: both are
  // kept as read, and neither adds a row entry.
  QVMesh input = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(input, 1);
  tagOriginals(input);
  QVMesh result = input;
  result.flags &= ~kMeshUVWMaps;
  result.uvwMaps.clear();
  for (QVVertex& v : result.verts) v.pos = v.pos * 0.5f + Point3(0.25f, 0.25f, 0.25f);
  // Marking a few faces as split makes the lookup through the sources run over split and unsplit
  // faces alike.
  for (int f : {0, 4, 7}) result.faces[static_cast<std::size_t>(f)].flags |= kFaceSplit;
  setShatterData(*result.getFace(3), QVShatterFaceData(-1, -1, 40));
  setShatterData(*result.getFace(5), QVShatterFaceData(-1, -1, -1));
  BaryTable table;
  fillBaryTable(result, input, table);
  // Kept sources are offered only when the face count and the flag both match those the table was
  // filled with; 11 faces or the other flag must be refused.
  ASSERT_TRUE(table.hasSources(12, false));
  EXPECT_FALSE(table.hasSources(12, true));
  EXPECT_FALSE(table.hasSources(11, false));
  for (int f = 0; f < 12; ++f)
    EXPECT_EQ(table.sources()[static_cast<std::size_t>(f)], f == 3 ? 40 : f == 5 ? -1 : f) << "face " << f;
  for (std::size_t v = 0; v < table.size(); ++v)
    for (const BaryTable::Entry& e : table[v]) EXPECT_TRUE(e.face >= 0 && e.face < 12 && e.face != 3 && e.face != 5);
  // The one-pass table keeps no sources, so the mapping that uses it below has to read the face
  // records. That is what makes the two results independent.
  EXPECT_FALSE(tableFor(result, input).hasSources(12, false));

  // The channels read through the table's sources equal those read from the faces.
  QVMesh viaFaces = result;
  // This mesh was copied while the result was still unmapped; a copy taken after the mapping would
  // be skipped as already mapped.
  applyUVWMapping(input, viaFaces, QVMapGizmo{QVMatrix4(true)}, tableFor(viaFaces, input));
  applyUVWMapping(input, result, QVMapGizmo{QVMatrix4(true)}, table);
  for (int f = 0; f < 12; ++f)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(uvOf(result, 1, f, c), uvOf(viaFaces, 1, f, c)) << "face " << f;
}
