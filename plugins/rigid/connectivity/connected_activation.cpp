// Breaking clusters after a step: chunks by impact, members by their own
// activation tests; then the regrouping of what fell apart, the cluster
// bodies of loose chunks and the swap of chunk bodies for their members.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <LinearMath/btDefaultMotionState.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "connectivity/connectivity.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/transform_utils.h"

namespace Quarvex {

namespace {

// Gives zero for a body whose shape is not a QV_BT_CompoundShape. Callers take zero as having no
// volume: they skip the body or the test that would divide by it.
float CompoundVolume(const QV_BT_Body& body) {
  const auto* compound = dynamic_cast<const QV_BT_CompoundShape*>(body.compound());
  return compound ? compound->volume : 0.0f;
}

// A missing key reads as zero, which switches the matching test in Fires off, since those tests
// need a value above or other than zero. Using find keeps the lookup from adding keys.
template <typename T>
T SettingOrZero(const QV_BT_Settings<T>& settings, int key) {
  const auto it = settings.find(key);
  return it == settings.end() ? T{} : it->second.value;
}

glm::vec3 ToGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 ToBt(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// The thresholds in effect for one body.
struct Thresholds {
  float velocity = 0, offset = 0, inactiveBias = 0;
  bool inactiveGeometry = false;
  bool collision = false;
  int frame = 0;
  float force = 0, distance = 0, kinematicBias = 0;
  bool kinematicGeometry = false;
};

// Both bias fields stay zero here; only the shared thresholds of activate set them, and it asks
// for the bias tests only with those.
Thresholds OwnThresholds(const QV_BT_MeshController& controller) {
  using namespace ControllerKey;
  Thresholds t;
  t.velocity = SettingOrZero(controller.floatSettings, InactiveSpeed);
  t.offset = SettingOrZero(controller.floatSettings, InactiveOffset);
  t.inactiveGeometry = SettingOrZero(controller.intSettings, InactiveByGeometry) != 0;
  t.collision = SettingOrZero(controller.intSettings, KinematicByContact) != 0;
  t.frame = SettingOrZero(controller.intSettings, KinematicFrame);
  t.force = SettingOrZero(controller.floatSettings, KinematicImpulse);
  t.distance = SettingOrZero(controller.floatSettings, KinematicTravel);
  t.kinematicGeometry = SettingOrZero(controller.intSettings, KinematicByGeometry) != 0;
  return t;
}

bool OverlapsAny(const std::vector<QV_BT_Box>& boxes, const QV_BT_Box& box) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const QV_BT_Box& b) { return boxesOverlap(box, b); });
}

// Without an api both calls in Fires give the zero vector, so the travelled distance is zero and
// no distance test passes.
glm::vec3 NodeTranslation(QV_BT_MeshController& controller, float offset, float scale) {
  const glm::mat4 m = controller.api ? controller.api->getNodeTransform(offset, scale) : glm::mat4(1.0f);
  return glm::vec3(m[3]);
}

// Runs the tests of the member's rigid type in turn and returns at the first that passes. Types
// other than Inactive and Kinematic never fire.
bool Fires(QV_BT_Body& member, const Thresholds& t, bool biasTests, const std::vector<QV_BT_Box>& boxes,
           float scale, float time) {
  const QV_BT_Box box = bodyBox(member);
  const float diag = glm::length(glm::vec3(box.max - box.min));
  if (member.rigidType == QV_BT_RigidType::Inactive) {
    if (t.velocity > 0 && member.getLinearVelocity().length() > t.velocity) return true;
    const float offset = glm::length(glm::vec3(member.track.sample(time).transform[3]));
    // The threshold is in unscaled units: with scale 100 and an offset of 0.5, the member fires
    // beyond 50.
    if (t.offset > 0 && offset > scale * t.offset) return true;
    // Bias compares the offset with the member's own size: an offset of 5 on a box diagonal of 10
    // gives 0.5, which just meets a bias setting of 50. A zero diagonal skips the division.
    if (biasTests && diag > 0 && t.inactiveBias > 0 && offset / diag >= t.inactiveBias) return true;
    return t.inactiveGeometry && OverlapsAny(boxes, box);
  }
  if (member.rigidType == QV_BT_RigidType::Kinematic) {
    QV_BT_MeshController& controller = *member.controller;
    const int start = SettingOrZero(controller.intSettings, ControllerKey::AnimationStart);
    if (t.collision && member.impulseTotal > 0) return true;
    // The frame setting counts on the animation's scale while time runs from its start: frame 30
    // with start 10 fires from time 20 on. Frame 0 means no frame test.
    if (t.frame != 0 && time >= static_cast<float>(t.frame - start)) return true;
    const float volume = CompoundVolume(member);
    // Impulse per scaled volume, so larger members need a larger hit: impulse 600 on volume 3 at
    // scale 100 gives 2, which passes a force setting of 1.5.
    if (t.force > 0 && volume > 0 && member.impulseTotal / (volume * scale) > t.force) return true;
    const float d = glm::distance(NodeTranslation(controller, 0.0f, scale), NodeTranslation(controller, time, scale));
    if (t.distance > 0 && d > scale * t.distance) return true;
    if (biasTests && diag > 0 && t.kinematicBias > 0 && d / diag >= t.kinematicBias) return true;
    return t.kinematicGeometry && OverlapsAny(boxes, box);
  }
  return false;
}

}  // namespace

// The key goes on the cluster body's own track, so a cluster without a body has nothing to record.
void recordClusterBody(QV_BT_Cluster& cluster, float time) {
  if (!cluster.body) return;
  const QV_BT_Body& body = *cluster.body;
  QV_BT_TrackKey key;
  key.transform = FromBtTransform(body.getWorldTransform());
  key.linearVelocity = ToGlm(body.getLinearVelocity());
  key.angularVelocity = ToGlm(body.getAngularVelocity());
  key.age = body.age;
  cluster.body->track.setKey(time, key);
}

void recordClusterBodies(const std::vector<QV_BT_Cluster*>& clusters, float time) {
  for (QV_BT_Cluster* cluster : clusters) recordClusterBody(*cluster, time);
}

// Clusters with a body can only break as a whole, by impact; in the others each member is tested
// and a firing member loses its links. The links decide the rest: regroup turns what is no longer
// connected into new clusters.
void QV_BT_Connectivity::activate(const std::vector<QV_BT_Box>& boxes, float scale, float time) {
  using namespace ConnectivityKey;
  const bool override = intSetting(ActiveOverride) != 0;
  Thresholds shared;
  if (override) {
    shared.velocity = floatSetting(InactiveVelocity);
    shared.offset = floatSetting(InactiveOffset);
    shared.inactiveGeometry = intSetting(InactiveByGeometry) != 0;
    // Bias settings are percentages, while Fires compares plain ratios: 50 becomes 0.5.
    shared.inactiveBias = floatSetting(InactiveBias) * 0.01f;
    shared.collision = intSetting(KinematicByCollision) != 0;
    shared.frame = intSetting(KinematicByFrame);
    shared.force = floatSetting(KinematicForce);
    shared.distance = floatSetting(KinematicDistance);
    shared.kinematicGeometry = intSetting(KinematicByGeometry) != 0;
    shared.kinematicBias = floatSetting(KinematicBias) * 0.01f;
  }
  const float solidity = floatSetting(Solidity);
  const bool activatable = intSetting(UnyieldingActivatable) != 0;

  for (QV_BT_Cluster* cluster : activeClusters) {
    if (QV_BT_Body* b = cluster->body) {
      const float volume = CompoundVolume(*b);
      // The volume test comes first, as it guards the division. Breaking only sets the end time
      // here; the bodies themselves are swapped in afterStep.
      if (volume > 0 && b->impulseTotal / (scale * volume) > solidity && intSetting(Demolishable) == 1) {
        cluster->end = time;
        // The members take on the chunk's motion, so that they carry on with it once they stand in
        // for the chunk.
        for (QV_BT_Body* member : cluster->members) {
          member->setLinearVelocity(b->getLinearVelocity());
          member->setAngularVelocity(b->getAngularVelocity());
        }
      }
      continue;
    }
    for (QV_BT_Body* member : cluster->members) {
      // Written as a negated comparison so that a NaN volume is skipped as well as zero.
      if (!member->controller || !(CompoundVolume(*member) > 0)) continue;
      const Thresholds t = override ? shared : OwnThresholds(*member->controller);
      if (!Fires(*member, t, override, boxes, scale, time)) continue;
      // The keys are collected before anything is erased, because removeConnections changes the
      // map this loop walks.
      std::set<QV_BT_BodyPair> keys;
      for (const auto& [key, link] : cluster->links)
        if (link.first == member || link.second == member) keys.insert(key);
      cluster->removeConnections(keys, activatable);
      // This says that links were selected, not that they went: with activatable off, links
      // between two unyielding members stay. regroup therefore counts the groups itself before it
      // splits a cluster.
      if (!keys.empty()) changed = true;
    }
  }
  // Regrouping waits until every cluster has been tested, so one split takes in all links cut in
  // this call.
  regroup(activeClusters, time);
}

// Finds the connected groups by a depth-first walk over the links; linkMaps gets one entry per
// group, at the same index. With members A to D and links A-B and B-C, the groups are D alone,
// with an empty map, and A, B, C with both links.
std::vector<QV_BT_BodyGroup> QV_BT_Cluster::split(std::vector<QV_BT_LinkMap>& linkMaps) const {
  std::map<QV_BT_Body*, QV_BT_BodySet, QV_BT_BodyOrder> adjacency;
  for (const auto& [key, link] : links) {
    adjacency[link.first].insert(link.second);
    adjacency[link.second].insert(link.first);
  }
  std::vector<QV_BT_BodyGroup> groups;
  for (QV_BT_Body* member : members)
    if (!adjacency.count(member)) groups.push_back({member});
  while (!adjacency.empty()) {
    std::vector<std::pair<QV_BT_Body*, QV_BT_BodySet>> stack;
    stack.emplace_back(adjacency.begin()->first, std::move(adjacency.begin()->second));
    // Leaving the map marks a body as visited. Each body is erased as it is pushed, so it is
    // pushed once and loops in the links end.
    adjacency.erase(adjacency.begin());
    QV_BT_BodyGroup group;
    while (!stack.empty()) {
      auto [b, neighbours] = std::move(stack.back());
      stack.pop_back();
      group.push_back(b);
      for (QV_BT_Body* next : neighbours) {
        const auto it = adjacency.find(next);
        if (it == adjacency.end()) continue;
        stack.emplace_back(it->first, std::move(it->second));
        adjacency.erase(it);
      }
    }
    groups.push_back(std::move(group));
  }
  linkMaps.assign(groups.size(), {});
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const std::unordered_set<QV_BT_Body*> inGroup(groups[g].begin(), groups[g].end());
    // Linked bodies are in the same group by construction, so testing either end is enough and a
    // link lands in exactly one map.
    for (const auto& [key, link] : links)
      if (inGroup.count(link.first) || inGroup.count(link.second)) linkMaps[g].emplace(key, link);
  }
  return groups;
}

// Builds one rigid body for the group, with the summed mass, at the volume-weighted centre and
// with world-aligned axes. The cluster takes over both body and shape; the local transforms stored
// on the way let afterStep place the members again.
QV_BT_Body* QV_BT_Connectivity::makeClusterBody(const QV_BT_BodyGroup& group, QV_BT_Cluster& cluster) {
  float mass = 0.0f, volume = 0.0f;
  glm::vec3 meanOrigin(0.0f);
  for (QV_BT_Body* member : group) {
    mass += member->getMass();
    volume += CompoundVolume(*member);
    meanOrigin += ToGlm(member->getWorldTransform().getOrigin());
  }
  // Without volume there are no weights: the members count alike.
  glm::vec3 centre(0.0f);
  // Volumes 1 and 3 at x = 0 and x = 4 put the centre at x = 3.
  if (volume > 0.0f) {
    for (QV_BT_Body* member : group)
      centre += ToGlm(member->getWorldTransform().getOrigin()) * (CompoundVolume(*member) / volume);
  } else if (!group.empty()) {
    centre = meanOrigin / static_cast<float>(group.size());
  }
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(ToBt(centre));

  auto shape = std::make_unique<QV_BT_CompoundShape>();
  cluster.localTransforms.clear();
  cluster.localTransforms.max_load_factor(1.0f);
  cluster.localTransforms.rehash(8);
  // Each member's inertia about the common centre, on the frame's axes: its
  // own tensor turned into the frame, then the parallel-axis term.
  btVector3 inertia(0, 0, 0);
  float margin = shape->getMargin();
  for (QV_BT_Body* member : group) {
    // The member's pose relative to the chunk: the chunk's world transform times this gives the
    // member's world transform back, which is what afterStep relies on.
    const btTransform local = frame.inverse() * member->getWorldTransform();
    cluster.localTransforms[member] = local;
    // Child shapes are added by pointer and not copied, so they must outlive the cluster's shape.
    // The margin is that of the last member with a compound.
    if (auto* compound = dynamic_cast<btCompoundShape*>(member->compound())) {
      for (int c = 0; c < compound->getNumChildShapes(); ++c)
        shape->addChildShape(local * compound->getChildTransform(c), compound->getChildShape(c));
      margin = compound->getMargin();
    }
    const btMatrix3x3& R = local.getBasis();
    const btVector3 own = member->getLocalInertia();
    const btVector3 d = local.getOrigin();
    const float m = member->getMass();
    for (int axis = 0; axis < 3; ++axis) {
      float turned = 0.0f;
      // The diagonal of the rotated tensor: each own moment weighted by the squared matrix entry.
      // A quarter turn about z thus swaps the x and y moments.
      for (int k = 0; k < 3; ++k) turned += R[axis][k] * R[axis][k] * own[k];
      // The bracket is the squared distance from the axis: mass 2 at (3, 0, 0) adds nothing about
      // x and 18 about y and z.
      inertia[axis] += turned + m * (d.length2() - d[axis] * d[axis]);
    }
  }
  shape->volume = volume;
  shape->setMargin(margin);

  auto body = std::make_unique<QV_BT_Body>(shape.get(), FromBtTransform(frame), nullptr);
  body->setMassProps(mass, inertia);
  body->setLinearVelocity(btVector3(0, 0, 0));
  body->setAngularVelocity(btVector3(0, 0, 0));
  cluster.adoptBody(std::move(body), std::move(shape));
  return cluster.body;
}

// Replaces each bodiless cluster that has fallen apart by one cluster per part worth keeping. A
// part held by the unyielding boxes stays a set of linked members; a loose part becomes a chunk
// with its own body if clusterize is on. Single bodies get no cluster.
void QV_BT_Connectivity::regroup(const std::vector<QV_BT_Cluster*>& active, float time) {
  if (!changed) return;
  const bool invert = intSetting(ConnectivityKey::Invert) != 0;
  const bool clusterize = intSetting(ConnectivityKey::Clusterize) == 1;
  for (QV_BT_Cluster* cluster : active) {
    if (cluster->body) continue;
    std::vector<QV_BT_LinkMap> linkMaps;
    std::vector<QV_BT_BodyGroup> groups = cluster->split(linkMaps);
    // Still in one piece: the cluster lives on with whatever links it has left.
    if (groups.size() <= 1) continue;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      if (groups[g].size() < 2) continue;
      const bool anchored =
          invert ? leavesBoxes(unyieldingBoxes, groups[g]) : touchesBoxes(unyieldingBoxes, groups[g]);
      if (!anchored && !clusterize) continue;
      auto made = std::make_unique<QV_BT_Cluster>();
      made->members.insert(groups[g].begin(), groups[g].end());
      made->links = std::move(linkMaps[g]);
      made->start = time;
      if (anchored) {
        made->unyielding = selectUnyielding(unyieldingBoxes, groups[g], invert);
      } else {
        makeClusterBody(groups[g], *made);
        // The first key is set at the start time, so the new body's track begins together with its
        // cluster.
        recordClusterBody(*made, time);
      }
      // The list holds the clusters by unique_ptr, so its growth moves no cluster and the pointers
      // in active stay good.
      clusters.push_back(std::move(made));
    }
    cluster->end = time;
  }
}

// Compares the clusters that were active in the step with those active at time. The first supply
// the bodies to swap, the second tell which members are still held.
void QV_BT_Connectivity::afterStep(std::vector<QV_BT_Body*>& removeBodies, std::vector<QV_BT_Body*>& addBodies,
                                   std::unordered_set<QV_BT_Body*>& released, float time, float step) {
  const std::vector<QV_BT_Cluster*> current = clustersActiveAt(time);
  std::unordered_set<QV_BT_Body*> inCluster;
  for (QV_BT_Cluster* cluster : current) inCluster.insert(cluster->members.begin(), cluster->members.end());
  // Recorded under the end of the step, since the bodies already have their new poses. This comes
  // before the members are moved below.
  recordClusterBodies(current, time + step);
  remainingConnections = static_cast<float>(gatherConnections(activeClusters, false).links.size());

  // Every active cluster with a body is swapped for its members, whether or not it broke.
  for (QV_BT_Cluster* cluster : activeClusters) {
    if (QV_BT_Body* b = cluster->body) {
      removeBodies.push_back(b);
      for (QV_BT_Body* member : cluster->members) {
        const btTransform world = b->getWorldTransform() * cluster->localTransforms.at(member);
        member->setWorldTransform(world);
        // The motion state gets the same pose, or code that reads the transform through it would
        // still see the old one.
        if (btMotionState* motionState = member->getMotionState()) motionState->setWorldTransform(world);
        addBodies.push_back(member);
      }
    }
    // Members that no current cluster lists are free; the set keeps each of them once.
    for (QV_BT_Body* member : cluster->members)
      if (!inCluster.count(member)) released.insert(member);
  }
}

}  // namespace Quarvex
