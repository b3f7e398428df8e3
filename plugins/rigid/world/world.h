#pragma once
// The world-wide settings of the Rigid simulation and its simulation calls:
// a Bullet world over the controllers' bodies, stepped frame step by frame
// step in fixed sub-steps with impacts, forces, demolition and activation,
// recorded into the controllers.
//
// The Bullet world is kept from call to call while a run goes on (each call
// starting where the last one ended), so that contacts keep their warm start
// and resting bodies their sleep; bodies enter and leave it as the
// controllers' sets change. It is built anew when the run restarts or a call
// does not continue the last one, and goes with endRun or the record.
//
// Times are frames after the start frame (int key 8). Main thread only.
#include <cstddef>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "simulation/body.h"
#include "simulation/settings_map.h"
#include "simulation/world_api.h"

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace Quarvex {

class QV_BT_MeshController;
class QV_BT_Connectivity_API_Interface;

// The connectivity objects of a step, each once, in the order of the first
// controller they hold: runs repeat whatever the objects' addresses.
using QV_BT_StepConnectivities = std::vector<QV_BT_Connectivity_API_Interface*>;

struct QV_BT_VectorSetting {
  glm::vec4 value{0.0f};
  bool changed = false;
};

// operator[] of an absent key inserts it as {0, 0, 0, 0; unchanged}.
class QV_BT_VectorSettings : public std::map<int, QV_BT_VectorSetting> {
 public:
  // Marks the entry changed when the key is new or a component differs (NaN always differs).
  void set(int key, const glm::vec4& value);
};

enum class WorldReadResult {
  Ok,
  Truncated,      // a section length or the vector count runs past the end
  TrailingBytes,  // bytes after the vector section
  BadIntSettings,
  BadFloatSettings,
  NotFinite,  // a vector setting (a direction or a position) is NaN or infinite
};
const char* DescribeWorldRead(WorldReadResult result);

// Solver passes per step. Bullet's ten leave a wall of a few hundred pieces,
// nine or ten high, jittering faster than it may sleep.
inline constexpr int kSolverIterations = 20;
// A sub-step in which a dynamic body would travel more than this share of
// its bounding radius is stepped in as many equal parts as keep it within
// that, at most kMaxStepParts: a piece that falls a few times its size per
// second otherwise passes its contacts' reach in one step and sinks into
// what it meets.
inline constexpr float kStepTravelShare = 0.025f;
inline constexpr int kMaxStepParts = 8;
// The parts of a sub-step of dt seconds for the world's bodies as they move now.
int StepParts(const btCollisionObjectArray& objects, float dt);

class QV_BT_World : public QV_BT_BodyResidence {
 public:
  // A frame step in which bodies were demolished or activated runs again from
  // its start; past this many re-runs it is recorded as it stands, so a setup
  // that demolishes on every run still ends its call.
  static constexpr int kMaxReRunsPerStep = 64;

  QV_BT_World();
  ~QV_BT_World();
  QV_BT_World(const QV_BT_World&) = delete;
  QV_BT_World& operator=(const QV_BT_World&) = delete;

  // The run is over: the kept Bullet world goes and every body leaves it.
  void endRun();
  // Takes the body out of the kept world (a body that is deleted does this).
  void leave(QV_BT_Body& body) override;
  // Bodies in the kept world, in world order.
  const std::vector<QV_BT_Body*>& residentBodies() const { return resident_; }

  // Runs frame steps of step frames from from while the time is below to.
  // lastStep: a relax step, recorded as start keys. connectivityOnly builds
  // bodies without rewinding or recording.
  void simulate(bool connectivityOnly, const std::vector<QV_BT_MeshController*>& controllers, float from, float to,
                float step, bool lastStep);
  // Refreshes each controller's scale flag (int 1); whether the run must
  // start again from the start frame.
  bool needsRestart(const std::vector<QV_BT_MeshController*>& controllers);

  // Appends the three length-prefixed settings sections.
  void serialize(std::vector<char>& out) const;
  // Reads them back, vector flags cleared. Anything damaged keeps every
  // previous setting and reports why.
  WorldReadResult deserialize(const char* bytes, std::size_t size);
  WorldReadResult deserialize(const std::vector<char>& in) { return deserialize(in.data(), in.size()); }

  // Drops what controllers loaded in the version-2.0 form.
  static void ResetMeshControllers(const std::vector<QV_BT_MeshController*>& controllers);

  // Step passes.
  // Brings every live body into the world, and takes out those no longer live: a Kinematic or Inactive controller
  // listed by a connectivity object through that object's record (its free
  // bodies and its clusters, which are excluded), every other one directly.
  // Fills connected with those objects.
  void addBodies(btDiscreteDynamicsWorld& world, const std::vector<QV_BT_MeshController*>& controllers,
                 QV_BT_StepConnectivities& connected, float t, float scale, bool reRun);
  // Holds still the members of every cluster without a cluster body.
  void freezeConnectedBodies(const QV_BT_StepConnectivities& connected);
  // Breaks the connections whose activation fires after the sub-steps.
  void activateConnectedBodies(const QV_BT_StepConnectivities& connected, float t, float scale);
  // After a step: swaps cluster bodies for their members, shows each
  // object's figures and demolishes every Kinematic or Inactive body that left
  // its clusters into its pieces (then reRun is set).
  void updateConnectivity(btDiscreteDynamicsWorld& world, const QV_BT_StepConnectivities& connected, float t,
                          bool lastStep, float step, bool& reRun);
  // Makes the world hold exactly the listed bodies, in list order.
  void settleBodies(btDiscreteDynamicsWorld& world, const std::vector<btRigidBody*>& list);
  void driveKinematicBodies(btDiscreteDynamicsWorld& world, float t, float scale);
  void freezeInactiveBodies(btDiscreteDynamicsWorld& world);
  bool testActivation(btDiscreteDynamicsWorld& world, float t, bool lastStep, float scale);
  bool isExcluded(const btRigidBody* body) const { return excluded_.count(body) != 0; }
  // Gives every dynamic body of the list the velocity changes of the force nodes.
  void applyForces(float t, float scale, const std::vector<btRigidBody*>& bodies);

  QV_BT_Settings<int> intSettings;
  QV_BT_Settings<float> floatSettings;
  QV_BT_VectorSettings vectorSettings;
  QV_BT_World_API_Interface* api = nullptr;  // not owned; set by the owner before simulating

 private:
  struct BulletWorld;

  // The kept world when the call continues the last one, else a new one.
  btDiscreteDynamicsWorld& worldFor(bool continues);
  void enter(btDiscreteDynamicsWorld& world, QV_BT_Body& body);
  void exit(btDiscreteDynamicsWorld& world, QV_BT_Body& body);

  // Phases of a frame step.
  void placeBodies(btDiscreteDynamicsWorld& world, const std::vector<QV_BT_MeshController*>& controllers,
                   QV_BT_StepConnectivities& connected, float t, bool lastStep, bool connectivityOnly, bool reRun);
  // The sub-steps, each in its parts, with their contact impulses; returns
  // the time of the last one.
  float stepAndGatherImpulses(btDiscreteDynamicsWorld& world, const QV_BT_StepConnectivities& connected, float t,
                              float sub, int n, float dt, bool connectivityOnly);
  // Adds every contact of the last Bullet step to the impacts of its bodies.
  void gatherImpulses(btDiscreteDynamicsWorld& world);
  bool testDemolitions(float t, bool lastStep);
  void recordStep(const std::vector<QV_BT_MeshController*>& controllers, float t, float step, bool lastStep,
                  bool reRun);

  std::unordered_set<const btRigidBody*> excluded_;
  std::unique_ptr<BulletWorld> bullet_;
  std::vector<QV_BT_Body*> resident_;
  // Where the call after the last one starts when it continues it.
  float continueFrom_ = 0.0f;
  bool continueRelax_ = false;
};

// Linear velocity, angular velocity and gravity zero, forces cleared.
void FreezeBody(btRigidBody& body);

}  // namespace Quarvex
