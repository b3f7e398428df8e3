// The Rigid mesh controller's hot paths outside the Bullet world: preparing
// an object's pieces and bodies, rebuilding its mesh at a frame from the
// recorded keys, and writing and reading its scene blob.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "simulation/mesh_controller.h"

namespace {

using namespace Quarvex;

// n separate unit cubes on a grid, with a map channel and specified normals.
QV_BT_Mesh CubeGrid(int n) {
  static const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  QV_BT_Mesh mesh;
  QV_BT_MapChannel& uv = mesh.channels[1];
  QV_BT_MapChannel& normals = mesh.channels[QV_BT_Mesh::kNormalsChannel];
  for (int k = 0; k < n; ++k) {
    const int base = mesh.geometry.vertexCount();
    for (const auto& c : corners) {
      const float p[3] = {c[0] + 2.0f * (k % 32), c[1] + 2.0f * (k / 32), c[2]};
      mesh.geometry.verts.insert(mesh.geometry.verts.end(), p, p + 3);
      uv.verts.insert(uv.verts.end(), p, p + 3);
    }
    for (const auto& f : faces) {
      for (int corner : f) {
        mesh.geometry.faces.push_back(base + corner);
        uv.faces.push_back(base + corner);
        normals.faces.push_back(normals.vertexCount());
      }
      normals.verts.insert(normals.verts.end(), {0.0f, 0.0f, 1.0f});
      mesh.faceInfo.push_back(QV_BT_FaceInfo{});
    }
  }
  return mesh;
}

// A prepared controller whose every body has a key per frame over 100 frames.
struct Recorded {
  explicit Recorded(int cubes) : controller(nullptr) {
    controller.inputMesh = CubeGrid(cubes);
    controller.prepare(0.0f, 1.0f);
    for (std::size_t i = 0; i < controller.bodies.size(); ++i)
      for (int frame = 0; frame <= 100; ++frame) {
        QV_BT_TrackKey key;
        key.transform = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.1f * frame)),
                                    0.01f * frame * float(i % 7), glm::vec3(0, 1, 0));
        controller.bodies[i]->track.setKey(static_cast<float>(frame), key);
      }
  }
  QV_BT_MeshController controller;
};

void Prepare(benchmark::State& state) {
  const QV_BT_Mesh mesh = CubeGrid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    QV_BT_MeshController controller(nullptr);
    controller.inputMesh = mesh;
    controller.prepare(0.0f, 1.0f);
    benchmark::DoNotOptimize(controller.bodies.begin());
  }
  state.counters["pieces"] = static_cast<double>(state.range(0));
  state.counters["time per piece"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void MeshAtFrame(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  float frame = 0.5f;
  for (auto _ : state) {
    recorded.controller.buildMeshAtFrame(frame);
    frame = frame > 99.0f ? 0.5f : frame + 1.0f;
    benchmark::DoNotOptimize(recorded.controller.outputMesh.geometry.verts.data());
  }
  state.counters["time per vertex"] = benchmark::Counter(
      static_cast<double>(recorded.controller.currentMesh.geometry.vertexCount()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BlobWrite(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<char> blob;
    recorded.controller.serialize(blob);
    bytes = blob.size();
    benchmark::DoNotOptimize(blob.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["blob bytes"] = static_cast<double>(bytes);
}

void BlobRead(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  std::vector<char> blob;
  recorded.controller.serialize(blob);
  for (auto _ : state) {
    QV_BT_MeshController back(nullptr);
    if (back.deserialize(blob.data(), blob.size()) != BlobReadResult::Ok) state.SkipWithError("blob refused");
    benchmark::DoNotOptimize(back.pendingBodies.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}

}  // namespace

BENCHMARK(Prepare)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(MeshAtFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BlobWrite)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BlobRead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
