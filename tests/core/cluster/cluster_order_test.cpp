/*
 * Checks how clusters and elements are ordered: first the comparators' rules for equal keys, then
 * the orders they give on small hand-made sets, then when parallelSort goes parallel, and last
 * that serial and parallel runs agree on ties. parallelSort and sortClusters return whether they
 * ran in parallel, and the tests read that result. They therefore depend on the scheduler being
 * active, and the last test stops and restarts it.
 */
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "base/parallel.h"
#include "cluster/cluster_order.h"
#include "cluster_fixture.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using qvtest::TestElement;

namespace {

// Clusters with boxes from the origin to the given corners.
std::vector<Cluster*> clustersWithCorners(ClusterSet& set, const std::vector<Point3>& maxima) {
  // The clusters belong to the set, so it must outlive these pointers. They keep the order of
  // maxima, which the tests rely on when they index the result.
  std::vector<Cluster*> out;
  for (const Point3& m : maxima) {
    Cluster* c = set.addCluster(nullptr);
    c->box.set(Point3(0.0f, 0.0f, 0.0f), m);
    out.push_back(c);
  }
  return out;
}

}  // namespace

TEST(ClusterOrder, ComparatorsAreStrictWeakOrderings) {
  ClusterSet set(1, 1, nullptr);
  const auto cs = clustersWithCorners(set, {{1, 1, 1}, {2, 2, 2}, {1, 1, 1}, {-1, -1, -1}});
  ByHalfParams p;
  p.center = Point3(0.0f, 0.0f, 0.0f);
  for (float bias : {-0.5f, 0.0f, 0.5f}) {
    p.bias = bias;
    // Built inside the loop, after the bias is set, so each comparator sees the current value.
    const ClusterCenterDistance byDistance(&p);
    const ClusterBoxGreater bySize;
    for (Cluster* a : cs) {
      EXPECT_FALSE(byDistance(a, a));
      EXPECT_FALSE(bySize(a, a));
    }
    // Equal keys compare false both ways, in either direction of the distance.
    EXPECT_FALSE(byDistance(cs[0], cs[2]));
    EXPECT_FALSE(byDistance(cs[2], cs[0]));
    EXPECT_FALSE(bySize(cs[0], cs[2]));
    EXPECT_FALSE(bySize(cs[2], cs[0]));
    // (1,1,1) and (-1,-1,-1) have centres at equal distances from the origin.
    EXPECT_FALSE(byDistance(cs[0], cs[3]) || byDistance(cs[3], cs[0]));
  }
}

TEST(ClusterOrder, DistanceDirectionFollowsTheBias) {
  ClusterSet set(1, 1, nullptr);
  // The centres lie at (1,1,1), (3,3,3) and (2,2,2). A zero or negative bias puts the farthest
  // first, giving indices 1, 2, 0; a positive one puts the nearest first, giving 0, 2, 1.
  auto cs = clustersWithCorners(set, {{2, 2, 2}, {6, 6, 6}, {4, 4, 4}});
  ByHalfParams p;
  p.center = Point3(0.0f, 0.0f, 0.0f);
  struct Case {
    float bias;
    std::vector<int> order;
  };
  for (const Case& c : {Case{0.0f, {1, 2, 0}}, Case{-0.3f, {1, 2, 0}}, Case{0.3f, {0, 2, 1}}}) {
    p.bias = c.bias;
    std::vector<Cluster*> v = cs;
    sortClusters(v, ClusterCenterDistance(&p));
    for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], cs[static_cast<std::size_t>(c.order[i])]) << c.bias;
  }
  std::vector<Cluster*> v = cs;
  sortClusters(v, ClusterBoxGreater());
  EXPECT_EQ(v, (std::vector<Cluster*>{cs[1], cs[2], cs[0]}));
}

TEST(ClusterOrder, FewestNeighboursInsideTheClusterFirst) {
  ClusterSet set(1, 1, nullptr);
  Cluster* c = set.addCluster(nullptr);
  std::vector<std::unique_ptr<TestElement>> es;
  for (int i = 0; i < 5; ++i) es.push_back(TestElement::at(i, Point3(static_cast<float>(i), 0.0f, 0.0f)));
  // Element 4 stays out of the cluster, so links to it must not count.
  for (int i = 0; i < 4; ++i) c->addElement(es[static_cast<std::size_t>(i)].get());
  // 0: two inside; 1: one inside and one outside; 2: none (the outsider only); 3: three inside.
  es[0]->neighbours = {es[1].get(), es[3].get()};
  // The null entry must be skipped, which leaves a count of one.
  es[1]->neighbours = {es[0].get(), es[4].get(), nullptr};
  es[2]->neighbours = {es[4].get()};
  es[3]->neighbours = {es[0].get(), es[1].get(), es[2].get()};
  // The counts start as 3, 2, 1, 0, so the sort has to reverse the whole list.
  std::vector<ShatterElement*> v{es[3].get(), es[0].get(), es[1].get(), es[2].get()};
  sortElementsByNeighbours(v, ElementNeighbourCount(c));
  EXPECT_EQ(v, (std::vector<ShatterElement*>{es[2].get(), es[1].get(), es[0].get(), es[3].get()}));
}

TEST(ClusterOrder, ParallelSortOnlyFromFiveHundredItemsAndNeverNested) {
  ASSERT_TRUE(schedulerInit().isActive());
  for (int n : {499, 500}) {
    std::vector<int> v(static_cast<std::size_t>(n));
    // 7919 shares no factor with 499 or 500, so this scatters the values 0 to n - 1 without
    // repeats; index 1 gets 434 or 419.
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = (i * 7919) % n;
    EXPECT_EQ(parallelSort(v.begin(), v.end()), n >= 500) << n;
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  }
  std::atomic<int> nestedParallel{0};
  parallelFor(0, 4, 1, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      // 1000 items are above the threshold, so only the nesting can keep this sort serial.
      std::vector<int> v(1000);
      for (int k = 0; k < 1000; ++k) v[static_cast<std::size_t>(k)] = 1000 - k;
      if (parallelSort(v.begin(), v.end())) ++nestedParallel;
    }
  });
  EXPECT_EQ(nestedParallel.load(), 0);
}

// Clusters and elements full of equal keys come out in one order whichever
// sort runs, so the same seeds give the same clusters on any thread count.
TEST(ClusterOrder, TiesSortAlikeSeriallyAndInParallel) {
  ClusterSet set(1, 1, nullptr);
  std::mt19937 gen(7);
  std::vector<Point3> corners;
  // Only four different boxes among 3000 clusters, so nearly every comparison meets many ties.
  for (int i = 0; i < 3000; ++i) corners.emplace_back(static_cast<float>(gen() % 4), 1.0f, 1.0f);
  const auto cs = clustersWithCorners(set, corners);
  Cluster* owner = set.addCluster(nullptr);
  std::vector<std::unique_ptr<TestElement>> es;
  for (int i = 0; i < 3000; ++i) {
    es.push_back(TestElement::at(i, Point3(0.0f, 0.0f, 0.0f)));
    owner->addElement(es.back().get());
  }
  // The limit is drawn again on each step, so an element gets at most two neighbours, possibly
  // itself or the same one twice.
  for (int i = 0; i < 3000; ++i)
    for (int k = 0; k < static_cast<int>(gen() % 3); ++k)
      es[static_cast<std::size_t>(i)]->neighbours.push_back(es[gen() % 3000].get());
  std::vector<ShatterElement*> elems;
  for (auto it = es.rbegin(); it != es.rend(); ++it) elems.push_back(it->get());

  std::vector<Cluster*> parallelClusters = cs, serialClusters = cs;
  std::vector<ShatterElement*> parallelElems = elems, serialElems = elems;
  EXPECT_TRUE(sortClusters(parallelClusters, ClusterBoxGreater()));
  sortElementsByNeighbours(parallelElems, ElementNeighbourCount(owner));
  // Both parallel sorts must be done before this. Initializing again afterwards restores the
  // scheduler for later tests.
  schedulerInit().terminate();
  EXPECT_FALSE(sortClusters(serialClusters, ClusterBoxGreater()));
  sortElementsByNeighbours(serialElems, ElementNeighbourCount(owner));
  schedulerInit().initialize();
  EXPECT_EQ(parallelClusters, serialClusters);
  EXPECT_EQ(parallelElems, serialElems);
  // Equal boxes keep the order they had.
  for (std::size_t i = 1; i < serialClusters.size(); ++i) {
    // The corners differ only in x, so equal x means equal boxes. Checking adjacent pairs covers a
    // whole run of ties.
    if (serialClusters[i - 1]->box.max().x != serialClusters[i]->box.max().x) continue;
    EXPECT_LT(std::find(cs.begin(), cs.end(), serialClusters[i - 1]),
              std::find(cs.begin(), cs.end(), serialClusters[i]));
  }
}
