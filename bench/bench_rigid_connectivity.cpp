// The connectivity engine's connection search over a brick wall: face
// patches and the pair test By Mesh. Every iteration runs it on every core,
// on four threads and on one, in turn, and then the bound: the pairs of
// bodies whose boxes (grown by the search's extend) touch, found by one sort
// and sweep along the widest axis over boxes taken from the bodies' vertices, the
// candidates any search must at least find. Reported: the three times, the
// speed-up of every core over one thread, time per body, and the bound's
// time and pairs beside the links found.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <climits>
#include <thread>
#include <vector>

#include <glm/common.hpp>

#include "connectivity/connectivity.h"
#include "side_by_side.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"
#include "simulation/shapes.h"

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

struct BodyBox {
  glm::vec3 lo, hi;
};

// The bound: boxes from each body's vertices, sorted along the axis where
// they spread widest, swept.
std::size_t touchingBoxPairs(const std::vector<std::vector<int>>& bodyVertices, const std::vector<float>& verts,
                             float extend, std::vector<BodyBox>& boxes) {
  boxes.resize(bodyVertices.size());
  for (std::size_t b = 0; b < bodyVertices.size(); ++b) {
    glm::vec3 lo(INFINITY), hi(-INFINITY);
    for (int v : bodyVertices[b]) {
      const glm::vec3 p(verts[3 * static_cast<std::size_t>(v)], verts[3 * static_cast<std::size_t>(v) + 1],
                        verts[3 * static_cast<std::size_t>(v) + 2]);
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    boxes[b] = {lo - extend, hi + extend};
  }
  glm::vec3 lo(INFINITY), hi(-INFINITY);
  for (const BodyBox& b : boxes) {
    lo = glm::min(lo, b.lo);
    hi = glm::max(hi, b.hi);
  }
  const glm::vec3 spread = hi - lo;
  const int a = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
  std::sort(boxes.begin(), boxes.end(), [a](const BodyBox& p, const BodyBox& q) { return p.lo[a] < q.lo[a]; });
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j].lo[a] <= boxes[i].hi[a]; ++j)
      pairs += boxes[i].lo.x <= boxes[j].hi.x && boxes[j].lo.x <= boxes[i].hi.x && boxes[i].lo.y <= boxes[j].hi.y &&
               boxes[j].lo.y <= boxes[i].hi.y && boxes[i].lo.z <= boxes[j].hi.z && boxes[j].lo.z <= boxes[i].hi.z;
  return pairs;
}

// range(0) bricks.
void ConnectionSearch(benchmark::State& state) {
  QV_BT_MeshController controller(nullptr);
  controller.inputMesh = BrickWall(static_cast<int>(state.range(0)));
  controller.intSettings.set(ControllerKey::BodyCount, INT_MAX);
  controller.prepare(0.0f, 1.0f);
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  QV_BT_Connectivity record;
  record.intSettings.set(ConnectivityKey::ConnectivityType, 1);
  std::size_t links = 0;
  const auto search = [&](int threads) {
    tbb::global_control workers(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    return qvbench::Fastest().time([&] {
      record.bodies = controller.bodies.pointers();
      record.buildFacePatches(0.0f, 1.0f);
      std::vector<QV_BT_BodyGroup> groups;
      std::vector<QV_BT_LinkMap> linkMaps;
      record.findConnections(groups, linkMaps);
      links = 0;
      for (const QV_BT_LinkMap& m : linkMaps) links += m.size();
      benchmark::DoNotOptimize(groups.data());
    });
  };
  std::vector<std::vector<int>> bodyVertices;
  for (QV_BT_Body* body : controller.bodies) {
    std::vector<int>& ids = bodyVertices.emplace_back();
    QV_BT_CompoundShape* compound = body->compound();
    for (int c = 0; c < compound->getNumChildShapes(); ++c)
      if (const QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound->getChildShape(c)))
        ids.insert(ids.end(), child->vertexIds.begin(), child->vertexIds.end());
  }
  const float extend = record.floatSetting(ConnectivityKey::Extend);
  std::vector<BodyBox> boxes;
  std::size_t pairs = 0;
  qvbench::Fastest all, four, one, bound;
  for (auto _ : state) {
    const double s = search(cores);
    all.keep(s);
    state.SetIterationTime(s);
    four.keep(search(4));
    one.keep(search(1));
    bound.time([&] { pairs = touchingBoxPairs(bodyVertices, controller.currentMesh.geometry.verts, extend, boxes); });
  }
  const double bodies = static_cast<double>(state.range(0));
  state.counters["threads"] = cores;
  state.counters["links"] = static_cast<double>(links);
  state.counters["ms"] = all.ms();
  state.counters["us_per_body"] = all.us() / bodies;
  state.counters["four_threads_ms"] = four.ms();
  state.counters["one_thread_ms"] = one.ms();
  state.counters["speed-up"] = qvbench::ratio(one.seconds(), all.seconds());
  state.counters["box_sweep_ms"] = bound.ms();
  state.counters["box_sweep_pairs"] = static_cast<double>(pairs);
  state.counters["ratio_to_box_sweep"] = qvbench::ratio(all.seconds(), bound.seconds());
}

}  // namespace

BENCHMARK(ConnectionSearch)->Arg(500)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ConnectionSearch)->Arg(2000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
