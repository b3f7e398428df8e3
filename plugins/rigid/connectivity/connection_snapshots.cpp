// One picture of the connections per frame, and the byte stream the scene
// keeps them in: int32 count, then per snapshot in frame order its frame,
// int32 n and n segments (a.xyz, b.xyz, rgb), int32 m and m centres (xyz, rgb).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "connectivity/connectivity.h"
#include "simulation/byte_form.h"

namespace Quarvex {

namespace {

// Red marks an unyielding body, green a yielding one in an anchored cluster, and blue anything in
// a cluster that has its own body.
const glm::vec4 kRed(1, 0, 0, 0), kGreen(0, 1, 0, 0), kBlue(0, 0, 1, 0);

// The smallest size of each record, against which readStream holds its counts: a snapshot without
// entries is three int32, a segment nine floats and a centre six.
constexpr std::size_t kSnapshotHeaderBytes = 12;
constexpr std::size_t kConnectionBytes = 36;
constexpr std::size_t kCenterBytes = 24;

glm::vec4 Origin(const QV_BT_Body* body) {
  const btVector3& o = body->getWorldTransform().getOrigin();
  return {o.x(), o.y(), o.z(), 0.0f};
}

int FrameOf(float time) {
  // Truncation toward zero, saturated: a time beyond the int range keeps a defined frame.
  if (std::isnan(time)) return 0;
  // As a float this constant rounds up to 2147483648, the first value an int cannot hold, so the
  // comparison has to include equality.
  if (time >= 2147483647.0f) return 2147483647;
  if (time <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(time);
}

void AppendXyz(std::vector<char>& buffer, const glm::vec4& v) {
  for (int i = 0; i < 3; ++i) AppendFloat32(buffer, v[i]);
}

// On failure v keeps its old value; on success w is 0, as in the recorded vectors.
bool ReadXyz(ByteReader& reader, glm::vec4& v) {
  float xyz[3];
  if (!reader.readFloats(xyz, 3)) return false;
  v = glm::vec4(xyz[0], xyz[1], xyz[2], 0.0f);
  return true;
}

}  // namespace

const char* DescribeStreamRead(StreamReadResult result) {
  switch (result) {
    case StreamReadResult::Ok:
      return "The connection snapshots were read.";
    case StreamReadResult::Truncated:
      return "The connection stream ends inside a snapshot; only the snapshots before it were read.";
    case StreamReadResult::TrailingBytes:
      return "The connection stream has bytes after its last snapshot; they were ignored.";
  }
  return "Unknown result of reading the connection stream.";
}

void QV_BT_Connectivity::recordSnapshot(float time) {
  // Added in 64 bits, because a saturated frame plus the offset could overflow an int; the clamp
  // brings the sum back into range.
  const int frame = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{FrameOf(time)} + snapshotFrameOffset,
                                                              INT32_MIN, INT32_MAX));
  // The first picture of a frame stays until rebuild or readStream clears the snapshots; a second
  // call for the same frame does nothing.
  if (snapshots.count(frame)) return;
  QV_BT_ConnectionSnapshot snapshot;
  // Keyed by body, so a body with many links gets one centre. Bodies without any link get none.
  std::map<QV_BT_Body*, glm::vec4, QV_BT_BodyOrder> centreColours;
  for (const QV_BT_Cluster* cluster : clustersActiveAt(time)) {
    for (const auto& [key, link] : cluster->links) {
      const glm::vec4 a = Origin(link.first), b = Origin(link.second);
      if (cluster->body) {
        centreColours[link.first] = kBlue;
        centreColours[link.second] = kBlue;
        snapshot.connections.push_back({a, b, kBlue});
        continue;
      }
      const bool p = cluster->isUnyielding(link.first), q = cluster->isUnyielding(link.second);
      centreColours[link.first] = p ? kRed : kGreen;
      centreColours[link.second] = q ? kRed : kGreen;
      if (p == q) {
        snapshot.connections.push_back({a, b, p ? kRed : kGreen});
      } else {
        // A link between an unyielding and a yielding body is drawn as two halves, each in the
        // colour of its own end. From x = 0 to x = 2 the colours change at x = 1.
        const glm::vec4 m = (a + b) * 0.5f;
        snapshot.connections.push_back({a, m, p ? kRed : kGreen});
        snapshot.connections.push_back({m, b, q ? kRed : kGreen});
      }
    }
  }
  for (const auto& [body, colour] : centreColours) snapshot.centers.push_back({Origin(body), colour});
  snapshots.emplace(frame, std::move(snapshot));
}

// Gives the snapshot at the frame or the next later one, and the last one when time is beyond it.
// With frames 10 and 20 stored, 12 and 25 both give 20. The time is compared with the stored
// frames as it is; snapshotFrameOffset is not added here.
QV_BT_ConnectionSnapshot QV_BT_Connectivity::getSnapshot(float time) const {
  if (snapshots.empty()) return {};
  const auto it = snapshots.lower_bound(FrameOf(time));
  return it == snapshots.end() ? std::prev(it)->second : it->second;
}

// Appends to what buffer already holds. A snapshot with one segment and two centres takes 12 + 36
// + 2 * 24 = 96 bytes after the leading count. Any change of layout has to be made in readStream
// and the size constants too.
void QV_BT_Connectivity::writeStream(std::vector<char>& buffer) const {
  AppendInt32(buffer, static_cast<std::int32_t>(snapshots.size()));
  for (const auto& [frame, snapshot] : snapshots) {
    AppendInt32(buffer, frame);
    AppendInt32(buffer, static_cast<std::int32_t>(snapshot.connections.size()));
    for (const QV_BT_Connection& c : snapshot.connections) {
      AppendXyz(buffer, c.a);
      AppendXyz(buffer, c.b);
      AppendXyz(buffer, c.colour);
    }
    AppendInt32(buffer, static_cast<std::int32_t>(snapshot.centers.size()));
    for (const QV_BT_ConnectionCenter& c : snapshot.centers) {
      AppendXyz(buffer, c.position);
      AppendXyz(buffer, c.colour);
    }
  }
}

// The old snapshots are gone even if the read fails at once. Each snapshot is read into a local
// first and stored only when whole, so an early return keeps exactly the ones before it.
StreamReadResult QV_BT_Connectivity::readStream(const char* bytes, std::size_t size) {
  snapshots.clear();
  ByteReader reader(bytes, size);
  // Every count is checked against the bytes left before it is looped over,
  // so a damaged count cannot make the read run on or allocate without end.
  std::int32_t count = 0;
  if (!reader.readCount(count, kSnapshotHeaderBytes)) return StreamReadResult::Truncated;
  for (std::int32_t s = 0; s < count; ++s) {
    std::int32_t frame = 0, connections = 0, centers = 0;
    QV_BT_ConnectionSnapshot snapshot;
    if (!reader.readInt32(frame) || !reader.readCount(connections, kConnectionBytes))
      return StreamReadResult::Truncated;
    snapshot.connections.resize(static_cast<std::size_t>(connections));
    for (QV_BT_Connection& c : snapshot.connections)
      if (!ReadXyz(reader, c.a) || !ReadXyz(reader, c.b) || !ReadXyz(reader, c.colour))
        return StreamReadResult::Truncated;
    if (!reader.readCount(centers, kCenterBytes)) return StreamReadResult::Truncated;
    snapshot.centers.resize(static_cast<std::size_t>(centers));
    for (QV_BT_ConnectionCenter& c : snapshot.centers)
      if (!ReadXyz(reader, c.position) || !ReadXyz(reader, c.colour)) return StreamReadResult::Truncated;
    // If the stream names a frame twice, the later snapshot wins.
    snapshots.insert_or_assign(frame, std::move(snapshot));
  }
  return reader.atEnd() ? StreamReadResult::Ok : StreamReadResult::TrailingBytes;
}

}  // namespace Quarvex
