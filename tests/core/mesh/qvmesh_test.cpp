/*
 * Checks how the mesh container copies, moves, appends, resizes and clears, and also the fixtures
 * and the checker that those tests lean on. Hand-written builders fill in edges, polygons, vertex
 * face lists and the box, and set the matching bits in the mesh's flag word, which tells the parts
 * that hold from those left stale. Several tests run an operation on such a mesh, pass the result
 * to checkMesh, where an empty list of findings means sound, and compare counts, offsets and flags
 * with worked values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

namespace Quarvex {
namespace {

using qvtest::checkMesh;
using qvtest::MeshCheckOptions;
using qvtest::signedVolume;

// Puts one finding on each line, so that a failed comparison with "" prints all the findings and
// not just their number.
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& line : v) s += line + "\n";
  return s;
}

// The ## drops the comma when no options are given, so the macro works with the mesh alone and
// with a MeshCheckOptions after it.
#define EXPECT_SOUND(mesh, ...) EXPECT_EQ(joined(checkMesh(mesh, ##__VA_ARGS__)), "")

// For meshes with a border: edges on one face only are then no finding, while the other options
// keep their defaults.
MeshCheckOptions openOk() {
  MeshCheckOptions o;
  o.closed = false;
  return o;
}

// Edges, one polygon per face and one element per mesh, enough to exercise
// merging of the derived parts.
void buildTestTopology(QVMesh& m) {
  // Keyed by the lower vertex first, because two neighbouring faces run along their shared edge in
  // opposite directions: 3 to 1 and 1 to 3 both look up (1, 3).
  std::map<std::pair<int, int>, int> byVerts;
  m.edges.clear();
  m.vertEdges.assign(m.verts.size(), {});
  m.polygons.clear();
  m.elements.assign(1, QVMeshElement());
  for (int f = 0; f < m.getNumFaces(); ++f) {
    QVFace& face = m.faces[f];
    for (int k = 0; k < 3; ++k) {
      const int a = face.v[k], b = face.v[(k + 1) % 3];
      const auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = byVerts.find(key);
      // The first face to reach an edge creates it and becomes face0, and the visible flag comes
      // from that face's side alone. The map stores edges.size() before the push_back, which is
      // the index the new edge is about to get.
      if (it == byVerts.end()) {
        QVEdge e(a, b);
        e.face0 = f;
        e.side0 = static_cast<int16_t>(k);
        if (face.getEdgeVis(k)) e.flags |= kEdgeVisible;
        it = byVerts.emplace(key, static_cast<int>(m.edges.size())).first;
        m.edges.push_back(e);
        m.vertEdges[a].push_back(it->second);
        m.vertEdges[b].push_back(it->second);
      } else {
        // A later face on the same edge is written to face1. There is room for two faces only, so
        // the input must not have three faces on one edge; a border edge keeps the face1 of a new
        // edge, -1.
        m.edges[it->second].face1 = f;
        m.edges[it->second].side1 = static_cast<int16_t>(k);
      }
      face.e[k] = it->second;
    }
    // The polygon list was cleared and each face adds one entry, so polygon and face indices are
    // equal. Face, polygon and element have to name each other consistently, which the checker
    // tests.
    QVPolygon p;
    p.faces = {f};
    p.element = 0;
    face.poly = static_cast<int>(m.polygons.size());
    m.polygons.push_back(p);
    m.elements[0].polygons.push_back(face.poly);
  }
  // The bits are added to the word, not assigned, so parts built earlier stay marked as present.
  m.flags |= kMeshEdges | kMeshPolygons | kMeshElements;
}

// Lists for each vertex the pairs of face and corner that use it. Every corner must name an
// existing vertex, as it is used as an index unchecked.
void buildTestVertFaces(QVMesh& m) {
  m.vertFaces.assign(m.verts.size(), {});
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k) m.vertFaces[m.faces[f].v[k]].emplace_back(f, k);
  m.flags |= kMeshVertFaces;
}

// The reset comes first because extend only grows the box, and an old, larger box would otherwise
// remain.
void buildTestBox(QVMesh& m) {
  m.box.reset();
  for (const QVVertex& v : m.verts) m.box.extend(v.pos);
  m.flags |= kMeshBox;
}

// The richest mesh used here, with 12 faces and 18 edges: every part has to be in place and
// flagged for the checker tests to have something to damage.
QVMesh fullCube() {
  QVMesh m = qvtest::makeUnitCube();
  buildTestTopology(m);
  buildTestVertFaces(m);
  buildTestBox(m);
  qvtest::addVertexUVMap(m, 1);
  qvtest::addVertexColorMap(m, 0);
  return m;
}

TEST(MeshFixtures, AreSoundWithTheirVolumes) {
  struct Case {
    const char* name;
    QVMesh mesh;
    double volume;
    double tolerance;
  };
  const double pi = 3.14159265358979323846;
  // The spheres are inscribed, so they fall short of the true volume; 5 percent covers 64 by 32.
  // With 3 segments and 2 rings the shape is two pyramids on a triangle of area 1.299, thus 2 *
  // 1.299 / 3 = 0.866.
  Case cases[] = {
      {"cube", qvtest::makeUnitCube(), 1.0, 1e-12},
      {"two cubes", qvtest::makeTwoDisjointCubes(), 2.0, 1e-12},
      {"L-shape", qvtest::makeLShape(), 3.0, 1e-12},
      {"sphere", qvtest::makeUVSphere(64, 32, 2.0f), 4.0 / 3.0 * pi * 8.0, 0.05 * 4.0 / 3.0 * pi * 8.0},
      {"coarse sphere", qvtest::makeUVSphere(3, 2), 0.866, 0.01},
  };
  // Taken by reference and not const, since the topology is built into the case's own mesh.
  // Checking before and after shows whether a finding comes from the fixture or from
  // buildTestTopology.
  for (Case& c : cases) {
    EXPECT_EQ(joined(checkMesh(c.mesh)), "") << c.name;
    EXPECT_NEAR(signedVolume(c.mesh), c.volume, c.tolerance) << c.name;
    buildTestTopology(c.mesh);
    EXPECT_EQ(joined(checkMesh(c.mesh)), "") << c.name << " with topology";
  }
  // Two caps of 8 triangles and two bands of 8 quads give 16 + 32 = 48 faces.
  EXPECT_EQ(qvtest::makeUVSphere(8, 4).getNumFaces(), 48);
  EXPECT_EQ(qvtest::makeLShape().getNumFaces(), 20);
  EXPECT_NEAR(qvtest::surfaceArea(qvtest::makeLShape()), 14.0, 1e-9);

  QVMesh open = qvtest::makeOpenBox();
  EXPECT_EQ(checkMesh(open).size(), 4u);  // the four rim edges
  EXPECT_SOUND(open, openOk());
  EXPECT_THROW(qvtest::makeUVSphere(2, 5), std::invalid_argument);
}

TEST(MeshChecker, ReportsEachKindOfFault) {
  struct Fault {
    const char* name;
    std::function<void(QVMesh&)> plant;
  };
  // Each entry does one kind of damage to a full cube. Some break the surface itself, others only
  // a derived part, which the checker can notice only while that part's flag is set.
  const Fault faults[] = {
      {"dangling corner", [](QVMesh& m) { m.faces[3].v[1] = 99; }},
      {"deleted vertex in use", [](QVMesh& m) { m.verts[2].flags |= kVertDeleted; }},
      {"repeated corner", [](QVMesh& m) { m.faces[0].v[2] = m.faces[0].v[0]; }},
      {"flipped face", [](QVMesh& m) { std::swap(m.faces[5].v[0], m.faces[5].v[1]); }},
      {"missing face", [](QVMesh& m) { m.faces[7].flags |= kFaceDeleted; }},
      {"collapsed face", [](QVMesh& m) { m.verts[1].pos = m.verts[0].pos; }},
      {"short map", [](QVMesh& m) { m.uvwMaps[1].faces.pop_back(); }},
      {"map index out of range", [](QVMesh& m) { m.colorMaps[0].faces[2][0] = 50; }},
      {"edge not naming its face", [](QVMesh& m) { m.edges[m.faces[4].e[1]].side0 = 2; }},
      {"edge visibility out of mirror", [](QVMesh& m) { m.faces[0].setEdgeVis(2, true); }},
      {"polygon link", [](QVMesh& m) { m.faces[2].poly = 3; }},
      {"element link", [](QVMesh& m) { m.polygons[4].element = 1; }},
      {"vertex face list", [](QVMesh& m) { m.vertFaces[0].pop_back(); }},
      {"vertex outside the box", [](QVMesh& m) { m.box.max().z = 0.5f; }},
      {"crossing mark left on a live face", [](QVMesh& m) { m.faces[9].flags |= kFaceCrossing; }},
  };
  // The undamaged cube must give no finding, or the loop below would pass without the checker
  // seeing the planted faults.
  EXPECT_SOUND(fullCube());
  for (const Fault& fault : faults) {
    // A fresh cube for each fault, so that one fault cannot be found through the damage of
    // another. Only the presence of a finding is tested, not its text.
    QVMesh m = fullCube();
    fault.plant(m);
    EXPECT_FALSE(checkMesh(m).empty()) << fault.name;
  }
}

TEST(MeshContainer, CopyIsDeepAndSound) {
  QVMesh source = fullCube();
  // Face data is held by a unique pointer, so the copy needs an object of its own: not null, and
  // at another address than the source's.
  source.faces[3].data = std::make_unique<QVFaceDataMap>();
  source.flags |= 0x1000;  // bits without meaning travel with the word
  QVMesh copy(source);
  EXPECT_SOUND(copy);
  EXPECT_EQ(copy.flags, source.flags);
  EXPECT_EQ(copy.getNumFaces(), 12);
  EXPECT_EQ(copy.edges.size(), 18u);
  ASSERT_NE(copy.faces[3].data, nullptr);
  EXPECT_NE(copy.faces[3].data.get(), source.faces[3].data.get());
  // Writing to the copy and reading the source shows that the two share no vertex or map storage.
  copy.verts[0].pos.x = -5;
  copy.uvwMaps[1].verts[0].x = -5;
  EXPECT_EQ(source.verts[0].pos.x, 0);
  EXPECT_EQ(source.uvwMaps[1].verts[0].x, 0);

  QVMesh assigned(kMeshFaces);
  assigned = source;
  EXPECT_SOUND(assigned);
  EXPECT_EQ(assigned.flags, source.flags);
  EXPECT_EQ(assigned.colorMaps.size(), 1u);
}

TEST(MeshContainer, CopyAssignmentTakesOnlyThePartsTheSourceHas) {
  QVMesh target = fullCube();
  const std::size_t oldEdges = target.edges.size();
  QVMesh source = qvtest::makeLShape();  // faces only
  target = source;
  EXPECT_EQ(target.flags, kMeshFaces);
  // The 18 edges of the cube stay in the target although its faces are now the L-shape's. Code
  // that reads a part must look at its flag first, as its size says nothing about whether it
  // holds.
  EXPECT_EQ(target.edges.size(), oldEdges);  // stale, marked so by the word
  EXPECT_EQ(target.getNumFaces(), 20);
  EXPECT_EQ(target.getNumVerts(), 12);
  EXPECT_EQ(target.uvwMaps.size(), 1u);
  EXPECT_SOUND(target);
  EXPECT_NEAR(signedVolume(target), 3.0, 1e-12);
}

TEST(MeshContainer, MovedFromMeshIsEmpty) {
  QVMesh source = fullCube();
  QVMesh moved(std::move(source));
  EXPECT_SOUND(moved);
  EXPECT_EQ(moved.getNumFaces(), 12);
  EXPECT_EQ(source.flags, 0);
  // Neither count can be negative, so a sum of 0 means both are 0.
  EXPECT_EQ(source.getNumVerts() + source.getNumFaces(), 0);
  EXPECT_TRUE(source.edges.empty() && source.uvwMaps.empty() && source.vertFaces.empty());
  EXPECT_SOUND(source);

  QVMesh target = qvtest::makeLShape();
  target = std::move(moved);
  EXPECT_SOUND(target);
  EXPECT_EQ(target.getNumFaces(), 12);
  EXPECT_EQ(target.uvwMaps.size(), 1u);
  EXPECT_EQ(moved.flags, 0);
  EXPECT_TRUE(moved.faces.empty() && moved.verts.empty() && moved.colorMaps.empty() && moved.edges.empty());
  EXPECT_TRUE(moved.box.isEmpty());
  EXPECT_SOUND(moved);

  // Through the reference the mesh is moved onto itself, which must keep its contents and not
  // clear them as it does for another source.
  QVMesh& self = target;
  target = std::move(self);
  EXPECT_EQ(target.getNumFaces(), 12);
}

TEST(MeshContainer, AppendOffsetsEveryPart) {
  QVMesh a = fullCube();
  QVMesh b = qvtest::makeOpenBox();
  // The shift has to come before buildTestBox, so that b's box spans x from 3 to 4 and the merged
  // box reaches 4.
  for (QVVertex& v : b.verts) v.pos.x += 3;
  buildTestTopology(b);
  buildTestVertFaces(b);
  buildTestBox(b);
  qvtest::addVertexUVMap(b, 1);
  qvtest::addVertexColorMap(b, 0);
  const int rimEdges = 4;

  a.append(b);
  EXPECT_SOUND(a, openOk());
  EXPECT_EQ(a.getNumVerts(), 16);
  EXPECT_EQ(a.getNumFaces(), 22);
  // Both meshes had vertex face lists, yet their bit is gone: append does not merge them, and they
  // must be built again before use.
  EXPECT_EQ(a.flags & kMeshAllParts, kMeshFaces | kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox |
                                         kMeshUVWMaps | kMeshColorMaps);
  // The cube has 8 vertices, so the appended corners are raised by 8: the box's first face (0, 2,
  // 3) becomes (8, 10, 11).
  EXPECT_EQ(a.faces[12].v, (QVTriple{8, 10, 11}));
  EXPECT_EQ(a.edges.size(), 18u + b.edges.size());
  int open = 0;
  // The cube's 18 edges come first, so the appended ones start at 18. A border edge must keep its
  // -1 there, without being raised by the face offset.
  for (std::size_t e = 18; e < a.edges.size(); ++e) open += a.edges[e].face1 == -1;
  EXPECT_EQ(open, rimEdges);
  ASSERT_EQ(a.elements.size(), 2u);
  EXPECT_EQ(a.elements[1].polygons.size(), 10u);
  // The cube brings 12 polygons, numbered 0 to 11, so the first of the appended element is 12.
  EXPECT_EQ(a.elements[1].polygons.front(), 12);
  for (int p : a.elements[1].polygons) EXPECT_EQ(a.polygons[p].element, 1);
  EXPECT_EQ(a.uvwMaps[1].getNumVerts(), 16);
  EXPECT_EQ(a.uvwMaps[1].faces[12], (QVTriple{8, 10, 11}));
  EXPECT_FLOAT_EQ(a.box.max().x, 4.0f);
  EXPECT_NEAR(signedVolume(a), 1.0 + signedVolume(b), 1e-9);
}

TEST(MeshContainer, AppendPadsMapsOnlyOneMeshHas) {
  QVMesh a = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(a, 1);
  qvtest::addVertexUVMap(a, 2);
  QVMesh b = qvtest::makeLShape();
  qvtest::addVertexUVMap(b, 1);
  qvtest::addVertexUVMap(b, 3);
  a.append(b);
  EXPECT_SOUND(a);
  ASSERT_EQ(a.uvwMaps.size(), 3u);
  // Both meshes have channel 1, so its values are simply joined.
  EXPECT_EQ(a.uvwMaps[1].getNumVerts(), 8 + 12);
  // Channel 2 gets padding faces for the L-shape, channel 3 for the cube.
  EXPECT_EQ(a.uvwMaps[2].getNumFaces(), 32);
  // Every map must have a face for each mesh face, 12 + 20 = 32. In channel 3 the cube's faces all
  // point at one padding value at index 0, so the L-shape's indices are raised by 1.
  EXPECT_EQ(a.uvwMaps[3].getNumFaces(), 32);
  EXPECT_EQ(a.uvwMaps[3].faces[0], (QVTriple{0, 0, 0}));
  EXPECT_EQ(a.uvwMaps[3].faces[12], (QVTriple{10, 11, 12}));  // behind the padding value
  EXPECT_EQ(a.uvwMaps[3].getName(), "uvwmap_3");
  EXPECT_NEAR(signedVolume(a), 4.0, 1e-9);
}

TEST(MeshContainer, AppendMergesOnlyWhatBothHave) {
  QVMesh a = fullCube();
  QVMesh b = qvtest::makeUnitCube();  // faces only
  a.append(b);
  EXPECT_EQ(a.flags & kMeshAllParts, kMeshFaces);
  EXPECT_EQ(a.edges.size(), 18u);  // left unmerged and stale
  EXPECT_SOUND(a, MeshCheckOptions{false, false, 0.0f});

  // An empty mesh takes everything o has, whatever its word.
  QVMesh empty(0);
  QVMesh full = fullCube();
  // The vertex index is built and flagged to show that append does not carry it over, even into an
  // empty mesh.
  full.vertIndex.build(full.verts);
  full.flags |= kMeshVertIndex;
  empty.append(full);
  EXPECT_SOUND(empty);
  EXPECT_EQ(empty.getNumFaces(), 12);
  EXPECT_EQ(empty.flags & kMeshAllParts, kMeshFaces | kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox |
                                             kMeshUVWMaps | kMeshColorMaps);

  // Appending a mesh to itself doubles it.
  QVMesh twice = qvtest::makeUnitCube();
  // Source and target are the same object, so append must not take its counts from arrays that it
  // is growing. The two cubes coincide, and their volumes add up to 2.
  twice.append(twice);
  EXPECT_SOUND(twice, MeshCheckOptions{true, true, 0.0f});
  EXPECT_EQ(twice.getNumFaces(), 24);
  EXPECT_NEAR(signedVolume(twice), 2.0, 1e-12);
}

TEST(MeshContainer, AddFacesKeepsMapsInStep) {
  QVMesh m = qvtest::makeUnitCube();
  // Cut down before the map is added, so that mesh and map both start with 5 faces.
  m.faces.resize(5);
  qvtest::addVertexUVMap(m, 1);
  m.vnormalMaps[0].setNumFaces(5, false, {0, 0, 0});  // family bit clear: untouched
  // The return value is the face count before the call. A negative number removes faces from the
  // end, here 5 - 2 = 3, and the flagged map shrinks with them.
  EXPECT_EQ(m.addFaces(-2, QVFace()), 5);
  EXPECT_EQ(m.getNumFaces(), 3);
  EXPECT_EQ(m.uvwMaps[1].getNumFaces(), 3);
  EXPECT_EQ(m.vnormalMaps[0].getNumFaces(), 5);
  m.addFace(0, 1, 2, 7);
  EXPECT_EQ(m.getNumFaces(), 4);
  EXPECT_EQ(m.faces[3].smGroup, 7);
  EXPECT_EQ(m.uvwMaps[1].faces[3], (QVTriple{0, 0, 0}));
  // The argument refers into the array that is about to grow, so its value has to survive a
  // reallocation.
  EXPECT_EQ(m.addFaces(2, m.faces[0]), 4);
  EXPECT_EQ(m.faces[5].v, m.faces[0].v);
  // Removing more faces than there are stops at 0 and does not fail.
  EXPECT_EQ(m.addFaces(-100, QVFace()), 6);
  EXPECT_EQ(m.getNumFaces(), 0);
  EXPECT_EQ(m.uvwMaps[1].getNumFaces(), 0);
}

TEST(MeshContainer, ClearingAndSizing) {
  QVMesh m = fullCube();
  m.clearFaces(true);
  EXPECT_EQ(m.flags & (kMeshFaces | kMeshVertFaces), 0);
  EXPECT_TRUE(m.faces.empty() && m.vertFaces.empty());
  // With the bit cleared by hand the UV maps are stale, and clearMaps must empty them all the
  // same.
  m.flags &= ~kMeshUVWMaps;
  m.clearMaps(true);
  EXPECT_EQ(m.flags & (kMeshUVWMaps | kMeshColorMaps | kMeshVNormalMaps), 0);
  EXPECT_TRUE(m.uvwMaps.empty() && m.colorMaps.empty());
  m.clearEdges(true);
  m.clearPolygons(true);
  m.clearElements(true);
  m.clearBBox(true);
  EXPECT_EQ(m.flags & kMeshAllParts, 0);
  EXPECT_TRUE(m.box.isEmpty());

  // With true the 8 old vertices stay and 2 default ones follow; with false, below, nothing is
  // kept.
  m.setNumVerts(10, true);
  EXPECT_EQ(m.getNumVerts(), 10);
  EXPECT_EQ(m.verts[9].pos.x, 0);
  EXPECT_EQ(m.verts[9].index, -1);
  EXPECT_EQ(m.verts[7].pos.z, 1);  // kept
  m.setNumVerts(2, false);
  EXPECT_EQ(m.verts[1].pos.x, 0);
  m.setNumFaces(3, true);
  EXPECT_EQ(m.faces[2].v[0], -1);
  EXPECT_THROW(m.setNumFaces(-1, true), std::invalid_argument);

  QVMesh maps(0);
  EXPECT_FALSE(maps.isUVWMapped(maps.flags));
  // Asking for a channel that does not exist adds an empty map under that number.
  EXPECT_EQ(maps.getUVWMap(4).getNumFaces(), 0);  // inserted on demand
  EXPECT_EQ(maps.getUVWMaps().size(), 1u);
  maps.setUVWMapped();
  EXPECT_TRUE(maps.isUVWMapped(maps.flags));
}

TEST(MeshContainer, CopiedVertexIndexOutlivesItsSource) {
  auto source = std::make_unique<QVMesh>(qvtest::makeUVSphere(24, 12));
  source->vertIndex.build(source->verts);
  source->flags |= kMeshVertIndex;
  QVMesh copy(*source);
  QVMesh assigned(0);
  assigned = *source;
  // Copied out, because the source and its vertices are destroyed before the searches. An index
  // still pointing at them would read freed memory.
  const Point3 probe = source->verts[40].pos;
  source.reset();
  for (const QVMesh* m : {&copy, &assigned}) {
    std::vector<int> idx;
    std::vector<float> d;
    ASSERT_EQ(m->vertIndex.knnSearch(probe, 1, idx, d), 1);
    EXPECT_EQ(idx[0], 40);
    EXPECT_EQ(d[0], 0.0f);
    EXPECT_GE(m->vertIndex.radiusSearch(probe, 1e-6f, idx, d), 1);
    EXPECT_EQ(idx[0], 40);
  }
}

// A triangle index that only records the mesh it refers to.
class FakeTriangleIndex : public QVTriangleIndex {
public:
  // Stores only the address, so each test can tell which mesh an index is bound to: cloneFor makes
  // a new index for another mesh, and rebind redirects the existing one.
  explicit FakeTriangleIndex(const QVMesh& m) : owner(&m) {}
  std::unique_ptr<QVTriangleIndex> cloneFor(const QVMesh& m) const override {
    return std::make_unique<FakeTriangleIndex>(m);
  }
  void rebind(const QVMesh& m) noexcept override { owner = &m; }
  const QVMesh* owner;
};

// The cast is unchecked: the mesh must hold an index, and it must be a FakeTriangleIndex.
const QVMesh* ownerOf(const QVMesh& m) { return static_cast<const FakeTriangleIndex&>(*m.triIndex).owner; }

TEST(MeshContainer, TriangleIndexFollowsItsMesh) {
  QVMesh a = qvtest::makeUnitCube();
  a.triIndex = std::make_unique<FakeTriangleIndex>(a);
  a.flags |= kMeshTriIndex;
  QVMesh copy(a);
  EXPECT_EQ(ownerOf(copy), &copy);
  QVMesh assigned(0);
  assigned = a;
  EXPECT_EQ(ownerOf(assigned), &assigned);
  // A move hands over the index, whose stored address would still be that of copy, so it has to be
  // bound again to its new mesh.
  QVMesh moved(std::move(copy));
  EXPECT_EQ(ownerOf(moved), &moved);
  QVMesh moveAssigned(0);
  moveAssigned = std::move(moved);
  EXPECT_EQ(ownerOf(moveAssigned), &moveAssigned);
  EXPECT_EQ(moved.triIndex, nullptr);

  // Appending leaves the indices stale.
  a.append(qvtest::makeUnitCube());
  EXPECT_EQ(a.flags & (kMeshTriIndex | kMeshVertIndex | kMeshVertFaces), 0);
}

}  // namespace
}  // namespace Quarvex
