// Conversion from and to the host mesh, welding and the triangle-index build
// on a 100k-face sphere (the index also on the 1,006,200-face sphere of the
// whole command), each on the serial path (scheduler stopped) and on the
// parallel one. Argument 0 runs serially, 1 in parallel.
#include <cmath>
#include <numbers>

#include <benchmark/benchmark.h>
#include <boost/dynamic_bitset.hpp>

#include "host/mesh.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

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

// Runs the benchmark body on the path its argument names.
class PathScope {
public:
  explicit PathScope(const benchmark::State& state) : serial_(state.range(0) == 0) {
    if (serial_) schedulerInit().terminate();
  }
  ~PathScope() {
    if (serial_) schedulerInit().initialize();
  }

private:
  bool serial_;
};

void BM_ConvertFromHost(benchmark::State& state) {
  Mesh host = hostSphere();
  PathScope path(state);
  for (auto _ : state) {
    QVMesh m(host, 2022);
    benchmark::DoNotOptimize(m.faces.data());
  }
  state.SetItemsProcessed(state.iterations() * host.getNumFaces());
}

void BM_ConvertToHost(benchmark::State& state) {
  Mesh host = hostSphere();
  QVMesh m(host, 230);
  PathScope path(state);
  for (auto _ : state) {
    Mesh out;
    m.toMesh(out, false, false, false);
    benchmark::DoNotOptimize(out.faces.data());
  }
  state.SetItemsProcessed(state.iterations() * m.getNumFaces());
}

void BM_WeldSoup(benchmark::State& state) {
  Mesh host = hostSphere();
  const QVMesh source = soup(QVMesh(host, kMeshFaces));
  boost::dynamic_bitset<> all(source.verts.size());
  all.set();
  PathScope path(state);
  for (auto _ : state) {
    state.PauseTiming();
    QVMesh m = source;
    state.ResumeTiming();
    m.weldVerts(all, 1e-5f);
    benchmark::DoNotOptimize(m.verts.data());
  }
  state.SetItemsProcessed(state.iterations() * source.getNumVerts());
}

void BM_TriangleIndexBuild(benchmark::State& state) {
  Mesh host = state.range(1) == 0 ? hostSphere() : makeHostSphere(900, 560);
  QVMesh m(host, kMeshFaces | kMeshBox);
  PathScope path(state);
  for (auto _ : state) {
    m.buildTriangleIndex(true);
    benchmark::DoNotOptimize(m.triIndex.get());
  }
  state.SetItemsProcessed(state.iterations() * m.getNumFaces());
}

}  // namespace

BENCHMARK(BM_ConvertFromHost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToHost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeldSoup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TriangleIndexBuild)
    ->ArgNames({"parallel", "million"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
