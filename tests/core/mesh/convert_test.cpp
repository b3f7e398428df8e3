/*
 * Checks the conversion between the host's Mesh and QVMesh in both directions: constructing a
 * QVMesh from a host mesh and a flag word, and writing one back with toMesh. The import tests
 * follow a dropped degenerate face through the faces, maps, normals and selections, and test which
 * channels are taken and which flag bits remain. The export tests cover deleted records, the
 * choice of texture channels, missing normals and selections held by elements, polygons and edges.
 * A last group compares serial with parallel conversion element by element, and feeds in map faces
 * whose indices lie outside their values.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "host/mesh.h"
#include "mesh/kdtree_triangles_index.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;

namespace {

constexpr int kDropped = 5;  // host face index of the degenerate face

// The unit cube with a degenerate face (3, 3, 7) inserted at index 5, a
// selection, texture channels 1 (per vertex) and 2 (three values per face),
// vertex colours and specified normals from the smoothing groups.
Mesh hostCubeWithChannels() {
  Mesh m = qvtest::MakeHostUnitCube();
  // The face list is edited in a copy and assigned back whole after the resize, so the result does
  // not depend on what setNumFaces leaves in the array.
  std::vector<Face> faces = m.faces;
  Face bad;
  bad.setVerts(3, 3, 7);
  bad.setMatID(9);
  faces.insert(faces.begin() + kDropped, bad);
  m.setNumFaces(int(faces.size()), false, true);
  m.faces = faces;
  // The selection is made after the insertion, so its numbers count the degenerate face: host face
  // 7 is expected as mesh face 6.
  m.VertSel().Set(2);
  m.FaceSel().Set(7);
  m.setMapSupport(1, true);
  m.setMapSupport(2, true);
  // No two faces share a value in channel 2, and value 3 * f + k stores f and k themselves. A map
  // face that ends up beside the wrong face therefore shows in its indices and in its coordinates.
  MeshMap& uv2 = m.Map(2);
  uv2.setNumVerts(3 * m.getNumFaces());
  uv2.setNumFaces(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f) {
    uv2.tf[f] = TVFace(3 * f, 3 * f + 1, 3 * f + 2);
    for (int k = 0; k < 3; ++k) uv2.tv[3 * f + k] = UVVert(float(f), float(k), 0.5f);
  }
  m.setMapSupport(0, true);
  for (int v = 0; v < m.Map(0).getNumVerts(); ++v) m.Map(0).tv[v] = VertColor(0.1f * v, 0.5f, 1.0f);
  // The normals are computed last, from a parent that already holds the degenerate face, so the
  // normal faces are numbered like the 13 host faces and have to shift with them.
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->SetParent(&m);
  m.GetSpecifiedNormals()->CheckNormals();
  return m;
}

// Maps a face of the converted mesh to the host face it came from. Faces 0 to 4 keep their number
// and later ones sit one higher in the host: 4 gives 4, 5 gives 6, 11 gives 12.
int hostIndexOf(int meshFace) { return meshFace < kDropped ? meshFace : meshFace + 1; }

}  // namespace

TEST(HostConversion, DegenerateFaceIsDroppedAndEveryChannelShifts) {
  Mesh host = hostCubeWithChannels();
  QVMesh m(host, 2022);
  EXPECT_EQ(m.getNumFaces(), 12);
  // The whole requested word survives because this host has texture, colour and normal data to
  // offer; a requested channel bit with nothing behind it is cleared, as WhichChannelsAreImported
  // shows.
  EXPECT_EQ(m.flags, 2022);
  EXPECT_EQ(m.box.min(), Point3(0, 0, 0));
  EXPECT_EQ(m.box.max(), Point3(1, 1, 1));
  const auto problems = qvtest::checkMesh(m);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(problems.empty()) << problems.front();

  ASSERT_EQ(m.uvwMaps.size(), 2u);
  EXPECT_EQ(m.uvwMaps[1].getName(), "uvwmap_1");
  const QVMap<QVPoint3>& uv2 = m.uvwMaps.at(2);
  ASSERT_EQ(uv2.getNumFaces(), 12);
  // Mesh face 5 comes from host face 6 and must carry the map triple {18, 19, 20}; a map that had
  // not shifted would give {15, 16, 17}.
  for (int j = 0; j < 12; ++j) {
    const int i = hostIndexOf(j);
    EXPECT_EQ(*uv2.getFace(j), (QVTriple{3 * i, 3 * i + 1, 3 * i + 2}));
    EXPECT_EQ(m.faces[j].v[0], int(host.faces[i].v[0]));
  }
  // Only the map face is dropped, not its three values: value 19 is still corner 1 of host face 6,
  // although values 15 to 17 no longer belong to a face.
  EXPECT_EQ(uv2.getVert(3 * 6 + 1)->x, 6.0f);

  ASSERT_EQ(m.colorMaps.size(), 1u);
  const QVMap<QVColor>& col = m.colorMaps.at(0);
  EXPECT_EQ(col.getName(), "colormap_0");
  EXPECT_FLOAT_EQ(col.getVert(3)->x, 0.3f);
  EXPECT_EQ(col.getVert(3)->w, 1.0f);
  EXPECT_EQ(col.getNumFaces(), 12);

  ASSERT_EQ(m.vnormalMaps.size(), 1u);
  const QVVNormalMap& nm = m.vnormalMaps.at(0);
  EXPECT_EQ(nm.getName(), "vnormals_0");
  const MeshNormalSpec& spec = *host.GetSpecifiedNormals();
  EXPECT_EQ(nm.getNumVerts(), spec.GetNumNormals());
  // The corner lists are checked against the normal faces in both directions: each listed corner
  // must point back to its normal, and the total must be 12 faces times 3 corners. Corners left
  // over from the dropped face would raise it to 39.
  std::size_t cornerCount = 0;
  for (int n = 0; n < nm.getNumVerts(); ++n) {
    for (const auto& [f, k] : nm.getVert(n)->corners) {
      // The corner lists name the faces as they are after the drop.
      EXPECT_EQ((*nm.getFace(f))[k], n);
      EXPECT_EQ(spec.GetNormalIndex(hostIndexOf(f), k), n);
      // A normal must share at least one smoothing group with every face that uses it.
      EXPECT_TRUE(nm.getVert(n)->smoothing & m.faces[f].smGroup);
    }
    cornerCount += nm.getVert(n)->corners.size();
  }
  EXPECT_EQ(cornerCount, 36u);

  EXPECT_TRUE(m.verts[2].flags & kVertSelected);
  EXPECT_TRUE(m.faces[6].flags & kFaceSelected);  // host face 7
  EXPECT_EQ(m.faces[6].matID(), host.faces[7].getMatID());
}

TEST(HostConversion, RoundTripKeepsGeometryChannelsAndNormals) {
  Mesh host = hostCubeWithChannels();
  QVMesh m(host, 2022);
  Mesh back;
  ASSERT_TRUE(m.toMesh(back, false, false, true));
  ASSERT_EQ(back.getNumFaces(), 12);
  // Dropping the face removes no vertex, so the vertex arrays can be compared whole while faces
  // need hostIndexOf.
  EXPECT_EQ(back.verts, host.verts);
  for (int j = 0; j < 12; ++j) {
    const Face& a = host.faces[hostIndexOf(j)];
    const Face& b = back.faces[j];
    EXPECT_EQ(b.getMatID(), a.getMatID());
    EXPECT_EQ(b.smGroup, a.smGroup);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(b.v[s], a.v[s]);
      EXPECT_EQ(b.getEdgeVis(s), a.getEdgeVis(s)) << j << " " << s;
    }
    for (int ch : {0, 1, 2}) EXPECT_EQ(back.Map(ch).tf[j], host.Map(ch).tf[hostIndexOf(j)]);
  }
  // The values match in full, including those in channel 2 that belonged only to the dropped face.
  for (int ch : {0, 1, 2}) EXPECT_EQ(back.Map(ch).tv, host.Map(ch).tv) << ch;
  EXPECT_EQ(back.Map(2).flags & (MESHMAP_USED | MESHMAP_TEXTURE), MESHMAP_USED | MESHMAP_TEXTURE);
  EXPECT_TRUE(back.Map(0).flags & MESHMAP_VERTCOLOR);
  EXPECT_TRUE(back.VertSel()[2]);
  EXPECT_TRUE(back.FaceSel()[6]);
  EXPECT_EQ(back.FaceSel().NumberSet(), 1);

  const MeshNormalSpec* spec = back.GetSpecifiedNormals();
  ASSERT_NE(spec, nullptr);
  ASSERT_EQ(spec->GetNumFaces(), 12);
  for (int j = 0; j < 12; ++j)
    for (int k = 0; k < 3; ++k) {
      // Normals are compared by value at each corner, not by id, so the test does not depend on
      // how the export numbers them.
      const int id = spec->GetNormalIndex(j, k);
      EXPECT_EQ(spec->Normal(id), host.GetSpecifiedNormals()->GetNormal(hostIndexOf(j), k));
      EXPECT_TRUE(spec->Face(j).GetSpecified(k));
    }
  EXPECT_TRUE(spec->GetFlag(MESH_NORMAL_NORMALS_BUILT));
  EXPECT_TRUE(qvtest::HostMeshIsClosed(back));
  EXPECT_NEAR(qvtest::HostSignedVolume(back), 1.0, 1e-6);
}

// Of the six channels involved, only -2 and -1 come through. Channel 3 has 5 map faces for 12
// faces, channel 4 has no values, and channel 0 holds colours, whose bit is not in the requested
// word.
TEST(HostConversion, WhichChannelsAreImported) {
  Mesh host = qvtest::MakeHostUnitCube();
  host.setMapSupport(-2, true);
  host.setMapSupport(-1, true);
  host.setMapSupport(3, true);
  host.Map(3).setNumFaces(5, true);  // not one map face per face
  host.setMapSupport(4, true);
  host.Map(4).setNumVerts(0);  // no values
  host.setMapSupport(0, true);
  QVMesh m(host, kMeshFaces | kMeshUVWMaps);
  // The keys are gathered before operator[] is used below, since that operator adds an entry for a
  // key it does not find.
  std::set<int> keys;
  for (const auto& [key, map] : m.uvwMaps) keys.insert(key);
  EXPECT_EQ(keys, (std::set<int>{-2, -1}));
  EXPECT_EQ(m.uvwMaps[-2].getName(), "uvwmap_-2");
  EXPECT_TRUE(m.colorMaps.empty());  // colours were not asked for
  EXPECT_EQ(m.flags, kMeshFaces | kMeshUVWMaps);

  // Nothing to take: no bit.
  Mesh plain = qvtest::MakeHostUnitCube();
  QVMesh n(plain, kMeshFaces | kMeshUVWMaps | kMeshColorMaps);
  EXPECT_EQ(n.flags, kMeshFaces);
}

TEST(HostConversion, MaterialAndSideVisibilityTravelBothWays) {
  Mesh host;
  host.setNumVerts(3);
  host.verts = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
  host.setNumFaces(1);
  host.faces[0].setVerts(0, 1, 2);
  host.faces[0].setMatID(5);
  // Sides 0 and 2 are visible and side 1 is hidden. The mesh keeps one bit per side, kFaceEdgeVis
  // shifted by the side number, so the uneven pattern would reveal swapped sides.
  host.faces[0].flags |= EDGE_A | EDGE_C;
  QVMesh m(host, kMeshFaces);
  EXPECT_EQ(m.faces[0].matID(), 5u);
  EXPECT_EQ(m.faces[0].flags & kFaceEdgeVisMask, kFaceEdgeVis | (kFaceEdgeVis << 2));
  // In the mesh -1 stands for no smoothing group. Copied bit for bit it would put the host face in
  // all 32 groups, so the export has to turn it into 0.
  m.faces[0].smGroup = -1;
  Mesh back;
  ASSERT_TRUE(m.toMesh(back, false, false, false));
  EXPECT_EQ(back.faces[0].getMatID(), 5);
  EXPECT_EQ(back.faces[0].flags & EDGE_ALL, EDGE_A | EDGE_C);
  EXPECT_EQ(back.faces[0].smGroup, 0u);
}

TEST(HostConversion, EmptyMeshesKeepAnEmptyBoxAndDoNotExport) {
  Mesh empty;
  QVMesh m(empty, 230);
  EXPECT_TRUE(m.box.isEmpty());
  // The box bit stays set even though there was no vertex to enclose; an empty box counts as
  // built.
  EXPECT_TRUE(m.flags & kMeshBox);

  // A mesh without any parts makes toMesh return false, and the target must keep its 12 faces.
  QVMesh none(0);
  Mesh host = qvtest::MakeHostUnitCube();
  EXPECT_FALSE(none.toMesh(host, true, true, true));
  EXPECT_EQ(host.getNumFaces(), 12);
}

TEST(HostConversion, TextureKeysPickTheirChannels) {
  struct Case {
    std::vector<int> keys;
    std::vector<int> channels;
  };
  // Host channel 0 carries colours, so a texture map with key 0 has to move, while other keys keep
  // their number. In these cases it lands one past the highest key: on 3 beside key 2, and on 1
  // when alone.
  const Case cases[] = {{{0, 2}, {3, 2}}, {{0}, {1}}, {{-1, 3}, {-1, 3}}};
  for (const Case& c : cases) {
    QVMesh m = qvtest::makeUnitCube();
    for (int k : c.keys) qvtest::addVertexUVMap(m, k);
    // Each map marks itself by its key in its first value.
    for (int k : c.keys) m.uvwMaps[k].getVert(0)->z = float(100 + k);
    Mesh host;
    ASSERT_TRUE(m.toMesh(host, false, false, false));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      const int ch = c.channels[i];
      ASSERT_TRUE(host.mapSupport(ch)) << ch;
      // The marker tells which map arrived: in the first case channel 3 must show 100, from key 0,
      // and channel 2 must show 102.
      EXPECT_EQ(host.Map(ch).tv[0].z, float(100 + c.keys[i]));
      EXPECT_EQ(host.Map(ch).getNumFaces(), 12);
    }
  }
}

TEST(HostConversion, WithoutTextureBitEveryHostChannelGoes) {
  Mesh host = qvtest::MakeHostUnitCube();
  host.setMapSupport(1, true);
  host.setMapSupport(-1, true);
  QVMesh m = qvtest::makeUnitCube();
  qvtest::addVertexColorMap(m, 0);
  // The export replaces the target's channels instead of merging into them, so texture channels
  // that the host had before must disappear when the mesh has none.
  ASSERT_TRUE(m.toMesh(host, false, false, false));
  EXPECT_FALSE(host.mapSupport(1));
  EXPECT_FALSE(host.mapSupport(-1));
  EXPECT_TRUE(host.mapSupport(0));  // the colours come back
  EXPECT_EQ(host.GetSpecifiedNormals(), nullptr);
}

TEST(HostConversion, DeletedFacesAndVerticesStayOutOfTheHostMesh) {
  QVMesh m = qvtest::makeTwoDisjointCubes();
  qvtest::addVertexUVMap(m, 1);
  // The whole first cube is deleted, so the surviving faces 12 to 23 become host faces 0 to 11 and
  // the vertices are renumbered with them. The selection on face 12 must arrive on face 0.
  for (int f = 0; f < 12; ++f) m.faces[f].flags |= kFaceDeleted;
  for (int v = 0; v < 8; ++v) m.verts[v].flags |= kVertDeleted;
  m.faces[12].flags |= kFaceSelected;
  Mesh host;
  ASSERT_TRUE(m.toMesh(host, false, false, false));
  EXPECT_EQ(host.getNumVerts(), 8);
  EXPECT_EQ(host.getNumFaces(), 12);
  EXPECT_TRUE(host.FaceSel()[0]);
  EXPECT_TRUE(qvtest::HostMeshIsClosed(host));
  EXPECT_NEAR(qvtest::HostSignedVolume(host), 1.0, 1e-6);
  // The map faces follow the faces that were written.
  EXPECT_EQ(host.Map(1).tf[0], TVFace(DWORD(m.faces[12].v[0]), DWORD(m.faces[12].v[1]), DWORD(m.faces[12].v[2])));
}

TEST(HostConversion, OnlyCornersWithANormalAreSpecified) {
  QVMesh m = qvtest::makeUnitCube();
  QVVNormalMap& nm = m.vnormalMaps[0];
  nm.addVert(QVVNormal(Point3(0, 0, 1), 1));
  for (int f = 0; f < 12; ++f) nm.addFace({0, 0, 0});
  // There is a single normal, so only corner 0 of this face has a valid id. Its specified bits
  // become 0x1, against 0x7 for a face with all three corners valid.
  nm.setFace(4, {0, -1, 7});  // a missing id and one past the normals
  // The map was filled directly, so its bit has to be set by hand for the export to see it.
  m.flags |= kMeshVNormalMaps;
  Mesh host;
  ASSERT_TRUE(m.toMesh(host, false, false, false));
  const MeshNormalSpec& spec = *host.GetSpecifiedNormals();
  EXPECT_EQ(spec.GetNumNormals(), 1);
  EXPECT_EQ(spec.Face(4).GetSpecifiedBits(), 0x1);
  EXPECT_EQ(spec.GetNormalIndex(4, 1), -1);
  EXPECT_EQ(spec.GetNormalIndex(4, 2), -1);
  EXPECT_EQ(spec.Face(3).GetSpecifiedBits(), 0x7);
}

TEST(HostConversion, SelectionsFromElementsPolygonsAndEdges) {
  QVMesh m = qvtest::makeTwoDisjointCubes();
  m.buildElements(true);
  // Each kind of record selects something different: an element the 12 faces of the second cube, a
  // polygon the two triangles of one cube side, and an edge one side in each of its two faces.
  m.elements[1].flags |= kElementSelected;
  m.polygons[0].flags |= kPolygonSelected;
  m.edges[m.faces[0].e[0]].flags |= kEdgeSelected;
  Mesh host;
  ASSERT_TRUE(m.toMesh(host, true, true, true));
  // The second cube through its element, the first polygon through itself.
  EXPECT_EQ(host.FaceSel().NumberSet(), 12 + 2);
  EXPECT_TRUE(host.FaceSel()[0]);
  EXPECT_TRUE(host.FaceSel()[1]);
  EXPECT_TRUE(host.FaceSel()[23]);
  // Host edge selection has three entries per face, indexed 3 * face + side, so side 0 of face 0
  // is entry 0.
  EXPECT_TRUE(host.EdgeSel()[0]);
  EXPECT_EQ(host.EdgeSel().NumberSet(), 2);  // both faces of the edge
}

TEST(HostConversion, ExportWithoutSwitchesReadsNoDerivedRecords) {
  QVMesh m = qvtest::makeUnitCube();
  m.buildElements(true);
  // Garbage that a careless export would follow.
  for (QVFace& f : m.faces) f.e = {1 << 20, 1 << 21, 1 << 22};
  m.polygons.clear();
  // The element is marked selected and names a polygon that does not exist, so an export that
  // looked at element selection in spite of the switches would follow the bad index.
  m.elements.assign(1, QVMeshElement());
  m.elements[0].polygons = {1 << 20};
  m.elements[0].flags = kElementSelected;
  Mesh host;
  ASSERT_TRUE(m.toMesh(host, false, false, false));
  EXPECT_EQ(host.getNumFaces(), 12);
}

// One thread and all cores give the same conversion, the host's computed
// normals included: a small sphere (whose edges all cores build sorted, one
// thread in face order) and one above the size where the vertex face lists
// are built on all cores, both with smoothing groups that split
// the normals at some vertices and none at others, a face with no groups and
// a few corners with normals of their own.
TEST(HostConversion, SerialAndParallelPathsAgree) {
  const auto sphere = [](int rings, int segments) {
    Mesh host = qvtest::MakeHostSphere(rings, segments);
    // Runs of 500 faces cycle through three groups: faces 1 to 499 get bit 0, 501 to 999 bit 1,
    // and so on, so normals split where the runs meet. Every 97th face has no group at all.
    for (int f = 0; f < host.getNumFaces(); ++f) host.faces[f].smGroup = f % 97 == 0 ? 0 : DWORD{1} << (f / 500 % 3);
    host.setMapSupport(1, true);
    host.setMapSupport(0, true);
    host.SpecifyNormals();
    MeshNormalSpec* spec = host.GetSpecifiedNormals();
    spec->SetParent(&host);
    spec->SetNumFaces(host.getNumFaces());
    // Every 1013th face gets one normal of its own, on a corner that varies: corner 0 of face 0,
    // corner 2 of face 1013, corner 1 of face 2026. The remaining normals are left uncomputed so
    // that the test can build them with one thread and with all cores.
    for (int f = 0; f < host.getNumFaces(); f += 1013) spec->SetNormal(f, f % 3, Point3(0.0f, 0.0f, 1.0f));
    return host;
  };
  struct Case {
    const char* name;
    Mesh host;
    bool large;
  };
  Case cases[] = {{"40 x 60 sphere", sphere(40, 60), false}, {"200 x 180 sphere", sphere(200, 180), true}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These assertions keep the sphere sizes tied to the thresholds. If a threshold were raised
    // above a sphere's face count, the test would stop here rather than pass without reaching the
    // parallel path.
    if (c.large) {
      ASSERT_GE(c.host.getNumFaces(), QVMesh::kSortedEdgeBuildFaces);
    } else {
      ASSERT_GE(c.host.getNumFaces(), QVMesh::kParallelSortedEdgeFaces);
    }
    Mesh host = c.host, hostCopy = c.host;
    // An arena of one slot keeps TBB work started inside execute on a single thread. The two
    // copies are needed because CheckNormals stores its result in the mesh's own normal data.
    tbb::task_arena oneThread(1);
    oneThread.execute([&] { hostCopy.GetSpecifiedNormals()->CheckNormals(); });
    host.GetSpecifiedNormals()->CheckNormals();
    const MeshNormalSpec &sa = *hostCopy.GetSpecifiedNormals(), &sb = *host.GetSpecifiedNormals();
    ASSERT_EQ(sa.GetNumNormals(), sb.GetNumNormals());
    ASSERT_EQ(sa.GetNumFaces(), sb.GetNumFaces());
    // Differences are counted and checked once, so a mismatch on a sphere with thousands of faces
    // gives one failure instead of a flood.
    int wrongNormals = 0, wrongFaces = 0;
    for (int n = 0; n < sa.GetNumNormals(); ++n)
      wrongNormals += sa.Normal(n) != sb.Normal(n) || sa.GetNormalExplicit(n) != sb.GetNormalExplicit(n);
    for (int f = 0; f < sa.GetNumFaces(); ++f) wrongFaces += !(sa.Face(f) == sb.Face(f));
    EXPECT_EQ(wrongNormals, 0);
    EXPECT_EQ(wrongFaces, 0);

    // The serial mesh has to be built between terminate and initialize, and the parallel one after
    // it. Without the second call both would be built the same way and the comparison would prove
    // nothing.
    schedulerInit().terminate();
    QVMesh serial(hostCopy, 2022 | kMeshPolygons | kMeshElements | kMeshVertIndex);
    schedulerInit().initialize();
    QVMesh parallel(host, 2022 | kMeshPolygons | kMeshElements | kMeshVertIndex);

    ASSERT_EQ(serial.flags, parallel.flags);
    ASSERT_EQ(serial.getNumFaces(), parallel.getNumFaces());
    for (int f = 0; f < serial.getNumFaces(); ++f) {
      EXPECT_EQ(serial.faces[f].v, parallel.faces[f].v);
      EXPECT_EQ(serial.faces[f].e, parallel.faces[f].e);
      EXPECT_EQ(serial.faces[f].flags, parallel.faces[f].flags);
    }
    ASSERT_EQ(serial.edges.size(), parallel.edges.size());
    int wrongEdges = 0;
    // Edges are compared position by position, so both ways of building must agree on the order of
    // the edges as well as their content; faces refer to edges by index.
    for (std::size_t e = 0; e < serial.edges.size(); ++e) {
      const QVEdge &x = serial.edges[e], &y = parallel.edges[e];
      wrongEdges += x.v0 != y.v0 || x.v1 != y.v1 || x.face0 != y.face0 || x.side0 != y.side0 || x.face1 != y.face1 ||
                    x.side1 != y.side1 || x.flags != y.flags;
    }
    EXPECT_EQ(wrongEdges, 0);
    EXPECT_EQ(serial.vertEdges, parallel.vertEdges);
    EXPECT_EQ(serial.polygons.size(), parallel.polygons.size());
    ASSERT_EQ(serial.vertFaces.size(), parallel.vertFaces.size());
    int wrongLists = 0;
    for (std::size_t v = 0; v < serial.vertFaces.size(); ++v) wrongLists += serial.vertFaces[v] != parallel.vertFaces[v];
    EXPECT_EQ(wrongLists, 0);
    EXPECT_EQ(serial.kdTriangleIndex()->triangles(), parallel.kdTriangleIndex()->triangles());
    EXPECT_EQ(serial.uvwMaps.at(1).getFaces(), parallel.uvwMaps.at(1).getFaces());
    EXPECT_EQ(serial.colorMaps.at(0).getFaces(), parallel.colorMaps.at(0).getFaces());
    QVVNormalMap& a = serial.vnormalMaps.at(0);
    QVVNormalMap& b = parallel.vnormalMaps.at(0);
    ASSERT_EQ(a.getNumVerts(), b.getNumVerts());
    EXPECT_EQ(a.getFaces(), b.getFaces());
    int wrongCorners = 0;
    for (int n = 0; n < a.getNumVerts(); ++n)
      wrongCorners += a.getVert(n)->corners != b.getVert(n)->corners || a.getVert(n)->smoothing != b.getVert(n)->smoothing ||
                      a.getVert(n)->normal != b.getVert(n)->normal;
    EXPECT_EQ(wrongCorners, 0);
    // A copy of the mesh keeps every map as it is.
    const QVMesh copy = parallel;
    ASSERT_EQ(copy.vnormalMaps.size(), parallel.vnormalMaps.size());
    const QVVNormalMap& d = copy.vnormalMaps.at(0);
    EXPECT_EQ(d.getName(), b.getName());
    EXPECT_EQ(d.faces, b.faces);
    // The counter is reused from the comparison above. The loop runs only while it is zero, so
    // what it counts here comes from the copy alone.
    for (int n = 0; n < b.getNumVerts() && wrongCorners == 0; ++n) wrongCorners += d.verts[n].corners != b.verts[n].corners;
    EXPECT_EQ(wrongCorners, 0);
    EXPECT_EQ(copy.uvwMaps.at(1).verts.size(), parallel.uvwMaps.at(1).verts.size());
    // And the export back.
    Mesh outSerial, outParallel;
    // The scheduler is switched off and on again around the serial export, which leaves it running
    // for the tests that follow.
    schedulerInit().terminate();
    serial.toMesh(outSerial, false, false, true);
    schedulerInit().initialize();
    parallel.toMesh(outParallel, false, false, true);
    EXPECT_EQ(outSerial.faces, outParallel.faces);
    EXPECT_EQ(outSerial.verts, outParallel.verts);
    EXPECT_EQ(outSerial.Map(1), outParallel.Map(1));
  }
}

TEST(HostConversion, MapCornersOutsideTheirValuesTakeTheFirstValue) {
  Mesh host = qvtest::MakeHostUnitCube();
  host.setMapSupport(1, true);
  host.setMapSupport(0, true);
  MeshMap& uv = host.Map(1);
  const DWORD nv = DWORD(uv.getNumVerts());
  // Read as a signed int, 0xFFFFFFFF is -1, so this face covers both ends of the range: an index
  // equal to the count and one below zero.
  uv.tf[2] = TVFace(nv, 1, 0xFFFFFFFFu);  // one past the end, and a negative id as stored
  // 7u << 28 is 1879048192, still positive as an int, so only a check against the number of values
  // can catch it.
  host.Map(0).tf[5] = TVFace(0, 7u << 28, 2);
  const TVFace kept = uv.tf[3];
  QVMesh m(host, kMeshAllParts);
  qvtest::MeshCheckOptions options;
  EXPECT_TRUE(qvtest::checkMesh(m, options).empty()) << qvtest::checkMesh(m, options).front();
  // Only the bad corners change: {nv, 1, -1} becomes {0, 1, 0}, with the valid 1 kept. The face
  // itself stays, so the map still has one face per mesh face, and its neighbour, face 3, is
  // untouched.
  EXPECT_EQ(*m.uvwMaps.at(1).getFace(2), (QVTriple{0, 1, 0}));
  EXPECT_EQ(*m.uvwMaps.at(1).getFace(3), (QVTriple{int(kept.t[0]), int(kept.t[1]), int(kept.t[2])}));
  EXPECT_EQ(*m.colorMaps.at(0).getFace(5), (QVTriple{0, 0, 2}));
}
