// The connectivity engine's connection search over a brick wall: face
// patches and the pair test By Mesh, on one thread and on every core.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <climits>
#include <thread>

#include "connectivity/connectivity.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"

namespace {

using namespace Quarvex;

// Bricks 2 x 1 x 1 in rows of 25, every other row offset by half a brick.
QV_BT_Mesh BrickWall(int bricks) {
  static const float corners[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}};
  static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  QV_BT_Mesh mesh;
  for (int k = 0; k < bricks; ++k) {
    const int row = k / 25, column = k % 25;
    const int base = mesh.geometry.vertexCount();
    for (const auto& c : corners) {
      const float p[3] = {c[0] + 2.0f * column + (row % 2 ? 1.0f : 0.0f), c[1], c[2] + row};
      mesh.geometry.verts.insert(mesh.geometry.verts.end(), p, p + 3);
    }
    for (const auto& f : faces) {
      for (int corner : f) mesh.geometry.faces.push_back(base + corner);
      mesh.faceInfo.push_back(QV_BT_FaceInfo{});
    }
  }
  return mesh;
}

// range(0) bricks; range(1) threads, 0 for every core.
void ConnectionSearch(benchmark::State& state) {
  QV_BT_MeshController controller(nullptr);
  controller.inputMesh = BrickWall(static_cast<int>(state.range(0)));
  controller.intSettings.set(ControllerKey::BodyCount, INT_MAX);
  controller.prepare(0.0f, 1.0f);
  const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                         : static_cast<int>(std::thread::hardware_concurrency());
  tbb::global_control workers(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  QV_BT_Connectivity record;
  record.intSettings.set(ConnectivityKey::ConnectivityType, 1);
  std::size_t links = 0;
  for (auto _ : state) {
    record.bodies = controller.bodies.pointers();
    record.buildFacePatches(0.0f, 1.0f);
    std::vector<QV_BT_BodyGroup> groups;
    std::vector<QV_BT_LinkMap> linkMaps;
    record.findConnections(groups, linkMaps);
    links = 0;
    for (const QV_BT_LinkMap& m : linkMaps) links += m.size();
    benchmark::DoNotOptimize(groups.data());
  }
  state.counters["threads"] = threads;
  state.counters["links"] = static_cast<double>(links);
  state.counters["time per body"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(ConnectionSearch)
    ->Args({500, 1})
    ->Args({500, 4})
    ->Args({500, 0})
    ->Args({2000, 1})
    ->Args({2000, 4})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
