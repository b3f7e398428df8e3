// The engine's creation and deletion as the fracture demo makes them: a UV
// sphere read from an OBJ file (as the user's input comes), `New` on a fresh
// copy of it, then `Delete`. Each iteration times, in turn, the parallel path
// and the serial one (every loop of the library on the calling thread), so a
// slower spell of the shared machine falls on both; each reports its fastest.
// Reported: creation and deletion times on both paths, creation's time per
// triangle and speed-up over one thread, and for the fastest parallel
// creation the cores it kept busy (process CPU time over wall time) and the
// page faults it took.
//
// The cases: the 20,224-triangle sphere and the 1,006,200-triangle one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "IQVShatter.h"
#include "base/parallel.h"
#include "host/mesh.h"
#include "host/obj_io.h"
#include "side_by_side.h"
#include "support/host_fixtures.h"

namespace Api = Quarvex::IQVShatter;

namespace {

rusage usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u;
}

double cpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

Mesh readSphere(int rings, int segments) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("qv_bench_create_" + std::to_string(::getpid()) + "_" + std::to_string(segments) + ".obj"))
                               .string();
  host::WriteObj(qvtest::MakeHostSphere(rings, segments, 1.0f), path);
  Mesh mesh = host::ReadObj(path).mesh;
  std::filesystem::remove(path);
  return mesh;
}

void BM_EngineCreate(benchmark::State& state) {
  const int rings = static_cast<int>(state.range(0)), segments = static_cast<int>(state.range(1));
  const Mesh source = readSphere(rings, segments);
  qvbench::Fastest create[2], remove[2];
  long faults = 0;
  double cores = 0.0;
  // Returns the parallel creation's time.
  auto run = [&](bool serial) {
    Mesh input = source;  // New gives the host mesh its normals
    if (serial) Quarvex::parallelSectionActive.store(true);
    Api::Handle h(nullptr, Api::Delete);
    const rusage u0 = usage();
    const double wall = create[serial].time([&] { h = Api::New(input, 0, true); });
    if (!serial && wall <= create[0].seconds()) {
      const rusage u1 = usage();
      faults = u1.ru_minflt - u0.ru_minflt;
      cores = (cpuSeconds(u1) - cpuSeconds(u0)) / wall;
    }
    remove[serial].time([&] { h.reset(); });
    if (serial) Quarvex::parallelSectionActive.store(false);
    return wall;
  };
  for (auto _ : state) {
    const double wall = run(false);
    run(true);
    state.SetIterationTime(wall);
  }
  const double faces = source.getNumFaces();
  state.counters["triangles"] = faces;
  state.counters["create_ms"] = create[0].ms();
  state.counters["create_serial_ms"] = create[1].ms();
  state.counters["create_ns_per_triangle"] = 1e9 * create[0].seconds() / faces;
  state.counters["create_speedup"] = qvbench::ratio(create[1].seconds(), create[0].seconds());
  state.counters["create_cores_busy"] = cores;
  state.counters["create_page_faults"] = static_cast<double>(faults);
  state.counters["delete_ms"] = remove[0].ms();
  state.counters["delete_serial_ms"] = remove[1].ms();
}

}  // namespace

BENCHMARK(BM_EngineCreate)
    ->ArgNames({"rings", "segments"})
    ->Args({80, 128})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCreate)
    ->ArgNames({"rings", "segments"})
    ->Args({560, 900})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
