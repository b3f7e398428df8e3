/*
 * Drives the mesh controllers' rigid bodies through a Bullet world and records the outcome in the
 * controllers. simulate runs the loop: placeBodies decides who is in the world,
 * stepAndGatherImpulses advances it in sub-steps and collects contact impulses, and the
 * demolition, activation and connectivity passes follow. If one of them changed something, the
 * step is repeated; otherwise time moves on. resident_ and the bodies' residence pointers must
 * agree with what the Bullet world holds, so bodies come and go through enter, exit, leave and
 * endRun. A Bullet world outlives a call when the next call picks up where it stopped.
 */
#include "world/world.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <LinearMath/btDefaultMotionState.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "simulation/body.h"
#include "simulation/byte_form.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/transform_utils.h"
#include "simulation/world_settings.h"

// Bullet's global sleep delay in seconds, shared by the Bullet worlds of the process; simulate
// sets it again on each call.
extern btScalar gDeactivationTime;

namespace Quarvex {

namespace {

// visit must not add to the list or erase from it, since that would invalidate the loop's
// iterators.
template <typename Visit>
void ForEachBody(const std::vector<QV_BT_Body*>& bodies, Visit visit) {
  for (QV_BT_Body* body : bodies) visit(*body);
}

btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

// The same test Bullet's addRigidBody uses to choose a body's collision group; settleBodies
// depends on the two agreeing.
bool IsDynamic(const btRigidBody& body) { return !(body.isStaticObject() || body.isKinematicObject()); }

}  // namespace

// Finds how many parts a sub-step of dt seconds needs so that an active dynamic body travels at
// most kStepTravelShare of its radius in one part, as far as the cap kMaxStepParts allows. The
// body that is fastest for its size decides; without such a body the answer is 1.
int StepParts(const btCollisionObjectArray& objects, float dt) {
  int parts = 1;
  for (int i = 0; i < objects.size(); ++i) {
    const btRigidBody* body = btRigidBody::upcast(objects[i]);
    if (!body || !IsDynamic(*body) || !body->isActive()) continue;
    const float radius = body->getCollisionShape()->getAngularMotionDisc();
    if (!(radius > 0.0f)) continue;
    // An upper bound for the speed of a point on the body: a linear speed of 3 and a spin of 2 at
    // radius 0.5 give 4.
    const float speed = body->getLinearVelocity().length() + body->getAngularVelocity().length() * radius;
    const float travel = speed * dt / (kStepTravelShare * radius);
    // The negated comparison also catches a NaN or infinite travel and keeps the cast below within
    // int range. Below the cap, a travel of 2.3 becomes 3 parts.
    if (!(travel <= static_cast<float>(kMaxStepParts))) return kMaxStepParts;
    parts = std::max(parts, static_cast<int>(std::ceil(travel)));
  }
  return parts;
}

// The Bullet objects of a run, freed in the reverse order of creation.
struct QV_BT_World::BulletWorld {
  // Each object is declared after the ones it points to, and the world holds raw pointers to the
  // four above it. Moving a member would change what is freed first.
  std::unique_ptr<btDefaultCollisionConfiguration> configuration;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;
  std::unique_ptr<btStaticPlaneShape> groundShape;
  std::unique_ptr<btDefaultMotionState> groundMotion;
  std::unique_ptr<btRigidBody> ground;
  glm::vec3 groundNormal{0.0f};
  glm::vec3 groundPoint{0.0f};

  BulletWorld() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = true;
    configuration = std::make_unique<btDefaultCollisionConfiguration>(info);
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      configuration.get());
    world->getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    world->getSolverInfo().m_numIterations = kSolverIterations;
  }
  // Takes the ground out while the world still exists; plain member destruction would free the
  // body while the world still pointed to it.
  ~BulletWorld() { setGround(false, glm::vec3(0.0f), glm::vec3(0.0f)); }

  // The static ground plane, made again only when it moved or turned.
  void setGround(bool on, const glm::vec3& normal, const glm::vec3& point) {
    if (ground && on && normal == groundNormal && point == groundPoint) return;
    // The body goes first, because it holds raw pointers to its motion state and shape.
    if (ground) world->removeRigidBody(ground.get());
    ground.reset();
    groundMotion.reset();
    groundShape.reset();
    if (!on) return;
    groundNormal = normal;
    groundPoint = point;
    // With constant 0 the plane passes through the shape's own origin, so the body's origin alone
    // places it at point.
    groundShape = std::make_unique<btStaticPlaneShape>(ToBt(normal), 0.0f);
    btTransform start;
    start.setIdentity();
    start.setOrigin(ToBt(point));
    groundMotion = std::make_unique<btDefaultMotionState>(start);
    // A mass of 0 makes the body static in Bullet.
    btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, groundMotion.get(), groundShape.get(),
                                                        btVector3(0, 0, 0));
    ground = std::make_unique<btRigidBody>(groundInfo);
    world->addRigidBody(ground.get());
  }
};

// Stops the body and takes its gravity for the steps to come. The zero gravity stays on it until
// settleBodies gives the world's gravity back or the body enters a world again, so a held body has
// to be frozen again after each settling.
void FreezeBody(btRigidBody& body) {
  body.setLinearVelocity(btVector3(0, 0, 0));
  body.setAngularVelocity(btVector3(0, 0, 0));
  body.setGravity(btVector3(0, 0, 0));
  body.clearForces();
  body.applyGravity();
}

void QV_BT_VectorSettings::set(int key, const glm::vec4& value) {
  // A new key counts as changed. For an existing key the flag is raised but not lowered, so
  // setting the same value again keeps an earlier change visible. The negated comparison makes a
  // NaN component count as a change too.
  auto [entry, inserted] = try_emplace(key, QV_BT_VectorSetting{value, true});
  if (inserted) return;
  QV_BT_VectorSetting& setting = entry->second;
  for (int c = 0; c < 4; ++c)
    if (!(setting.value[c] == value[c])) setting.changed = true;
  setting.value = value;
}

const char* DescribeWorldRead(WorldReadResult result) {
  switch (result) {
    case WorldReadResult::Ok: return "The world settings were read.";
    case WorldReadResult::Truncated: return "The world settings are cut short: a section runs past the end.";
    case WorldReadResult::TrailingBytes: return "The world settings are followed by bytes that belong to none of them.";
    case WorldReadResult::BadIntSettings: return "The world's int settings are damaged.";
    case WorldReadResult::BadFloatSettings: return "The world's float settings are damaged.";
    case WorldReadResult::NotFinite: return "A saved gravity direction or ground position is not a number.";
  }
  return "The world settings could not be read.";
}

QV_BT_World::QV_BT_World() {
  using namespace WorldKey;
  // With these defaults a pass of simulate's loop covers 1/40 s of Bullet time in 5 sub-steps of
  // 0.005 s, and a body must rest for 1000 ms before it may sleep.
  floatSettings.set(TimeScale, 1.0f);
  floatSettings.set(ScaleFactor, 1.0f);
  intSettings.set(SubSteps, 5);
  floatSettings.set(Gravity, 1.0f);
  vectorSettings.set(GravityDirection, glm::vec4(0, 0, 1, 0));
  intSettings.set(GroundPlane, 1);
  vectorSettings.set(GroundPoint, glm::vec4(0.0f));
  vectorSettings.set(GroundNormal, glm::vec4(0, 0, 1, 0));
  intSettings.set(StartFrame, 0);
  intSettings.set(EndFrame, 100);
  floatSettings.set(GlobalSolidity, 1.0f);
  floatSettings.set(Margin, 0.0f);
  floatSettings.set(SeparateImpulse, 1.0f);
  intSettings.set(HideCorrupted, 0);
  floatSettings.set(DampingLinear, 0.0f);
  floatSettings.set(DampingAngular, 0.2f);
  intSettings.set(DeactivationTime, 1000);
  floatSettings.set(SleepingLinear, 0.0f);
  floatSettings.set(SleepingAngular, 0.2f);
  floatSettings.set(ForcesStrength, 1.0f);
}

bool QV_BT_World::needsRestart(const std::vector<QV_BT_MeshController*>& controllers) {
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  // Divides rotation and translation out of a transform, so moving or turning a node makes no
  // difference here, while going from scale 1 to 2 does.
  auto scalePart = [](const glm::mat4& N) { return glm::inverse(WithoutScale(N)) * N; };
  for (QV_BT_MeshController* controller : controllers) {
    if (!controller->api) continue;
    const glm::mat4 S = scalePart(controller->api->getNodeTransform(0.0f, scale));
    const glm::mat4 S0 = scalePart(controller->nodeTransform);
    // This loop finishes before the early returns below, so ScaleMatches is current on each
    // controller with an api even when the first one already forces a restart.
    controller->intSettings.setQuiet(ControllerKey::ScaleMatches, SameScale(S0, S, FLT_EPSILON) ? 1 : 0);
  }
  // The vector settings are not asked: worldFor applies gravity direction and ground on each call,
  // so they take effect without a restart.
  const bool worldChanged = intSettings.anyChanged() || floatSettings.anyChanged();
  for (QV_BT_MeshController* controller : controllers) {
    if (controller->intSettings[ControllerKey::InputMatches].value == 0) return true;
    if (controller->intSettings[ControllerKey::ScaleMatches].value == 0) return true;
    if (controller->intSettings.anyChanged() || controller->floatSettings.anyChanged()) return true;
    if (controller->api && controller->api->hasNodeMoved(scale)) return true;
  }
  return worldChanged;
}

QV_BT_World::~QV_BT_World() { endRun(); }

// The bodies themselves are not freed here. They leave before the Bullet world is destroyed, and
// their residence is cleared so that a later enter elsewhere does not call back into this world.
void QV_BT_World::endRun() {
  if (bullet_)
    for (QV_BT_Body* body : resident_) bullet_->world->removeRigidBody(body);
  for (QV_BT_Body* body : resident_) body->residence = nullptr;
  resident_.clear();
  bullet_.reset();
}

// Unlike exit, this also drops the body from resident_, because the call comes from another
// world's enter and not from a pass that rebuilds the list. A body that lives elsewhere is
// ignored.
void QV_BT_World::leave(QV_BT_Body& body) {
  if (body.residence != this) return;
  if (bullet_) bullet_->world->removeRigidBody(&body);
  body.residence = nullptr;
  std::erase(resident_, &body);
}

void QV_BT_World::enter(btDiscreteDynamicsWorld& world, QV_BT_Body& body) {
  // A body is in one world at a time: another world's run loses it.
  if (body.residence && body.residence != this) body.residence->leave(body);
  // A Bullet object has one broadphase handle, so its former world must have let go by now. Adding
  // also gives a dynamic body the world's gravity, unless its flags refuse it.
  world.addRigidBody(&body);
  body.residence = this;
}

// Leaves resident_ alone, so settleBodies can call it while looping over that list; callers update
// the list themselves.
void QV_BT_World::exit(btDiscreteDynamicsWorld& world, QV_BT_Body& body) {
  world.removeRigidBody(&body);
  body.residence = nullptr;
}

// Makes the world hold exactly the bodies of list, in order of first appearance: A, B, A gives A,
// B. A body that stays and keeps its kind is not removed and added again, which would throw away
// its cached contacts.
void QV_BT_World::settleBodies(btDiscreteDynamicsWorld& world, const std::vector<btRigidBody*>& list) {
  std::unordered_set<QV_BT_Body*> listed;
  listed.reserve(list.size());
  std::vector<QV_BT_Body*> next;
  next.reserve(list.size());
  for (btRigidBody* rigid : list) {
    auto* body = static_cast<QV_BT_Body*>(rigid);
    if (listed.insert(body).second) next.push_back(body);
  }
  for (QV_BT_Body* body : resident_)
    if (!listed.count(body)) exit(world, *body);
  const btVector3 gravity = world.getGravity();
  for (QV_BT_Body* body : next) {
    if (body->residence == this) {
      // Bullet sorts a body into the static or the dynamic set when it enters.
      const bool enteredDynamic =
          body->getBroadphaseHandle() &&
          body->getBroadphaseHandle()->m_collisionFilterGroup == int(btBroadphaseProxy::DefaultFilter);
      if (enteredDynamic != IsDynamic(*body)) {
        exit(world, *body);
        enter(world, *body);
      } else if (IsDynamic(*body) && !(body->getFlags() & BT_DISABLE_WORLD_GRAVITY)) {
        // What entering gives a body back after a freeze took its gravity.
        body->setGravity(gravity);
      }
      continue;
    }
    enter(world, *body);
  }
  resident_ = std::move(next);
}

// Must run before bodies are placed, since entering copies the world's gravity to them. Gravity
// and ground are refreshed on a continued run as well.
btDiscreteDynamicsWorld& QV_BT_World::worldFor(bool continues) {
  if (!continues) endRun();
  if (!bullet_) bullet_ = std::make_unique<BulletWorld>();
  btDiscreteDynamicsWorld& world = *bullet_->world;
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  const glm::vec4 gravityDirection = vectorSettings[WorldKey::GravityDirection].value;
  // The direction is not normalised, so its length counts: direction (0, 0, 2) with gravity 3 and
  // scale 0.5 gives (0, 0, 3).
  world.setGravity(ToBt(glm::vec3(gravityDirection)) * floatSettings[WorldKey::Gravity].value * scale);
  bullet_->setGround(intSettings[WorldKey::GroundPlane].value != 0,
                     glm::vec3(vectorSettings[WorldKey::GroundNormal].value),
                     glm::vec3(vectorSettings[WorldKey::GroundPoint].value) * scale);
  return world;
}

// from and to are scene frames, while t counts from the start frame: from 10 with start frame 8
// begins at t = 2. If to is not later than from, no step is taken, but the controllers are still
// prepared.
void QV_BT_World::simulate(bool connectivityOnly, const std::vector<QV_BT_MeshController*>& controllers, float from,
                           float to, float step, bool lastStep) {
  auto scale = [this] { return floatSettings[WorldKey::ScaleFactor].value; };
  gDeactivationTime = static_cast<float>(intSettings[WorldKey::DeactivationTime].value) * 0.001f;
  const float startFrame = static_cast<float>(intSettings[WorldKey::StartFrame].value);
  float t = from - startFrame;
  const float tEnd = to - startFrame;

  // Asked before the rewinds and before the controllers' change flags are cleared at the end of
  // this call.
  const bool restart = needsRestart(controllers);
  for (QV_BT_MeshController* controller : controllers) {
    if (restart)
      controller->rewindTo(-FLT_MAX, true);
    else if (!connectivityOnly)
      controller->rewindTo(t, false);
    controller->prepare(t, scale());
  }

  // A relax goes over the same step again and again; a run goes on from
  // where the last call stopped. Anything else starts a new Bullet world.
  const bool continues = bullet_ && !restart && !connectivityOnly && lastStep == continueRelax_ &&
                         from == continueFrom_;
  btDiscreteDynamicsWorld& world = worldFor(continues);

  // At least one sub-step, so the divisions below have no zero divisor.
  const int n = std::max(1, intSettings[WorldKey::SubSteps].value);
  // With 5 sub-steps and time scale 1 this is 1/200 s, so a pass of the loop covers 1/40 s
  // whatever step is. step decides how many frames a sub-step covers: a step of 1 gives 0.2.
  const float dt = (1.0f / static_cast<float>(n * 40)) * floatSettings[WorldKey::TimeScale].value;
  const float sub = step / static_cast<float>(n);

  bool reRun = false;
  int reRuns = 0;
  while (tEnd > t) {
    QV_BT_StepConnectivities connected;
    placeBodies(world, controllers, connected, t, lastStep, connectivityOnly, reRun);
    const float tn = stepAndGatherImpulses(world, connected, t, sub, n, dt, connectivityOnly);
    driveKinematicBodies(world, tn, scale());

    ForEachBody(resident_, [](QV_BT_Body& body) {
      // The space warps' velocity counts for one step and is then taken back: a body at speed 2
      // with 3 added moves at 5 and, if nothing else acts on it, ends at 2. Zeroing the field
      // keeps it from being subtracted twice.
      body.setLinearVelocity(body.getLinearVelocity() - ToBt(body.forceVelocity));
      body.forceVelocity = glm::vec3(0.0f);
    });

    // The results are kept apart so that a demolition does not skip the activation test.
    const bool demolished = testDemolitions(t, lastStep);
    const bool activated = testActivation(world, t, lastStep, scale());
    reRun = demolished || activated;
    if (!connectivityOnly) activateConnectedBodies(connected, t, scale());

    ForEachBody(resident_, [](QV_BT_Body& body) {
      // The impact data of the sub-steps stays until the tests above have run, then starts anew,
      // also when the step is repeated.
      body.impulseTotal = 0.0f;
      body.impactPoint = glm::vec4(0.0f);
    });
    ForEachBody(resident_, [](QV_BT_Body& body) { ++body.age; });
    if (!connectivityOnly) updateConnectivity(world, connected, t, lastStep, step, reRun);
    // A frozen body lost its force velocity during the sub-steps, so the subtraction above leaves
    // it with the negative of it. Freezing again clears that and any speed from the last contacts.
    freezeInactiveBodies(world);

    // After kMaxReRunsPerStep repeats the step is accepted as it stands, so something that changes
    // on each pass cannot hold the loop forever.
    if (reRun && ++reRuns > kMaxReRunsPerStep) reRun = false;
    if (!connectivityOnly) recordStep(controllers, t, step, lastStep, reRun);
    if (reRun) {
      // Cancels the addition below, so the next pass covers the same step.
      t -= step;
    } else {
      reRun = false;
      reRuns = 0;
    }
    t += step;
  }

  // The connection caches are built over a world of their own.
  if (connectivityOnly) endRun();
  // The next call continues when its from equals this value exactly and its lastStep is the same.
  // A run from 0 to 5 in steps of 1 stores 5; a relax from 5 stores 5 again.
  continueFrom_ = lastStep ? from : t + startFrame;
  continueRelax_ = lastStep;
  for (QV_BT_MeshController* controller : controllers) {
    controller->intSettings.setAllChanged(false);
    controller->floatSettings.setAllChanged(false);
  }
  excluded_.clear();
}

// Settings reach the bodies before addBodies collects any. Controllers without an api are not
// passed on, so settleBodies takes their bodies out of the world.
void QV_BT_World::placeBodies(btDiscreteDynamicsWorld& world, const std::vector<QV_BT_MeshController*>& controllers,
                              QV_BT_StepConnectivities& connected, float t, bool lastStep, bool connectivityOnly,
                              bool reRun) {
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  for (QV_BT_MeshController* controller : controllers) {
    if (controller->meshSizeTrack.empty() && !lastStep && !connectivityOnly)
      controller->recordFrame(t, false, true, scale);
    controller->applyBodySettings(t, lastStep, scale);
  }
  std::vector<QV_BT_MeshController*> withApi;
  for (QV_BT_MeshController* controller : controllers)
    if (controller->api) withApi.push_back(controller);
  addBodies(world, withApi, connected, t, scale, reRun);
}

float QV_BT_World::stepAndGatherImpulses(btDiscreteDynamicsWorld& world, const QV_BT_StepConnectivities& connected,
                                         float t, float sub, int n, float dt, bool connectivityOnly) {
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  float tk = t;
  for (int k = 1; k <= n; ++k) {
    const float before = tk;
    tk += sub;
    // Judged anew in each sub-step, because speeds change as bodies collide.
    const int parts = StepParts(world.getCollisionObjectArray(), dt);
    for (int part = 1; part <= parts; ++part) {
      // The last part takes tk itself, so rounding cannot leave kinematic bodies short of the
      // sub-step's end. With sub 0.2 and 4 parts the times lie 0.05, 0.1, 0.15 and 0.2 after
      // before.
      const float tp = part == parts ? tk : before + sub * static_cast<float>(part) / static_cast<float>(parts);
      // Kinematic bodies go to their pose at the end of the part before Bullet steps. Bullet
      // derives their velocity from that move, which is how they push what they hit.
      driveKinematicBodies(world, tp, scale);
      freezeInactiveBodies(world);
      if (!connectivityOnly) freezeConnectedBodies(connected);
      const float h = dt / static_cast<float>(parts);
      // With a maximum of 0 sub-steps Bullet takes one step of exactly h and carries no time over.
      // An h of 0, from a time scale of 0, takes no step.
      world.stepSimulation(h, 0, h);
      gatherImpulses(world);
    }
  }
  return tk;
}

// Has to run after each Bullet step, since the next solve replaces the impulses stored in the
// contact points. A contact counts for both bodies with the same strength, each at the point on
// its own surface.
void QV_BT_World::gatherImpulses(btDiscreteDynamicsWorld& world) {
  btDispatcher& dispatcher = *world.getDispatcher();
  for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
    btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    // Every body of the world but the ground is one of ours.
    auto bodyOf = [this](const btCollisionObject* object) {
      // The ground is a plain btRigidBody, so the cast to QV_BT_Body would be wrong for it. A
      // contact with it counts for the other body alone.
      return bullet_ && object == bullet_->ground.get() ? nullptr
                                                       : static_cast<QV_BT_Body*>(const_cast<btRigidBody*>(
                                                             btRigidBody::upcast(object)));
    };
    QV_BT_Body* body0 = bodyOf(manifold->getBody0());
    QV_BT_Body* body1 = bodyOf(manifold->getBody1());
    for (int c = 0; c < manifold->getNumContacts(); ++c) {
      const btManifoldPoint& point = manifold->getContactPoint(c);
      const float impulse = std::fabs(point.getAppliedImpulse());
      if (body0) {
        const btVector3& p = point.getPositionWorldOnA();
        body0->accumulateImpact(impulse, glm::vec4(p.x(), p.y(), p.z(), 0.0f));
      }
      if (body1) {
        const btVector3& p = point.getPositionWorldOnB();
        body1->accumulateImpact(impulse, glm::vec4(p.x(), p.y(), p.z(), 0.0f));
      }
    }
  }
}

bool QV_BT_World::testDemolitions(float t, bool lastStep) {
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  // Collected first: a demolition adds bodies to the controllers, not to this world.
  std::vector<QV_BT_Body*> candidates;
  ForEachBody(resident_, [&](QV_BT_Body& body) {
    if (body.rigidType == QV_BT_RigidType::Dynamic && body.controller && !isExcluded(&body))
      candidates.push_back(&body);
  });
  bool demolished = false;
  // The |= does not short-circuit, so the remaining candidates are still tested after one has
  // broken.
  for (QV_BT_Body* body : candidates) demolished |= body->controller->testDemolition(body, t, lastStep, scale);
  return demolished;
}

// A relax records body transforms at t. A run records the end of an accepted step, but the start
// of one about to be repeated: from t = 4 with step 1, that is frame 5 or frame 4 again.
void QV_BT_World::recordStep(const std::vector<QV_BT_MeshController*>& controllers, float t, float step,
                             bool lastStep, bool reRun) {
  const float scale = floatSettings[WorldKey::ScaleFactor].value;
  for (QV_BT_MeshController* controller : controllers) {
    if (lastStep)
      controller->recordBodyTransforms(t, scale);
    else if (reRun)
      controller->recordFrame(t, true, false, scale);
    else
      controller->recordFrame(t + step, false, false, scale);
  }
}

void QV_BT_World::driveKinematicBodies(btDiscreteDynamicsWorld&, float t, float scale) {
  ForEachBody(resident_, [&](QV_BT_Body& body) {
    if (body.rigidType != QV_BT_RigidType::Kinematic || !body.controller || !body.controller->api) return;
    const glm::mat4 N = body.controller->api->getNodeTransform(t, scale);
    const QV_BT_Shape_Extension_Interface* extension = ShapeExtension(body.compound());
    const glm::vec3 centre = extension ? extension->centre : glm::vec3(0.0f);
    // The centre is an offset in the node's unscaled space, so it turns with the node. An
    // unrotated node at (10, 0, 0) with centre (0, 0, 2) puts the body at (10, 0, 2).
    const btTransform M = ToBtTransform(WithoutScale(N) * glm::translate(glm::mat4(1.0f), centre));
    body.setWorldTransform(M);
    // Bullet reads a kinematic body's pose from its motion state when it steps, so setting the
    // world transform alone would be undone.
    if (btMotionState* motion = body.getMotionState()) motion->setWorldTransform(M);
  });
}

// Cluster bodies are passed over here; freezeConnectedBodies holds those that need it.
void QV_BT_World::freezeInactiveBodies(btDiscreteDynamicsWorld&) {
  ForEachBody(resident_, [&](QV_BT_Body& body) {
    if (body.controller && !isExcluded(&body) && body.rigidType == QV_BT_RigidType::Inactive) FreezeBody(body);
  });
}

bool QV_BT_World::testActivation(btDiscreteDynamicsWorld&, float t, bool lastStep, float scale) {
  const std::vector<QV_BT_Box> boxes = api ? api->getActivatorBoxes(scale) : std::vector<QV_BT_Box>{};
  std::vector<QV_BT_Body*> candidates;
  ForEachBody(resident_, [&](QV_BT_Body& body) {
    // The counterpart of the filter in testDemolitions: held bodies can be activated, dynamic ones
    // can break.
    const bool held = body.rigidType == QV_BT_RigidType::Kinematic || body.rigidType == QV_BT_RigidType::Inactive;
    if (held && body.controller && !isExcluded(&body)) candidates.push_back(&body);
  });
  bool activated = false;
  for (QV_BT_Body* body : candidates) activated |= body->controller->testActivation(body, boxes, t, lastStep, scale);
  return activated;
}

// Turns the world object's pushes into velocity changes before the step. The space warps' share is
// kept in forceVelocity so that simulate can take it back, while the bombs' share stays with the
// body.
void QV_BT_World::applyForces(float t, float scale, const std::vector<btRigidBody*>& bodies) {
  const float f = floatSettings[WorldKey::ForcesStrength].value * scale;
  for (btRigidBody* rigid : bodies) {
    if (rigid->isStaticOrKinematicObject()) continue;
    // Setting a velocity does not wake a sleeping body in Bullet, so at the start frame the bodies
    // are woken explicitly.
    if (t == 0.0f) rigid->activate(true);
    glm::vec3 spaceWarp(0.0f), linear(0.0f), angular(0.0f);
    if (api) {
      const btVector3& origin = rigid->getWorldTransform().getOrigin();
      // Back to scene units for the query: with scale 0.5, a body at 5 in Bullet is at 10 in the
      // scene. The linear results are scaled again through f; the spin is an angle rate and is
      // not.
      const glm::vec3 p = glm::vec3(origin.x(), origin.y(), origin.z()) / scale;
      int counter = 0;
      api->getForcesAt(t, p, counter, spaceWarp, linear, angular);
    }
    const glm::vec3 forceVelocity = spaceWarp * f;
    if (auto* body = dynamic_cast<QV_BT_Body*>(rigid)) body->forceVelocity = forceVelocity;
    rigid->setLinearVelocity(rigid->getLinearVelocity() + ToBt(forceVelocity));
    // The bomb's spin goes in twice: scenes are tuned with it.
    rigid->setAngularVelocity(rigid->getAngularVelocity() + ToBt(angular));
    rigid->setLinearVelocity(rigid->getLinearVelocity() + ToBt(linear * f));
    rigid->setAngularVelocity(rigid->getAngularVelocity() + ToBt(angular));
  }
}

namespace {

// The length comes first, so a reader can cut the section out without knowing its contents.
void AppendSection(std::vector<char>& out, const std::vector<char>& section) {
  AppendInt32(out, static_cast<std::int32_t>(section.size()));
  out.insert(out.end(), section.begin(), section.end());
}

}  // namespace

void QV_BT_World::serialize(std::vector<char>& out) const {
  std::vector<char> section;
  intSettings.serialize(section);
  AppendSection(out, section);
  section.clear();
  floatSettings.serialize(section);
  AppendSection(out, section);
  section.clear();
  // Keys, values and flags are stored as three runs, not entry by entry, and deserialize depends
  // on that order. Three vectors take 4 + 12 + 48 + 3 = 67 bytes.
  AppendInt32(section, static_cast<std::int32_t>(vectorSettings.size()));
  for (const auto& [key, setting] : vectorSettings) AppendInt32(section, key);
  for (const auto& [key, setting] : vectorSettings) AppendFloats(section, &setting.value.x, 4);
  for (const auto& [key, setting] : vectorSettings) AppendBool(section, setting.changed);
  AppendSection(out, section);
}

WorldReadResult QV_BT_World::deserialize(const char* bytes, std::size_t size) {
  ByteReader reader(bytes, size);
  ByteReader intSection(nullptr, 0), floatSection(nullptr, 0), vectorSection(nullptr, 0);
  // The outline is checked before any contents: three sections and nothing after them.
  if (!reader.readSection(intSection) || !reader.readSection(floatSection) || !reader.readSection(vectorSection))
    return WorldReadResult::Truncated;
  if (!reader.atEnd()) return WorldReadResult::TrailingBytes;

  // Read into copies so that a damaged blob leaves every setting as it was.
  QV_BT_Settings<int> ints = intSettings;
  QV_BT_Settings<float> floats = floatSettings;
  if (ints.deserialize(intSection.current(), intSection.remaining()) != SettingsReadResult::Ok)
    return WorldReadResult::BadIntSettings;
  if (floats.deserialize(floatSection.current(), floatSection.remaining()) != SettingsReadResult::Ok)
    return WorldReadResult::BadFloatSettings;
  std::int32_t count = 0;
  // Each entry is a key, four floats and a flag byte.
  if (!vectorSection.readCount(count, 21)) return WorldReadResult::Truncated;
  std::vector<int> keys;
  vectorSection.readInts(keys, static_cast<std::size_t>(count));
  QV_BT_VectorSettings vectors;
  for (int key : keys) {
    glm::vec4 value(0.0f);
    vectorSection.readFloats(&value.x, 4);
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(value[c])) return WorldReadResult::NotFinite;
    // The stored flags are not read; entries come in as unchanged. If a key occurs twice, the
    // later value wins.
    vectors[key] = QV_BT_VectorSetting{value, false};
  }
  intSettings = std::move(ints);
  floatSettings = std::move(floats);
  vectorSettings = std::move(vectors);
  return WorldReadResult::Ok;
}

void QV_BT_World::ResetMeshControllers(const std::vector<QV_BT_MeshController*>& controllers) {
  for (QV_BT_MeshController* controller : controllers) {
    // A controller without a legacy block keeps its meshes and pending data.
    if (!controller->legacy.present()) continue;
    controller->legacy = QV_BT_LegacyBlock{};
    controller->pendingPieces.clear();
    controller->pendingCompounds.clear();
    controller->pendingBodies.clear();
    controller->pendingCompoundVertices.clear();
    controller->pendingCompoundNormals.clear();
    controller->blobVersion = -1.0f;
    controller->blobSize = 0;
    // Swapping with an empty vector gives the memory back, which clear would not promise.
    std::vector<char>().swap(controller->blobBytes);
    controller->currentMesh = QV_BT_Mesh{};
    controller->outputMesh = QV_BT_Mesh{};
  }
}

}  // namespace Quarvex
