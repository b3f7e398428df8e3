// Plane slicing and capping of a 100k-face sphere: one cut, and the 20 cuts
// that clip it to a convex cell, each followed by the edge rebuild and the
// cap as the fragment stage runs them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"

namespace {

using Quarvex::QVMesh;

const QVMesh& sphere() {
  // 2 * 250 * 200 = 100000 faces.
  static const QVMesh s = [] {
    QVMesh m = qvtest::makeUVSphere(250, 201);
    m.buildEdges(true, true);
    return m;
  }();
  return s;
}

struct CutPlane {
  Point3 n;
  float d;
};

// Keeps n . p >= d.
void cut(QVMesh& m, const CutPlane& p) {
  int added = 0;
  if (!m.sliceSimpleRemove(Quarvex::QVPoint3(p.n.x, p.n.y, p.n.z), p.d, 1e-5f, added, true)) return;
  m.buildEdges(true, true);
  m.capSlicePlane(p.n, p.d, 1e-5f, 1e-4f, true, false, false, 0x8002, 0, Quarvex::kVertOnPlane, false, false);
}

// Twenty planes around the origin, normals spread evenly (Fibonacci sphere).
std::vector<CutPlane> convexCell() {
  std::vector<CutPlane> planes;
  const int n = 20;
  const double golden = 3.14159265358979323846 * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double z = 1.0 - 2.0 * (i + 0.5) / n;
    const double r = std::sqrt(1.0 - z * z);
    const double a = golden * i;
    planes.push_back({Point3(float(-r * std::cos(a)), float(-r * std::sin(a)), float(-z)), -0.7f});
  }
  return planes;
}

void BM_SliceAndCapOnePlane(benchmark::State& state) {
  const CutPlane plane{Point3(0.0f, 0.0f, -1.0f), -0.1f};
  for (auto _ : state) {
    state.PauseTiming();
    QVMesh m = sphere();
    state.ResumeTiming();
    cut(m, plane);
    benchmark::DoNotOptimize(m.faces.data());
  }
}
BENCHMARK(BM_SliceAndCapOnePlane)->Unit(benchmark::kMillisecond);

void BM_SliceAndCapConvexCell20(benchmark::State& state) {
  const std::vector<CutPlane> planes = convexCell();
  for (auto _ : state) {
    state.PauseTiming();
    QVMesh m = sphere();
    state.ResumeTiming();
    for (const CutPlane& p : planes) cut(m, p);
    benchmark::DoNotOptimize(m.faces.data());
  }
}
BENCHMARK(BM_SliceAndCapConvexCell20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
