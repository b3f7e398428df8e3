// Noisy cutting surfaces and the splitting of clusters by them.
#include <memory>

#include <gtest/gtest.h>

#include "cluster/cluster_noise.h"
#include "cluster/cut_surface.h"
#include "cluster_fixture.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using qvtest::TestElement;

namespace {

ClusterNoise flatNoise(int seed = 1) { return ClusterNoise(seed, 10.0f, Point3(0, 0, 0), false, 0.5f, 1); }

// The plane z = 0 far around the origin, normal +Z: points below it are on
// the positive side (the ray along the normal meets it).
CutSurface bigPlane() {
  CutSurface s(400.0f, 400.0f, 40.0f);
  s.buildIndex();
  return s;
}

// A chain of elements along x: the first `below` at z = -1, the next `above`
// at z = +1, each joined to the one before; all in one cluster of set.
struct Chain {
  std::vector<std::unique_ptr<TestElement>> elements;
  Cluster* cluster = nullptr;
  Chain(ClusterSet& set, int below, int above) {
    cluster = set.addCluster(nullptr);
    for (int i = 0; i < below + above; ++i) {
      elements.push_back(TestElement::at(i, Point3(static_cast<float>(i), 0.0f, i < below ? -1.0f : 1.0f)));
      if (i > 0) {
        elements[static_cast<std::size_t>(i)]->neighbours.push_back(elements[static_cast<std::size_t>(i) - 1].get());
        elements[static_cast<std::size_t>(i) - 1]->neighbours.push_back(elements[static_cast<std::size_t>(i)].get());
      }
    }
    // Listed out of id order: the split sorts them.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) cluster->addElement(it->get());
  }
};

}  // namespace

TEST(CutSurface, GridLayout) {
  struct Case {
    float w, h, cell;
    float cellAfter, width, height;
    int nx, ny;
  };
  for (const Case& c : {Case{10, 4, 3, 3, 12, 6, 4, 2}, Case{2, 8, 5, 2, 2, 8, 1, 4}, Case{6, 6, 3, 3, 6, 6, 2, 2},
                        Case{0, 4, 5, 0, 0, 4, 1, 1}}) {
    const CutSurface s(c.w, c.h, c.cell);
    EXPECT_EQ(s.cell, c.cellAfter);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.nx, c.nx);
    EXPECT_EQ(s.ny, c.ny);
    EXPECT_EQ(s.mesh.getNumVerts(), (c.nx + 1) * (c.ny + 1));
    EXPECT_EQ(s.mesh.getNumFaces(), 2 * c.nx * c.ny);
    EXPECT_EQ(s.mesh.verts[0].pos, Point3(-c.width / 2, -c.height / 2, 0.0f));
    EXPECT_EQ(s.normal, Point3(0, 0, 1));
    EXPECT_TRUE(s.box.isEmpty());
  }
  const CutSurface s(10, 4, 3);
  // The cell diagonals alternate like a chequerboard.
  EXPECT_EQ(s.mesh.faces[0].v, (QVTriple{0, 5, 6}));
  EXPECT_EQ(s.mesh.faces[1].v, (QVTriple{0, 6, 1}));
  EXPECT_EQ(s.mesh.faces[2].v, (QVTriple{2, 1, 6}));
  EXPECT_EQ(s.mesh.faces[3].v, (QVTriple{2, 6, 7}));
}

TEST(ClusterNoise, SettingsAndDisplacement) {
  const ClusterNoise n(515, 4.0f, Point3(1, 2, 3), true, 0.5f, 3);
  EXPECT_EQ(n.w, 3.0f);
  EXPECT_EQ(n.frequency, 0.25f);
  EXPECT_EQ(n.generator.noiseType, 1);
  EXPECT_FLOAT_EQ(n.generator.fractalBounding, 1.0f / 1.75f);
  EXPECT_EQ(ClusterNoise(1, 0.0f, Point3(1, 1, 1), false, 0.5f, 1).frequency, 1e-5f);
  EXPECT_EQ(ClusterNoise(1, 1.0f, Point3(1, 1, 1), false, 0.5f, 1).generator.fractalBounding, 1.0f);
  // Displacement stays within the amplitude per axis and repeats.
  for (float x : {0.0f, 1.3f, -7.5f}) {
    const Point3 p(x, 2.0f * x, 0.5f);
    const Point3 d = n.displace(p) - p;
    EXPECT_LE(std::fabs(d.x), 1.0f + 1e-5f);
    EXPECT_LE(std::fabs(d.y), 2.0f + 1e-5f);
    EXPECT_LE(std::fabs(d.z), 3.0f + 1e-5f);
    EXPECT_EQ(n.displace(p), ClusterNoise(515, 4.0f, Point3(1, 2, 3), true, 0.5f, 3).displace(p));
  }
  // Without amplitude the noisy grid is the flat one.
  CutSurface noisy(1, 1, 1);
  noisy.buildNoisy(10, 4, 3, flatNoise(), Point3(1, 0, 0));
  const CutSurface flat(10, 4, 3);
  EXPECT_EQ(noisy.normal, Point3(1, 0, 0));
  ASSERT_EQ(noisy.mesh.getNumVerts(), flat.mesh.getNumVerts());
  for (int i = 0; i < flat.mesh.getNumVerts(); ++i) EXPECT_EQ(noisy.mesh.verts[i].pos, flat.mesh.verts[i].pos);
  for (int i = 0; i < flat.mesh.getNumFaces(); ++i) EXPECT_EQ(noisy.mesh.faces[i].v, flat.mesh.faces[i].v);
}

// Large enough that the grid is laid out on all workers.
TEST(CutSurface, NoisyGridIsTheSameOnOneThreadAndOnAll) {
  const ClusterNoise noise(515, 40.0f, Point3(1, 2, 3), true, 0.5f, 6);
  CutSurface one(1, 1, 1), all(1, 1, 1);
  {
    qvtest::SerialLoops serial;
    one.buildNoisy(600, 400, 2, noise, Point3(0, 0, 1));
  }
  all.buildNoisy(600, 400, 2, noise, Point3(0, 0, 1));
  ASSERT_EQ(all.mesh.getNumVerts(), 301 * 201);
  EXPECT_TRUE(qvtest::sameMesh(one.mesh, all.mesh, true));
  EXPECT_NE(all.mesh.verts[1000].pos.z, 0.0f);
}

TEST(CutSurface, PlacingMovesTurnsAndClips) {
  const CutSurface grid(4, 2, 1);  // x in [-2, 2], y in [-1, 1]
  QVMatrix4 m(true);
  m.setTranslation(Point3(0, 0, 5));
  // Limits holding only the corner column x = 2 (and a little of x = 1).
  const QVBBox limits(Point3(1.5f, -10.0f, 0.0f), Point3(10, 10, 10));
  const CutSurface placed(grid, limits, flatNoise(), m);
  EXPECT_EQ(placed.normal, Point3(0, 0, 1));
  // Only the last column of cells has a corner inside, and its faces stay.
  EXPECT_EQ(placed.mesh.getNumFaces(), 4);
  for (const QVFace& f : placed.mesh.faces)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(placed.mesh.verts[static_cast<std::size_t>(f.v[k])].pos.z, 5.0f);
  EXPECT_EQ(placed.mesh.getNumVerts(), 6);

  CutSurface turned(grid, QVBBox(Point3(-10, -10, -10), Point3(10, 10, 10)), flatNoise(), [] {
    QVMatrix4 r(true);
    r.setRotationX(3.14159265f / 2);
    return r;
  }());
  EXPECT_NEAR(std::fabs(turned.normal.y), 1.0f, 1e-5f);
  EXPECT_EQ(turned.mesh.getNumFaces(), grid.mesh.getNumFaces());
  turned.buildIndex();
  EXPECT_NE(turned.side(Point3(0, 3, 0)), turned.side(Point3(0, -3, 0)));
  EXPECT_EQ(turned.side(Point3(9, 3, 0)), 0);  // beside the surface

  // One cell larger than the limits crosses them with all four corners
  // outside: it stays, and a point of the limits gets its side. Faces beyond
  // one side of the limits go.
  const CutSurface cell(4, 4, 5);
  const QVBBox small(Point3(-1, -1, -1), Point3(1, 1, 1));
  CutSurface across(cell, small, flatNoise(), QVMatrix4(true));
  EXPECT_EQ(across.mesh.getNumFaces(), 2);
  across.buildIndex();
  EXPECT_EQ(across.side(Point3(0.5f, -0.5f, -0.5f)), 1);
  EXPECT_EQ(across.side(Point3(-0.5f, 0.5f, 0.5f)), -1);
  QVMatrix4 away(true);
  away.setTranslation(Point3(0, 0, 3));
  EXPECT_EQ(CutSurface(cell, small, flatNoise(), away).mesh.getNumFaces(), 0);
}

TEST(ClusterSplit, ABoxWhollyOnOneSideIsNotSplit) {
  CutSurface plane = bigPlane();
  ClusterSet set(1, 1, nullptr);
  Chain chain(set, 10, 10);
  chain.cluster->box.set(Point3(0, -1, -3), Point3(20, 1, -2));
  EXPECT_EQ(chain.cluster->splitBySurface(plane, set, 20, false), set.clusters.end());
  EXPECT_EQ(set.clusters.size(), 1u);
}

TEST(ClusterSplit, SmallGroupsJoinTheirNeighbour) {
  struct Case {
    int below, above;
    bool split;
  };
  for (const Case& c : {Case{7, 30, false}, Case{8, 30, true}, Case{0, 20, false}}) {
    CutSurface plane = bigPlane();
    ClusterSet set(1, 1, nullptr);
    Chain chain(set, c.below, c.above);
    const int n = c.below + c.above;
    const auto first = chain.cluster->splitBySurface(plane, set, n, false);
    if (!c.split) {
      EXPECT_EQ(first, set.clusters.end()) << c.below;
      EXPECT_EQ(set.clusters.size(), 1u);
      for (const auto& e : chain.elements) EXPECT_EQ(e->getCluster(1), chain.cluster);
      continue;
    }
    ASSERT_NE(first, set.clusters.end());
    ASSERT_EQ(set.clusters.size(), 3u);
    const Cluster& a = *first;
    const Cluster& b = *std::next(first);
    EXPECT_EQ(a.size(), c.below);  // the lowest id starts the first group
    EXPECT_EQ(b.size(), c.above);
    EXPECT_EQ(a.parent, chain.cluster);
    EXPECT_EQ(chain.elements[0]->getCluster(1), &a);
    EXPECT_EQ(chain.elements.back()->getCluster(1), &b);
    EXPECT_EQ(chain.cluster->size(), n);  // its own list is left to the caller
    EXPECT_EQ(chain.cluster->elements.front()->getId(), 0);  // sorted by id
    // As the radial method does: the split cluster goes, its groups stay.
    set.clusters.pop_front();
  }
}

TEST(ClusterSplit, InPlaceKeepsTheLastGroupAndNumbersTheOthers) {
  CutSurface plane = bigPlane();
  ClusterSet set(1, 1, nullptr);
  Chain chain(set, 10, 12);
  chain.cluster->flags = CLUSTER_DEBRIS;
  std::vector<Cluster*> created;
  ASSERT_NE(chain.cluster->splitInPlace(plane, set, 3, created, 22, false), set.clusters.end());
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(set.clusters.size(), 2u);
  EXPECT_EQ(chain.cluster->size(), 12);
  EXPECT_EQ(chain.cluster->flags, CLUSTER_DEBRIS);
  EXPECT_EQ(chain.elements.back()->getCluster(1), chain.cluster);
  EXPECT_EQ(created[0]->size(), 10);
  EXPECT_EQ(created[0]->splitPass, 3);
  EXPECT_EQ(created[0]->parent, chain.cluster);
}
