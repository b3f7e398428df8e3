/*
 * Checks the pictures of its links that a record keeps by frame number, and the byte stream that
 * carries them. Caching the connections records the first picture and recordSnapshot adds later
 * ones; getSnapshot finds one by time. The stream tests write a known set, then compare the bytes
 * read back, or cut and damage the stream at offsets worked out from the sizes of its parts.
 */
#include <cstring>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "connectivity/connectivity.h"
#include "cube_scene.h"

namespace {

using namespace Quarvex;
using namespace connect_test;
namespace Key = ConnectivityKey;

const glm::vec4 kRed(1, 0, 0, 0), kGreen(0, 1, 0, 0), kBlue(0, 0, 1, 0);

// Body origins come from centres computed in float.
MATCHER_P(Near, expected, "") { return glm::distance(arg, expected) < 1e-6f; }

// Two touching cubes in one anchored cluster; only the first is inside the box.
struct SnapshotTest : ::testing::Test {
  // The box reaches from 0.1 to 0.9 on each axis, so it holds the first cube's centre and stays
  // clear of the second, which begins at x = 1. Settings and bodies must be in the record before
  // the caching, which works from them.
  SnapshotTest() : scene(BoxScene::UnitCubes({{0, 0, 0}, {1, 0, 0}})) {
    record.intSettings.set(Key::ConnectivityType, 0);
    record.bodies = scene.bodies();
    record.cacheConnections({BoxAround({0.5f, 0.5f, 0.5f}, 0.4f)}, 0.0f, 1.0f, false);
  }
  // Declared before the record so that it is destroyed after it: the record holds raw pointers to
  // the scene's bodies.
  BoxScene scene;
  QV_BT_Connectivity record;
};

TEST_F(SnapshotTest, ALinkFromUnyieldingToFreeIsDrawnAsARedAndAGreenHalf) {
  const QV_BT_ConnectionSnapshot& s = record.snapshots.at(0);
  // The later body comes first in a link: the free cube, then the unyielding one.
  ASSERT_EQ(s.connections.size(), 2u);
  const glm::vec4 free(1.5f, 0.5f, 0.5f, 0), held(0.5f, 0.5f, 0.5f, 0), middle(1, 0.5f, 0.5f, 0);
  EXPECT_THAT(s.connections[0].a, Near(free));
  EXPECT_THAT(s.connections[0].b, Near(middle));
  EXPECT_EQ(s.connections[0].colour, kGreen);
  EXPECT_THAT(s.connections[1].a, Near(middle));
  EXPECT_THAT(s.connections[1].b, Near(held));
  EXPECT_EQ(s.connections[1].colour, kRed);
  ASSERT_EQ(s.centers.size(), 2u);
  EXPECT_THAT(s.centers[0].position, Near(held));
  EXPECT_EQ(s.centers[0].colour, kRed);
  EXPECT_EQ(s.centers[1].colour, kGreen);
}

TEST_F(SnapshotTest, AChunkIsDrawnBlue) {
  QV_BT_Cluster& cluster = *record.clusters.at(0);
  QV_BT_Connectivity::makeClusterBody({scene.body(0), scene.body(1)}, cluster);
  record.recordSnapshot(1.0f);
  const QV_BT_ConnectionSnapshot& s = record.snapshots.at(1);
  // Within a chunk the link is one undivided line, not the two halves of frame 0.
  ASSERT_EQ(s.connections.size(), 1u);
  EXPECT_EQ(s.connections[0].colour, kBlue);
  for (const QV_BT_ConnectionCenter& c : s.centers) EXPECT_EQ(c.colour, kBlue);
}

TEST_F(SnapshotTest, EveryFrameKeepsItsFirstPicture) {
  record.recordSnapshot(3.0f);
  btTransform moved = btTransform::getIdentity();
  moved.setOrigin(btVector3(9, 9, 9));
  scene.body(0)->setWorldTransform(moved);
  // Time 3.9 falls in frame 3 as 3.0 does, so this call changes nothing, and the size stays at 2:
  // frames 0 and 3.
  record.recordSnapshot(3.9f);
  EXPECT_EQ(record.snapshots.size(), 2u);
  EXPECT_THAT(record.snapshots.at(3).centers[0].position, Near(glm::vec4(0.5f, 0.5f, 0.5f, 0)));
}

TEST(Snapshots, TheLookupTakesTheNextRecordedFrameElseTheLast) {
  QV_BT_Connectivity record;
  EXPECT_TRUE(record.getSnapshot(2.0f).centers.empty());
  // Frame n gets n + 1 centres, so the count tells which snapshot was found: 4.9 goes on to frame
  // 5 and gives 6, while 12 lies past the end and falls back to frame 10, giving 11.
  for (int frame : {0, 5, 10}) record.snapshots[frame].centers.resize(static_cast<std::size_t>(frame) + 1);
  const std::pair<float, std::size_t> cases[] = {{4.0f, 6}, {10.0f, 11}, {12.0f, 11}, {-3.0f, 1}, {4.9f, 6}};
  for (const auto& [time, centres] : cases) EXPECT_EQ(record.getSnapshot(time).centers.size(), centres) << time;
}

std::map<int, QV_BT_ConnectionSnapshot> Sample() {
  std::map<int, QV_BT_ConnectionSnapshot> snapshots;
  QV_BT_ConnectionSnapshot& a = snapshots[-2];
  a.connections.push_back({{1, -0.0f, 3, 0}, {4, 5, std::numeric_limits<float>::denorm_min(), 0}, {1, 0, 0, 0}});
  a.centers.push_back({{7, 8, 9, 0}, {0, 1, 0, 0}});
  // Naming the key creates an empty snapshot at frame 4.
  snapshots[4];
  QV_BT_ConnectionSnapshot& c = snapshots[9];
  c.centers.push_back({{1e30f, -1e-30f, 0.1f, 0}, {0, 0, 1, 0}});
  c.centers.push_back({{2, 2, 2, 0}, {0.5f, 0.25f, 0.125f, 0}});
  return snapshots;
}

std::vector<char> Bytes(const QV_BT_Connectivity& record) {
  std::vector<char> bytes;
  record.writeStream(bytes);
  return bytes;
}
std::vector<char> Bytes(const std::map<int, QV_BT_ConnectionSnapshot>& snapshots) {
  QV_BT_Connectivity record;
  record.snapshots = snapshots;
  return Bytes(record);
}

TEST(ConnectionStream, RoundTripsBitForBit) {
  const std::vector<char> bytes = Bytes(Sample());
  // 4 bytes hold the number of snapshots and 12 open each snapshot. A connection takes 36 and a
  // centre 24, three floats per vector without the fourth, which makes 148 in all.
  EXPECT_EQ(bytes.size(), 4u + (12 + 36 + 24) + 12 + (12 + 2 * 24));
  QV_BT_Connectivity read;
  EXPECT_EQ(read.readStream(bytes.data(), bytes.size()), StreamReadResult::Ok);
  EXPECT_EQ(Bytes(read), bytes);
  EXPECT_EQ(read.snapshots.size(), 3u);
  // -0.0 compares equal to 0.0, so the sign bit is what shows that it survived.
  EXPECT_EQ(std::signbit(read.snapshots.at(-2).connections[0].a.y), true);
}

TEST(ConnectionStream, AnEmptyRecordWritesFourBytes) {
  const std::vector<char> bytes = Bytes(QV_BT_Connectivity());
  EXPECT_EQ(bytes, std::vector<char>(4, 0));
  QV_BT_Connectivity read;
  read.snapshots = Sample();
  EXPECT_EQ(read.readStream(bytes.data(), bytes.size()), StreamReadResult::Ok);
  EXPECT_TRUE(read.snapshots.empty());
}

TEST(ConnectionStream, AStreamCutInsideItsSecondSnapshotKeepsTheFirstAndSaysSo) {
  std::vector<char> bytes = Bytes(Sample());
  const std::size_t firstEnd = 4 + 12 + 36 + 24;
  // The cuts at 77, 80 and 87 bytes fall in the 12 bytes that open the second snapshot, which
  // begins at 76.
  for (std::size_t cut : {firstEnd + 1, firstEnd + 4, firstEnd + 11}) {
    QV_BT_Connectivity read;
    EXPECT_EQ(read.readStream(bytes.data(), cut), StreamReadResult::Truncated);
    ASSERT_EQ(read.snapshots.size(), 1u);
    EXPECT_EQ(read.snapshots.count(-2), 1u);
  }
}

TEST(ConnectionStream, DamagedCountsAreRefusedWithoutRunningOn) {
  struct Case {
    std::size_t offset;  // of the count to damage
    std::int32_t value;
    StreamReadResult expected;
    std::size_t kept;
  };
  const std::size_t secondCount = 4 + 12 + 36 + 24 + 4;  // the connection count of frame 4
  // A total of 2 reads two snapshots and leaves the third's bytes over. 1 << 28 connections of 36
  // bytes would overflow a 32-bit size, so such a count has to be refused without relying on that
  // product.
  const Case cases[] = {{0, -1, StreamReadResult::Truncated, 0},
                        {0, 0x7fffffff, StreamReadResult::Truncated, 0},
                        {0, 2, StreamReadResult::TrailingBytes, 2},
                        {secondCount, -5, StreamReadResult::Truncated, 1},
                        {secondCount, 1 << 28, StreamReadResult::Truncated, 1}};
  for (const Case& c : cases) {
    std::vector<char> bytes = Bytes(Sample());
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    QV_BT_Connectivity read;
    EXPECT_EQ(read.readStream(bytes.data(), bytes.size()), c.expected) << c.offset << " " << c.value;
    EXPECT_EQ(read.snapshots.size(), c.kept);
  }
  QV_BT_Connectivity read;
  EXPECT_EQ(read.readStream(nullptr, 0), StreamReadResult::Truncated);
  EXPECT_NE(std::string(DescribeStreamRead(StreamReadResult::Truncated)), "");
}

}  // namespace
