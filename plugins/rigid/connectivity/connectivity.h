#pragma once
// The connectivity record of one connectivity object: which of its inactive
// and kinematic bodies touch, the clusters of connected bodies that hold them
// together, the breaking of connections by thresholds and by activation, the
// compound bodies of loose chunks and a picture of the connections per frame.
//
// Everything runs on the host's main thread; only the connection search
// starts worker threads, and they call nothing of the host. Containers keyed
// by bodies follow the bodies' construction order, so runs repeat.
#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <LinearMath/btTransform.h>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "simulation/body.h"
#include "simulation/settings_map.h"
#include "simulation/shapes.h"
#include "simulation/world_api.h"

namespace Quarvex {

namespace ConnectivityKey {
// int map
inline constexpr int ConnectivityType = 0;  // 0 By BBox, 1 By Mesh
inline constexpr int FilterPercent = 3;
inline constexpr int FilterSeed = 4;
inline constexpr int Clusterize = 5;
inline constexpr int Demolishable = 6;
inline constexpr int CollapsePercent = 9;
inline constexpr int CollapseSeed = 10;
inline constexpr int ActiveOverride = 12;
inline constexpr int InactiveByGeometry = 15;
inline constexpr int KinematicByCollision = 17;
inline constexpr int KinematicByFrame = 18;
inline constexpr int KinematicByGeometry = 21;
inline constexpr int UnyieldingActivatable = 23;
inline constexpr int Invert = 24;
// float map
inline constexpr int FilterArea = 1;
inline constexpr int FilterSize = 2;
inline constexpr int CollapseArea = 7;
inline constexpr int CollapseSize = 8;
inline constexpr int CollapseVariation = 11;
inline constexpr int InactiveVelocity = 13;
inline constexpr int InactiveOffset = 14;
inline constexpr int InactiveBias = 16;
inline constexpr int KinematicForce = 19;
inline constexpr int KinematicDistance = 20;
inline constexpr int KinematicBias = 22;
inline constexpr int Extend = 25;
inline constexpr int Solidity = 26;
}  // namespace ConnectivityKey

// Two bodies, the later constructed one first; ordered by first, then second.
struct QV_BT_BodyPair {
  QV_BT_Body* first = nullptr;
  QV_BT_Body* second = nullptr;

  static QV_BT_BodyPair of(QV_BT_Body* a, QV_BT_Body* b) {
    return QV_BT_BodyOrder()(b, a) ? QV_BT_BodyPair{a, b} : QV_BT_BodyPair{b, a};
  }
  bool operator<(const QV_BT_BodyPair& other) const {
    if (first != other.first) return QV_BT_BodyOrder()(first, other.first);
    return second != other.second && QV_BT_BodyOrder()(second, other.second);
  }
  bool operator==(const QV_BT_BodyPair&) const = default;
};

// A connection; never changed once made, only removed.
struct QV_BT_Link {
  QV_BT_Body* first = nullptr;
  QV_BT_Body* second = nullptr;
  float distance = 0.0f;  // between the bodies' world origins when linked
  float area = 0.0f;      // contact area By Mesh, else the mean of the box diagonals
};

using QV_BT_BodySet = std::set<QV_BT_Body*, QV_BT_BodyOrder>;
using QV_BT_LinkMap = std::map<QV_BT_BodyPair, QV_BT_Link>;
using QV_BT_BodyGroup = std::vector<QV_BT_Body*>;

// A group of connected bodies. Without a body it is anchored: its members
// stay in the world, held still. With a body it is a chunk: the world holds
// the cluster body, which the cluster owns with its shape and motion state.
class QV_BT_Cluster {
 public:
  QV_BT_Cluster() = default;
  ~QV_BT_Cluster();
  QV_BT_Cluster(const QV_BT_Cluster&) = delete;
  QV_BT_Cluster& operator=(const QV_BT_Cluster&) = delete;

  bool activeAt(float t) const { return start <= t && t < end; }
  bool isUnyielding(QV_BT_Body* b) const { return unyielding.count(b) != 0; }

  // Erases the links of keys; without activatable, a link between two
  // unyielding members stays.
  void removeConnections(const std::set<QV_BT_BodyPair>& keys, bool activatable);

  // The connected groups of the members over the remaining links: members
  // without a link first, one group each; then one group per component.
  // linkMaps gets each group's links.
  std::vector<QV_BT_BodyGroup> split(std::vector<QV_BT_LinkMap>& linkMaps) const;

  // Takes the chunk's body with the compound shape and motion state made for it.
  void adoptBody(std::unique_ptr<QV_BT_Body> newBody, std::unique_ptr<QV_BT_CompoundShape> shape);

  QV_BT_BodySet members;
  QV_BT_LinkMap links;
  float start = -FLT_MAX;
  float end = FLT_MAX;
  QV_BT_Body* body = nullptr;  // owned, with bodyShape_ and its motion state
  std::unordered_map<const QV_BT_Body*, btTransform> localTransforms;
  QV_BT_BodySet unyielding;

 private:
  std::unique_ptr<QV_BT_CompoundShape> bodyShape_;
};

// A planar patch of a body's surface, for the By Mesh test.
struct QV_BT_FacePatch {
  std::vector<std::array<int, 3>> triangles;  // indices into the body's welded points
  float area = 0.0f;
  glm::vec3 normal{0.0f};
  glm::vec3 centre{0.0f};
};

// One line segment of a snapshot; w components 0.
struct QV_BT_Connection {
  glm::vec4 a{0.0f};
  glm::vec4 b{0.0f};
  glm::vec4 colour{0.0f};
};
struct QV_BT_ConnectionCenter {
  glm::vec4 position{0.0f};
  glm::vec4 colour{0.0f};
};
struct QV_BT_ConnectionSnapshot {
  std::vector<QV_BT_Connection> connections;
  std::vector<QV_BT_ConnectionCenter> centers;
};

enum class StreamReadResult {
  Ok,
  Truncated,      // a count or record runs past the end: the snapshots read whole are kept
  TrailingBytes,  // bytes after the last snapshot: every snapshot is kept
};
const char* DescribeStreamRead(StreamReadResult result);

// Where the record shows its progress: the host's prompt line.
class QV_BT_PromptLine {
 public:
  virtual void pushPrompt(const std::string& text) = 0;
  virtual void popPrompt() = 0;

 protected:
  ~QV_BT_PromptLine() = default;
};

// The links and statistics over a list of clusters.
struct QV_BT_GatheredConnections {
  QV_BT_LinkMap links;
  float minDistance = FLT_MAX, maxDistance = FLT_MIN;
  float minArea = FLT_MAX, maxArea = FLT_MIN;
  std::map<QV_BT_Body*, float, QV_BT_BodyOrder> summedArea;  // per body over its links
};
QV_BT_GatheredConnections gatherConnections(const std::vector<QV_BT_Cluster*>& clusters,
                                            bool includeClustersWithBody);

// A factor in [1 - variation/100, 1 + variation/100] drawn from seed + index;
// exactly 1 at variation 0.
float variationFactor(int seed, int index, float variation);
// A number taken from the link's position: the digits of the printed sum of
// its bodies' coordinates. Values beyond the int range saturate, NaN gives 0.
int connectionIndex(const QV_BT_Link& link);

// Inclusive overlap of two boxes, per axis by centre distance and half
// extents; either corner of a box may come first.
bool boxesOverlap(const QV_BT_Box& a, const QV_BT_Box& b);
// The body's world box, unexpanded.
QV_BT_Box bodyBox(const QV_BT_Body& body);
// Some member's box overlaps some box.
bool touchesBoxes(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group);
// Some member's box overlaps none of the boxes (with no boxes: any member).
bool leavesBoxes(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group);
// The members inside the boxes, or with invert those outside every box.
QV_BT_BodySet selectUnyielding(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group, bool invert);

class QV_BT_Connectivity {
 public:
  QV_BT_Connectivity() = default;
  ~QV_BT_Connectivity();
  QV_BT_Connectivity(const QV_BT_Connectivity&) = delete;
  QV_BT_Connectivity& operator=(const QV_BT_Connectivity&) = delete;

  // Start of a step at time (0 at a run's first step): rebuilds the cache at
  // time 0 unless rerun, restores the chunks' bodies, filters and collapses
  // links after a settings change, fills freeBodies and activeClusters from
  // bodies (which it empties) and records the frame's snapshot.
  void cacheConnections(std::vector<QV_BT_Box> unyieldingBoxes, float time, float scale, bool rerun);
  // After the world was stepped: breaks chunks by impact and the links of
  // members whose activation fires, then regroups what fell apart.
  void activate(const std::vector<QV_BT_Box>& activatorBoxes, float scale, float time);
  void regroup(const std::vector<QV_BT_Cluster*>& active, float time);
  // After activate: records the chunks' state at time + step, swaps every
  // chunk body for its members and reports the members that left every cluster.
  void afterStep(std::vector<QV_BT_Body*>& removeBodies, std::vector<QV_BT_Body*>& addBodies,
                 std::unordered_set<QV_BT_Body*>& released, float time, float step);

  // The connection search over bodies.
  void buildFacePatches(float time, float scale);
  void findConnections(std::vector<QV_BT_BodyGroup>& groups, std::vector<QV_BT_LinkMap>& linkMaps) const;
  bool meshContactArea(QV_BT_Body* a, QV_BT_Body* b, float& area, float extend) const;

  // The links to break among the active clusters by area, size, a random
  // share of percent and a seed (0: from the clock).
  std::set<QV_BT_BodyPair> selectBrokenConnections(const std::vector<QV_BT_Cluster*>& active, float area, float size,
                                                   int percent, int seed, float variation);

  // The cluster's new body: a compound standing for the group, at its
  // volume-weighted centre; the cluster owns it, its shape and motion state.
  static QV_BT_Body* makeClusterBody(const QV_BT_BodyGroup& group, QV_BT_Cluster& cluster);

  void recordSnapshot(float time);
  QV_BT_ConnectionSnapshot getSnapshot(float time) const;
  void writeStream(std::vector<char>& buffer) const;
  // Replaces the snapshots by those of the stream; never throws.
  StreamReadResult readStream(const char* bytes, std::size_t size);

  int intSetting(int key) const;
  float floatSetting(int key) const;

  QV_BT_Settings<int> intSettings;
  QV_BT_Settings<float> floatSettings;
  int totalConnections = -1;
  float minDistance = -1.0f, maxDistance = -1.0f;
  float remainingConnections = -1.0f;
  float minContactArea = -1.0f, maxContactArea = -1.0f;
  std::string name;
  std::vector<QV_BT_Body*> bodies;
  std::vector<std::unique_ptr<QV_BT_Cluster>> clusters;
  std::vector<QV_BT_Body*> freeBodies;
  std::vector<QV_BT_Cluster*> activeClusters;
  std::map<QV_BT_Body*, std::vector<QV_BT_FacePatch>, QV_BT_BodyOrder> facePatches;
  bool changed = false;
  std::vector<QV_BT_Box> unyieldingBoxes;
  std::map<int, QV_BT_ConnectionSnapshot> snapshots;
  // Times count from the run's start frame; snapshots are kept by scene frame.
  int snapshotFrameOffset = 0;
  QV_BT_PromptLine* prompt = nullptr;  // not owned; none: nothing is shown

 private:
  std::vector<QV_BT_Cluster*> clustersActiveAt(float time) const;
  void rebuild(float time, float scale);
  void filterAndCollapse(const std::vector<QV_BT_Cluster*>& active, float time);
  // Shows text in place of the record's previous prompt.
  void showPrompt(const std::string& text);

  bool promptShown_ = false;
};

// The cluster body's state as a track key at time.
void recordClusterBody(QV_BT_Cluster& cluster, float time);
void recordClusterBodies(const std::vector<QV_BT_Cluster*>& clusters, float time);

}  // namespace Quarvex
