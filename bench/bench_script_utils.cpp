// Utils.getVectorArray: the velocity field at 10,000 node positions from
// 10,000 particles, the loop on one thread and on all of them in one run,
// and the whole script call (arguments copied out of their arrays, the
// parallel loop, the result array). Reported: each time, the time per
// distance test (nodes x particles of them), the parallel speed-up (target:
// at least 4 on 8 cores) and the number of threads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>

#include "host/mxs_value.h"
#include "host/plugin.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"
#include "interfaces/vector_array.h"

using namespace Kzt::Max;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::vector<Point3> RandomPoints(std::size_t n, std::mt19937& rng, float extent) {
  std::uniform_real_distribution<float> u(-extent, extent);
  std::vector<Point3> out(n);
  for (Point3& p : out) p = Point3(u(rng), u(rng), u(rng));
  return out;
}

void BM_VectorArray(benchmark::State& state) {
  const auto nodes = static_cast<std::size_t>(state.range(0));
  const auto particles = static_cast<std::size_t>(state.range(1));
  SetMxsModule(host::ProcessModule());
  std::mt19937 rng(11);
  const std::vector<Point3> at = RandomPoints(particles, rng, 50.0f);
  const std::vector<Point3> vel = RandomPoints(particles, rng, 1.0f);
  const std::vector<Point3> where = RandomPoints(nodes, rng, 50.0f);
  const float dist = 10.0f, mult = -1.0f;
  const double tests = static_cast<double>(nodes) * static_cast<double>(particles);

  double serialS = 0.0, parallelS = 0.0, callS = 0.0;
  for (auto _ : state) {
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      const auto t0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(ComputeVectorArray(at, vel, where, dist, mult, VectorLoop::Serial));
      serialS = Seconds(t0);
    }
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ComputeVectorArray(at, vel, where, dist, mult, VectorLoop::Parallel));
    parallelS = Seconds(t0);

    host::ValueScope scope;
    auto* p = new Array(static_cast<int>(particles));
    auto* v = new Array(static_cast<int>(particles));
    auto* n = new Array(static_cast<int>(nodes));
    for (std::size_t i = 0; i < particles; ++i) {
      p->append(new Point3Value(at[i]));
      v->append(new Point3Value(vel[i]));
    }
    for (const Point3& w : where) n->append(new Point3Value(w));
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(UtilsInterface().getVectorArray(p, v, n, dist, mult));
    callS = Seconds(t0);
    state.SetIterationTime(parallelS);
  }
  state.counters["threads"] = tbb::info::default_concurrency();
  state.counters["serial_s"] = serialS;
  state.counters["parallel_s"] = parallelS;
  state.counters["speedup"] = serialS / parallelS;
  state.counters["serial_ns_per_test"] = 1e9 * serialS / tests;
  state.counters["parallel_ns_per_test"] = 1e9 * parallelS / tests;
  state.counters["script_call_s"] = callS;
}

}  // namespace

BENCHMARK(BM_VectorArray)
    ->ArgNames({"nodes", "particles"})
    ->Args({10000, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
