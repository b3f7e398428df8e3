// The world step with connectivity objects: which bodies go through their
// records, how cluster members are held, what the objects are shown after a
// step and what happens to bodies that leave their clusters.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "connectivity/connectivity.h"
#include "connectivity/connectivity_api.h"
#include "simulation/body.h"
#include "simulation/mesh_append.h"
#include "simulation/world_settings.h"
#include "world_fixtures.h"

namespace rigid_test {
namespace {

using namespace Quarvex;

// A connectivity object over a real record, its settings given by the test.
class FakeConnectivity : public QV_BT_Connectivity_API_Interface {
 public:
  explicit FakeConnectivity(std::string label = {}, std::vector<std::string>* log = nullptr)
      : label_(std::move(label)), log_(log) {}

  void SyncSettings() override {
    ++syncs;
    record.intSettings.set(ConnectivityKey::ConnectivityType, 0);
    if (settings) settings(record);
  }
  std::vector<QV_BT_Box> GetUnyieldingBoxes() override {
    if (log_) log_->push_back(label_);
    return boxes;
  }
  QV_BT_Connectivity* getConnectivity() override { return &record; }
  void setStatistics(const std::array<float, 6>& figures) override {
    statistics = figures;
    ++statisticsCalls;
  }

  QV_BT_Connectivity record;
  std::vector<QV_BT_Box> boxes;
  std::function<void(QV_BT_Connectivity&)> settings;
  int syncs = 0;
  int statisticsCalls = 0;
  std::array<float, 6> statistics{};

 private:
  std::string label_;
  std::vector<std::string>* log_;
};

// count unit cubes side by side along x from x0, their bottoms at z.
QV_BT_Mesh CubeRow(int count, float x0, float z) {
  QV_BT_Mesh row;
  for (int i = 0; i < count; ++i) {
    const float x = x0 + static_cast<float>(i);
    AppendMesh(row, BoxMesh({x, 0, z}, {x + 1, 1, z + 1}));
  }
  return row;
}

QV_BT_Box BoxAround(glm::vec3 low, glm::vec3 high) { return {glm::vec4(low, 0.0f), glm::vec4(high, 0.0f)}; }

float LowestZ(const QV_BT_Body& body) {
  btVector3 min, max;
  body.getAabb(min, max);
  return min.z();
}

struct TypeCase {
  const char* name;
  int rigidType;
  bool connected;
};

class ConnectedTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ConnectedTypes, OnlyKinematicAndInactiveObjectsReachTheRecord) {
  WorldScene scene;
  FakeConnectivity conn;
  conn.boxes = {BoxAround({-0.5f, -0.5f, 4.5f}, {1.5f, 1.5f, 6.5f})};
  SimObject& row = scene.add(CubeRow(4, 0.0f, 5.0f), GetParam().rigidType);
  row.node.connectivity = &conn;
  scene.run(0, 1);
  EXPECT_EQ(conn.syncs > 0, GetParam().connected);
  EXPECT_EQ(conn.statisticsCalls > 0, GetParam().connected);
  const QV_BT_ConnectionSnapshot snapshot = conn.record.getSnapshot(0.0f);
  EXPECT_EQ(!snapshot.connections.empty(), GetParam().connected);
  if (GetParam().connected) {
    EXPECT_EQ(conn.record.totalConnections, 3);  // four cubes in a row touch three times
    EXPECT_FLOAT_EQ(conn.statistics[4], 3.0f);
    EXPECT_FLOAT_EQ(conn.statistics[5], 3.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(RigidTypes, ConnectedTypes,
                         ::testing::Values(TypeCase{"Static", 0, false}, TypeCase{"Dynamic", 1, false},
                                           TypeCase{"Kinematic", 2, true}, TypeCase{"Inactive", 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectedStep, AnchoredClusterMembersAreHeldStillEverySubStep) {
  WorldScene scene;
  FakeConnectivity conn;
  conn.boxes = {BoxAround({-0.5f, -0.5f, 4.5f}, {1.5f, 1.5f, 6.5f})};
  SimObject& row = scene.add(CubeRow(4, 0.0f, 5.0f), 3);
  row.node.connectivity = &conn;
  scene.run(0, 10);
  ASSERT_EQ(row.controller->bodies.size(), 4u);
  // Members of a cluster without a body are left out of the inactive
  // bodies' freeze: only the connected freeze keeps them up.
  for (const QV_BT_Body* body : row.controller->bodies) EXPECT_NEAR(LowestZ(*body), 5.0f, 1e-3f);
  EXPECT_EQ(conn.statistics[5], conn.statistics[4]);
}

TEST(ConnectedStep, ConnectionsBrokenByActivationReleaseTheirBodiesAsDynamicPieces) {
  WorldScene scene;
  FakeConnectivity conn;
  // Only the first cube is anchored; the others hang on by their links.
  conn.boxes = {BoxAround({-0.5f, -0.5f, 4.5f}, {0.5f, 1.5f, 6.5f})};
  conn.settings = [](QV_BT_Connectivity& record) {
    record.intSettings.set(ConnectivityKey::ActiveOverride, 1);
    record.intSettings.set(ConnectivityKey::KinematicByFrame, 3);
  };
  SimObject& row = scene.add(CubeRow(4, 0.0f, 5.0f), 2);
  row.node.connectivity = &conn;
  scene.run(0, 2);
  EXPECT_EQ(conn.statistics[4], 3.0f);
  EXPECT_EQ(conn.statistics[5], 3.0f);
  scene.run(2, 8);
  EXPECT_LT(conn.statistics[5], conn.statistics[4]);
  int dynamic = 0;
  for (const QV_BT_Body* body : row.controller->bodies)
    if (body && body->rigidType == QV_BT_RigidType::Dynamic) ++dynamic;
  EXPECT_GT(dynamic, 0);
}

TEST(ConnectedStep, ConnectivityObjectsRunInTheOrderOfTheirFirstController) {
  // Addresses would give one order for both lists of controllers.
  for (const bool bFirst : {true, false}) {
    std::vector<std::string> log;
    WorldScene scene;
    FakeConnectivity a("a", &log), b("b", &log);
    SimObject& first = scene.add(CubeRow(2, 0.0f, 5.0f), 3);
    SimObject& second = scene.add(CubeRow(2, 10.0f, 5.0f), 3);
    first.node.connectivity = bFirst ? &b : &a;
    second.node.connectivity = bFirst ? &a : &b;
    scene.run(0, 1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], bFirst ? "b" : "a");
  }
}

TEST(ConnectedStep, SnapshotsAreKeptByTheSceneFrameOfTheirStep) {
  WorldScene scene;
  scene.world.intSettings.set(WorldKey::StartFrame, 10);
  FakeConnectivity conn;
  conn.boxes = {BoxAround({-0.5f, -0.5f, 4.5f}, {1.5f, 1.5f, 6.5f})};
  SimObject& row = scene.add(CubeRow(3, 0.0f, 5.0f), 3);
  row.node.connectivity = &conn;
  scene.run(10, 13);
  std::vector<int> frames;
  for (const auto& entry : conn.record.snapshots) frames.push_back(entry.first);
  EXPECT_EQ(frames, (std::vector<int>{10, 11, 12}));
}

TEST(ConnectedStep, UnyieldingBoxesMeetTheBodiesInTheWorldsScaledSpace) {
  WorldScene scene;
  scene.world.floatSettings.set(WorldKey::ScaleFactor, 2.0f);
  FakeConnectivity conn;
  // Around the first cube in scene units; the bodies stand at twice that.
  conn.boxes = {BoxAround({9.5f, -0.5f, 4.5f}, {10.5f, 1.5f, 6.5f})};
  SimObject& row = scene.add(CubeRow(3, 10.0f, 5.0f), 3);
  row.node.connectivity = &conn;
  scene.run(0, 1);
  EXPECT_EQ(conn.record.totalConnections, 2);
}

TEST(ConnectedStep, ConnectivityOnlyRunBuildsTheSnapshotWithoutStatistics) {
  WorldScene scene;
  FakeConnectivity conn;
  conn.boxes = {BoxAround({-0.5f, -0.5f, 4.5f}, {1.5f, 1.5f, 6.5f})};
  SimObject& row = scene.add(CubeRow(3, 0.0f, 5.0f), 3);
  row.node.connectivity = &conn;
  scene.world.simulate(true, scene.controllers(), 0.0f, 1.0f, 1.0f, false);
  EXPECT_FALSE(conn.record.getSnapshot(0.0f).connections.empty());
  EXPECT_EQ(conn.statisticsCalls, 0);
}

}  // namespace
}  // namespace rigid_test
