/*
 * Checks how a step's bodies are sorted into anchored clusters and free bodies, and when that work
 * is repeated. The fixture hands the scene's bodies to one record and calls cacheConnections with
 * varying times, boxes and rerun flags. Clusters are rebuilt at time 0 outside a rerun and
 * otherwise carried over, while the collapse by size reacts to changed settings at later times
 * too. A recording prompt line captures the messages sent on the way.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connectivity/connectivity.h"
#include "cube_scene.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;

// The stack holds what is on the prompt now, while pushed keeps the full history. Popping an empty
// stack is undefined, so pushes and pops must balance.
struct RecordingPrompt : QV_BT_PromptLine {
  void pushPrompt(const std::string& text) override {
    stack.push_back(text);
    pushed.push_back(text);
  }
  void popPrompt() override { stack.pop_back(); }
  std::vector<std::string> stack, pushed;
};

// Two pairs of touching cubes and a cube on its own.
struct CacheTest : ::testing::Test {
  CacheTest() : scene(BoxScene::UnitCubes({{0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}, {10, 0, 0}})) {
    record.intSettings.set(Key::ConnectivityType, 0);
    record.name = "Wall";
    record.prompt = &prompt;
  }
  // Bodies are supplied anew for each call because caching takes them out of the record.
  void cache(float time, bool rerun = false, std::vector<QV_BT_Box> boxes = {}) {
    record.bodies = scene.bodies();
    record.cacheConnections(std::move(boxes), time, 1.0f, rerun);
  }
  // The record is declared last and so destroyed first, while the prompt it points to and the
  // scene's bodies still exist.
  BoxScene scene;
  RecordingPrompt prompt;
  QV_BT_Connectivity record;
};

TEST_F(CacheTest, WithoutBoxesAndInvertEveryBodyIsFree) {
  cache(0.0f);
  EXPECT_TRUE(record.clusters.empty());
  EXPECT_TRUE(record.activeClusters.empty());
  EXPECT_EQ(record.freeBodies, scene.bodies());
  EXPECT_TRUE(record.bodies.empty());
}

// Invert turns the box test round: with no boxes every body counts as unyielding. The groups of
// two, two and one cube hold 1 + 1 + 0 = 2 links.
TEST_F(CacheTest, WithInvertAndNoBoxesEveryGroupIsAClusterOfUnyieldingMembers) {
  record.intSettings.set(Key::Invert, 1);
  cache(0.0f);
  ASSERT_EQ(record.clusters.size(), 3u);
  std::size_t members = 0;
  for (const auto& cluster : record.clusters) {
    members += cluster->members.size();
    EXPECT_EQ(cluster->unyielding, cluster->members);
    EXPECT_EQ(cluster->body, nullptr);
    EXPECT_EQ(cluster->links.size(), cluster->members.size() - 1);
  }
  EXPECT_EQ(members, 5u);
  EXPECT_TRUE(record.freeBodies.empty());
  EXPECT_EQ(record.activeClusters.size(), 3u);
  EXPECT_EQ(record.totalConnections, 2);
}

TEST_F(CacheTest, OnlyGroupsTouchingTheBoxesAreAnchoredAndOnlyTheirMembersInsideAreUnyielding) {
  // The box reaches cube 0 but not cube 1, which starts at x = 1. Cube 1 still joins the cluster
  // through its link, as a member that can yield.
  cache(0.0f, false, {BoxAround({-0.3f, 0.5f, 0.5f}, 0.6f)});
  ASSERT_EQ(record.clusters.size(), 1u);
  const QV_BT_Cluster& cluster = *record.clusters[0];
  EXPECT_EQ(cluster.members, (QV_BT_BodySet{scene.body(0), scene.body(1)}));
  EXPECT_EQ(cluster.unyielding, (QV_BT_BodySet{scene.body(0)}));
  EXPECT_EQ(record.freeBodies, (std::vector<QV_BT_Body*>{scene.body(2), scene.body(3), scene.body(4)}));
}

TEST_F(CacheTest, RebuildsOnlyAtTimeZeroAndNotOnARerun) {
  record.intSettings.set(Key::Invert, 1);
  cache(0.0f);
  const QV_BT_Cluster* first = record.clusters[0].get();
  // Emptying the links by hand leaves a mark: a rebuild would bring the one link back, so it shows
  // whether one took place.
  record.clusters[0]->links.clear();
  cache(0.0f, true);
  EXPECT_EQ(record.clusters[0].get(), first);
  EXPECT_TRUE(record.clusters[0]->links.empty());
  // A run continued from a later frame keeps the clusters of the last rebuild.
  cache(7.0f);
  EXPECT_EQ(record.clusters[0].get(), first);
  cache(0.0f);
  // The rebuild may have freed the old cluster, so the link count is checked and not the old
  // pointer.
  EXPECT_EQ(record.clusters[0]->links.size(), 1u);
}

TEST_F(CacheTest, ThePromptShowsTheTextsButHoldsOneEntryOfOurs) {
  prompt.stack.push_back("theirs");
  cache(0.0f);
  // Nineteen more calls must replace our own entry and not pile up, leaving the foreign entry
  // beneath it untouched.
  for (float t = 1.0f; t < 20.0f; t += 1.0f) cache(t);
  EXPECT_EQ(prompt.pushed.front(), "Caching connections for [Wall]");
  EXPECT_EQ(prompt.pushed.back(), "Done ");
  EXPECT_EQ(prompt.stack, (std::vector<std::string>{"theirs", "Done "}));
}

TEST_F(CacheTest, TheCollapseRunsAgainOnlyWhenASettingChanged) {
  record.intSettings.set(Key::Invert, 1);
  // Invert makes all members unyielding, and links between two such members don't break unless
  // this is set.
  record.intSettings.set(Key::UnyieldingActivatable, 1);
  cache(0.0f);
  ASSERT_EQ(record.totalConnections, 2);
  record.floatSettings.set(Key::CollapseSize, 0.5f);  // shorter than every link: nothing breaks
  cache(1.0f);
  EXPECT_FALSE(record.changed);
  // Linked cubes are 1 apart, which is below 5, so every link now breaks, although time 2 brings
  // no rebuild.
  record.floatSettings.set(Key::CollapseSize, 5.0f);
  cache(2.0f);
  EXPECT_TRUE(record.changed);
  for (const auto& cluster : record.clusters) EXPECT_TRUE(cluster->links.empty());
  // The change marks are used up by the pass, so the next call would not collapse again for the
  // same settings.
  EXPECT_FALSE(record.intSettings.anyChanged() || record.floatSettings.anyChanged());
}

}  // namespace
