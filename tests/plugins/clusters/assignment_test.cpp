// The clustering pass over small layouts of box pieces: nearest seeds, the
// outside and selection rules and the connectivity split.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <set>

#include "clusters_fixture.h"

namespace {

using clusterstest::Clustering;
using clusterstest::MapCoversOnce;
using clusterstest::PieceMesh;
using clusterstest::SetBoxGizmo;
using Kzt::Max::ClusteringOptions;

// A unit-high box piece from x0 to x1.
struct Piece {
  float x0, x1;
  bool selected = false;
  float y0 = 0.0f;
};

// What a layout must give: pieces with the same letter share a cluster and
// pieces with different letters do not; '0' and '1' are those seeds'
// clusters, '-' is -1, a lower-case letter a new id (below -1) and an
// upper-case letter any id.
struct LayoutCase {
  const char* name;
  std::vector<Piece> pieces;
  std::vector<Point3> seeds;
  // Gizmo from x = 0 to gizmoX (all y and z).
  float gizmoX;
  ClusteringOptions options;
  const char* expected;
};

ClusteringOptions Options(int outside, bool connectivity, int selection = 0) {
  ClusteringOptions o;
  o.outsideMode = outside;
  o.connectivity = connectivity;
  o.selectionMode = selection;
  return o;
}

void CheckLayout(const LayoutCase& k) {
  SCOPED_TRACE(k.name);
  PieceMesh p;
  for (const Piece& q : k.pieces) p.AddBox({q.x0, q.y0, 0.0f}, {q.x1, q.y0 + 1, 1.0f}, q.selected);
  Clustering c(p);
  SetBoxGizmo(c.cloud, {0.0f, -100.0f, -100.0f}, {k.gizmoX, 100.0f, 100.0f});
  c.Run(k.seeds, k.options);
  const std::vector<int> ids = c.ClusterOfPiece();
  const std::string want = k.expected;
  ASSERT_EQ(want.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = 0; j < ids.size(); ++j)
      EXPECT_EQ(ids[i] == ids[j], want[i] == want[j]) << "pieces " << i << " and " << j << ": " << ids[i] << ", " << ids[j];
    if (want[i] == '0' || want[i] == '1' || want[i] == '-') {
      EXPECT_EQ(ids[i], want[i] == '-' ? -1 : want[i] - '0') << "piece " << i;
    } else if (want[i] >= 'a' && want[i] <= 'z') {
      EXPECT_LT(ids[i], -1) << "piece " << i;
    }
  }
  EXPECT_TRUE(MapCoversOnce(c.clusterer));
  EXPECT_EQ(c.treeStale, k.seeds.empty()) << "an empty cloud builds no tree";
}

TEST(ClusterAssignment, LayoutTable) {
  const std::vector<Point3> oneSeed = {{1.0f, 0.5f, 0.5f}};
  const std::vector<LayoutCase> cases = {
      // E1 overlaps E2, E3 lies apart: the split gives E1 and E2 a new id and
      // E3, the last of the group in size order, keeps the seed's.
      {"split of overlap groups", {{0, 1}, {0.9f, 2}, {5, 7}}, oneSeed, 100, Options(2, true), "aa0"},
      {"no split without connectivity", {{0, 1}, {0.9f, 2}, {5, 7}}, oneSeed, 100, Options(2, false), "000"},
      // Enlarged by 0.01 each, boxes 0.02 apart touch; 0.03 apart do not.
      {"touching boxes overlap", {{0, 1}, {1.02f, 2}}, oneSeed, 100, Options(2, true), "00"},
      {"boxes apart do not", {{0, 1}, {1.03f, 2}}, oneSeed, 100, Options(2, true), "AB"},
      // Outside mode 2: the outside elements form one cluster, which the split divides.
      {"outside single connected", {{0, 1}, {20, 21}, {20.5f, 22}, {30, 31}}, oneSeed, 10, Options(2, true), "0bbc"},
      {"outside single connected, no split", {{0, 1}, {20, 21}, {20.5f, 22}, {30, 31}}, oneSeed, 10, Options(2, false),
       "0bbb"},
      {"outside keeps its seed in mode 0", {{0, 1}, {20, 21}, {30, 31}}, oneSeed, 10, Options(0, false), "000"},
      // Mode 1: every outside element ends in -1, even when the split divided them.
      {"outside single cluster", {{0, 1}, {20, 21}, {30, 31}}, oneSeed, 10, Options(1, true), "A--"},
      {"outside kept as elements", {{0, 1}, {20, 21}, {20.5f, 22}}, oneSeed, 10, Options(3, true), "Abc"},
      // Selection mode 1: the unselected rest of a mixed seed cluster moves to a new id.
      {"multiple clusters", {{0, 1, true}, {3, 4}, {6, 7}, {50, 51}}, {{1, 0, 0}, {50, 0, 0}}, 100, Options(0, false, 1),
       "0aa1"},
      {"multiple clusters, two seeds mixed", {{0, 1, true}, {3, 4}, {50, 51, true}, {54, 55}}, {{1, 0, 0}, {50, 0, 0}},
       100, Options(0, false, 1), "0a1b"},
      // Mode 2: the selected elements stay one cluster however far apart.
      {"single cluster", {{0, 1, true}, {40, 41, true}, {3, 4}}, oneSeed, 100, Options(0, true, 2), "aa0"},
      // Mode 3: the split divides them.
      {"single cluster connected", {{0, 1, true}, {40, 41, true}, {3, 4}}, oneSeed, 100, Options(0, true, 3), "ab0"},
      {"keep as elements", {{0, 1, true}, {0.5f, 2, true}, {3, 4}}, oneSeed, 100, Options(0, false, 4), "ab0"},
      // An empty cloud leaves every element in -1, and outside.
      {"empty cloud, mode 0", {{0, 1}, {3, 4}}, {}, 100, Options(0, false), "--"},
      {"empty cloud, mode 2 split", {{0, 1}, {0.5f, 2}, {5, 6}}, {}, 100, Options(2, true), "aab"},
  };
  for (const LayoutCase& k : cases) CheckLayout(k);
}

TEST(ClusterAssignment, KeepAsElementsHandsOutIdsInVectorOrder) {
  PieceMesh p;
  for (int i = 0; i < 4; ++i) p.AddBox(Point3(i * 3.0f, 0.0f, 0.0f), Point3(i * 3.0f + 1 + i * 0.1f, 1.0f, 1.0f), true);
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-100, -100, -100}, {100, 100, 100});
  c.Run({{0, 0, 0}}, Options(0, false, 4));
  for (std::size_t i = 0; i < c.clusterer.elements.size(); ++i)
    EXPECT_EQ(c.clusterer.elements[i].cluster, -2 - static_cast<int>(i));
  EXPECT_EQ(c.clusterer.nextClusterId, -6);
}

TEST(ClusterAssignment, EveryElementJoinsItsNearestSeed) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 100.0f);
  PieceMesh p;
  for (int i = 0; i < 300; ++i) {
    const Point3 o(u(rng), u(rng), u(rng));
    p.AddBox(o, o + Point3(0.5f, 0.7f, 0.3f));
  }
  std::vector<Point3> seeds;
  for (int i = 0; i < 25; ++i) seeds.emplace_back(u(rng), u(rng), u(rng));
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-1, -1, -1}, {101, 101, 101});
  c.Run(seeds, Options(0, false));
  for (const auto& e : c.clusterer.elements) {
    const float q[3] = {e.centre.x, e.centre.y, e.centre.z};
    int best = -1;
    float bestD = std::numeric_limits<float>::max();
    for (std::size_t s = 0; s < seeds.size(); ++s)
      if (c.cloud.DistanceSq(q, s) < bestD) {
        bestD = c.cloud.DistanceSq(q, s);
        best = static_cast<int>(s);
      }
    EXPECT_EQ(e.cluster, best);
    EXPECT_EQ(e.seedIndex, best);
    EXPECT_EQ(e.seedDistanceSq, bestD);
    EXPECT_FALSE(e.outside);
  }
  EXPECT_TRUE(MapCoversOnce(c.clusterer));
}

TEST(ClusterAssignment, NoElementsLeaveTheMapAsItWas) {
  PieceMesh p;
  Clustering c(p);
  c.clusterer.clusters[5];
  c.Run({{0, 0, 0}}, Options(2, true));
  EXPECT_EQ(c.clusterer.clusters.size(), 1u);
  EXPECT_EQ(c.clusterer.nextClusterId, -2);
}

// A chain of overlapping elements as long as a split may meet: gathered
// without recursion, it fits the default stack (also under the sanitizers).
TEST(ClusterAssignment, ALongChainOfOverlapsStaysOneCluster) {
  constexpr int kChain = 100000;
  PieceMesh p;
  for (int i = 0; i < kChain; ++i) {
    const Point3 o(static_cast<float>(i), 0.0f, 0.0f);
    p.AddTriangle(o, o + Point3(1.0f, 0.0f, 0.0f), o + Point3(0.5f, 1.0f, 0.0f));
  }
  // A gap breaks the chain in two at its end.
  p.AddTriangle({kChain + 5.0f, 0.0f, 0.0f}, {kChain + 6.0f, 0.0f, 0.0f}, {kChain + 5.5f, 1.0f, 0.0f});
  Clustering c(p);
  SetBoxGizmo(c.cloud, {-1.0f, -1.0f, -1.0f}, {kChain + 10.0f, 2.0f, 2.0f});
  c.Run({{0, 0, 0}}, Options(2, true));
  ASSERT_EQ(c.clusterer.clusters.size(), 2u);
  std::multiset<std::size_t> sizes;
  for (const auto& [id, cluster] : c.clusterer.clusters) sizes.insert(cluster.elements.size());
  EXPECT_EQ(sizes, (std::multiset<std::size_t>{1, static_cast<std::size_t>(kChain)}));
  EXPECT_TRUE(MapCoversOnce(c.clusterer));
}

}  // namespace
