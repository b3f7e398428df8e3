// Reading a Wavefront OBJ file: time per file and the heap the read holds at
// its peak, against the file's size. The file is a UV sphere as exporters
// write it (six decimals, texture coordinates and normals on every corner).
// Then the cut of the read mesh into parts, one per group, as the import
// makes them: the time per face, for few and for many parts.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include <tbb/global_control.h>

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

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A plain read of the file's bytes through a buffer of the reader's size:
// the bound for reading it.
double fread_seconds(const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::vector<char> buffer(std::size_t{1} << 20);
  std::size_t total = 0;
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) total += n;
  std::fclose(f);
  benchmark::DoNotOptimize(total);
  return seconds_since(t0);
}

// A plain write of the same bytes: the bound for writing them.
double fwrite_seconds(const std::string& text, const std::string& path) {
  const auto t0 = std::chrono::steady_clock::now();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return seconds_since(t0);
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Reading and writing the 1M-triangle sphere as the fracture demo leaves it
// (1000 groups, no channels), each beside a plain fread / fwrite of the
// same bytes in the same run, and their ratios (the target is at most 3).
// Medians of seven; the read on one core too (median of three), for its
// speed-up.
void BM_ObjAgainstPlainIo(benchmark::State& state) {
  const int segments = 900, rings = 560;
  Mesh mesh;
  {
    const std::string path = write_sphere(segments, rings);
    mesh = host::ReadObj(path).mesh;
    std::filesystem::remove(path);
  }
  mesh.setNumMaps(1);
  mesh.ClearSpecifiedNormals();
  std::vector<int> groups(static_cast<std::size_t>(mesh.getNumFaces()));
  std::vector<std::string> names(1000);
  for (std::size_t f = 0; f < groups.size(); ++f) groups[f] = static_cast<int>(f * names.size() / groups.size());
  for (std::size_t g = 0; g < names.size(); ++g) names[g] = "fragment_" + std::to_string(g);
  host::ObjWriteOptions options;
  options.faceGroups = groups;
  options.groupNames = names;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_bench_io_" + std::to_string(::getpid()) + ".obj")).string();
  const std::string plain = path + ".plain";
  std::vector<double> write, fwrite, read, fread;
  for (auto _ : state) {
    for (int run = 0; run < 7; ++run) {
      auto t0 = std::chrono::steady_clock::now();
      host::WriteObj(mesh, path, options);
      write.push_back(seconds_since(t0));
      const std::string text = host::WriteObjText(mesh, options);
      fwrite.push_back(fwrite_seconds(text, plain));
      // Up to the scene in hand; freeing it comes after, as fread leaves nothing to free.
      t0 = std::chrono::steady_clock::now();
      {
        const host::ObjScene scene = host::ReadObj(path);
        read.push_back(seconds_since(t0));
        benchmark::DoNotOptimize(scene);
      }
      fread.push_back(fread_seconds(path));
    }
    state.SetIterationTime(median_of(write) + median_of(read));
  }
  // The read on one core, for its speed-up on all of them.
  std::vector<double> serial;
  {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    for (int run = 0; run < 3; ++run) {
      const auto t0 = std::chrono::steady_clock::now();
      const host::ObjScene scene = host::ReadObj(path);
      serial.push_back(seconds_since(t0));
      benchmark::DoNotOptimize(scene);
    }
  }
  const double bytes = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
  std::filesystem::remove(plain);
  state.counters["file_MB"] = bytes / 1e6;
  state.counters["faces"] = mesh.getNumFaces();
  state.counters["write_s"] = median_of(write);
  state.counters["fwrite_s"] = median_of(fwrite);
  state.counters["write_per_fwrite"] = median_of(write) / median_of(fwrite);
  state.counters["read_s"] = median_of(read);
  state.counters["fread_s"] = median_of(fread);
  state.counters["read_per_fread"] = median_of(read) / median_of(fread);
  state.counters["read_1thread_s"] = median_of(serial);
  state.counters["read_speedup"] = median_of(serial) / median_of(read);
}
BENCHMARK(BM_ObjAgainstPlainIo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// A large binary file with a NUL byte at byte 70 and no line break after
// it: the reader refuses it at its first read buffer. The heap at its peak
// beside that buffer (1 MB), and the time beside a plain read of the whole file.
void BM_RefuseBinaryFile(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_bench_binary_" + std::to_string(::getpid()) + ".obj")).string();
  {
    std::string head = "# exported\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    head.resize(70, 'x');
    std::string block(std::size_t{1} << 20, 'y');
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(head.data(), 1, head.size(), f);
    std::fputc('\0', f);
    for (std::size_t done = 71; done < size; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
    std::fclose(f);
  }
  std::size_t peak = 0;
  double refuse = 0.0;
  bool refused = false;
  for (auto _ : state) {
    const std::size_t base = g_live.load();
    g_peak = base;
    const auto t0 = std::chrono::steady_clock::now();
    try {
      host::ReadObj(path);
    } catch (const host::ObjError&) {
      refused = true;
    }
    refuse = seconds_since(t0);
    peak = g_peak.load() - base;
    state.SetIterationTime(refuse);
  }
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["refused"] = refused;
  state.counters["refuse_s"] = refuse;
  state.counters["fread_whole_s"] = fread_seconds(path);
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["read_buffer_MB"] = 1.048576;
  std::filesystem::remove(path);
}
BENCHMARK(BM_RefuseBinaryFile)->ArgName("file_MiB")->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
