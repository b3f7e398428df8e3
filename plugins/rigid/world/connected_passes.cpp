// The world step's side of the connectivity objects: their bodies enter the
// world through their records, cluster members are held still between
// sub-steps, connections break after the step and bodies that left their
// clusters go on as pieces.
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "connectivity/connectivity.h"
#include "connectivity/connectivity_api.h"
#include "simulation/body.h"
#include "simulation/controller_api.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/world_settings.h"
#include "world/world.h"

namespace Quarvex {

namespace {

// Takes the raw int because the settings map stores the type that way. Bodies of these two types
// can be handed to a connectivity object; those of a dynamic controller enter the world directly.
bool HeldType(int rigidType) {
  return rigidType == static_cast<int>(QV_BT_RigidType::Kinematic) ||
         rigidType == static_cast<int>(QV_BT_RigidType::Inactive);
}

}  // namespace

// Splits the controllers into two groups, lets the connectivity objects turn their share into free
// bodies and clusters, then applies forces to the combined list and settles it. settleBodies takes
// that list as the complete population, so a body left out of it leaves the world.
void QV_BT_World::addBodies(btDiscreteDynamicsWorld& world, const std::vector<QV_BT_MeshController*>& controllers,
                            QV_BT_StepConnectivities& connected, float t, float scale, bool reRun) {
  std::vector<btRigidBody*> allBodies;
  for (QV_BT_MeshController* controller : controllers) {
    QV_BT_Connectivity_API_Interface* conn = controller->api ? controller->api->findConnectivity() : nullptr;
    std::vector<btRigidBody*> live;
    if (conn && HeldType(controller->intSettings[ControllerKey::RigidType].value)) {
      conn->SyncSettings();
      controller->collectLiveBodies(live, t);
      if (QV_BT_Connectivity* data = conn->getConnectivity())
        for (btRigidBody* body : live) data->bodies.push_back(static_cast<QV_BT_Body*>(body));
      // Several controllers can share one connectivity object. Their bodies gather in its one
      // list, and listing the object once keeps cacheConnections from running twice on them.
      if (std::find(connected.begin(), connected.end(), conn) == connected.end()) connected.push_back(conn);
      continue;
    }
    controller->collectLiveBodies(live, t);
    controller->updateContinuity(live, t, scale);
    allBodies.insert(allBodies.end(), live.begin(), live.end());
  }

  std::vector<btRigidBody*> worldBodies, clusterBodies;
  for (QV_BT_Connectivity_API_Interface* conn : connected) {
    QV_BT_Connectivity* data = conn->getConnectivity();
    if (!data) continue;
    // The bodies live in the world's scaled space; the boxes come in scene units.
    std::vector<QV_BT_Box> boxes = conn->GetUnyieldingBoxes();
    for (QV_BT_Box& box : boxes) {
      box.min *= scale;
      box.max *= scale;
    }
    data->snapshotFrameOffset = intSettings[WorldKey::StartFrame].value;
    data->cacheConnections(std::move(boxes), t, scale, reRun);
    worldBodies.insert(worldBodies.end(), data->freeBodies.begin(), data->freeBodies.end());
    // A cluster with a body of its own enters as that single body. One without enters as its
    // separate members, which freezeConnectedBodies then holds.
    for (QV_BT_Cluster* cluster : data->activeClusters) {
      if (cluster->body)
        clusterBodies.push_back(cluster->body);
      else
        clusterBodies.insert(clusterBodies.end(), cluster->members.begin(), cluster->members.end());
    }
  }
  allBodies.insert(allBodies.end(), worldBodies.begin(), worldBodies.end());
  allBodies.insert(allBodies.end(), clusterBodies.begin(), clusterBodies.end());
  // testDemolitions, testActivation and freezeInactiveBodies pass over excluded bodies, which
  // leaves clusters to the connectivity passes. Free bodies are not put in the set and go through
  // those tests as usual. simulate clears the set when it ends, not after each step.
  for (btRigidBody* body : clusterBodies) excluded_.insert(body);

  applyForces(t, scale, allBodies);
  settleBodies(world, allBodies);
}

// Repeated before each Bullet step, since contacts in one step can give a member speed again. A
// cluster with its own body is not frozen here.
void QV_BT_World::freezeConnectedBodies(const QV_BT_StepConnectivities& connected) {
  for (QV_BT_Connectivity_API_Interface* conn : connected) {
    QV_BT_Connectivity* data = conn->getConnectivity();
    if (!data) continue;
    for (QV_BT_Cluster* cluster : data->activeClusters)
      if (!cluster->body)
        for (QV_BT_Body* member : cluster->members) FreezeBody(*member);
  }
}

// The boxes are fetched once for the whole list and arrive in the world's scaled space, unlike the
// unyielding boxes in addBodies. Without a world object the list is empty, but activate still
// runs.
void QV_BT_World::activateConnectedBodies(const QV_BT_StepConnectivities& connected, float t, float scale) {
  if (connected.empty()) return;
  const std::vector<QV_BT_Box> boxes = api ? api->getActivatorBoxes(scale) : std::vector<QV_BT_Box>{};
  for (QV_BT_Connectivity_API_Interface* conn : connected)
    if (QV_BT_Connectivity* data = conn->getConnectivity()) data->activate(boxes, scale, t);
}

// Lets each connectivity object do its work after the step, then applies the joint outcome: bodies
// out, bodies in, released bodies demolished. reRun is raised here but not lowered, so a request
// from the earlier tests survives.
void QV_BT_World::updateConnectivity(btDiscreteDynamicsWorld& world, const QV_BT_StepConnectivities& connected,
                                     float t, bool lastStep, float step, bool& reRun) {
  std::vector<QV_BT_Body*> removeList, addList;
  std::unordered_set<QV_BT_Body*> released;
  for (QV_BT_Connectivity_API_Interface* conn : connected) {
    QV_BT_Connectivity* data = conn->getConnectivity();
    if (!data) continue;
    data->afterStep(removeList, addList, released, t, step);
    // fmax keeps negative figures out of the statistics: -1 is passed on as 0, and so is a NaN.
    conn->setStatistics({std::fmax(0.0f, data->minContactArea), std::fmax(0.0f, data->maxContactArea),
                         std::fmax(0.0f, data->minDistance), std::fmax(0.0f, data->maxDistance),
                         static_cast<float>(data->totalConnections), data->remainingConnections});
  }
  // Removals come before additions, so a body in both lists ends up in the world. exit and enter
  // do not touch resident_, so both loops update it themselves. The residence tests pass over a
  // body that is listed twice or already where it should be.
  for (QV_BT_Body* body : removeList) {
    if (body->residence != this) continue;
    exit(world, *body);
    std::erase(resident_, body);
  }
  for (QV_BT_Body* body : addList) {
    if (body->residence == this) continue;
    enter(world, *body);
    resident_.push_back(body);
  }

  // Demolished in the bodies' construction order, not the set's.
  std::vector<QV_BT_Body*> leaving(released.begin(), released.end());
  std::sort(leaving.begin(), leaving.end(), QV_BT_BodyOrder());
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  for (QV_BT_Body* body : leaving) {
    // The raised reRun makes simulate go over the same step again, within its limit. A released
    // body that is neither inactive nor kinematic is left as it is.
    if (body->rigidType == QV_BT_RigidType::Inactive && body->controller) {
      body->controller->demolish(2, body, t, lastStep, scale, INT_MAX, INT_MAX, true);
      reRun = true;
    }
    if (body->rigidType == QV_BT_RigidType::Kinematic && body->controller) {
      body->controller->demolish(2, body, t, lastStep, scale, INT_MAX, INT_MAX, true);
      reRun = true;
    }
  }
}

}  // namespace Quarvex
