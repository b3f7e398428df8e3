// Reading a Wavefront OBJ file: time per file and the heap the read holds at
// its peak, against the file's size. The file is a UV sphere as exporters
// write it (six decimals, texture coordinates and normals on every corner).
// Then the cut of the read mesh into parts, one per group, as the import
// makes them: the time per face, for few and for many parts.
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/obj_io.h"
#include "mesh_parts.h"

namespace {

// Every heap block of the process, counted by its usable size.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const std::size_t now = g_live.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void uncounted(void* p) {
  if (!p) return;
  g_live.fetch_sub(malloc_usable_size(p));
  std::free(p);
}

// A sphere of segments x rings quads as an OBJ file; returns its path.
std::string write_sphere(int segments, int rings) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_bench_sphere_" + std::to_string(::getpid()) + ".obj")).string();
  std::ofstream out(path, std::ios::binary);
  char line[256];
  for (int r = 0; r <= rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double th = std::numbers::pi * r / rings, ph = 2.0 * std::numbers::pi * s / segments;
      const double x = std::sin(th) * std::cos(ph), y = std::sin(th) * std::sin(ph), z = std::cos(th);
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvt %.6f %.6f\nvn %.6f %.6f %.6f\n", x, y, z,
                    double(s) / segments, double(r) / rings, x, y, z);
      out << line;
    }
  auto at = [&](int r, int s) { return 1 + r * segments + (s % segments); };
  for (int r = 0; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b,
                    b, c, c, c, a, a, a, c, c, c, d, d, d);
      out << line;
    }
  return path;
}

void BM_ReadObj(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const std::string path = write_sphere(segments, segments / 2);
  const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
  std::size_t faces = 0, peak = 0;
  for (auto _ : state) {
    const std::size_t base = g_live.load();
    g_peak = base;
    host::ObjScene scene = host::ReadObj(path);
    peak = std::max(peak, g_peak.load() - base);
    faces = static_cast<std::size_t>(scene.mesh.getNumFaces());
    benchmark::DoNotOptimize(scene);
  }
  std::filesystem::remove(path);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_per_file_byte"] = static_cast<double>(peak) / file_bytes;
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["ns_per_face"] =
      benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<std::int64_t>(file_bytes) * state.iterations());
}
BENCHMARK(BM_ReadObj)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

// Cutting the 1000-segment sphere read from OBJ into parts, as the import
// makes one node per group: bands of faces, 10 to 10,000 of them. The time
// per face stays the same however many parts there are.
void BM_SplitIntoGroups(benchmark::State& state) {
  static const host::ObjScene scene = [] {
    const std::string path = write_sphere(1000, 500);
    host::ObjScene s = host::ReadObj(path);
    std::filesystem::remove(path);
    return s;
  }();
  const int parts = static_cast<int>(state.range(0));
  const int faces = scene.mesh.getNumFaces();
  std::vector<std::vector<int>> groups(static_cast<std::size_t>(parts));
  for (int f = 0; f < faces; ++f) groups[static_cast<std::size_t>(static_cast<long>(f) * parts / faces)].push_back(f);
  for (auto _ : state)
    for (const std::vector<int>& g : groups) benchmark::DoNotOptimize(qvhost::ExtractFaces(scene.mesh, g));
  state.counters["faces"] = faces;
  state.counters["ns_per_face"] =
      benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SplitIntoGroups)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }

BENCHMARK_MAIN();
