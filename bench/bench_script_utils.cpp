// Utils.getVectorArray: the velocity field at 10,000 node positions from
// 10,000 particles, beside a plain loop computing the same field on the same
// inputs, each on one thread and on all of them, taking turns in one run;
// and the whole script call (arguments copied out of their arrays, the
// parallel loop, the result array). Reported: each time, the time per
// distance test (nodes x particles of them), the speed-ups over one thread
// (target: at least 4 on 8 cores), the ratios to the plain loop, the number
// of threads, and whether the plain loop's field equals ours bit for bit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include "host/mxs_value.h"
#include "host/plugin.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"
#include "interfaces/vector_array.h"
#include "side_by_side.h"

using namespace Kzt::Max;

namespace {

std::vector<Point3> RandomPoints(std::size_t n, std::mt19937& rng, float extent) {
  std::uniform_real_distribution<float> u(-extent, extent);
  std::vector<Point3> out(n);
  for (Point3& p : out) p = Point3(u(rng), u(rng), u(rng));
  return out;
}

// The peer: what any implementation does, written plainly on the
// coordinates. Per node and particle one distance (the same float operations
// in the same order), and for those nearer than dist the weighted velocity
// summed; then the average and the multiplier. Nodes [begin, end).
void PlainField(const std::vector<Point3>& at, const std::vector<Point3>& vel, const std::vector<Point3>& where,
                float dist, float mult, std::size_t begin, std::size_t end, std::vector<Point3>& out) {
  const float scale = std::fabs(mult);
  for (std::size_t i = begin; i < end; ++i) {
    const float nx = where[i].x, ny = where[i].y, nz = where[i].z;
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    int count = 0;
    for (std::size_t j = 0; j < at.size(); ++j) {
      const float dx = at[j].x - nx, dy = at[j].y - ny, dz = at[j].z - nz;
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (d < dist) {
        const float w = d / dist;
        sx += vel[j].x * w;
        sy += vel[j].y * w;
        sz += vel[j].z * w;
        ++count;
      }
    }
    if (mult < 0.0f && count > 2) {
      const auto c = static_cast<float>(count);
      sx /= c;
      sy /= c;
      sz /= c;
    }
    out[i] = Point3(sx * scale, sy * scale, sz * scale);
  }
}

bool SameField(const std::vector<Point3>& a, const std::vector<Point3>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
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

  qvbench::Fastest serial, parallel, plainSerial, plainParallel, call;
  std::vector<Point3> ours, oursSerial, plain(nodes), plainOne(nodes);
  for (auto _ : state) {
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      serial.time([&] { oursSerial = ComputeVectorArray(at, vel, where, dist, mult, VectorLoop::Serial); });
    }
    const double s = parallel.time([&] { ours = ComputeVectorArray(at, vel, where, dist, mult, VectorLoop::Parallel); });
    plainSerial.time([&] { PlainField(at, vel, where, dist, mult, 0, nodes, plainOne); });
    plainParallel.time([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nodes), [&](const tbb::blocked_range<std::size_t>& r) {
        PlainField(at, vel, where, dist, mult, r.begin(), r.end(), plain);
      });
    });

    host::ValueScope scope;
    auto* p = new Array(static_cast<int>(particles));
    auto* v = new Array(static_cast<int>(particles));
    auto* n = new Array(static_cast<int>(nodes));
    for (std::size_t i = 0; i < particles; ++i) {
      p->append(new Point3Value(at[i]));
      v->append(new Point3Value(vel[i]));
    }
    for (const Point3& w : where) n->append(new Point3Value(w));
    call.time([&] { benchmark::DoNotOptimize(UtilsInterface().getVectorArray(p, v, n, dist, mult)); });
    state.SetIterationTime(s);
  }
  const bool same = SameField(ours, oursSerial) && SameField(ours, plain) && SameField(ours, plainOne);
  if (!same) state.SkipWithError("the plain loop's field differs from ours");
  state.counters["threads"] = tbb::info::default_concurrency();
  state.counters["same_field"] = same ? 1.0 : 0.0;
  state.counters["serial_s"] = serial.seconds();
  state.counters["parallel_s"] = parallel.seconds();
  state.counters["speedup"] = qvbench::ratio(serial.seconds(), parallel.seconds());
  state.counters["serial_ns_per_test"] = 1e9 * serial.seconds() / tests;
  state.counters["parallel_ns_per_test"] = 1e9 * parallel.seconds() / tests;
  state.counters["plain_serial_s"] = plainSerial.seconds();
  state.counters["plain_parallel_s"] = plainParallel.seconds();
  state.counters["plain_speedup"] = qvbench::ratio(plainSerial.seconds(), plainParallel.seconds());
  state.counters["plain_serial_ns_per_test"] = 1e9 * plainSerial.seconds() / tests;
  state.counters["plain_parallel_ns_per_test"] = 1e9 * plainParallel.seconds() / tests;
  state.counters["serial_over_plain"] = qvbench::ratio(serial.seconds(), plainSerial.seconds());
  state.counters["parallel_over_plain"] = qvbench::ratio(parallel.seconds(), plainParallel.seconds());
  state.counters["script_call_s"] = call.seconds();
  state.counters["call_over_parallel"] = qvbench::ratio(call.seconds(), parallel.seconds());
}

}  // namespace

BENCHMARK(BM_VectorArray)
    ->ArgNames({"nodes", "particles"})
    ->Args({10000, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

BENCHMARK_MAIN();
