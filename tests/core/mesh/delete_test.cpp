#include <vector>

#include <boost/dynamic_bitset.hpp>
#include <gtest/gtest.h>

#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using Bits = boost::dynamic_bitset<>;

namespace {

struct TagData : QVFaceDataBase {
  explicit TagData(int v) : value(v) {}
  QVFaceDataBase* self() override { return this; }
  int kind() const override { return 7; }
  std::unique_ptr<QVFaceDataBase> clone() const override { return std::make_unique<TagData>(*this); }
  int value;
};

int tagOf(const QVFace& f) {
  const TagData* t = f.data ? f.data->get<TagData>(7) : nullptr;
  return t ? t->value : -1;
}

// Every face tagged with its index, one normal per vertex, UV and colour maps.
QVMesh mappedTwoCubes() {
  QVMesh m = qvtest::makeTwoDisjointCubes();
  for (int i = 0; i < m.getNumFaces(); ++i) {
    m.faces[i].data = std::make_unique<QVFaceDataMap>();
    m.faces[i].data->set(TagData(i));
  }
  qvtest::addVertexUVMap(m, 1);
  qvtest::addVertexColorMap(m, 0);
  QVVNormalMap& n = m.vnormalMaps[0];
  for (const QVVertex& v : m.verts) n.addVert(QVVNormal(v.pos, 1));
  for (const QVFace& f : m.faces) n.addFace(f.v);
  m.flags |= kMeshVNormalMaps;
  return m;
}

Bits faceRange(const QVMesh& m, int begin, int end) {
  Bits b(static_cast<std::size_t>(m.getNumFaces()));
  for (int i = begin; i < end; ++i) b.set(std::size_t(i));
  return b;
}

qvtest::MeshCheckOptions openMesh() {
  qvtest::MeshCheckOptions o;
  o.closed = false;
  o.consistentWinding = false;
  return o;
}

void expectSound(const QVMesh& m, bool closed) {
  qvtest::MeshCheckOptions o = openMesh();
  o.closed = o.consistentWinding = closed;
  const auto problems = qvtest::checkMesh(m, o);
  EXPECT_TRUE(problems.empty()) << problems.front();
}

}  // namespace

TEST(DeleteFaces, KeepMaskDecidesWhichMapFamiliesFollow) {
  struct Case {
    const char* name;
    bool hasUVWBit;
    unsigned keepMask;
    int32_t bitsAfter;  // of 0x40, 0x80, 0x400
  };
  const Case cases[] = {
      {"all kept", true, 0x4C0, 0x4C0},
      {"none kept", true, 0, 0},
      {"uvw bit missing", false, 0x480 | 0x40, 0x480},
      {"normals only", true, 0x80, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh m = mappedTwoCubes();
    if (!c.hasUVWBit) m.flags &= ~kMeshUVWMaps;
    m.buildEdges(true, false);
    m.buildVertFaces(true);
    m.buildTriangleIndex(true);
    // The +z and -x sides of the first cube: faces 2, 3, 8 and 9.
    Bits sel(static_cast<std::size_t>(m.getNumFaces()));
    for (int f : {2, 3, 8, 9}) sel.set(std::size_t(f));
    m.deleteFaces(sel, nullptr, c.keepMask);

    EXPECT_EQ(m.getNumFaces(), 20);
    EXPECT_EQ(m.flags & 0x4C0, c.bitsAfter);
    // Connectivity, per-vertex lists and the tree refer to the old faces.
    EXPECT_FALSE(m.flags & (kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshTriIndex));
    // Survivors keep their order and data; kept maps still match face i.
    std::vector<int> tags;
    for (const QVFace& f : m.faces) tags.push_back(tagOf(f));
    std::vector<int> expected;
    for (int i = 0; i < 24; ++i)
      if (!sel.test(std::size_t(i))) expected.push_back(i);
    EXPECT_EQ(tags, expected);
    if (c.bitsAfter & kMeshUVWMaps) {
      for (int i = 0; i < m.getNumFaces(); ++i) EXPECT_EQ(*m.uvwMaps[1].getFace(i), m.faces[i].v);
    }
    // Families that were let go keep their map faces untouched.
    if (!(c.bitsAfter & kMeshColorMaps)) {
      EXPECT_EQ(m.colorMaps[0].getNumFaces(), 24);
    }
    expectSound(m, false);
  }
}

// The copy of only the faces that stay is the mesh a full copy and a
// deletion give: faces with their records and flags, vertices, every map
// family (those kept follow the faces, the others stay whole), the parts
// word; faces already flagged deleted go too. Small and large meshes (the
// large one's copy runs in blocks on all workers), and the cases that fall
// back to copying and deleting.
TEST(DeleteFaces, CopyWithoutTheDeletedFacesMatchesCopyThenDelete) {
  struct Case {
    const char* name;
    bool large, edges, noneSelected;
    unsigned keepMask;
  };
  const Case cases[] = {
      {"small, all kept", false, false, false, 0x4C0},
      {"small, normals only", false, false, false, 0x80},
      {"large, uv and colours", true, false, false, 0x440},
      {"large, none kept", true, false, false, 0},
      {"edges built: copied and deleted", false, true, false, 0x4C0},
      {"nothing selected", true, false, true, 0x4C0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh base = c.large ? qvtest::makeUVSphere(240, 120) : mappedTwoCubes();
    if (c.large) {
      for (int i = 0; i < base.getNumFaces(); ++i) {
        base.faces[i].data = std::make_unique<QVFaceDataMap>();
        base.faces[i].data->set(TagData(i));
      }
      qvtest::addVertexUVMap(base, 1);
      qvtest::addVertexColorMap(base, 0);
      base.faces[12].flags |= kFaceDeleted;  // in no selection
    }
    base.buildBBox(true);
    if (c.edges) base.buildEdges(true, false);
    base.verts[1].flags |= kVertSelected;
    Bits sel(static_cast<std::size_t>(base.getNumFaces()));
    if (!c.noneSelected)
      for (std::size_t f = 0; f < sel.size(); ++f) sel[f] = f % 5 == 1 || (f >= 7 && f < 9) || (f > 5000 && f < 21000);
    QVMesh expected = base;
    expected.deleteFaces(sel, nullptr, c.keepMask);
    QVMesh made = mappedTwoCubes();  // whatever it held before goes
    made.assignWithoutFaces(base, sel, c.keepMask);
    EXPECT_EQ(made.flags, expected.flags);
    EXPECT_TRUE(qvtest::sameMesh(made, expected, true));
    ASSERT_EQ(made.getNumFaces(), expected.getNumFaces());
    for (int i = 0; i < made.getNumFaces(); ++i) ASSERT_EQ(tagOf(made.faces[i]), tagOf(expected.faces[i])) << i;
    for (int v = 0; v < made.getNumVerts(); ++v) ASSERT_EQ(made.verts[v].flags, expected.verts[v].flags);
    EXPECT_EQ(made.box.min(), expected.box.min());
    EXPECT_EQ(made.box.max(), expected.box.max());
    for (const auto& [key, map] : expected.uvwMaps) EXPECT_EQ(made.uvwMaps.at(key).getFaces(), map.faces) << key;
    for (const auto& [key, map] : expected.colorMaps) EXPECT_EQ(made.colorMaps.at(key).getFaces(), map.faces) << key;
    for (const auto& [key, map] : expected.vnormalMaps) {
      EXPECT_EQ(made.vnormalMaps.at(key).getFaces(), map.faces) << key;
      EXPECT_EQ(made.vnormalMaps.at(key).getNumVerts(), map.getNumVerts()) << key;
    }
    if (c.large && !c.noneSelected) {
      EXPECT_LT(made.getNumFaces(), base.getNumFaces() - 20000);
    }
  }
}

TEST(DeleteFaces, EmptySetChangesNothing) {
  QVMesh m = mappedTwoCubes();
  const int32_t word = m.flags;
  Bits none(static_cast<std::size_t>(m.getNumFaces()));
  Bits freed(3);
  m.deleteFaces(none, &freed, 0);
  EXPECT_EQ(m.flags, word);
  EXPECT_EQ(freed.size(), 3u);
  EXPECT_EQ(m.getNumFaces(), 24);
}

TEST(DeleteFaces, FreedVertsAreThoseOnlyRemovedFacesUsed) {
  QVMesh m = mappedTwoCubes();
  m.verts.emplace_back(Point3(9, 9, 9));  // used by no face before the call
  Bits freed;
  // The top of the first cube: its corners are still used by the walls.
  m.deleteFaces(faceRange(m, 2, 4), &freed, 0x4C0);
  EXPECT_EQ(freed.size(), 17u);
  EXPECT_TRUE(freed.none());
  // The whole second cube.
  m.deleteFaces(faceRange(m, 10, 22), &freed, 0x4C0);
  EXPECT_EQ(freed.count(), 8u);
  for (int v = 8; v < 16; ++v) EXPECT_TRUE(freed.test(std::size_t(v)));
  EXPECT_FALSE(freed.test(16));
}

TEST(DeleteFaces, ThenDeleteVertsLeavesTheFirstCube) {
  QVMesh m = mappedTwoCubes();
  Bits freed;
  m.deleteFaces(faceRange(m, 12, 24), &freed, (m.flags & 0x40) | 0x480);
  m.deleteVerts(freed);
  EXPECT_EQ(m.getNumVerts(), 8);
  EXPECT_EQ(m.getNumFaces(), 12);
  expectSound(m, true);
  EXPECT_NEAR(qvtest::signedVolume(m), 1.0, 1e-6);
  EXPECT_EQ(m.uvwMaps[1].getNumFaces(), 12);
}

TEST(DeleteVerts, CornersMoveDownPastRemovedVertices) {
  QVMesh m(kMeshFaces);
  for (int i = 0; i < 5; ++i) m.verts.emplace_back(Point3(float(i), float(i * i), 0.0f));
  m.faces.emplace_back(QVTriple{0, 2, 4});
  m.buildBBox(true);
  m.buildVertFaces(true);
  Bits sel(5);
  sel.set(1);
  sel.set(3);
  m.deleteVerts(sel);
  EXPECT_EQ(m.faces[0].v, (QVTriple{0, 1, 2}));
  ASSERT_EQ(m.getNumVerts(), 3);
  EXPECT_EQ(m.verts[2].pos, Point3(4.0f, 16.0f, 0.0f));
  // Box and per-vertex lists were made over the old vertices.
  EXPECT_FALSE(m.flags & (kMeshBox | kMeshVertFaces));
}

TEST(DeleteVerts, LongRunsCountTheRemovedBelowThem) {
  // Enough vertices for the parallel path to split the range many times.
  QVMesh m(kMeshFaces);
  const int n = 5000;
  for (int i = 0; i < n; ++i) m.verts.emplace_back(Point3(float(i), 0.0f, 0.0f));
  Bits sel(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i += 3) sel.set(std::size_t(i));
  for (int i = 1; i + 3 < n; i += 3) m.faces.emplace_back(QVTriple{i, i + 1, i + 3});
  m.deleteVerts(sel);
  ASSERT_EQ(m.getNumVerts(), n - int(sel.count()));
  for (const QVFace& f : m.faces)
    for (int k = 0; k < 3; ++k) {
      ASSERT_LT(f.v[k], m.getNumVerts());
      EXPECT_NE(int(m.verts[f.v[k]].pos.x) % 3, 0);
    }
  EXPECT_EQ(m.verts[m.faces[0].v[2]].pos.x, 4.0f);
}

TEST(DeleteVerts, RefusesWhileAFaceUsesAVertexAndChangesNothing) {
  QVMesh m = qvtest::makeUnitCube();
  Bits sel(8);
  sel.set(7);
  EXPECT_THROW(m.deleteVerts(sel), std::invalid_argument);
  EXPECT_EQ(m.getNumVerts(), 8);
  EXPECT_FALSE(m.verts[7].flags & kVertDeleted);
  expectSound(m, true);
}

TEST(PurgeDeleted, RemovesFlaggedRecordsAndRenumbers) {
  QVMesh m = mappedTwoCubes();
  // Flag the whole first cube, faces and vertices.
  for (int f = 0; f < 12; ++f) m.faces[f].flags |= kFaceDeleted;
  for (int v = 0; v < 8; ++v) m.verts[v].flags |= kVertDeleted;
  EXPECT_TRUE(m.purgeDeleted());
  EXPECT_EQ(m.getNumVerts(), 8);
  EXPECT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(tagOf(m.faces[0]), 12);
  EXPECT_EQ(m.verts[0].pos, Point3(3.0f, 0.0f, 0.0f));
  expectSound(m, true);
  EXPECT_NEAR(qvtest::signedVolume(m), 1.0, 1e-6);
}

TEST(PurgeDeleted, NothingFlaggedChangesNothing) {
  QVMesh m = qvtest::makeUnitCube();
  const QVMesh before = m;
  EXPECT_FALSE(m.purgeDeleted());
  ASSERT_EQ(m.getNumFaces(), before.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f) EXPECT_EQ(m.faces[f].v, before.faces[f].v);
  for (int v = 0; v < m.getNumVerts(); ++v) EXPECT_EQ(m.verts[v].pos, before.verts[v].pos);
}

TEST(PurgeDeleted, RefusesALiveFaceOnADeletedVertex) {
  QVMesh m = qvtest::makeUnitCube();
  m.verts[0].flags |= kVertDeleted;
  EXPECT_THROW(m.purgeDeleted(), std::invalid_argument);
  EXPECT_EQ(m.getNumVerts(), 8);
}

TEST(RawCompactions, LeaveIndicesToTheCaller) {
  QVMesh m = qvtest::makeUnitCube();
  m.verts[1].flags |= kVertDeleted;
  EXPECT_TRUE(m.removeFlaggedVerts(kVertDeleted));
  EXPECT_EQ(m.getNumVerts(), 7);
  EXPECT_EQ(m.faces[0].v, (QVTriple{0, 2, 3}));  // not rewritten
  EXPECT_FALSE(m.removeFlaggedVerts(kVertDeleted));

  QVMesh n = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(n, 1);
  (*n.uvwMaps[1].getFace(4))[0] = -1;
  n.markMapFaces(6);
  n.removeMarkedMapFaces();
  EXPECT_EQ(n.uvwMaps[1].getNumFaces(), 10);
  EXPECT_EQ(*n.uvwMaps[1].getFace(4), n.faces[5].v);
  EXPECT_EQ(*n.uvwMaps[1].getFace(5), n.faces[7].v);
}

// Large enough for the compactions to run on all workers (tens of thousands of
// faces and vertices, many blocks), with removed faces and vertices spread
// unevenly over them: scattered, a long run, and whole stretches untouched.
TEST(PurgeDeleted, LargeMeshGivesTheSameResultOnOneThreadAndOnAll) {
  QVMesh base = qvtest::makeUVSphere(240, 120);
  ASSERT_GT(base.getNumFaces(), 40000);
  ASSERT_GT(base.getNumVerts(), 20000);
  for (int i = 0; i < base.getNumFaces(); ++i) {
    base.faces[i].data = std::make_unique<QVFaceDataMap>();
    base.faces[i].data->set(TagData(i));
    const bool scattered = i % 7 == 3 && i < 30000;
    const bool run = i >= 9000 && i < 17500;
    if (scattered || run) base.faces[i].flags |= kFaceDeleted;
  }
  qvtest::addVertexUVMap(base, 1);
  // The vertices only removed faces use go as well.
  std::vector<char> used(std::size_t(base.getNumVerts()), 0);
  for (const QVFace& f : base.faces)
    if (!f.isDeleted())
      for (int k = 0; k < 3; ++k) used[std::size_t(f.v[k])] = 1;
  int deadVerts = 0;
  for (int v = 0; v < base.getNumVerts(); ++v)
    if (!used[std::size_t(v)]) base.verts[v].flags |= kVertDeleted, ++deadVerts;
  ASSERT_GT(deadVerts, 3000);

  QVMesh serial = base, parallel = base;
  {
    qvtest::SerialLoops one;
    EXPECT_TRUE(serial.purgeDeleted());
  }
  EXPECT_TRUE(parallel.purgeDeleted());
  EXPECT_TRUE(qvtest::sameMesh(serial, parallel, true));
  ASSERT_EQ(parallel.getNumVerts(), base.getNumVerts() - deadVerts);
  ASSERT_EQ(parallel.uvwMaps[1].getNumFaces(), parallel.getNumFaces());
  // Each face kept its own record and map face, in order.
  int next = 0;
  for (int i = 0; i < base.getNumFaces(); ++i) {
    if (base.faces[i].isDeleted()) continue;
    ASSERT_EQ(tagOf(parallel.faces[next]), i) << "face " << next;
    ASSERT_EQ(tagOf(serial.faces[next]), i) << "face " << next;
    ASSERT_EQ(*parallel.uvwMaps[1].getFace(next), *serial.uvwMaps[1].getFace(next));
    ++next;
  }
  for (int v = 0; v < parallel.getNumVerts(); ++v) ASSERT_EQ(parallel.verts[v].flags, serial.verts[v].flags);
  expectSound(parallel, false);

  // Nothing left to remove changes nothing, on all workers too.
  EXPECT_FALSE(parallel.purgeDeleted());
  EXPECT_TRUE(qvtest::sameMesh(serial, parallel, true));
}

TEST(DeleteVerts, LargeSetGivesTheSameResultOnOneThreadAndOnAll) {
  QVMesh base = qvtest::makeUVSphere(240, 120);
  // Vertices no face uses, between and after the used ones.
  const int nv = base.getNumVerts();
  for (int v = 0; v < nv; v += 3) base.verts.push_back(QVVertex(Point3(float(v), 0.0f, 0.0f)));
  Bits sel(base.verts.size());
  for (std::size_t v = std::size_t(nv); v < sel.size(); v += 2) sel.set(v);
  QVMesh serial = base, parallel = base;
  {
    qvtest::SerialLoops one;
    serial.deleteVerts(sel);
  }
  parallel.deleteVerts(sel);
  EXPECT_TRUE(qvtest::sameMesh(serial, parallel, true));
  EXPECT_EQ(parallel.getNumVerts(), int(sel.size() - sel.count()));
}
