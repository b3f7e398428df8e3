// The crack pass on a fractured mesh of about 100,000 faces, overlap test
// on (every inner face a candidate, the coincident pairs removed), weld on,
// in one run beside the bare Mesh -> MNMesh -> Mesh round trip and the
// fragmenting pass that made the mesh. Reports the faces, each median time,
// the pass's time per face, the peak memory of one pass, the faces removed
// and the ratio of the pass to the round trip (the target is at most 4),
// both for a first pass, which builds the per-object tables of face centres
// and normals, and for a later one, which finds them built; and the first
// pass on one worker, its ratio and the speed-up of all workers over it,
// which tell the pass's own work from the machine's load. The peak comes
// from an untimed pass of its own, after the allocator has handed its free
// pages back, so that the timed passes and the round trips run alike on a
// heap in use.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <tbb/global_control.h>

#include "IQVShatter.h"
#include "host/mesh.h"
#include "host/mnmesh.h"
#include "pass/crack_pass.h"
#include "peak_memory.h"
#include "support/host_fixtures.h"
#include "voronoi_cells.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

template <class F>
double timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_CrackPass(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const int passes = static_cast<int>(state.range(1));
  Mesh sphere = qvtest::MakeHostSphere(80, 128, 100.0f);
  Mesh fractured;
  double fragmentTime = 0.0, roundTrip = 0.0, pass = 0.0, warmPass = 0.0, serialPass = 0.0, peak = 0.0;
  int removed = 0;
  for (auto _ : state) {
    Api::Handle h = Api::New(sphere, 0, true);
    qvbench::setVoronoiCells(h, cells, 3);
    fragmentTime = timed([&] {
      Interval valid = FOREVER;
      Api::Modify(h, 0, valid);
      Api::GetFinalMesh(h, fractured);
    });
    std::vector<double> trips, runs, warm, serial;
    qvCracksData tables;
    tables.Rebuild(MNMesh(fractured), FOREVER);
    QVCracks::CrackSettings s;
    s.weld = true;
    auto firstPass = [&](Mesh& out) {
      MNMesh mesh(fractured);
      qvCracksData cache;
      cache.Rebuild(mesh, FOREVER);
      removed = QVCracks::RunCrackPass(mesh, cache, s, Matrix3()).removed;
      mesh.OutToTri(out);
      QVCracks::ApplyStackSelection(out, s.stackSelection);
    };
    {
      Mesh out;
      qvbench::resetPeakMemory();
      firstPass(out);
      peak = qvbench::peakMemoryMB();
    }
    for (int k = 0; k < passes; ++k) {
      Mesh out;
      trips.push_back(timed([&] {
        MNMesh mesh(fractured);
        mesh.OutToTri(out);
      }));
      runs.push_back(timed([&] { firstPass(out); }));
      {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        serial.push_back(timed([&] { firstPass(out); }));
      }
      warm.push_back(timed([&] {
        MNMesh mesh(fractured);
        if (!tables.Holds(0, mesh)) tables.Rebuild(mesh, FOREVER);
        QVCracks::RunCrackPass(mesh, tables, s, Matrix3());
        mesh.OutToTri(out);
        QVCracks::ApplyStackSelection(out, s.stackSelection);
      }));
    }
    warmPass = median(warm);
    roundTrip = median(trips);
    pass = median(runs);
    serialPass = median(serial);
    state.SetIterationTime(pass);
  }
  state.counters["faces"] = fractured.getNumFaces();
  state.counters["selected"] = fractured.faceSel.NumberSet();
  state.counters["pairs_removed"] = removed;
  state.counters["fragment_s"] = fragmentTime;
  state.counters["round_trip_ms"] = 1000.0 * roundTrip;
  state.counters["pass_ms"] = 1000.0 * pass;
  state.counters["pass_us_per_face"] = 1e6 * pass / std::max(1, fractured.getNumFaces());
  state.counters["peak_MB"] = peak;
  state.counters["pass_over_round_trip"] = pass / std::max(roundTrip, 1e-12);
  state.counters["later_pass_ms"] = 1000.0 * warmPass;
  state.counters["later_pass_over_round_trip"] = warmPass / std::max(roundTrip, 1e-12);
  state.counters["one_worker_pass_ms"] = 1000.0 * serialPass;
  state.counters["one_worker_pass_over_round_trip"] = serialPass / std::max(roundTrip, 1e-12);
  state.counters["speedup"] = serialPass / std::max(pass, 1e-12);
}

}  // namespace

BENCHMARK(BM_CrackPass)->ArgNames({"cells", "passes"})->Args({1500, 5})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
