// Post-processing of inner faces: marking, one subdivision, relaxing by
// cluster size and debris smoothing, on hand-built meshes and fractured cubes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "mesh/shatter_face_data.h"
#include "support/element_pieces.h"
#include "support/engine_state_access.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// A unit cube fractured into Voronoi cells by the exported pass.
Api::Handle fracturedCube(int cells) {
  Mesh cube = qvtest::MakeHostUnitCube();
  Api::Handle h = Api::New(cube, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
  Api::IQVParams::setParam<float>(h, Id::glue_weld_threshold, 0, 1e-4f, v, 0);
  Interval valid = FOREVER;
  EXPECT_TRUE(Api::Modify(h, 0, valid));
  return h;
}

// The set that glue, subdivision and relaxing read in these tests.
constexpr int kGlueMask = 1 | 4;

// New clusters of the glue set, in order, holding the root cluster's
// elements: each in the cluster `part` names for its centre.
std::vector<Cluster*> splitRoot(Api::Handle& h, int parts, const std::function<int(const Point3&)>& part) {
  ClusterSet* set = EngineStateAccess::cluster(*h).rootClusters.find(kGlueMask, true);
  std::vector<Cluster*> clusters;
  for (int i = 0; i < parts; ++i) clusters.push_back(set->addCluster(nullptr));
  for (ShatterElement* e : std::vector<ShatterElement*>(EngineStateAccess::cluster(*h).rootClusters.clusters.front().elements))
    clusters[static_cast<std::size_t>(part(e->getCenter()))]->addElement(e);
  return clusters;
}

template <class Keep>
QVMesh piece(const QVMesh& m, const Keep& keep) {
  return qvtest::elementPiece(m, keep);
}

std::vector<std::string> closedPiecesProblems(const QVMesh& m) {
  std::set<int> elements;
  for (const QVFace& f : m.faces) elements.insert(faceElement(f));
  std::vector<std::string> problems;
  for (int e : elements)
    for (const std::string& p : qvtest::checkMesh(piece(m, [e](int x) { return x == e; })))
      problems.push_back("element " + std::to_string(e) + ": " + p);
  return problems;
}

}  // namespace

TEST(MarkInnerFaces, FacesWithoutDataCountAsSurface) {
  Mesh host = qvtest::MakeHostUnitCube();
  QVShatter e(host, 0);
  QVMesh m = qvtest::makeUnitCube();
  e.markInnerFaces(m);
  for (const QVFace& f : m.faces) {
    EXPECT_EQ(f.flags & kFaceInner, 0u);
    EXPECT_EQ(f.flags & kFaceEdgeSelMask, 0u);
  }
  for (const QVVertex& v : m.verts) EXPECT_EQ(v.flags & kVertSelected, 0);
}

TEST(MarkInnerFaces, FracturedCubeMarksExactlyTheCutFaces) {
  Api::Handle h = fracturedCube(12);
  QVMesh m = h->fragmentState().fragmentMesh;
  // Selection of surface faces is theirs to keep: give half of them one.
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    if (faceSide(m.faces[f]) >= 0) continue;
    if (f % 2) m.faces[f].flags |= kFaceSelected;
    else m.faces[f].flags &= ~kFaceSelected;
  }
  const QVMesh before = m;
  h->markInnerFaces(m);
  std::vector<char> onSurface(m.verts.size(), 0);
  int inner = 0;
  for (std::size_t f = 0; f < m.faces.size(); ++f) {
    const QVFace& face = m.faces[f];
    if (faceSide(face) >= 0) {
      ++inner;
      EXPECT_EQ(face.flags & (kFaceInner | kFaceSelected), kFaceInner | kFaceSelected) << f;
      EXPECT_EQ(face.flags & kFaceEdgeSelMask, kFaceEdgeSelMask) << f;
    } else {
      EXPECT_EQ(face.flags & (kFaceInner | kFaceEdgeSelMask), 0u) << f;
      EXPECT_EQ(face.flags & kFaceSelected, before.faces[f].flags & kFaceSelected) << f;
      for (int k = 0; k < 3; ++k) onSurface[static_cast<std::size_t>(face.v[k])] = 1;
    }
  }
  EXPECT_GT(inner, 0);
  for (std::size_t v = 0; v < m.verts.size(); ++v)
    EXPECT_EQ((m.verts[v].flags & kVertSelected) != 0, !onSurface[v]) << v;
}

TEST(TessellateInnerFaces, AmountZeroChangesNothing) {
  Api::Handle h = fracturedCube(8);
  QVMesh m = h->fragmentState().fragmentMesh;
  h->markInnerFaces(m);
  m.flags |= kMeshVNormalMaps;
  const QVMesh before = m;
  EXPECT_FALSE(h->tessellateInnerFaces(0, m, 0.0f));
  EXPECT_EQ(m.flags, before.flags);
  ASSERT_EQ(m.verts.size(), before.verts.size());
  ASSERT_EQ(m.faces.size(), before.faces.size());
  for (std::size_t f = 0; f < m.faces.size(); ++f) EXPECT_EQ(m.faces[f].v, before.faces[f].v);
}

TEST(TessellateInnerFaces, AnyOtherAmountSubdividesOnceAndConforms) {
  for (float amount : {1.0f, 0.25f, -1.0f}) {
    Api::Handle h = fracturedCube(8);
    QVMesh m = h->fragmentState().fragmentMesh;
    h->markInnerFaces(m);
    m.flags |= kMeshVNormalMaps;
    const QVMesh before = m;
    // The set: selected faces with every corner selected; one new vertex per edge of it.
    std::set<std::pair<int, int>> setEdges;
    for (const QVFace& f : before.faces) {
      bool all = (f.flags & kFaceSelected) != 0;
      for (int k = 0; k < 3; ++k) all = all && (before.verts[static_cast<std::size_t>(f.v[k])].flags & kVertSelected);
      if (!all) continue;
      for (int k = 0; k < 3; ++k) setEdges.emplace(std::minmax(f.v[k], f.v[(k + 1) % 3]));
    }
    ASSERT_FALSE(setEdges.empty());
    ASSERT_TRUE(h->tessellateInnerFaces(0, m, amount)) << amount;
    EXPECT_EQ(m.flags & kMeshVNormalMaps, 0);
    EXPECT_EQ(m.verts.size(), before.verts.size() + setEdges.size()) << amount;
    EXPECT_GT(m.faces.size(), before.faces.size()) << amount;
    const std::vector<std::string> problems = closedPiecesProblems(m);
    EXPECT_TRUE(problems.empty()) << amount << ": " << problems.front();
    // Every face lies in a face of the input mesh and carries its data: a new
    // face the data of the face it replaced.
    for (const QVFace& f : m.faces) {
      const Point3 c = (m.verts[static_cast<std::size_t>(f.v[0])].pos + m.verts[static_cast<std::size_t>(f.v[1])].pos +
                        m.verts[static_cast<std::size_t>(f.v[2])].pos) / 3.0f;
      bool found = false;
      for (const QVFace& o : before.faces) {
        if (!(*shatterData(o) == *shatterData(f))) continue;
        const Point3 a = before.verts[static_cast<std::size_t>(o.v[0])].pos;
        const Point3 b = before.verts[static_cast<std::size_t>(o.v[1])].pos;
        const Point3 d = before.verts[static_cast<std::size_t>(o.v[2])].pos;
        const Point3 n = CrossProd(b - a, d - a);
        const float len = n.Length();
        if (len <= 0.0f || std::fabs(DotProd(n / len, c - a)) > 1e-5f) continue;
        const auto inside = [&](const Point3& p, const Point3& q) { return DotProd(CrossProd(q - p, c - p), n) >= -1e-9f; };
        if (inside(a, b) && inside(b, d) && inside(d, a)) found = true;
      }
      EXPECT_TRUE(found) << amount;
    }
    // Surface faces are never split: their vertices stay unselected.
    for (const QVFace& f : m.faces) {
      if (faceSide(f) >= 0) continue;
      for (int k = 0; k < 3; ++k) EXPECT_FALSE(m.verts[static_cast<std::size_t>(f.v[k])].flags & kVertSelected);
    }
  }
}

namespace {

// An engine whose lattice holds 20 Voronoi cells (ids 0..19) with no
// geometry: enough to hand faces clusters of any size up to 20.
struct ClusterLattice {
  Mesh host = qvtest::MakeHostUnitCube();
  std::unique_ptr<QVShatter> engine = std::make_unique<QVShatter>(host, 0);
  ClusterLattice() {
    EngineStateAccess::fragment(*engine).lattice.type = LatticeType::Voronoi;
    EngineStateAccess::fragment(*engine).lattice.voroData.setNumCells(20);
    for (int i = 0; i < 20; ++i) EngineStateAccess::fragment(*engine).lattice.voroData.getCell(static_cast<unsigned>(i))->setId(i);
    EngineStateAccess::cluster(*engine).rootClusters.bit = 1;
    EngineStateAccess::cluster(*engine).rootClusters.mask = 1;
  }
  // A cluster of the root set holding cells 0..n-1.
  void clusterOf(int n) {
    Cluster* c = EngineStateAccess::cluster(*engine).rootClusters.addCluster(nullptr);
    for (int i = 0; i < n; ++i) c->addElement(EngineStateAccess::fragment(*engine).lattice.voroData.getCell(static_cast<unsigned>(i)));
  }
};

// A closed octahedron about the origin, its faces inner faces of element.
// Every vertex's neighbours sum to zero, so one full pass moves it to the
// origin and a pass of weight w scales it by 1 - w.
QVMesh octahedron(int element) {
  QVMesh m(kMeshFaces);
  const Point3 p[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 3}, {0, 0, -3}};
  for (const Point3& q : p) m.verts.emplace_back(q);
  const int f[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  for (const auto& c : f) {
    QVFace face(c[0], c[1], c[2], 0);
    face.setEdgesVis(true, true, true);
    setShatterData(face, QVShatterFaceData(element, 0));
    m.faces.push_back(std::move(face));
  }
  return m;
}

}  // namespace

TEST(RelaxMesh, ClusterSizeDecidesHowFarVerticesMove) {
  struct Case {
    const char* name;
    int clusterSize;  // 0: cell 0 in no cluster
    int element;
    float amount;
    float scale;  // each vertex ends at scale * its start
  };
  const Case cases[] = {
      {"alone in its cluster", 1, 0, 0.5f, 1.0f},
      {"19 elements: one pass at half strength", 19, 0, 0.5f, 0.75f},
      {"20 elements: two full passes", 20, 0, 0.5f, 0.25f},
      {"amount 1 reaches the average", 20, 0, 1.0f, 0.0f},
      {"amount 1.0001 does nothing", 20, 0, 1.0001f, 1.0f},
      {"amount 0 does nothing", 20, 0, 0.0f, 1.0f},
      {"a negative amount pushes outward", 20, 0, -1.0f, 4.0f},
      {"no element", 20, -1, 0.5f, 1.0f},
      {"element beyond the lattice", 20, 20, 0.5f, 1.0f},
      {"element outside the set", 0, 0, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    ClusterLattice l;
    if (c.clusterSize > 0) l.clusterOf(c.clusterSize);
    QVMesh m = octahedron(c.element);
    l.engine->markInnerFaces(m);
    const QVMesh before = m;
    l.engine->relaxMesh(0, m, 1, c.amount);
    for (std::size_t v = 0; v < m.verts.size(); ++v)
      for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(m.verts[v].pos[a], c.scale * before.verts[v].pos[a], 1e-5f) << c.name << " vertex " << v;
  }
}

TEST(RelaxMesh, MovesToThePlainAverageOfVisiblyJoinedNeighboursAndNeverMovesBorders) {
  // A fan around a raised centre; one spoke is an invisible edge (a cap's
  // diagonal) and does not pull. The rim is an open border.
  ClusterLattice l;
  l.clusterOf(20);
  QVMesh m(kMeshFaces);
  m.verts.emplace_back(Point3(0.1f, 0.2f, 1.0f));
  const int rim = 6;
  for (int i = 0; i < rim; ++i) {
    const float a = 6.2831855f * static_cast<float>(i) / rim;
    m.verts.emplace_back(Point3(std::cos(a) * (1.0f + 0.1f * i), std::sin(a), 0.05f * i));
  }
  for (int i = 0; i < rim; ++i) {
    QVFace f(0, 1 + i, 1 + (i + 1) % rim, 0);
    // Side 0 (centre to rim i) is invisible for i == 0, and so is side 2 of the last face.
    f.setEdgesVis(i != 0, true, i != rim - 1);
    setShatterData(f, QVShatterFaceData(0, 0));
    m.faces.push_back(std::move(f));
  }
  l.engine->markInnerFaces(m);
  const QVMesh before = m;
  l.engine->relaxMesh(0, m, 1, 1.0f);
  Point3 sum(0.0f, 0.0f, 0.0f);
  for (int i = 2; i <= rim; ++i) sum += before.verts[static_cast<std::size_t>(i)].pos;
  const Point3 avg = sum / static_cast<float>(rim - 1);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(m.verts[0].pos[a], avg[a], 1e-6f);
  for (int i = 1; i <= rim; ++i) EXPECT_EQ(m.verts[static_cast<std::size_t>(i)].pos, before.verts[static_cast<std::size_t>(i)].pos);
}

namespace {

int facesOf(const QVMesh& m, int element) {
  int n = 0;
  for (const QVFace& f : m.faces) n += faceElement(f) == element ? 1 : 0;
  return n;
}

}  // namespace

TEST(TessellateDebris, GlueDecidesWhichDebrisElementsAreSubdivided) {
  struct Case {
    const char* name;
    bool glue;
    int size;  // elements in the debris cluster
    bool firstSplit;
  };
  const Case cases[] = {
      {"two elements, glue off: ignored", false, 2, false},
      {"two elements, glue on: the first only", true, 2, true},
      {"one element, glue off", false, 1, true},
  };
  for (const Case& c : cases) {
    Api::Handle h = fracturedCube(8);
    ASSERT_GE(EngineStateAccess::cluster(*h).rootClusters.clusters.front().size(), 2);
    const std::vector<ShatterElement*> all = EngineStateAccess::cluster(*h).rootClusters.clusters.front().elements;
    const int mask = 1 | 64;
    ClusterSet* set = EngineStateAccess::cluster(*h).rootClusters.find(mask, true);
    Cluster* debris = set->addCluster(nullptr);
    for (int i = 0; i < c.size; ++i) debris->addElement(all[static_cast<std::size_t>(i)]);
    debris->flags |= CLUSTER_DEBRIS;
    QVMesh m = h->fragmentState().fragmentMesh;
    h->markInnerFaces(m);
    // A selected face naming no element is skipped, never looked up.
    QVFace stray = m.faces.front();
    setShatterData(stray, QVShatterFaceData(-1, 0));
    stray.flags |= kFaceSelected;
    m.faces.push_back(stray);
    const QVMesh before = m;
    h->tessellateDebris(0, mask, m, c.glue);
    const int first = all[0]->getId(), second = all[1]->getId();
    EXPECT_EQ(facesOf(m, first) > facesOf(before, first), c.firstSplit) << c.name;
    EXPECT_EQ(facesOf(m, second), facesOf(before, second)) << c.name;
    EXPECT_EQ(facesOf(m, -1), 1) << c.name;
    if (c.firstSplit) {
      const QVMesh p = piece(m, [first](int e) { return e == first; });
      const std::vector<std::string> problems = qvtest::checkMesh(p);
      EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.front();
      // Surface vertices stay where they were.
      for (const QVFace& f : before.faces) {
        if (faceSide(f) >= 0) continue;
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(m.verts[static_cast<std::size_t>(f.v[k])].pos, before.verts[static_cast<std::size_t>(f.v[k])].pos);
      }
    }
  }
}

TEST(PostProcess, GluedHalvesStayClosedAndKeepTheirSurface) {
  Api::Handle h = fracturedCube(16);
  const std::vector<Cluster*> halves = splitRoot(h, 2, [](const Point3& c) { return c.x < 0.5f ? 0 : 1; });
  Cluster* left = halves[0];
  Cluster* right = halves[1];
  ASSERT_GE(left->size(), 2);
  ASSERT_GE(right->size(), 2);
  QVMesh m = h->fragmentState().fragmentMesh;
  h->glueClusters(m, 0, {}, {left, right});
  h->markInnerFaces(m);
  h->setInnerMaterial(3, m);
  std::map<int, Point3> surface;
  for (const QVFace& f : m.faces)
    if (faceSide(f) < 0)
      for (int k = 0; k < 3; ++k) surface.emplace(f.v[k], m.verts[static_cast<std::size_t>(f.v[k])].pos);
  ASSERT_TRUE(h->tessellateInnerFaces(0, m, 1.0f));
  h->relaxMesh(0, m, kGlueMask, 0.3f);
  for (const auto& [v, p] : surface) EXPECT_EQ(m.verts[static_cast<std::size_t>(v)].pos, p) << v;
  for (const Cluster* c : {left, right}) {
    const QVMesh p = piece(m, [&](int e) { return e >= 0 && EngineStateAccess::fragment(*h).lattice.getElement(e)->isInCluster(c); });
    const std::vector<std::string> problems = qvtest::checkMesh(p);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    EXPECT_GT(qvtest::signedVolume(p), 0.2);
  }
}

// Glue, subdivision and relaxing on one thread and on all cores give one
// mesh: the same positions, corners, order and face flags. Octants are
// stitched side by side; one region holding most of the cells (the
// undamaged rest of a damaged mesh) is stitched alone, its own loops on
// all cores.
TEST(PostProcess, GlueTessellateAndRelaxGiveTheSameMeshOnOneThreadAndOnAll) {
  for (const bool octants : {true, false}) {
    SCOPED_TRACE(octants ? "octants" : "one large region with removed cells");
    Api::Handle h = fracturedCube(300);
    const std::vector<Cluster*> parts = splitRoot(h, octants ? 8 : 2, [&](const Point3& c) {
      const int octant = (c.x < 0.5f ? 0 : 1) + (c.y < 0.5f ? 0 : 2) + (c.z < 0.5f ? 0 : 4);
      const bool corner = c.x < 0.3f && c.y < 0.3f;
      return octants ? octant : corner ? 1 : 0;
    });
    const std::list<Cluster*> glued = octants ? std::list<Cluster*>(parts.begin(), parts.end()) : std::list<Cluster*>{parts[0]};
    const std::list<Cluster*> removed = octants ? std::list<Cluster*>{} : std::list<Cluster*>{parts[1]};
    if (!octants) {
      ASSERT_GE(parts[1]->size(), 5);
    }
    const auto run = [&] {
      QVMesh m = h->fragmentState().fragmentMesh;
      h->glueClusters(m, 0, removed, glued);
      h->markInnerFaces(m);
      EXPECT_TRUE(h->tessellateInnerFaces(0, m, 1.0f));
      h->relaxMesh(0, m, kGlueMask, 0.5f);
      return m;
    };
    QVMesh serial;
    {
      qvtest::SerialLoops one;
      serial = run();
    }
    const QVMesh parallel = run();
    ASSERT_GT(serial.getNumFaces(), 1000);
    EXPECT_TRUE(qvtest::sameMesh(serial, parallel, true));
  }
}

// The stages glue straight from the fragments, copying only the faces that
// stay: the same mesh as gluing a full copy, or one without the removed
// clusters' records, for removed cells alone, glued regions alone and both.
TEST(PostProcess, GlueFromTheFragmentsGivesWhatGluingACopyGives) {
  Api::Handle h = fracturedCube(300);
  const std::vector<Cluster*> parts =
      splitRoot(h, 2, [](const Point3& c) { return c.x < 0.3f && c.y < 0.3f ? 1 : 0; });
  Cluster* region = parts[0];
  Cluster* corner = parts[1];
  ASSERT_GE(corner->size(), 5);
  const QVMesh& fragments = h->fragmentState().fragmentMesh;
  const std::list<Cluster*> none, removed{corner}, glued{region};
  for (const auto& [r, g] : {std::pair{&removed, &none}, std::pair{&none, &glued}, std::pair{&removed, &glued}}) {
    SCOPED_TRACE(testing::Message() << "removed " << r->size() << ", glued " << g->size());
    QVMesh copied = fragments;
    h->glueClusters(copied, 0, *r, *g);
    // A copy without the removed clusters' records, as the clustering stage
    // made it, glues the same.
    QVMesh bare = fragments;
    boost::dynamic_bitset<> listed(bare.faces.size());
    for (const Cluster* c : *r) c->markFaces(listed);
    for (std::size_t f = 0; f < bare.faces.size(); ++f)
      if (listed.test(f)) bare.faces[f].data.reset();
    h->glueClusters(bare, 0, *r, *g);
    EXPECT_TRUE(qvtest::sameMesh(bare, copied, true));
    QVMesh made;
    h->glueClustersFrom(fragments, made, 0, *r, *g);
    EXPECT_LT(made.getNumFaces(), fragments.getNumFaces());
    EXPECT_EQ(made.flags, copied.flags);
    EXPECT_TRUE(qvtest::sameMesh(made, copied, true));
    for (int v = 0; v < made.getNumVerts(); ++v) ASSERT_EQ(made.verts[v].flags, copied.verts[v].flags) << v;
    for (int f = 0; f < made.getNumFaces(); ++f) ASSERT_EQ(faceElement(made.faces[f]), faceElement(copied.faces[f])) << f;
  }
}
