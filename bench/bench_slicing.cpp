// Plane slicing and capping of a 100k-face sphere: one cut, and the 20 cuts
// that clip it to a convex cell, each followed by the edge rebuild and the
// cap as the fragment stage runs them. Beside each, in the same run, the
// bound: per plane one plain pass that classifies every vertex against the
// plane and copies the vertex array and the faces with a corner on the kept
// side, the least any slice does (no vertex made on the plane, no cap).
// Time per input face, the live faces left and the peak memory above the
// mesh's own, of both. The convex cell lies inside the sphere but for its
// corners, so the bound keeps almost nothing and ours mostly caps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "mesh/qvmesh.h"
#include "peak_memory.h"
#include "side_by_side.h"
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

// The bound's mesh: the same vertex and face records, nothing else.
struct PlainMesh {
  std::vector<Quarvex::QVVertex> verts;
  Quarvex::GrowArray<Quarvex::QVFace> faces;
};

void plainCut(PlainMesh& m, const CutPlane& p, std::vector<std::uint8_t>& kept) {
  kept.resize(m.verts.size());
  for (std::size_t i = 0; i < m.verts.size(); ++i) {
    const Point3& q = m.verts[i].pos;
    kept[i] = p.n.x * q.x + p.n.y * q.y + p.n.z * q.z >= p.d;
  }
  PlainMesh out;
  out.verts = m.verts;
  out.faces.reserve(m.faces.size());
  for (const Quarvex::QVFace& f : m.faces)
    if (kept[static_cast<std::size_t>(f.v[0])] | kept[static_cast<std::size_t>(f.v[1])] |
        kept[static_cast<std::size_t>(f.v[2])])
      out.faces.push_back(f);
  m = std::move(out);
}

// Times ours and the bound on fresh copies of the sphere, in turn.
void sliceBesideBound(benchmark::State& state, const std::vector<CutPlane>& planes) {
  const QVMesh& source = sphere();
  const PlainMesh plainSource{source.verts, source.faces};
  qvbench::Fastest ours, bound;
  double peak = 0.0, boundPeak = 0.0;
  std::size_t faces = 0, boundFaces = 0;
  std::vector<std::uint8_t> kept;
  for (auto _ : state) {
    {
      QVMesh m = source;
      qvbench::resetPeakMemory();
      const double start = qvbench::residentMemoryMB();
      state.SetIterationTime(ours.time([&] {
        for (const CutPlane& p : planes) cut(m, p);
      }));
      peak = std::max(peak, qvbench::peakMemoryMB() - start);
      faces = 0;
      for (const Quarvex::QVFace& f : m.faces) faces += !f.isDeleted();
      benchmark::DoNotOptimize(m.faces.data());
    }
    PlainMesh m = plainSource;
    qvbench::resetPeakMemory();
    const double start = qvbench::residentMemoryMB();
    bound.time([&] {
      for (const CutPlane& p : planes) plainCut(m, p, kept);
    });
    boundPeak = std::max(boundPeak, qvbench::peakMemoryMB() - start);
    boundFaces = m.faces.size();
    benchmark::DoNotOptimize(m.faces.data());
  }
  const double inFaces = static_cast<double>(source.faces.size());
  state.counters["ms"] = ours.ms();
  state.counters["ns_per_face"] = 1e3 * ours.us() / inFaces;
  state.counters["peak_MB"] = peak;
  state.counters["faces_out"] = static_cast<double>(faces);
  state.counters["plain_pass_ms"] = bound.ms();
  state.counters["plain_pass_ns_per_face"] = 1e3 * bound.us() / inFaces;
  state.counters["plain_pass_peak_MB"] = boundPeak;
  state.counters["plain_pass_faces_out"] = static_cast<double>(boundFaces);
  state.counters["ratio_to_plain_pass"] = qvbench::ratio(ours.seconds(), bound.seconds());
}

void BM_SliceAndCapOnePlane(benchmark::State& state) {
  sliceBesideBound(state, {CutPlane{Point3(0.0f, 0.0f, -1.0f), -0.1f}});
}
BENCHMARK(BM_SliceAndCapOnePlane)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SliceAndCapConvexCell20(benchmark::State& state) { sliceBesideBound(state, convexCell()); }
BENCHMARK(BM_SliceAndCapConvexCell20)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
