/*
 * Lays out boxes whose contacts can be worked out by hand, runs the connection search over their
 * bodies and compares the links and groups found with that answer. A scene owns the bodies, and a
 * record takes pointers to them together with its settings. Settings and bodies go in first, face
 * patches next when the search is by mesh, the search last. The larger tests compare whole
 * results, between thread counts or against a plain pass over the pairs.
 */
#include <algorithm>
#include <random>
#include <set>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "connectivity/connectivity.h"
#include "controller_fixtures.h"
#include "cube_scene.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;

struct SearchResult {
  std::vector<QV_BT_BodyGroup> groups;
  std::vector<QV_BT_LinkMap> linkMaps;
  QV_BT_LinkMap allLinks() const {
    QV_BT_LinkMap all;
    for (const QV_BT_LinkMap& m : linkMaps) all.insert(m.begin(), m.end());
    return all;
  }
};

// Type 1 searches by mesh and 0 by bounding box. The patches are built from record.bodies, so they
// come after that assignment, and a box search leaves them out.
SearchResult Search(QV_BT_Connectivity& record, const std::vector<QV_BT_Body*>& bodies, bool byMesh, float extend) {
  record.intSettings.set(Key::ConnectivityType, byMesh ? 1 : 0);
  record.floatSettings.set(Key::Extend, extend);
  record.bodies = bodies;
  if (byMesh) record.buildFacePatches(0.0f, 1.0f);
  SearchResult result;
  record.findConnections(result.groups, result.linkMaps);
  return result;
}

// The first cube fills 0 to 1 on each axis, so a coordinate of secondLow less 1 is the gap on that
// axis: 3 leaves a gap of 2.
struct PairCase {
  const char* name;
  glm::vec3 secondLow;
  bool byMesh;
  float extend;
  bool linked;
  float area;  // checked when linked and By Mesh, unless negative
};

class PairSearch : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairSearch, LinksAsTheTestsSay) {
  const PairCase& c = GetParam();
  BoxScene scene(BoxScene::UnitCubes({glm::vec3(0.0f), c.secondLow}));
  QV_BT_Connectivity record;
  const SearchResult result = Search(record, scene.bodies(), c.byMesh, c.extend);
  const QV_BT_LinkMap links = result.allLinks();
  ASSERT_EQ(links.size(), c.linked ? 1u : 0u);
  EXPECT_EQ(result.groups.size(), c.linked ? 1u : 2u);
  if (!c.linked) return;
  const QV_BT_Link& link = links.begin()->second;
  EXPECT_TRUE(QV_BT_BodyOrder()(link.second, link.first));
  // Equal cubes have centres as far apart as their low corners, so {1, 1, 0} gives the square root
  // of 2.
  EXPECT_FLOAT_EQ(link.distance, glm::length(c.secondLow));
  if (c.byMesh && c.area >= 0.0f) EXPECT_FLOAT_EQ(link.area, c.area);
  else if (c.byMesh) EXPECT_GT(link.area, 0.0f);
  else EXPECT_FLOAT_EQ(link.area, std::sqrt(3.0f));  // the mean of two unit diagonals
}

// The cases sit on both sides of the limits: a gap of exactly 2 links at extend 2, one of 2.1 does
// not. A secondLow of {1, 1.5, 0} leaves 0.5 free in y and so no link.
INSTANTIATE_TEST_SUITE_P(
    UnitCubes, PairSearch,
    ::testing::Values(PairCase{"FaceToFaceByMesh", {1, 0, 0}, true, 0.0f, true, 1.0f},
                      // Along an edge, two pairs of side faces lie in one plane, face opposite
                      // ways and have centres 1 apart: each pair counts its area of 1.
                      PairCase{"EdgeToEdgeByMesh", {1, 1, 0}, true, 0.0f, true, 2.0f},
                      PairCase{"SidesOffsetByMesh", {1, 1.5f, 0}, true, 0.0f, false, 0.0f},
                      PairCase{"ZeroGapByBBox", {1, 0, 0}, false, 0.0f, true, 0.0f},
                      PairCase{"GapOfTwoWithoutExtend", {3, 0, 0}, false, 0.0f, false, 0.0f},
                      PairCase{"GapOfTwoWithExtendTwoByBBox", {3, 0, 0}, false, 2.0f, true, 0.0f},
                      PairCase{"GapOfTwoWithExtendTwoByMesh", {3, 0, 0}, true, 2.0f, true, -1.0f},
                      PairCase{"GapBeyondExtendTwo", {3.1f, 0, 0}, false, 2.0f, false, 0.0f}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(ConnectionSearch, ABodyListedTwiceTakesPartOnceAndALonelyBodyIsAGroupOfOne) {
  BoxScene scene(BoxScene::UnitCubes({{0, 0, 0}, {1, 0, 0}, {10, 0, 0}}));
  QV_BT_Connectivity record;
  std::vector<QV_BT_Body*> listed = scene.bodies();
  listed.push_back(scene.body(0));
  const SearchResult result = Search(record, listed, true, 0.0f);
  ASSERT_EQ(result.groups.size(), 2u);
  // A multiset keeps repeats, so a body placed in two groups, or twice in one, would push the size
  // past 3.
  std::multiset<QV_BT_Body*> seen;
  for (const QV_BT_BodyGroup& g : result.groups) seen.insert(g.begin(), g.end());
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.count(scene.body(0)), 1u);
  EXPECT_EQ(result.allLinks().size(), 1u);
  const auto lonely = std::find_if(result.groups.begin(), result.groups.end(),
                                   [&](const QV_BT_BodyGroup& g) { return g.front() == scene.body(2); });
  ASSERT_NE(lonely, result.groups.end());
  EXPECT_EQ(lonely->size(), 1u);
  // The link maps run parallel to the groups, so the group's position finds its map.
  EXPECT_TRUE(result.linkMaps[static_cast<std::size_t>(lonely - result.groups.begin())].empty());
}

TEST(ConnectionSearch, PatchesComeFromTheCurrentMeshAtTheNodesRigidPlacement) {
  BoxScene scene(BoxScene::UnitCubes({{0, 0, 0}, {1, 0, 0}}));
  // A fragment made by demolition names faces past the end of the input mesh.
  QV_BT_Body* fragment = rigid_test::DemolishIntoFragment(scene.controller, scene.body(1), 0.0f);
  ASSERT_GT(fragment->getShapeFaceIds().front(), scene.controller.inputMesh.geometry.faceCount() - 1);
  // The node's scale is the mesh's business; the patches take its rigid part only.
  scene.node.transformAt = [](float) { return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), glm::vec3(2.0f)); };
  QV_BT_Connectivity record;
  record.bodies = {scene.body(0), fragment};
  record.intSettings.set(Key::ConnectivityType, 1);
  const int callsBefore = scene.node.transformCalls;
  record.buildFacePatches(0.0f, 1.0f);
  EXPECT_EQ(scene.node.transformCalls - callsBefore, 1);  // once per controller, on this thread
  ASSERT_EQ(record.facePatches.at(fragment).size(), 6u);
  for (const QV_BT_FacePatch& patch : record.facePatches.at(fragment)) {
    EXPECT_FLOAT_EQ(patch.area, 1.0f);
    // The cube spans x 1 to 2 and moves by 5, so its side centres lie between 6 and 7, which is
    // 6.5 give or take 0.5. With the scale of 2 applied they would start at 7 and the areas would
    // be 4.
    EXPECT_NEAR(patch.centre.x, 6.5f, 0.5f + 1e-5f);
  }
}

// A stable digest of a search: per link its bodies' construction numbers and values.
std::vector<std::tuple<std::uint64_t, std::uint64_t, float, float>> Digest(const SearchResult& result) {
  // Follows the order of the merged map and keeps the floats unrounded, so two digests match only
  // when distances and areas are equal, not nearly equal.
  std::vector<std::tuple<std::uint64_t, std::uint64_t, float, float>> digest;
  for (const auto& [key, link] : result.allLinks())
    digest.emplace_back(link.first->serial, link.second->serial, link.distance, link.area);
  return digest;
}
std::set<std::set<std::uint64_t>> Groups(const SearchResult& result) {
  std::set<std::set<std::uint64_t>> groups;
  for (const QV_BT_BodyGroup& g : result.groups) {
    std::set<std::uint64_t> serials;
    for (QV_BT_Body* b : g) serials.insert(b->serial);
    groups.insert(serials);
  }
  return groups;
}

// The full wall has 1411 face contacts: 24 in each of 20 rows, and 49 between each of 19 row
// pairs. Leaving out four bricks takes 18 away, 4 in the row and 7 to each neighbouring row, so
// 1393 remain, above the 1300 asked for.
TEST(ConnectionSearch, AWallOfFiveHundredBricksGivesTheSameOnAllCoresAsOnOne) {
  BoxScene scene(BrickWall(20, 25));
  ASSERT_EQ(scene.bodies().size(), 500u);
  // A gap in the wall: the rows above it hang on the bricks beside it.
  std::vector<QV_BT_Body*> bodies;
  // Brick i lies in row i / 25 and column i % 25, so this drops bricks 250 to 253.
  for (std::size_t i = 0; i < 500; ++i)
    if (i / 25 != 10 || i % 25 > 3) bodies.push_back(scene.body(i));

  QV_BT_Connectivity serial, parallel;
  const SearchResult one = [&] {
    tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
    return Search(serial, bodies, true, 0.0f);
  }();
  const SearchResult all = [&] {
    // A limit holds while its control object lives, so the one of the first search has ended here.
    // hardware_concurrency may return 0, hence the floor of 2.
    tbb::global_control many(tbb::global_control::max_allowed_parallelism,
                             std::max(2u, std::thread::hardware_concurrency()));
    return Search(parallel, bodies, true, 0.0f);
  }();

  // Every brick meets its row neighbours and two bricks of the next row.
  EXPECT_GT(one.allLinks().size(), 1300u);
  EXPECT_EQ(Digest(one), Digest(all));
  EXPECT_EQ(Groups(one), Groups(all));
  EXPECT_EQ(one.groups.size(), 1u);
}

TEST(ConnectionSearch, ScatteredCubesLinkExactlyThePairsWhoseGrownBoxesTouch) {
  // Unit cubes on a half-unit grid far from the origin: many pairs touch at
  // exactly zero gap, where a search that skips pairs would lose links.
  std::mt19937 random(7);
  // Steps of half a unit put x and y at 0 to 6. The integer division by 4 keeps z to 0, 0.5, 1 or
  // 1.5, which packs the cubes closely. Near 4096 a float still holds halves exactly.
  std::uniform_int_distribution<int> step(0, 12);
  std::vector<glm::vec3> lows;
  for (int k = 0; k < 300; ++k)
    lows.push_back(glm::vec3(4096.0f) + 0.5f * glm::vec3(step(random), step(random), step(random) / 4));
  BoxScene scene(BoxScene::UnitCubes(lows));
  for (const float extend : {0.0f, 0.5f}) {
    QV_BT_Connectivity record;
    const std::vector<QV_BT_Body*> bodies = scene.bodies();
    const SearchResult result = Search(record, bodies, false, extend);
    std::set<std::pair<QV_BT_Body*, QV_BT_Body*>> expected, found;
    for (std::size_t i = 0; i < lows.size(); ++i)
      for (std::size_t j = i + 1; j < lows.size(); ++j) {
        // Between unit cubes the low corners may differ by up to 1 before a gap opens. An offset
        // of 1.5 on one axis therefore links at extend 0.5 and not at 0.
        const glm::vec3 gap = glm::abs(lows[i] - lows[j]);
        if (gap.x <= 1.0f + extend && gap.y <= 1.0f + extend && gap.z <= 1.0f + extend) {
          const QV_BT_BodyPair key = QV_BT_BodyPair::of(scene.body(i), scene.body(j));
          expected.emplace(key.first, key.second);
        }
      }
    for (const auto& [key, link] : result.allLinks()) found.emplace(key.first, key.second);
    EXPECT_EQ(found, expected) << "extend " << extend;
    EXPECT_GT(expected.size(), 1000u);
  }
}

}  // namespace
