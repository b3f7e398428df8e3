// One simulate pass of the script world over N hull bodies falling onto a
// ground box (kinematic drive, step, wake-up, read-back and the write-back
// to N scene nodes), side by side with raw Bullet stepping a world of the
// same bodies (same shapes, masses and transforms) in the same run. The
// ratio counter is simulate's time over raw Bullet's.
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/interface.h"
#include "host/node.h"
#include "host/triobj.h"
#include "script/bullet_session.h"
#include "support/host_fixtures.h"

namespace {

using namespace Quarvex;
using Clock = std::chrono::steady_clock;

constexpr float kStep = 1.0f / 60.0f;

struct RawBullet {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit RawBullet(const ScriptWorld& source) {
    world.setGravity(btVector3(0, 0, -98));
    for (const auto& [h, r] : source.records()) {
      btTransform tm;
      r.motionState->getWorldTransform(tm);
      motions.push_back(std::make_unique<btDefaultMotionState>(tm));
      const btScalar inv = r.body->getInvMass();
      const btScalar mass = inv > 0 ? 1.0f / inv : 0.0f;
      btVector3 inertia(0, 0, 0);
      if (mass > 0) r.shape->calculateLocalInertia(mass, inertia);
      bodies.push_back(std::make_unique<btRigidBody>(mass, motions.back().get(), r.shape.get(), inertia));
      world.addRigidBody(bodies.back().get());
    }
  }
  ~RawBullet() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

void SimulatePass(benchmark::State& state) {
  host::ResetScene();
  const int n = static_cast<int>(state.range(0));
  ScriptWorld world;
  BulletSession session(world);
  auto add = [&](const Mesh& mesh, const Point3& at, BodyType type) {
    TriObject* obj = CreateNewTriObject();
    obj->GetMesh() = mesh;
    INode* node = GetCOREInterface()->CreateObjectNode(obj);
    node->SetNodeTM(0, TransMatrix(at));
    session.addRigidBodyToWorld(node, type, ShapeKind::Convex);
  };
  const int side = 1 + static_cast<int>(std::sqrt(static_cast<double>(n)));
  add(qvtest::MakeHostBox(Point3(-8.0f * side, -8.0f * side, -10.0f), Point3(8.0f * side, 8.0f * side, 0.0f)), Point3(),
      BodyType::Static);
  const Mesh box = qvtest::MakeHostBox(Point3(-2, -2, 0), Point3(2, 2, 4));
  for (int k = 0; k < n; ++k)
    add(box, Point3(8.0f * (k % side) - 4.0f * side, 8.0f * (k / side) - 4.0f * side, 5.0f + 6.0f * (k % 3)),
        BodyType::Dynamic);
  RawBullet raw(world);

  double simulateSeconds = 0.0, rawSeconds = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    session.simulate(kStep, 0, 1);
    const auto middle = Clock::now();
    raw.world.stepSimulation(kStep, 100, kStep);
    const auto end = Clock::now();
    const double s = std::chrono::duration<double>(middle - start).count();
    simulateSeconds += s;
    rawSeconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(s);
  }
  const double passes = static_cast<double>(state.iterations());
  state.counters["bodies"] = n;
  state.counters["simulate_ms_per_pass"] = 1e3 * simulateSeconds / passes;
  state.counters["raw_ms_per_pass"] = 1e3 * rawSeconds / passes;
  state.counters["simulate_us_per_body"] = 1e6 * simulateSeconds / passes / n;
  state.counters["raw_us_per_body"] = 1e6 * rawSeconds / passes / n;
  state.counters["ratio"] = rawSeconds > 0.0 ? simulateSeconds / rawSeconds : 0.0;
}
// Fixed passes so that both sides see the bodies over the same stretch of their fall.
BENCHMARK(SimulatePass)->Arg(100)->Arg(1000)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
