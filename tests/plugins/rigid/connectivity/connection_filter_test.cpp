/*
 * Tests how links are chosen for breaking: by the summed contact area of their bodies, by length,
 * by a random percentage, and with a variation that scales the limits. The variation rests on an
 * index read from the printed positions of a link's two bodies, so equal seeds and positions give
 * equal choices. The selection fixture links all its cubes into one unyielding cluster, then asks
 * for the chosen links as a set of body pairs. Selecting leaves the links in place;
 * removeConnections takes them out, subject to the rule for unyielding members.
 */
#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "connectivity/connectivity.h"
#include "cube_scene.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;

struct IndexCase {
  float x;
  int expected;
};

class ConnectionIndex : public ::testing::TestWithParam<IndexCase> {};

// The second body stays at the origin, so the sum is just the x of the first.
TEST_P(ConnectionIndex, ReadsThePrintedSumOfTheOrigins) {
  BoxScene scene(BoxScene::UnitCubes({{0, 0, 0}, {3, 0, 0}}));
  QV_BT_Link link{scene.body(1), scene.body(0), 0.0f, 0.0f};
  btTransform a = btTransform::getIdentity(), b = btTransform::getIdentity();
  a.setOrigin(btVector3(GetParam().x, 0, 0));
  link.first->setWorldTransform(a);
  link.second->setWorldTransform(b);
  EXPECT_EQ(connectionIndex(link), GetParam().expected);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The digits are read with the decimal point dropped and stop at an exponent: 12.5 gives 125,
// 2.5e7 gives 25 and -0.75 gives -75. Values beyond the range of int, infinities included, go to
// its nearest end, and NaN gives 0.
INSTANTIATE_TEST_SUITE_P(Printed, ConnectionIndex,
                         ::testing::Values(IndexCase{12.5f, 125}, IndexCase{2.5e7f, 25}, IndexCase{3.0f, 3},
                                           IndexCase{-0.75f, -75}, IndexCase{3e9f, INT_MAX},
                                           IndexCase{-3e9f, INT_MIN}, IndexCase{kInf, INT_MAX},
                                           IndexCase{-kInf, INT_MIN},
                                           IndexCase{std::numeric_limits<float>::quiet_NaN(), 0}));

// A link may lack its second body. The sum is then 1.25 + 0, which reads as 125.
TEST(ConnectionIndex, AMissingBodyCountsAtTheOrigin) {
  BoxScene scene(BoxScene::UnitCubes({{0, 0, 0}}));
  btTransform a = btTransform::getIdentity();
  a.setOrigin(btVector3(1.25f, 0, 0));
  scene.body(0)->setWorldTransform(a);
  EXPECT_EQ(connectionIndex(QV_BT_Link{scene.body(0), nullptr, 0, 0}), 125);
}

TEST(VariationFactor, IsOneWithoutVariationAndWithinTheBandWithIt) {
  // Negative indices are included because positions with a negative sum produce them. A variation
  // of 50 allows half either way, from 0.5 to 1.5.
  for (int index = -5; index < 200; ++index) {
    EXPECT_EQ(variationFactor(7, index, 0.0f), 1.0f);
    const float f = variationFactor(7, index, 50.0f);
    EXPECT_GE(f, 0.5f - 1e-6f);
    EXPECT_LE(f, 1.5f + 1e-6f);
    EXPECT_EQ(f, variationFactor(7, index, 50.0f));
  }
}

// Three cubes touching each other and a fourth hanging on one of them, all
// in one unyielding cluster (invert, no boxes).
struct SelectionTest : ::testing::Test {
  // In the default layout cubes 1 and 2 meet only along an edge, which still counts as touching.
  // That gives the links 0-1, 0-2, 1-2 and 1-3.
  explicit SelectionTest(std::vector<glm::vec3> lows = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, float extend = 0)
      : scene(BoxScene::UnitCubes(lows)) {
    record.intSettings.set(Key::ConnectivityType, 0);
    record.intSettings.set(Key::Invert, 1);
    record.floatSettings.set(Key::Extend, extend);
    record.bodies = scene.bodies();
    record.cacheConnections({}, 0.0f, 1.0f, false);
  }
  // A zero area, size or percent switches that criterion off, so a test can try one at a time.
  std::set<QV_BT_BodyPair> select(float area, float size, int percent, int seed, float variation) {
    return record.selectBrokenConnections(record.activeClusters, area, size, percent, seed, variation);
  }
  std::set<QV_BT_BodyPair> allKeys() const {
    std::set<QV_BT_BodyPair> keys;
    for (const auto& [key, link] : gatherConnections(record.activeClusters, true).links) keys.insert(key);
    return keys;
  }
  BoxScene scene;
  QV_BT_Connectivity record;
};

TEST_F(SelectionTest, AreaTwoSelectsTheLinksOfBodiesWithLessSummedArea) {
  ASSERT_EQ(allKeys().size(), 4u);
  // By BBox every link weighs a unit diagonal: only the hanging cube sums less than 2.
  EXPECT_EQ(select(2.0f, 0, 0, 1, 0), (std::set<QV_BT_BodyPair>{QV_BT_BodyPair::of(scene.body(1), scene.body(3))}));
  // The range covers sums per body, not single links: cube 3 has one link (1.73), cubes 0 and 2
  // have two (3.46) and cube 1 has three (5.20).
  EXPECT_FLOAT_EQ(record.minContactArea, std::sqrt(3.0f));
  EXPECT_FLOAT_EQ(record.maxContactArea, 3 * std::sqrt(3.0f));
}

TEST_F(SelectionTest, PercentZeroSelectsNothingAndHundredSelectsEveryLink) {
  EXPECT_TRUE(select(0, 0, 0, 1, 0).empty());
  EXPECT_EQ(select(0, 0, 100, 1, 0), allKeys());
  EXPECT_EQ(record.totalConnections, 4);
}

TEST_F(SelectionTest, ARandomShareRepeatsForTheSameSeed) {
  const std::set<QV_BT_BodyPair> first = select(0, 0, 50, 9, 0);
  // Without this check two empty selections would also compare equal.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(select(0, 0, 50, 9, 0), first);
}

// An extend of 4 bridges the gaps of 4 and 3 between neighbours, but not the gap of 8 between the
// outer cubes.
struct SizeSelectionTest : SelectionTest {
  // Links 5 and 4 long; the ends are 9 apart and stay unlinked.
  SizeSelectionTest() : SelectionTest({{0, 0, 0}, {5, 0, 0}, {9, 0, 0}}, 4.0f) {}
};

// The limit is strict: the link of length 5 stays and the one of length 4 is selected.
TEST_F(SizeSelectionTest, SizeFiveSelectsLinksShorterThanFive) {
  ASSERT_EQ(allKeys().size(), 2u);
  EXPECT_EQ(select(0, 5.0f, 0, 1, 0), (std::set<QV_BT_BodyPair>{QV_BT_BodyPair::of(scene.body(1), scene.body(2))}));
  EXPECT_FLOAT_EQ(record.minDistance, 4.0f);
  EXPECT_FLOAT_EQ(record.maxDistance, 5.0f);
}

TEST(Selection, VariationRepeatsForTheSameSeedAndPositions) {
  BoxScene scene(BrickWall(6, 8));
  // Each run uses a new record over the same bodies, so the equal result can't come from state
  // kept in the record.
  auto run = [&] {
    QV_BT_Connectivity record;
    record.intSettings.set(Key::Invert, 1);
    record.bodies = scene.bodies();
    record.cacheConnections({}, 0.0f, 1.0f, false);
    return record.selectBrokenConnections(record.activeClusters, 0, 2.0f, 0, 33, 50.0f);
  };
  const std::set<QV_BT_BodyPair> first = run();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(run(), first);
}

TEST_F(SelectionTest, ALinkBetweenUnyieldingMembersStaysUnlessActivatable) {
  QV_BT_Cluster& cluster = *record.activeClusters.at(0);
  // The pairs are copied before any removal, so the second call can offer all four again.
  const std::set<QV_BT_BodyPair> keys = allKeys();
  // Narrows the unyielding set to two cubes. Links 0-2, 1-2 and 1-3 each have an end that can
  // yield and are removed; 0-1 has none and stays until the flag is true.
  cluster.unyielding = {scene.body(0), scene.body(1)};
  cluster.removeConnections(keys, false);
  ASSERT_EQ(cluster.links.size(), 1u);
  EXPECT_EQ(cluster.links.begin()->first, QV_BT_BodyPair::of(scene.body(0), scene.body(1)));
  cluster.removeConnections(keys, true);
  EXPECT_TRUE(cluster.links.empty());
}

}  // namespace
