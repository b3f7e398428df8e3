/*
 * Prepares the connectivity record for a simulation step and supplies the settings lookups and box
 * tests used for it. cacheConnections drives the work: at time 0 it has rebuild search the
 * connections and form clusters, then it restores chunk bodies from their tracks, breaks links if
 * settings changed, and sorts the bodies into clustered and free ones. It empties bodies at the
 * end, so the list has to be filled again before the next call. The change flags that rebuild
 * raises last until the end of that same call.
 */
#include "connectivity/connectivity.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <unordered_set>

#include <LinearMath/btMotionState.h>

#include "simulation/transform_utils.h"

namespace Quarvex {

// An anchored cluster has a null body, which delete accepts. The body goes first; bodyShape_ is
// destroyed only after this block has run.
QV_BT_Cluster::~QV_BT_Cluster() {
  delete body;
}

// Expects a cluster without a body, since the pointer is overwritten and not deleted.
void QV_BT_Cluster::adoptBody(std::unique_ptr<QV_BT_Body> newBody, std::unique_ptr<QV_BT_CompoundShape> shape) {
  body = newBody.release();
  bodyShape_ = std::move(shape);
}

QV_BT_Connectivity::~QV_BT_Connectivity() {
  // The prompt line has to outlive this object if a prompt is still showing.
  if (prompt && promptShown_) prompt->popPrompt();
}

// A missing key reads as 0 and is not inserted, so an unset ConnectivityType means By BBox.
int QV_BT_Connectivity::intSetting(int key) const {
  const auto it = intSettings.find(key);
  return it == intSettings.end() ? 0 : it->second.value;
}

float QV_BT_Connectivity::floatSetting(int key) const {
  const auto it = floatSettings.find(key);
  return it == floatSettings.end() ? 0.0f : it->second.value;
}

void QV_BT_Connectivity::showPrompt(const std::string& text) {
  if (!prompt) return;
  // One entry of ours at most: a prompt per step would otherwise pile up.
  if (promptShown_) prompt->popPrompt();
  prompt->pushPrompt(text);
  promptShown_ = true;
}

QV_BT_Box bodyBox(const QV_BT_Body& body) {
  btVector3 min, max;
  body.getAabb(min, max);
  return {glm::vec4(min.x(), min.y(), min.z(), 0.0f), glm::vec4(max.x(), max.y(), max.z(), 0.0f)};
}

bool boxesOverlap(const QV_BT_Box& a, const QV_BT_Box& b) {
  for (int axis = 0; axis < 3; ++axis) {
    const float aLow = std::min(a.min[axis], a.max[axis]), aHigh = std::max(a.min[axis], a.max[axis]);
    const float bLow = std::min(b.min[axis], b.max[axis]), bHigh = std::max(b.min[axis], b.max[axis]);
    const float distance = static_cast<float>(std::fabs(double((aLow + aHigh) * 0.5f - (bLow + bHigh) * 0.5f)));
    // Spans [0,2] and [2,4] have centres 2 apart and half extents 1 + 1, so touching counts as
    // overlap. The negated comparison makes a NaN coordinate fail.
    if (!(distance <= (aHigh - aLow) * 0.5f + (bHigh - bLow) * 0.5f)) return false;
  }
  return true;
}

namespace {

bool OverlapsAny(const std::vector<QV_BT_Box>& boxes, const QV_BT_Box& box) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const QV_BT_Box& b) { return boxesOverlap(box, b); });
}

}  // namespace

bool touchesBoxes(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group) {
  return std::any_of(group.begin(), group.end(), [&](QV_BT_Body* b) { return OverlapsAny(boxes, bodyBox(*b)); });
}

bool leavesBoxes(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group) {
  return std::any_of(group.begin(), group.end(), [&](QV_BT_Body* b) { return !OverlapsAny(boxes, bodyBox(*b)); });
}

QV_BT_BodySet selectUnyielding(const std::vector<QV_BT_Box>& boxes, const QV_BT_BodyGroup& group, bool invert) {
  QV_BT_BodySet result;
  for (QV_BT_Body* b : group)
    if (OverlapsAny(boxes, bodyBox(*b)) != invert) result.insert(b);
  return result;
}

// The pointers stay valid only as long as clusters keeps the entries; rebuild destroys them all.
std::vector<QV_BT_Cluster*> QV_BT_Connectivity::clustersActiveAt(float time) const {
  std::vector<QV_BT_Cluster*> active;
  for (const auto& cluster : clusters)
    if (cluster->activeAt(time)) active.push_back(cluster.get());
  return active;
}

void QV_BT_Connectivity::rebuild(float time, float scale) {
  // Marks every setting as changed so that cacheConnections goes on to filter the fresh links in
  // the same step.
  intSettings.setAllChanged(true);
  floatSettings.setAllChanged(true);
  clusters.clear();
  snapshots.clear();
  totalConnections = -1;
  minDistance = maxDistance = remainingConnections = minContactArea = maxContactArea = -1.0f;
  showPrompt("Caching connections for [" + name + "]");
  // findConnections reads these patches By Mesh, so they must be built before it runs.
  if (intSetting(ConnectivityKey::ConnectivityType) != 0) buildFacePatches(time, scale);
  const bool invert = intSetting(ConnectivityKey::Invert) != 0;

  std::vector<QV_BT_BodyGroup> groups;
  std::vector<QV_BT_LinkMap> linkMaps;
  findConnections(groups, linkMaps);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // A group with no unyielding member gets no cluster, and its bodies end up in freeBodies.
    // selectUnyielding below applies the same box test, so each cluster made here starts with at
    // least one unyielding member.
    const bool qualifies = invert ? leavesBoxes(unyieldingBoxes, groups[g]) : touchesBoxes(unyieldingBoxes, groups[g]);
    if (!qualifies) continue;
    auto cluster = std::make_unique<QV_BT_Cluster>();
    cluster->members.insert(groups[g].begin(), groups[g].end());
    cluster->links = std::move(linkMaps[g]);
    cluster->unyielding = selectUnyielding(unyieldingBoxes, groups[g], invert);
    clusters.push_back(std::move(cluster));
  }
}

void QV_BT_Connectivity::filterAndCollapse(const std::vector<QV_BT_Cluster*>& active, float time) {
  using namespace ConnectivityKey;
  std::set<QV_BT_BodyPair> filtered;
  // Both selections measure against the links as they were: nothing is removed in between.
  if (time == 0.0f)
    filtered = selectBrokenConnections(active, floatSetting(FilterArea), floatSetting(FilterSize),
                                       intSetting(FilterPercent), intSetting(FilterSeed), 0.0f);
  std::set<QV_BT_BodyPair> broken =
      selectBrokenConnections(active, floatSetting(CollapseArea), floatSetting(CollapseSize),
                              intSetting(CollapsePercent), intSetting(CollapseSeed), floatSetting(CollapseVariation));
  broken.insert(filtered.begin(), filtered.end());
  const bool activatable = intSetting(UnyieldingActivatable) != 0;
  for (QV_BT_Cluster* cluster : active) {
    if (!broken.empty()) changed = true;
    // Clusters with a body keep their links; only anchored ones lose the broken ones here.
    if (!cluster->body) cluster->removeConnections(broken, activatable);
  }
}

void QV_BT_Connectivity::cacheConnections(std::vector<QV_BT_Box> boxes, float time, float scale, bool rerun) {
  changed = false;
  unyieldingBoxes = std::move(boxes);
  // A rerun at time 0 keeps the existing clusters and snapshots.
  if (time == 0.0f && !rerun) rebuild(time, scale);
  showPrompt("Done ");

  const std::vector<QV_BT_Cluster*> active = clustersActiveAt(time);
  std::vector<QV_BT_Cluster*> chunks;
  for (QV_BT_Cluster* cluster : active) {
    if (!cluster->body) continue;
    const QV_BT_TrackKey key = cluster->body->track.sample(time);
    cluster->body->setWorldTransform(ToBtTransform(key.transform));
    // The motion state holds a transform of its own and gets the same pose, so that the two do not
    // disagree when Bullet reads it.
    if (btMotionState* motionState = cluster->body->getMotionState())
      motionState->setWorldTransform(cluster->body->getWorldTransform());
    cluster->body->setLinearVelocity(btVector3(key.linearVelocity.x, key.linearVelocity.y, key.linearVelocity.z));
    cluster->body->setAngularVelocity(
        btVector3(key.angularVelocity.x, key.angularVelocity.y, key.angularVelocity.z));
    chunks.push_back(cluster);
  }
  // Comes after the restore, so the key recorded at time holds the state just set.
  recordClusterBodies(chunks, time);

  if (floatSettings.anyChanged() || intSettings.anyChanged()) filterAndCollapse(active, time);

  activeClusters = clustersActiveAt(time);
  std::unordered_set<QV_BT_Body*> clustered;
  for (QV_BT_Cluster* cluster : activeClusters) clustered.insert(cluster->members.begin(), cluster->members.end());
  freeBodies.clear();
  // A body listed twice is still one body of the world.
  std::unordered_set<QV_BT_Body*> listed;
  for (QV_BT_Body* b : bodies)
    if (!clustered.count(b) && listed.insert(b).second) freeBodies.push_back(b);
  bodies.clear();
  // Cleared only after the filter has looked at the flags; the next step then breaks links again
  // only if a setting changes.
  intSettings.setAllChanged(false);
  floatSettings.setAllChanged(false);
  // Last, so that the picture shows the links left after filtering.
  recordSnapshot(time);
}

}  // namespace Quarvex
