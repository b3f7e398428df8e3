// The clustering methods, through the modify pass on fractured boxes and
// directly on hand-built cluster sets where a case needs a shape of
// neighbourhoods that no fracture makes reliably.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IQVShatter.h"
#include "QVExceptions.h"
#include "QVParamIds.h"
#include "cluster/cluster_methods.h"
#include "cluster_fixture.h"
#include "host/interface.h"
#include "host/shade_context.h"
#include "host/texmap.h"
#include "host/win.h"
#include "lattice/random_gen.h"
#include "mesh/shatter_face_data.h"
#include "math/matrix_convert.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using namespace qvtest;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

void setInt(Api::Handle& h, int id, int value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, id, 0, value, v, 0);
}

// A change as the plug-in makes it: the value, then the clustering is stale.
void change(Api::Handle& h, int id, int value) {
  setInt(h, id, value);
  Api::IQVCluster::InvalidateClAll(h);
}

void setFloat(Api::Handle& h, int id, float value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, id, 0, value, v, 0);
}

// A gizmo of the given scale at a point of the mesh's space: the engine takes
// gizmos relative to the input transform.
void setGizmo(Api::Handle& h, int id, const Point3& scale, const Point3& at) {
  QVMatrix4 m(true);
  m.setScale(scale);
  m.translate(at);
  Interval v = FOREVER;
  Matrix3 input;
  Api::IQVParams::getParam<Matrix3>(h, Id::input_tm, 0, input, v, 0);
  Api::IQVParams::setParam<Matrix3>(h, id, 0, (m * matrixFromHost(input)).toMatrix3(), v, 0);
}

// The cutting surfaces are grids of 5 scene units: the box is large beside them.
constexpr float kSide = 30.0f;
constexpr float kMid = kSide / 2.0f;

// A box of side kSide in cells Voronoi pieces, clustering on, glue on, both
// gizmos centred on the box, the clusters gizmo holding all of it.
Api::Handle clusteringBox(int cells, int seed = 3, const Point3& size = Point3(kSide, kSide, kSide)) {
  FractureSettings s;
  s.cells = cells;
  s.seed = seed;
  s.boxMax = size;
  Api::Handle h = fracturedBox(s);
  setInt(h, Id::clusters_go, 1);
  setInt(h, Id::mesh_glue, 1);
  setGizmo(h, Id::clusters_gizmo_tm, Point3(2 * kSide, 2 * kSide, 2 * kSide), Point3(kMid, kMid, kMid));
  setGizmo(h, Id::center_gizmo_tm, Point3(1, 1, 1), Point3(kMid, kMid, kMid));
  setFloat(h, Id::clusters_noise_strength, 0.0f);  // the weakest noise the methods allow
  setInt(h, Id::clusters_chaos, 0);
  setInt(h, Id::clusters_crumb_max, 0);
  return h;
}

void modify(Api::Handle& h) {
  Interval valid = FOREVER;
  ASSERT_TRUE(Api::Modify(h, 0, valid));
}

ClusterSet& setOf(Api::Handle& h, unsigned bits) {
  ClusterSet& s = *rootOf(h).find(static_cast<int>(bits), false);
  EXPECT_EQ(s.mask, static_cast<int>(bits));
  return s;
}

using Partition = std::set<std::set<int>>;

Partition partitionOf(const ClusterSet& set) {
  Partition p;
  for (const Cluster& c : set.clusters) {
    std::set<int> ids;
    for (const ShatterElement* e : c.elements) ids.insert(e->getId());
    p.insert(ids);
  }
  return p;
}

// Every element of the cluster reaches every other through neighbours in it.
bool connected(const Cluster& c) {
  if (c.elements.empty()) return true;
  std::set<const ShatterElement*> seen{c.elements.front()};
  std::vector<const ShatterElement*> todo{c.elements.front()};
  while (!todo.empty()) {
    const ShatterElement* e = todo.back();
    todo.pop_back();
    for (int k = 0; k < e->getNumNeighbours(); ++k) {
      const ShatterElement* nb = e->getNeighbour(k);
      if (nb && nb->isInCluster(&c) && seen.insert(nb).second) todo.push_back(nb);
    }
  }
  return seen.size() == c.elements.size();
}

// Each element lies in exactly one cluster of the set.
void expectCovers(const ClusterSet& set, const ClusterSet& parent) {
  std::multiset<int> a, b;
  for (const Cluster& c : set.clusters)
    for (const ShatterElement* e : c.elements) a.insert(e->getId());
  for (const Cluster& c : parent.clusters)
    for (const ShatterElement* e : c.elements) b.insert(e->getId());
  EXPECT_EQ(a, b);
}

void expectClosedPieces(Api::Handle& h) { EXPECT_EQ(checkMesh(h->clusterState().clusterMesh), std::vector<std::string>{}); }

int debrisOf(const ClusterSet& set) {
  int n = 0;
  for (const Cluster& c : set.clusters) n += c.hasFlags(CLUSTER_DEBRIS) ? 1 : 0;
  return n;
}

}  // namespace

// --- texture map -----------------------------------------------------------

TEST(ClusterByTextureMap, BlackElementsInsideTheMapSquareBecomeDebris) {
  Texmap black;  // a map that defines no value reads 0 everywhere
  for (bool tile : {false, true}) {
    Api::Handle h = clusteringBox(30);
    Interval v = FOREVER;
    Api::IQVParams::setParam<Texmap*>(h, Id::clusters_by_texture_map, 0, &black, v, 0);
    setInt(h, Id::clusters_by_texture_map_enable, 1);
    setFloat(h, Id::clusters_by_texture_map_threshold, 0.99f);
    setInt(h, Id::clusters_by_texture_map_black_as_debris, 1);
    setInt(h, Id::clusters_by_texture_map_tile, tile ? 1 : 0);
    // The map square covers x from 12 on: the elements left of it read outside.
    setGizmo(h, Id::map_gizmo_tm, Point3(1, 1, 1), Point3(12.0f, 0.0f, 0.0f));
    modify(h);
    ASSERT_EQ(h->passState().chainBits, CLUSTER_SET_ROOT | CLUSTER_SET_TEXTURE_MAP);
    const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_TEXTURE_MAP);
    int inside = 0;
    for (const Cluster& c : set.clusters) {
      for (const ShatterElement* e : c.elements) {
        const bool in = e->getCenter().x >= 12.0f || tile;
        inside += in ? 1 : 0;
        EXPECT_EQ(c.hasFlags(CLUSTER_DEBRIS), in) << e->getId();
        if (in) {
          EXPECT_EQ(c.size(), 1);
        }
      }
      EXPECT_TRUE(connected(c));
    }
    EXPECT_GT(inside, 0);
    EXPECT_EQ(dynamic_cast<const ByTxtMapParams&>(*set.params).debrisCount, inside);
    int cells = 0, fragments = 0, debris = -5;
    Api::GetStatistics(h, 0, cells, fragments, debris);
    EXPECT_EQ(debris, inside);
    expectCovers(set, *set.parent);
    expectClosedPieces(h);
  }
}

namespace {

// White where u is below one half, black beyond.
class LeftIsWhite : public Texmap {
public:
  float EvalMono(ShadeContext& sc) override { return sc.UVW(1).x < 0.5f ? 1.0f : 0.0f; }
};

struct Chain {
  ClusterSet root{1, 1, nullptr};
  std::vector<std::unique_ptr<TestElement>> elements;

  // Elements at x = 0, 1, 2, ... joined in a row.
  explicit Chain(int n) {
    for (int i = 0; i < n; ++i) elements.push_back(TestElement::at(i, Point3(static_cast<float>(i), 0.0f, 0.0f)));
    for (int i = 0; i + 1 < n; ++i) {
      elements[i]->neighbours.push_back(elements[i + 1].get());
      elements[i + 1]->neighbours.push_back(elements[i].get());
    }
  }
  Cluster& cluster(std::initializer_list<int> ids) {
    Cluster* c = root.addCluster(nullptr);
    for (int i : ids) c->addElement(elements[static_cast<std::size_t>(i)].get());
    return *c;
  }
  static std::set<int> ids(const Cluster& c) {
    std::set<int> out;
    for (const ShatterElement* e : c.elements) out.insert(e->getId());
    return out;
  }
};

}  // namespace

TEST(ClusterByTextureMap, BlackElementsJoinOnlyRegionsOfTheirOwnParent) {
  // Elements 0..4 along x; the map square spans x in [0, 4], white below 2.
  Chain chain(5);
  chain.cluster({0, 1});     // white, white
  chain.cluster({2, 3, 4});  // black, black, black: its only white neighbour is in the first cluster
  ClusterSet& set = *chain.root.find(1 | 4, true);
  LeftIsWhite map;
  ByTxtMapParams p;
  p.map = TexmapHolder(&map);
  p.threshold = 0.5f;
  TextureSampling s;
  s.inputBox = QVBBox(Point3(0, -1, -1), Point3(4, 1, 1));
  MethodContext ctx;
  ctx.elementCount = 5;
  ASSERT_TRUE(clusterByTextureMap(set, p, s, ctx));
  ASSERT_EQ(set.clusters.size(), 2u);
  EXPECT_EQ(Chain::ids(set.clusters.front()), (std::set<int>{0, 1}));
  EXPECT_EQ(Chain::ids(set.clusters.back()), (std::set<int>{2, 3, 4}));  // one black island
  EXPECT_EQ(dynamic_cast<const ByTxtMapParams&>(*set.params).debrisCount, 0);

  // The same black elements inside one parent join its white region.
  Chain joined(5);
  joined.cluster({0, 1, 2, 3, 4});
  ClusterSet& one = *joined.root.find(1 | 4, true);
  ASSERT_TRUE(clusterByTextureMap(one, p, s, ctx));
  ASSERT_EQ(one.clusters.size(), 1u);
  EXPECT_EQ(Chain::ids(one.clusters.front()), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST(ClusterByTextureMap, AFlatInputBoxSamplesAtZeroOnItsFlatAxis) {
  Chain chain(3);
  chain.cluster({0, 1, 2});
  ClusterSet& set = *chain.root.find(1 | 4, true);
  LeftIsWhite map;
  ByTxtMapParams p;
  p.map = TexmapHolder(&map);
  p.threshold = 0.5f;
  p.blackAsDebris = true;
  TextureSampling s;
  s.inputBox = QVBBox(Point3(0, 0, 0), Point3(0, 1, 1));  // no extent in x
  MethodContext ctx;
  ctx.elementCount = 3;
  ASSERT_TRUE(clusterByTextureMap(set, p, s, ctx));
  // u is 0 for every element, so every one reads white and none is debris.
  ASSERT_EQ(set.clusters.size(), 1u);
  EXPECT_EQ(set.clusters.front().size(), 3);
  EXPECT_EQ(debrisOf(set), 0);
}

// --- radial ----------------------------------------------------------------

TEST(ClusterRadial, OnePlaneThroughTheCentreSplitsEveryLargeCluster) {
  Api::Handle h = clusteringBox(60);
  setInt(h, Id::clusters_by_radial_count, 1);
  setInt(h, Id::clusters_chaos, 0);
  modify(h);
  const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_RADIAL);
  ASSERT_GE(set.clusters.size(), 2u);
  // The plane holds the centre gizmo's Z axis: y = kMid here, give or take its noise.
  for (const Cluster& c : set.clusters) {
    EXPECT_TRUE(connected(c));
    bool below = false, above = false;
    for (const ShatterElement* e : c.elements) {
      below = below || e->getCenter().y < kMid - 3.0f;
      above = above || e->getCenter().y > kMid + 3.0f;
    }
    EXPECT_FALSE(below && above);
  }
  expectCovers(set, *set.parent);
  expectClosedPieces(h);
}

// The second run is on one thread: the sides found for all clusters at once
// on all workers are those found one by one.
TEST(ClusterRadial, FourSurfacesGiveUpToEightSectorsAndRepeatPerSeed) {
  Partition first;
  for (int run = 0; run < 2; ++run) {
    Api::Handle h = clusteringBox(240, 5);
    setInt(h, Id::clusters_by_radial_count, 4);
    setInt(h, Id::clusters_chaos, 0);
    {
      const auto one = run == 1 ? std::make_unique<SerialLoops>() : nullptr;
      modify(h);
    }
    const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_RADIAL);
    EXPECT_GE(set.clusters.size(), 4u);
    EXPECT_LE(set.clusters.size(), 8u);
    for (const Cluster& c : set.clusters) EXPECT_TRUE(connected(c));
    expectCovers(set, *set.parent);
    if (run == 0) {
      first = partitionOf(set);
      expectClosedPieces(h);
    } else {
      EXPECT_EQ(partitionOf(set), first);
    }
  }
}

TEST(ClusterRadial, ChaosTurnsEachSurfaceByWholeDegreesWithinItsRange) {
  struct Case {
    int chaos, lo, hi;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{10, -10, 10}, Case{45, -45, 44}}) {
    RandomGen rng(17);
    bool reachesBoth = false;
    int lows = 0, highs = 0;
    for (int i = 0; i < 400; ++i) {
      const int d = radialChaosDegrees(rng, c.chaos);
      EXPECT_GE(d, c.lo) << c.chaos;
      EXPECT_LE(d, c.hi) << c.chaos;
      lows += d == c.lo ? 1 : 0;
      highs += d == c.hi ? 1 : 0;
    }
    reachesBoth = lows > 0 && highs > 0;
    EXPECT_TRUE(reachesBoth) << c.chaos;
    // Beyond its range a draw is clamped: far more draws sit on the bounds than inside.
    if (c.chaos == 10) {
      EXPECT_GT(lows + highs, 200);
    }
  }
  RandomGen a(3), b(3);
  radialChaosDegrees(a, 0);  // no chaos, no draw
  EXPECT_EQ(a.next(), b.next());
}

// An object smaller than the grids' 5-unit cell, as the modifier sets it up:
// the sphere of radius 1 about the origin, the centre gizmo at its centre and
// the clusters gizmo round it. The radial grid is then one cell whose corners
// all lie outside the clip box, yet it crosses the sphere and must cut it.
// Without chaos and with the weakest noise, n radial surfaces give 2n
// sectors; n half passes give n + 1 pieces. Glued, they are closed and keep
// the sphere's volume.
TEST(ClusterRadial, CutsAnObjectSmallerThanOneGridCell) {
  struct Case {
    int radial, halves;
    std::size_t pieces;
  };
  const Mesh sphere = MakeHostSphere(16, 24);
  const double volume = HostSignedVolume(sphere);
  for (const Case& c : {Case{1, 0, 2}, Case{2, 0, 4}, Case{4, 0, 8}, Case{6, 0, 12}, Case{0, 3, 4}}) {
    SCOPED_TRACE(testing::Message() << "radial " << c.radial << ", halves " << c.halves);
    Mesh input = sphere;
    Api::Handle h = Api::New(input, 0, true);
    Api::InitAllParams(h, true, false, true);
    setInt(h, Id::fragment_type, 1);
    setInt(h, Id::voronoi_type, 0);
    setInt(h, Id::voronoi_irr_num, 200);
    setInt(h, Id::fragment_seed, 7);
    setFloat(h, Id::mesh_relax, 0.0f);
    setInt(h, Id::mesh_glue, 1);
    setInt(h, Id::clusters_chaos, 0);
    setFloat(h, Id::clusters_noise_strength, 0.0f);
    setInt(h, Id::clusters_crumb_max, 0);
    setInt(h, Id::clusters_by_radial_count, c.radial);
    setInt(h, Id::clusters_by_half_count, c.halves);
    modify(h);
    const unsigned bits = CLUSTER_SET_ROOT | (c.radial ? CLUSTER_SET_RADIAL : CLUSTER_SET_HALF);
    ASSERT_EQ(h->passState().chainBits, bits);
    const ClusterSet& set = setOf(h, bits);
    EXPECT_EQ(set.clusters.size(), c.pieces);
    for (const Cluster& cl : set.clusters) EXPECT_TRUE(connected(cl));
    expectCovers(set, *set.parent);
    expectClosedPieces(h);
    EXPECT_NEAR(signedVolume(h->clusterState().clusterMesh), volume, 1e-6 * volume);
  }
}

// --- halves ----------------------------------------------------------------

TEST(ClusterByHalves, PassesGrowAndShrinkToTheMembershipOfAFreshRun) {
  // Unequal sides, so the cuts do not all fall across z.
  const Point3 size(45.0f, 30.0f, 20.0f);
  const auto fresh = [&](int passes) {
    Api::Handle h = clusteringBox(200, 3, size);
    setInt(h, Id::clusters_by_half_count, passes);
    modify(h);
    return partitionOf(setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF));
  };
  const Partition five = fresh(5), eight = fresh(8);
  EXPECT_GE(five.size(), 4u);
  EXPECT_GT(eight.size(), five.size());

  Api::Handle h = clusteringBox(200, 3, size);
  setInt(h, Id::clusters_by_half_count, 5);
  modify(h);
  EXPECT_EQ(partitionOf(setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF)), five);
  change(h, Id::clusters_by_half_count, 8);
  modify(h);
  EXPECT_EQ(partitionOf(setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF)), eight);
  expectClosedPieces(h);
  change(h, Id::clusters_by_half_count, 5);
  modify(h);
  const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF);
  EXPECT_EQ(partitionOf(set), five);
  for (const Cluster& c : set.clusters) EXPECT_TRUE(connected(c));
  expectClosedPieces(h);
}

TEST(ClusterByHalves, FullVariationPicksAtRandomInEveryPass) {
  Partition bySeed[2];
  for (int s = 0; s < 2; ++s) {
    Api::Handle h = clusteringBox(200, 3, Point3(45.0f, 30.0f, 20.0f));
    setInt(h, Id::clusters_by_half_count, 6);
    setInt(h, Id::clusters_var_by_half, 100);
    setInt(h, Id::clusters_seed, 11 + s);
    modify(h);
    const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF);
    const auto& p = dynamic_cast<const ByHalfParams&>(*set.params);
    EXPECT_EQ(p.randomPasses, 6);
    EXPECT_EQ(p.orderedPasses, 0);
    EXPECT_GE(set.clusters.size(), 4u);
    bySeed[s] = partitionOf(set);
  }
  EXPECT_NE(bySeed[0], bySeed[1]);
}

// Chaos tilts every cut by at least half its angle and a bias picks the
// clusters nearest to (or farthest from) the centre point: each setting gives
// connected, closed clusters, again for the same setting and otherwise for
// another.
TEST(ClusterByHalves, ChaosAndABiasChangeTheCutsAndStillGiveConnectedClosedClusters) {
  struct Case {
    const char* name;
    int chaos;
    float bias;
  };
  const Case cases[] = {{"plain", 0, 0.0f}, {"chaos 40", 40, 0.0f}, {"bias 0.5", 0, 0.5f}, {"bias -0.5", 0, -0.5f}};
  std::map<std::string, Partition> got;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&] {
      Api::Handle h = clusteringBox(200, 3, Point3(45.0f, 30.0f, 20.0f));
      setGizmo(h, Id::center_gizmo_tm, Point3(1, 1, 1), Point3(5.0f, 5.0f, 5.0f));
      setInt(h, Id::clusters_by_half_count, 6);
      setInt(h, Id::clusters_chaos, c.chaos);
      setFloat(h, Id::clusters_bias, c.bias);
      modify(h);
      const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_HALF);
      EXPECT_GE(set.clusters.size(), 4u);
      for (const Cluster& cl : set.clusters) EXPECT_TRUE(connected(cl));
      expectClosedPieces(h);
      return partitionOf(set);
    };
    got[c.name] = run();
    EXPECT_EQ(run(), got[c.name]);
  }
  EXPECT_NE(got["chaos 40"], got["plain"]);
  EXPECT_NE(got["bias 0.5"], got["bias -0.5"]);
}

// --- point cloud -----------------------------------------------------------

TEST(ClusterByPointCloud, OneSeedSplitsOnlyAtTheGizmoBoundary) {
  Api::Handle h = clusteringBox(60);
  setInt(h, Id::clusters_by_pcloud_count, 1);
  // The gizmo holds the half of the box with x below kMid.
  setGizmo(h, Id::clusters_gizmo_tm, Point3(kSide, 2 * kSide, 2 * kSide), Point3(0.0f, kMid, kMid));
  modify(h);
  const ClusterSet& set = setOf(h, CLUSTER_SET_ROOT | CLUSTER_SET_POINT_CLOUD);
  int insideClusters = 0, outsideClusters = 0;
  for (const Cluster& c : set.clusters) {
    EXPECT_TRUE(connected(c));
    std::set<bool> sides;
    for (const ShatterElement* e : c.elements) sides.insert(e->getCenter().x <= kMid);
    ASSERT_EQ(sides.size(), 1u);
    (*sides.begin() ? insideClusters : outsideClusters)++;
  }
  EXPECT_GE(insideClusters, 1);
  EXPECT_GE(outsideClusters, 1);
  std::vector<Point3> seeds;
  ASSERT_TRUE(Api::IQVCluster::GetPCloud(h, seeds));
  ASSERT_EQ(seeds.size(), 1u);
  for (int a = 0; a < 3; ++a) EXPECT_LE(std::abs(seeds[0][a]), 0.5f);
  expectClosedPieces(h);
}

TEST(ClusterByPointCloud, TwoSeparatePartsNearOneSeedStayTwoClusters) {
  Chain parts(4);
  // 0-1 and 2-3, with no link between 1 and 2.
  parts.elements[1]->neighbours = {parts.elements[0].get()};
  parts.elements[2]->neighbours = {parts.elements[3].get()};
  parts.cluster({0, 1, 2, 3});
  ClusterSet& set = *parts.root.find(1 | 32, true);
  ByPCloudParams p;
  p.count = 1;
  p.seed = 4;
  p.bias = 0.0f;
  p.gizmo = QVMatrix4(true);
  p.gizmo.setScale(Point3(10, 10, 10));
  p.gizmoInverse = p.gizmo;
  p.gizmoInverse.invert();
  MethodContext ctx;
  ctx.elementCount = 4;
  ASSERT_TRUE(clusterByPointCloud(set, p, ctx));
  ASSERT_EQ(set.clusters.size(), 2u);
  EXPECT_EQ(Chain::ids(set.clusters.front()), (std::set<int>{0, 1}));
  EXPECT_EQ(Chain::ids(set.clusters.back()), (std::set<int>{2, 3}));
  EXPECT_EQ(dynamic_cast<const ByPCloudParams&>(*set.params).points.size(), 1u);
}

// --- debris layers and crumbs -----------------------------------------------

namespace {

constexpr unsigned kCloud = CLUSTER_SET_ROOT | CLUSTER_SET_POINT_CLOUD;
constexpr unsigned kLayers = kCloud | CLUSTER_SET_DEBRIS;

// The border of each cluster of the point-cloud set: its elements next to
// another cluster of that set.
std::vector<int> bordersOf(const ClusterSet& cloud) {
  std::vector<int> out;
  for (const Cluster& c : cloud.clusters) {
    int n = 0;
    for (const ShatterElement* e : c.elements) {
      bool border = false;
      for (int k = 0; k < e->getNumNeighbours(); ++k) {
        const ShatterElement* nb = e->getNeighbour(k);
        border = border || (nb && nb->hasCluster(cloud.mask) && !nb->isInCluster(&c));
      }
      n += border ? 1 : 0;
    }
    out.push_back(n);
  }
  return out;
}

// The elements of the debris clusters, by the index of the cluster they left.
std::map<int, std::set<int>> debrisByCluster(const ClusterSet& set) {
  std::map<const Cluster*, int> index;
  int i = 0;
  for (const Cluster& c : set.clusters)
    if (!c.parent) index[&c] = i++;
  std::map<int, std::set<int>> out;
  for (const Cluster& c : set.clusters)
    if (c.parent) {
      EXPECT_TRUE(c.hasFlags(CLUSTER_DEBRIS));
      EXPECT_EQ(c.size(), 1);
      out[index.at(c.parent)].insert(c.elements.front()->getId());
    }
  return out;
}

}  // namespace

TEST(ClusterDebrisLayers, AShareOfEachBorderComesAndGoesWithTheAmount) {
  Api::Handle h = clusteringBox(120);
  setInt(h, Id::clusters_by_pcloud_count, 4);
  setInt(h, Id::clusters_single_layers_count, 0);
  setInt(h, Id::clusters_single_amount, 50);
  modify(h);
  const std::vector<int> borders = bordersOf(setOf(h, kCloud));
  const auto expected = [&](int amount) {
    int sum = 0;
    for (int b : borders) sum += b * amount / 100;
    return sum;
  };
  ClusterSet& set = setOf(h, kLayers);
  const auto& record = dynamic_cast<const ByDebrisParams&>(*set.params);
  ASSERT_GT(expected(50), 0);
  EXPECT_EQ(record.debrisCount, expected(50));
  const std::map<int, std::set<int>> half = debrisByCluster(set);
  for (const auto& [c, ids] : half) EXPECT_EQ(static_cast<int>(ids.size()), borders[c] * 50 / 100) << c;
  expectCovers(set, *set.parent);
  expectClosedPieces(h);
  int cells = 0, fragments = 0, debris = -1;
  Api::GetStatistics(h, 0, cells, fragments, debris);
  EXPECT_EQ(debris, expected(50));

  change(h, Id::clusters_single_amount, 20);
  modify(h);
  EXPECT_EQ(&setOf(h, kLayers), &set);
  EXPECT_EQ(record.debrisCount, expected(20));
  const std::map<int, std::set<int>> fifth = debrisByCluster(set);
  for (const auto& [c, ids] : fifth) {
    EXPECT_EQ(static_cast<int>(ids.size()), borders[c] * 20 / 100) << c;
    EXPECT_TRUE(std::includes(half.at(c).begin(), half.at(c).end(), ids.begin(), ids.end())) << c;
  }
  expectCovers(set, *set.parent);

  change(h, Id::clusters_single_amount, 50);
  modify(h);
  EXPECT_EQ(record.debrisCount, expected(50));
  EXPECT_EQ(debrisByCluster(set), half);  // the cached layers give the same elements
  expectClosedPieces(h);
}

// A clone carries the methods' state: debris counts, seed points and the
// cached layers, bound to its own elements, so it changes alike once the
// source is gone.
TEST(ClusterDebrisLayers, AClonePeelsAndReturnsDebrisLikeItsSource) {
  Api::Handle h = clusteringBox(120);
  setInt(h, Id::clusters_by_pcloud_count, 4);
  setInt(h, Id::clusters_single_amount, 50);
  modify(h);
  Api::Handle c = Api::Clone(h);
  int cells = 0, fragments = 0, a = -1, b = -1;
  Api::GetStatistics(h, 0, cells, fragments, a);
  Api::GetStatistics(c, 0, cells, fragments, b);
  EXPECT_EQ(a, b);
  std::vector<Point3> ps, pc;
  ASSERT_TRUE(Api::IQVCluster::GetPCloud(h, ps));
  ASSERT_TRUE(Api::IQVCluster::GetPCloud(c, pc));
  EXPECT_EQ(ps, pc);

  change(h, Id::clusters_single_amount, 20);
  modify(h);
  const std::map<int, std::set<int>> expected = debrisByCluster(setOf(h, kLayers));
  const int expectedCount = dynamic_cast<const ByDebrisParams&>(*setOf(h, kLayers).params).debrisCount;
  h.reset();
  change(c, Id::clusters_single_amount, 20);
  modify(c);
  EXPECT_EQ(debrisByCluster(setOf(c, kLayers)), expected);
  EXPECT_EQ(dynamic_cast<const ByDebrisParams&>(*setOf(c, kLayers).params).debrisCount, expectedCount);
  expectCovers(setOf(c, kLayers), setOf(c, kCloud));
}

TEST(ClusterCrumbs, DebrisMergesIntoCrumbsOfTheDrawnSizes) {
  Api::Handle h = clusteringBox(120);
  setInt(h, Id::clusters_by_pcloud_count, 3);
  setInt(h, Id::clusters_single_layers_count, 1);
  setInt(h, Id::clusters_single_amount, 0);
  setInt(h, Id::clusters_crumb_min, 1);
  setInt(h, Id::clusters_crumb_max, 2);
  modify(h);
  const ClusterSet& layers = setOf(h, kLayers);
  const ClusterSet& crumbs = setOf(h, kLayers | CLUSTER_SET_CRUMB);
  int crumbCount = 0, pairs = 0;
  for (const Cluster& c : crumbs.clusters) {
    if (!c.hasFlags(CLUSTER_DEBRIS)) continue;
    ++crumbCount;
    EXPECT_TRUE(c.hasFlags(CLUSTER_CRUMB_GROWN));
    EXPECT_GE(c.size(), 1);
    EXPECT_LE(c.size(), 2);
    pairs += c.size() == 2 ? 1 : 0;
    EXPECT_TRUE(connected(c));
  }
  EXPECT_GT(pairs, 0);
  EXPECT_EQ(crumbCount + pairs, debrisOf(layers));
  EXPECT_EQ(dynamic_cast<const ByCrumbParams&>(*crumbs.params).debrisCount, crumbCount);
  expectCovers(crumbs, layers);
  expectClosedPieces(h);
  int cells = 0, fragments = 0, debris = -1;
  Api::GetStatistics(h, 0, cells, fragments, debris);
  EXPECT_EQ(debris, crumbCount);  // the crumbs alone, not the layers' debris
}

TEST(ClusterCrumbs, AnIsolatedDebrisElementStaysAloneAndReversedSizesAreOrdered) {
  // 0-1-2 debris in a row, 3 debris on its own.
  Chain chain(4);
  chain.elements[2]->neighbours = {chain.elements[1].get()};
  chain.elements[3]->neighbours.clear();
  ClusterSet& layers = *chain.root.find(1 | 64, true);
  for (auto& e : chain.elements) {
    Cluster* c = layers.addCluster(nullptr);
    c->flags |= CLUSTER_DEBRIS;
    c->addElement(e.get());
  }
  ClusterSet& crumbs = *layers.find(1 | 64 | 128, true);
  MethodContext ctx;
  ctx.elementCount = 4;
  for (int seed = 0; seed < 8; ++seed) {
    // Minimum above the maximum: the draw is taken between the two.
    clusterCrumbs(crumbs, ByCrumbParams(seed, 3, 2), ctx);
    std::vector<std::set<int>> got;
    for (const Cluster& c : crumbs.clusters) got.push_back(Chain::ids(c));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), (std::set<int>{3})) << seed;
    EXPECT_GE(got.front().size(), 2u) << seed;  // targets of 2 or 3 from element 0
    EXPECT_EQ(dynamic_cast<const ByCrumbParams&>(*crumbs.params).debrisCount, static_cast<int>(got.size()));
  }
}

// A pass after a change of the crumb sizes alone rebuilds the crumb set and
// glues only the clusters it changed; it must give what a fresh engine with
// the same settings gives, run on one thread.
namespace {

struct CrumbChangeCase {
  int seed;
  bool glue;
  bool damage;  // damaged groups left out, so their faces go too
};

class CrumbOnlyPass : public ::testing::TestWithParam<CrumbChangeCase> {};

// The final set's clusters in list order: element ids and flags.
std::vector<std::pair<std::vector<int>, std::uint32_t>> finalClusters(Api::Handle& h) {
  std::vector<std::pair<std::vector<int>, std::uint32_t>> out;
  for (const Cluster& c : setOf(h, h->passState().chainBits).clusters) {
    std::vector<int> ids;
    for (const ShatterElement* e : c.elements) ids.push_back(e->getId());
    out.emplace_back(ids, c.flags);
  }
  return out;
}

// Each element's position in the final set's list, -1 outside every cluster.
std::vector<int> clusterOfElements(Api::Handle& h) {
  const ClusterSet& set = setOf(h, h->passState().chainBits);
  std::map<const ElementGroup*, int> index;
  for (const Cluster& c : set.clusters) index.emplace(&c, static_cast<int>(index.size()));
  std::vector<int> out;
  Lattice& l = latticeOf(h);
  for (int i = 0; i < l.getNumElements(); ++i) {
    const auto it = index.find(l.getElement(i)->getCluster(set.mask));
    out.push_back(it == index.end() ? -1 : it->second);
  }
  return out;
}

std::vector<int> faceElements(const QVMesh& m) {
  std::vector<int> out;
  for (const QVFace& f : m.faces) out.push_back(faceElement(f));
  return out;
}

}  // namespace

TEST_P(CrumbOnlyPass, EqualsAFreshFullPassElementByElement) {
  const CrumbChangeCase& p = GetParam();
  const auto engine = [&p](int crumbMax) {
    Api::Handle h = clusteringBox(120, p.seed);
    setInt(h, Id::mesh_glue, p.glue ? 1 : 0);
    setInt(h, Id::clusters_by_pcloud_count, 3);
    setInt(h, Id::clusters_single_layers_count, 0);
    setInt(h, Id::clusters_single_amount, 50);
    setInt(h, Id::clusters_crumb_min, 1);
    setInt(h, Id::clusters_crumb_max, crumbMax);
    if (p.damage) {
      Api::IQVDamage::InitDamageParams(h, true);
      setFloat(h, Id::damage_random, 30.0f);
      setInt(h, Id::clusters_use_damage, 0);
    }
    return h;
  };
  Api::Handle h = engine(2);
  modify(h);
  std::set<std::vector<std::pair<std::vector<int>, std::uint32_t>>> seen{finalClusters(h)};
  for (const int crumbMax : {4, 3, 2}) {
    SCOPED_TRACE(crumbMax);
    change(h, Id::clusters_crumb_max, crumbMax);
    modify(h);
    Api::Handle fresh = engine(crumbMax);
    {
      SerialLoops serial;
      modify(fresh);
    }
    EXPECT_EQ(h->passState().chainBits, fresh->passState().chainBits);
    seen.insert(finalClusters(h));
    EXPECT_EQ(finalClusters(h), finalClusters(fresh));
    EXPECT_EQ(clusterOfElements(h), clusterOfElements(fresh));
    const ClusterState& a = h->clusterState();
    const ClusterState& b = fresh->clusterState();
    EXPECT_TRUE(sameMesh(a.clusterMesh, b.clusterMesh, true));
    EXPECT_EQ(faceElements(a.clusterMesh), faceElements(b.clusterMesh));
    EXPECT_TRUE(sameMesh(a.clusterBaseMesh, b.clusterBaseMesh, true));
    EXPECT_TRUE(sameMesh(a.savedClusterMesh, b.savedClusterMesh, true));
    // Every piece, glued or not, stays closed and consistently wound.
    const std::vector<std::string> problems = checkMesh(b.clusterMesh);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
  }
  EXPECT_GE(seen.size(), 3u);  // the sizes did change the crumbs
}

INSTANTIATE_TEST_SUITE_P(SeedsGlueAndDamage, CrumbOnlyPass,
                         ::testing::Values(CrumbChangeCase{3, true, false}, CrumbChangeCase{7, true, false},
                                           CrumbChangeCase{11, true, false}, CrumbChangeCase{3, false, false},
                                           CrumbChangeCase{7, false, false}, CrumbChangeCase{5, true, true},
                                           CrumbChangeCase{5, false, true}));

// A later pass whose change reaches the glue itself (the fragments, their
// inner material, the weld distance, the clusters left out) must glue afresh,
// not reuse the pieces glued before the change.
namespace {

struct GlueSourceChange {
  const char* name;
  void (*apply)(Api::Handle& h);
};

class PassAfterAGlueChange : public ::testing::TestWithParam<std::tuple<GlueSourceChange, bool>> {};

Api::Handle crumbledBox(bool glue) {
  Api::Handle h = clusteringBox(120, 5);
  setInt(h, Id::mesh_glue, glue ? 1 : 0);
  setInt(h, Id::clusters_by_pcloud_count, 3);
  setInt(h, Id::clusters_single_layers_count, 0);
  setInt(h, Id::clusters_single_amount, 50);
  setInt(h, Id::clusters_crumb_min, 1);
  setInt(h, Id::clusters_crumb_max, 3);
  Api::IQVDamage::InitDamageParams(h, true);
  setFloat(h, Id::damage_random, 30.0f);
  setInt(h, Id::clusters_use_damage, 0);
  return h;
}

}  // namespace

TEST_P(PassAfterAGlueChange, EqualsAFreshFullPassWithTheChange) {
  const auto& [change, glue] = GetParam();
  Api::Handle h = crumbledBox(glue);
  modify(h);
  change.apply(h);
  Api::IQVCluster::InvalidateClAll(h);
  modify(h);
  Api::Handle fresh = crumbledBox(glue);
  change.apply(fresh);
  modify(fresh);
  EXPECT_EQ(finalClusters(h), finalClusters(fresh));
  EXPECT_TRUE(sameMesh(h->clusterState().clusterMesh, fresh->clusterState().clusterMesh, true));
  EXPECT_EQ(faceElements(h->clusterState().clusterMesh), faceElements(fresh->clusterState().clusterMesh));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PassAfterAGlueChange,
    ::testing::Combine(
        ::testing::Values(GlueSourceChange{"FragmentSeed",
                                           [](Api::Handle& h) {
                                             setInt(h, Id::fragment_seed, 9);
                                             Api::IQVFragment::InvalidateFrVertices(h, true);
                                           }},
                          GlueSourceChange{"InnerMaterial",
                                           [](Api::Handle& h) {
                                             setInt(h, Id::mesh_material_id, 7);
                                             Api::IQVFragment::InvalidateFrMaterial(h);
                                           }},
                          GlueSourceChange{"WeldThreshold",
                                           [](Api::Handle& h) { setFloat(h, Id::glue_weld_threshold, 0.5f); }},
                          GlueSourceChange{"UseDamage",
                                           [](Api::Handle& h) { setInt(h, Id::clusters_use_damage, 1); }}),
        ::testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Glued" : "Unglued");
    });

// --- Esc -------------------------------------------------------------------

TEST(ClusterMethods, EscInTheRadialMethodKeepsTheMapSetAndEmptiesItsOwn) {
  Api::Handle h = clusteringBox(60);
  Texmap black;
  Interval v = FOREVER;
  Api::IQVParams::setParam<Texmap*>(h, Id::clusters_by_texture_map, 0, &black, v, 0);
  setInt(h, Id::clusters_by_texture_map_enable, 1);
  setFloat(h, Id::clusters_by_texture_map_threshold, -1.0f);  // every element white
  setInt(h, Id::clusters_by_radial_count, 2);
  modify(h);
  constexpr unsigned kMap = CLUSTER_SET_ROOT | CLUSTER_SET_TEXTURE_MAP;
  const Partition mapped = partitionOf(setOf(h, kMap));
  const Partition cut = partitionOf(setOf(h, kMap | CLUSTER_SET_RADIAL));

  // Only the radial method's poll sees Esc: the map method polls twice first.
  change(h, Id::clusters_by_radial_count, 3);
  int polls = 0;
  h->cancellation().setPoll([&polls] { return ++polls > 2; });
  host::ClearPromptHistory();
  const std::vector<std::wstring> stack = host::PromptStack();
  try {
    Interval valid = FOREVER;
    Api::Modify(h, 0, valid);
    ADD_FAILURE() << "no exception";
  } catch (const CancelClusteringException& e) {
    EXPECT_STREQ(e.what(), "The Clustering process aborted");
  }
  h->cancellation().setPoll({});
  EXPECT_EQ(host::CurrentPrompt(), L"The Clustering process aborted");
  host::PumpMessages(1999);
  EXPECT_EQ(host::CurrentPrompt(), L"The Clustering process aborted");
  host::PumpMessages(2);
  EXPECT_NE(host::CurrentPrompt(), L"The Clustering process aborted");
  EXPECT_EQ(host::PromptStack(), stack);

  EXPECT_EQ(partitionOf(setOf(h, kMap)), mapped);
  const ClusterSet& radial = setOf(h, kMap | CLUSTER_SET_RADIAL);
  EXPECT_TRUE(radial.clusters.empty());
  EXPECT_EQ(radial.params->seed, -1);  // reset: no fresh record matches it
  EXPECT_FALSE(h->clusterState().clAllValid.InInterval(0));

  change(h, Id::clusters_by_radial_count, 2);
  modify(h);
  EXPECT_EQ(partitionOf(setOf(h, kMap | CLUSTER_SET_RADIAL)), cut);
  expectClosedPieces(h);
}
