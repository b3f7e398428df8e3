// Fracturing a 20k-face sphere into Voronoi cells, serially and on all cores.
//
// BM_Fracture times one modify pass (engine made outside the timing) and
// reports the time per fragment. BM_FractureSpeedup runs the same pass
// serially and in parallel and reports the speed-up against the bound that
// the chunking sets: every chunk ends in a serial collect, so a chunk can
// finish no sooner than its slowest element; the bound is the sum of all
// element times over the sum of each chunk's slowest element time. It also
// checks that both runs give the same mesh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "IQVShatter.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "base/parallel.h"
#include "support/host_fixtures.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

const Mesh& sphere20k() {
  static const Mesh m = qvtest::MakeHostSphere(101, 100, 1.0f);  // 19800 faces
  return m;
}

Api::Handle engineFor(int cells) {
  Mesh m = sphere20k();
  Api::Handle h = Api::New(m, 0, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
  Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
  Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, 3, v, 0);
  return h;
}

double runPass(Api::Handle& h, bool serial) {
  Interval valid = FOREVER;
  if (serial) Quarvex::parallelSectionActive.store(true);
  const auto t0 = std::chrono::steady_clock::now();
  Api::Modify(h, 0, valid);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (serial) Quarvex::parallelSectionActive.store(false);
  return s;
}

bool sameMesh(const Quarvex::QVMesh& a, const Quarvex::QVMesh& b) {
  if (a.verts.size() != b.verts.size() || a.faces.size() != b.faces.size()) return false;
  for (std::size_t i = 0; i < a.verts.size(); ++i)
    if (!(a.verts[i].pos == b.verts[i].pos)) return false;
  for (std::size_t i = 0; i < a.faces.size(); ++i)
    if (a.faces[i].v != b.faces[i].v || a.faces[i].flags != b.faces[i].flags) return false;
  return true;
}

void BM_Fracture(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const bool serial = state.range(1) == 0;
  int fragments = 0;
  double total = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    Api::Handle h = engineFor(cells);
    state.ResumeTiming();
    total += runPass(h, serial);
    fragments = h->fragmentState().fragmentCount;
  }
  state.counters["fragments"] = fragments;
  state.counters["s_per_fragment"] = total / static_cast<double>(state.iterations()) / std::max(fragments, 1);
}

void BM_FractureSpeedup(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  double serialTime = 0.0, parallelTime = 0.0, bound = 0.0;
  bool identical = true;
  for (auto _ : state) {
    Api::Handle hs = engineFor(cells);
    std::vector<double> times;
    hs->setElementTimes(&times);
    serialTime = runPass(hs, true);
    hs->setElementTimes(nullptr);
    double sum = 0.0, sumOfSlowest = 0.0;
    int begin = 0;
    for (int end : hs->fragmentState().chunkEnds) {
      double slowest = 0.0;
      for (int e = begin; e < end; ++e) {
        sum += times[static_cast<std::size_t>(e)];
        slowest = std::max(slowest, times[static_cast<std::size_t>(e)]);
      }
      sumOfSlowest += slowest;
      begin = end;
    }
    bound = sumOfSlowest > 0.0 ? sum / sumOfSlowest : 1.0;
    Api::Handle hp = engineFor(cells);
    parallelTime = runPass(hp, false);
    identical = identical && sameMesh(hs->fragmentState().fragmentMesh, hp->fragmentState().fragmentMesh);
  }
  const double speedup = serialTime / parallelTime;
  state.counters["serial_s"] = serialTime;
  state.counters["parallel_s"] = parallelTime;
  state.counters["speedup"] = speedup;
  state.counters["batching_bound"] = bound;
  state.counters["speedup_over_bound"] = speedup / std::min(bound, static_cast<double>(Quarvex::schedulerInit().maxConcurrency()));
  state.counters["identical"] = identical ? 1 : 0;
}

}  // namespace

BENCHMARK(BM_Fracture)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}})
    ->ArgNames({"cells", "parallel"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FractureSpeedup)->Arg(100)->Arg(1000)->Arg(5000)->ArgName("cells")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
