// One simulated frame of the Rigid world (5 sub-steps) over the pieces of a
// fractured wall standing on the ground, side by side with raw Bullet
// stepping the same bodies (same shapes, masses, materials, contact flags,
// solver passes and sub-steps, each cut into parts by the same rule) in one
// persistent world of its own. The world driver keeps its Bullet world from
// frame to frame as a run does; what it adds is placing, forces, impulses,
// demolition and activation tests and recording. Reported: milliseconds per
// frame and microseconds per body on each side, and their ratio.
#include <chrono>
#include <memory>
#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <LinearMath/btDefaultMotionState.h>
#include <benchmark/benchmark.h>

#include "fracture/fracture_mesh.h"
#include "simulation/mesh_controller.h"
#include "world/world.h"
#include "simulation/world_settings.h"

namespace {

using namespace Quarvex;
using Clock = std::chrono::steady_clock;

constexpr float kGravity = 100.0f;
constexpr int kSubSteps = 5;

class StillNode : public QV_BT_MeshController_API_Interface {
 public:
  glm::mat4 getNodeTransform(float, float) override { return glm::mat4(1.0f); }
  void getNodeBounds(float, float, glm::vec4& min, glm::vec4& max) override { min = max = glm::vec4(0.0f); }
  bool hasNodeMoved(float) override { return false; }
  QV_BT_Connectivity_API_Interface* findConnectivity() override { return nullptr; }
};

class NoForces : public QV_BT_World_API_Interface {
 public:
  void getForcesAt(float, const glm::vec3&, int&, glm::vec3&, glm::vec3&, glm::vec3&) override {}
  std::vector<QV_BT_Box> getActivatorBoxes(float) override { return {}; }
};

QV_BT_Mesh Wall(int cells) {
  const float box[8][3] = {{0, 0, 0}, {10, 0, 0}, {10, 1, 0}, {0, 1, 0}, {0, 0, 5}, {10, 0, 5}, {10, 1, 5}, {0, 1, 5}};
  const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                            {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  QV_BT_Mesh mesh;
  for (const auto& c : box) mesh.geometry.verts.insert(mesh.geometry.verts.end(), c, c + 3);
  for (const auto& f : faces) mesh.geometry.faces.insert(mesh.geometry.faces.end(), f, f + 3);
  mesh.faceInfo.resize(12);
  FractureMesh(mesh, cells, 0.0f, 1, glm::vec3(0.0f));
  return mesh;
}

// The raw side: a persistent world over bodies copied from the controller's.
struct RawBullet {
  static btDefaultCollisionConstructionInfo Info() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_useEpaPenetrationAlgorithm = true;
    return info;
  }
  btDefaultCollisionConfiguration configuration{Info()};
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  btStaticPlaneShape groundShape{btVector3(0, 0, 1), 0.0f};
  btDefaultMotionState groundMotion;
  std::unique_ptr<btRigidBody> ground;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit RawBullet(const QV_BT_MeshController& controller) {
    world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    world.getSolverInfo().m_numIterations = kSolverIterations;
    world.setGravity(btVector3(0, 0, -kGravity));
    ground = std::make_unique<btRigidBody>(0.0f, &groundMotion, &groundShape);
    world.addRigidBody(ground.get());
    for (const QV_BT_Body* source : controller.bodies) {
      motions.push_back(std::make_unique<btDefaultMotionState>(source->getWorldTransform()));
      const btScalar mass = source->getInvMass() > 0 ? 1.0f / source->getInvMass() : 0.0f;
      btVector3 inertia(0, 0, 0);
      source->getCollisionShape()->calculateLocalInertia(mass, inertia);
      auto body = std::make_unique<btRigidBody>(mass, motions.back().get(),
                                                const_cast<btCollisionShape*>(source->getCollisionShape()), inertia);
      body->setCollisionFlags(source->getCollisionFlags());
      body->setFriction(source->getFriction());
      body->setRollingFriction(source->getRollingFriction());
      body->setRestitution(source->getRestitution());
      body->setDamping(source->getLinearDamping(), source->getAngularDamping());
      body->setSleepingThresholds(source->getLinearSleepingThreshold(), source->getAngularSleepingThreshold());
      body->setLinearVelocity(source->getLinearVelocity());
      body->setAngularVelocity(source->getAngularVelocity());
      world.addRigidBody(body.get());
      bodies.push_back(std::move(body));
    }
  }
  void frame() {
    const float dt = 1.0f / (kSubSteps * 40.0f);
    for (int k = 0; k < kSubSteps; ++k) {
      const int parts = StepParts(world.getCollisionObjectArray(), dt);
      for (int part = 0; part < parts; ++part) world.stepSimulation(dt / parts, 0, dt / parts);
    }
  }
};

void WallFrame(benchmark::State& state) {
  const QV_BT_Mesh wall = Wall(static_cast<int>(state.range(0)));
  StillNode node;
  NoForces forces;
  QV_BT_MeshController controller(&node);
  controller.inputMesh = wall;
  QV_BT_World world;
  world.api = &forces;
  world.floatSettings.set(WorldKey::Gravity, kGravity);
  world.vectorSettings.set(WorldKey::GravityDirection, glm::vec4(0, 0, -1, 0));
  const std::vector<QV_BT_MeshController*> controllers{&controller};
  // Frame 0 prepares the bodies and gives them their masses and materials;
  // both sides go on from its end.
  world.simulate(false, controllers, 0.0f, 1.0f, 1.0f, false);
  world.intSettings.setAllChanged(false);
  world.floatSettings.setAllChanged(false);
  RawBullet raw(controller);

  float frame = 1.0f;
  double worldSeconds = 0.0, rawSeconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    world.simulate(false, controllers, frame, frame + 1.0f, 1.0f, false);
    const auto middle = Clock::now();
    raw.frame();
    const auto end = Clock::now();
    const double w = std::chrono::duration<double>(middle - start).count();
    worldSeconds += w;
    rawSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(w);
    frame += 1.0f;
  }
  const double frames = static_cast<double>(state.iterations());
  const double pieces = static_cast<double>(controller.bodies.size());
  state.counters["pieces"] = pieces;
  state.counters["world_ms_per_frame"] = 1e3 * worldSeconds / frames;
  state.counters["raw_ms_per_frame"] = 1e3 * rawSeconds / frames;
  state.counters["world_us_per_body"] = 1e6 * worldSeconds / frames / pieces;
  state.counters["raw_us_per_body"] = 1e6 * rawSeconds / frames / pieces;
  state.counters["ratio"] = rawSeconds > 0.0 ? worldSeconds / rawSeconds : 0.0;
}
// Fixed frames so that both sides see the wall over the same stretch of its
// settling; the largest wall takes fewer of them.
BENCHMARK(WallFrame)->Arg(100)->Arg(1000)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WallFrame)->Arg(5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
