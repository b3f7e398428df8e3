// Conversion from and to the host mesh, welding and the triangle-index build
// on a 100k-face sphere (the index also on the 1,006,200-face sphere of the
// whole command). Each case runs, in turn in the same run, the parallel path,
// the serial one (every loop of the library on the calling thread) and the
// bound: a memcpy into fresh memory of every array the operation reads and
// writes (for the index, which writes only its tree, one pass reading every
// face's corners). Reported: both paths' times, the speed-up, time per face
// or vertex, the bytes copied and the ratio of the parallel time to the
// bound's.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include "host/mesh.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"
#include "side_by_side.h"

using namespace Quarvex;

namespace {

constexpr int kSegments = 250;
constexpr int kRings = 201;  // 2 * 250 * 200 = 100000 faces

// Host UV sphere with a texture channel, vertex colours and specified normals.
Mesh makeHostSphere(int segments, int rings) {
  Mesh m;
  const int nv = 2 + segments * (rings - 1);
  const int nf = 2 * segments * (rings - 1);
  m.setNumVerts(nv);
  m.setNumFaces(nf);
  m.verts[0] = Point3(0.0f, 0.0f, 1.0f);
  m.verts[nv - 1] = Point3(0.0f, 0.0f, -1.0f);
  for (int r = 1; r < rings; ++r) {
    const double th = std::numbers::pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double ph = 2.0 * std::numbers::pi * s / segments;
      m.verts[1 + (r - 1) * segments + s] =
          Point3(float(std::sin(th) * std::cos(ph)), float(std::sin(th) * std::sin(ph)), float(std::cos(th)));
    }
  }
  auto ring = [segments](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  int f = 0;
  auto add = [&](int a, int b, int c) {
    m.faces[f].setVerts(DWORD(a), DWORD(b), DWORD(c));
    m.faces[f].setSmGroup(1);
    m.faces[f].flags |= EDGE_ALL;
    ++f;
  };
  for (int s = 0; s < segments; ++s) {
    add(0, ring(1, s), ring(1, s + 1));
    add(nv - 1, ring(rings - 1, s + 1), ring(rings - 1, s));
  }
  for (int r = 1; r < rings - 1; ++r)
    for (int s = 0; s < segments; ++s) {
      add(ring(r, s), ring(r + 1, s), ring(r + 1, s + 1));
      add(ring(r, s), ring(r + 1, s + 1), ring(r, s + 1));
    }
  m.setMapSupport(1, true);
  m.setMapSupport(0, true);
  m.SpecifyNormals();
  m.GetSpecifiedNormals()->SetParent(&m);
  m.GetSpecifiedNormals()->CheckNormals();
  return m;
}

const Mesh& hostSphere() {
  static const Mesh m = makeHostSphere(kSegments, kRings);
  return m;
}

// Every face on three vertices of its own.
QVMesh soup(const QVMesh& src) {
  QVMesh m(kMeshFaces);
  m.verts.reserve(src.faces.size() * 3);
  for (const QVFace& f : src.faces) {
    const int base = m.getNumVerts();
    for (int k = 0; k < 3; ++k) m.verts.emplace_back(src.verts[f.v[k]].pos);
    m.faces.emplace_back(QVTriple{base, base + 1, base + 2});
  }
  return m;
}

// The arrays an operation reads or writes, as bytes.
struct Span {
  const void* data;
  std::size_t bytes;
};

template <class V>
void addSpan(std::vector<Span>& out, const V& v) {
  if (!v.empty()) out.push_back({v.data(), v.size() * sizeof(v[0])});
}

void addArrays(std::vector<Span>& out, Mesh& m) {
  addSpan(out, m.verts);
  addSpan(out, m.faces);
  for (int mp = -NUM_HIDDENMAPS; mp < m.getNumMaps(); ++mp)
    if (m.mapSupport(mp)) {
      addSpan(out, m.Map(mp).tv);
      addSpan(out, m.Map(mp).tf);
    }
  if (MeshNormalSpec* n = m.GetSpecifiedNormals()) {
    if (n->GetNumFaces() > 0) out.push_back({n->GetFaceArray(), n->GetNumFaces() * sizeof(MeshNormalFace)});
    if (n->GetNumNormals() > 0) out.push_back({n->GetNormalArray(), n->GetNumNormals() * sizeof(Point3)});
  }
}

template <class Map>
void addMaps(std::vector<Span>& out, const Map& maps) {
  for (const auto& [channel, map] : maps) {
    addSpan(out, map.verts);
    addSpan(out, map.faces);
  }
}

void addArrays(std::vector<Span>& out, const QVMesh& m) {
  addSpan(out, m.verts);
  addSpan(out, m.edges);
  addSpan(out, m.faces);
  addSpan(out, m.polygons);
  addSpan(out, m.elements);
  addMaps(out, m.uvwMaps);
  addMaps(out, m.colorMaps);
  addMaps(out, m.vnormalMaps);
}

std::size_t totalBytes(const std::vector<Span>& spans) {
  std::size_t n = 0;
  for (const Span& s : spans) n += s.bytes;
  return n;
}

// The bound: every array copied into memory newly taken, as the operation's
// results are; all copies live until the last is made.
void copyArrays(const std::vector<Span>& spans) {
  std::vector<std::unique_ptr<char[]>> copies;
  copies.reserve(spans.size());
  for (const Span& s : spans) {
    copies.push_back(std::make_unique_for_overwrite<char[]>(s.bytes));
    std::memcpy(copies.back().get(), s.data, s.bytes);
  }
  benchmark::DoNotOptimize(copies.data());
  benchmark::ClobberMemory();
}

// Times run on both paths, each after an untimed reset, and then bound, in
// turn, and reports them; items are the faces or vertices the time per item
// counts, name the bound's.
template <class Reset, class Run, class Bound>
void besideBound(benchmark::State& state, Reset&& reset, Run&& run, Bound&& bound, double items,
                 const char* perItem, const std::string& name) {
  qvbench::Fastest parallel, serial, least;
  for (auto _ : state) {
    reset();
    state.SetIterationTime(parallel.time(run));
    reset();
    parallelSectionActive.store(true);  // every loop of the library on this thread
    serial.time(run);
    parallelSectionActive.store(false);
    least.time(bound);
  }
  state.counters["ms"] = parallel.ms();
  state.counters[perItem] = 1e3 * parallel.us() / items;
  state.counters["serial_ms"] = serial.ms();
  state.counters["speed-up"] = qvbench::ratio(serial.seconds(), parallel.seconds());
  state.counters[name + "_ms"] = least.ms();
  state.counters["ratio_to_" + name] = qvbench::ratio(parallel.seconds(), least.seconds());
}

template <class Reset, class Run>
void besideCopy(benchmark::State& state, Reset&& reset, Run&& run, const std::vector<Span>& spans, double items,
                const char* perItem) {
  besideBound(state, reset, run, [&] { copyArrays(spans); }, items, perItem, "copy");
  state.counters["copy_MB"] = static_cast<double>(totalBytes(spans)) / 1e6;
}

template <class Run>
void besideCopy(benchmark::State& state, Run&& run, const std::vector<Span>& spans, double items,
                const char* perItem) {
  besideCopy(state, [] {}, run, spans, items, perItem);
}

void BM_ConvertFromHost(benchmark::State& state) {
  Mesh host = hostSphere();
  std::vector<Span> spans;
  addArrays(spans, host);
  const QVMesh result(host, 2022);
  addArrays(spans, result);
  besideCopy(
      state,
      [&] {
        QVMesh m(host, 2022);
        benchmark::DoNotOptimize(m.faces.data());
      },
      spans, host.getNumFaces(), "ns_per_face");
}

void BM_ConvertToHost(benchmark::State& state) {
  Mesh host = hostSphere();
  QVMesh m(host, 230);
  std::vector<Span> spans;
  addArrays(spans, m);
  Mesh result;
  m.toMesh(result, false, false, false);
  addArrays(spans, result);
  besideCopy(
      state,
      [&] {
        Mesh out;
        m.toMesh(out, false, false, false);
        benchmark::DoNotOptimize(out.faces.data());
      },
      spans, m.getNumFaces(), "ns_per_face");
}

// The soup is copied outside the timed weld, so the bound copies only what the
// weld reads (the soup's arrays) and what it leaves (the welded mesh's).
void BM_WeldSoup(benchmark::State& state) {
  Mesh host = hostSphere();
  const QVMesh source = soup(QVMesh(host, kMeshFaces));
  boost::dynamic_bitset<> all(source.verts.size());
  all.set();
  std::vector<Span> spans;
  addArrays(spans, source);
  QVMesh welded = source;
  welded.weldVerts(all, 1e-5f);
  addArrays(spans, welded);
  QVMesh m;
  besideCopy(
      state, [&] { m = source; },
      [&] {
        m.weldVerts(all, 1e-5f);
        benchmark::DoNotOptimize(m.verts.data());
      },
      spans, source.getNumVerts(), "ns_per_vertex");
}

// The index's bound: one pass reading every face's corners (their centre
// summed), the least any index over the triangles does.
void BM_TriangleIndexBuild(benchmark::State& state) {
  Mesh host = state.range(0) == 0 ? hostSphere() : makeHostSphere(900, 560);
  QVMesh m(host, kMeshFaces | kMeshBox);
  const auto readPass = [&] {
    Point3 sum(0.0f, 0.0f, 0.0f);
    for (const QVFace& f : m.faces)
      sum += m.verts[static_cast<std::size_t>(f.v[0])].pos + m.verts[static_cast<std::size_t>(f.v[1])].pos +
             m.verts[static_cast<std::size_t>(f.v[2])].pos;
    benchmark::DoNotOptimize(sum);
  };
  besideBound(
      state, [] {},
      [&] {
        m.buildTriangleIndex(true);
        benchmark::DoNotOptimize(m.triIndex.get());
      },
      readPass, m.getNumFaces(), "ns_per_face", "read_pass");
}

}  // namespace

BENCHMARK(BM_ConvertFromHost)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToHost)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldSoup)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleIndexBuild)->ArgName("million")->Arg(0)->Iterations(10)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangleIndexBuild)->ArgName("million")->Arg(1)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
