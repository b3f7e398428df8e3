// Building lattice cells: Voronoi cells of seeded random clouds and the
// tetrahedral grid with its tetrahedra, each beside its peer or bound timed in
// the same run.
//
// Voronoi cells: ours on all cores and on one thread, beside voro++ itself
// (the library a user would call) computing the same cells of the same points
// in its plain container loop. Tetrahedral grid (serial: it has no parallel
// path): the walk and the tetrahedra with their shared edges and triangles,
// beside a plain loop that places as many nodes and writes as many
// tetrahedra's corners, the least any build of the grid does.
//
// The point-inside test (random point placement, cell classification, the
// cuts' inside test): random points in the box of the 20,224-triangle sphere,
// on one thread and on all, beside the walk of the triangle index alone for
// the same two rays a point casts at least, which any test through the index
// does.
#include <benchmark/benchmark.h>

#include <voro++/voro++.hh>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "lattice/lattice.h"
#include "lattice/point_inside.h"
#include "lattice/random_gen.h"
#include "mesh/qvmesh.h"
#include "support/qvmesh_fixtures.h"
#include "side_by_side.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// What a cell of voro++ hands a user, kept as our cells keep it.
struct PlainCell {
  std::vector<double> verts;
  std::vector<int> faceVerts, neighbours;
  std::vector<double> normals, areas;
};

// voro++'s own way for a cloud in a box: the block grid it guesses for the
// points, every cell computed in a c_loop_all loop and its vertices, faces,
// neighbours, normals and face areas taken out. Returns the vertex count.
std::size_t plainVoroCells(const std::vector<Point3>& pts, double lo, double hi, std::vector<PlainCell>& out) {
  voro::pre_container pcon(lo, hi, lo, hi, lo, hi, false, false, false);
  for (std::size_t i = 0; i < pts.size(); ++i) pcon.put(static_cast<int>(i), pts[i].x, pts[i].y, pts[i].z);
  int n[3];
  pcon.guess_optimal(n[0], n[1], n[2]);
  voro::container con(lo, hi, lo, hi, lo, hi, n[0], n[1], n[2], false, false, false, 8);
  pcon.setup(con);
  out.assign(pts.size(), PlainCell{});
  std::size_t vertices = 0;
  voro::voronoicell_neighbor c;
  voro::c_loop_all loop(con);
  if (loop.start()) do {
      if (!con.compute_cell(c, loop)) continue;
      PlainCell& cell = out[static_cast<std::size_t>(loop.pid())];
      cell.verts.assign(c.pts, c.pts + 3 * c.p);
      c.face_vertices(cell.faceVerts);
      c.neighbors(cell.neighbours);
      c.normals(cell.normals);
      c.face_areas(cell.areas);
      vertices += static_cast<std::size_t>(c.p);
    } while (loop.inc());
  return vertices;
}

std::size_t cellVertices(VoroData& cloud) {
  std::size_t n = 0;
  for (const VoroCell& c : cloud.cells()) n += c.vertices().size();
  return n;
}

void BM_VoronoiCells(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VoroData cloud;
  cloud.setNumPoints(static_cast<unsigned>(n));
  RandomGen gen(42);
  for (int i = 0; i < n; ++i)
    cloud.setPoint(static_cast<unsigned>(i),
                   Point3(gen.nextFloat(1, -1), gen.nextFloat(1, -1), gen.nextFloat(1, -1)));
  const QVBBox box(Point3(-1, -1, -1), Point3(1, 1, 1));
  // Ours pads the box by this so that no seed lies on the container's face;
  // voro++ gets the same container.
  const double pad = 2e-5 + 1e-7;
  qvbench::Fastest ours, oneThread, peer;
  std::vector<PlainCell> plain;
  std::size_t ourVertices = 0, peerVertices = 0;
  for (auto _ : state) {
    state.SetIterationTime(ours.time([&] {
      cloud.clearCells();
      cloud.computeCells(box);
    }));
    ourVertices = cellVertices(cloud);
    oneThread.time([&] {
      parallelSectionActive.store(true);  // every loop of the library on this thread
      cloud.clearCells();
      cloud.computeCells(box);
      parallelSectionActive.store(false);
    });
    peer.time([&] { peerVertices = plainVoroCells(cloud.points(), -1.0 - pad, 1.0 + pad, plain); });
    benchmark::DoNotOptimize(plain.data());
  }
  state.counters["ms"] = ours.ms();
  state.counters["us_per_cell"] = ours.us() / n;
  state.counters["one_thread_ms"] = oneThread.ms();
  state.counters["speed-up"] = qvbench::ratio(oneThread.seconds(), ours.seconds());
  state.counters["voro++_ms"] = peer.ms();
  state.counters["voro++_us_per_cell"] = peer.us() / n;
  state.counters["ratio_to_voro++"] = qvbench::ratio(ours.seconds(), peer.seconds());
  state.counters["same_vertices"] = ourVertices == peerVertices ? 1 : 0;
}
BENCHMARK(BM_VoronoiCells)->Arg(100)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoronoiCells)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VoronoiCells)->Arg(10000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The tetrahedra of a cube cut into five, by the cube's corner numbers
// (bit 0: +x, bit 1: +y, bit 2: +z).
constexpr int kFiveTetrahedra[5][4] = {{0, 1, 2, 4}, {1, 2, 3, 7}, {1, 4, 5, 7}, {2, 4, 6, 7}, {1, 2, 4, 7}};

// The bound: nodes of a plain cubic array, each with its three jitter
// draws, and every tetrahedron's four corners and group written into arrays
// sized up front; as many nodes and tetrahedra as the grid made.
std::size_t plainTetraGrid(std::size_t nodes, std::size_t tetrahedra, float cell, float amp,
                           std::vector<Point3>& pos, std::vector<std::array<int, 4>>& corners,
                           std::vector<int>& groups) {
  pos.resize(nodes);
  corners.resize(tetrahedra);
  groups.resize(tetrahedra);
  int side = 1;
  while (static_cast<std::size_t>(side) * side * side < nodes) ++side;
  RandomGen gen(0);
  for (std::size_t i = 0; i < nodes; ++i) {
    const int x = static_cast<int>(i % side), y = static_cast<int>(i / side % side);
    const int z = static_cast<int>(i / side / side);
    const float d1 = gen.nextUnit(), d2 = gen.nextUnit(), d3 = gen.nextUnit();
    pos[i] = Point3(x * cell + d3 * amp, y * cell + d2 * amp, z * cell + d1 * amp);
  }
  const int cells = side > 1 ? side - 1 : 1;
  for (std::size_t t = 0; t < tetrahedra; ++t) {
    const std::size_t c = t / 5 % (static_cast<std::size_t>(cells) * cells * cells);
    const int x = static_cast<int>(c % cells), y = static_cast<int>(c / cells % cells);
    const int z = static_cast<int>(c / cells / cells);
    for (int k = 0; k < 4; ++k) {
      const int b = kFiveTetrahedra[t % 5][k];
      corners[t][k] = (x + (b & 1)) + side * ((y + (b >> 1 & 1)) + side * (z + (b >> 2 & 1)));
    }
    groups[t] = static_cast<int>(gen.next() & 0x7FFFFFFFu);
  }
  return corners.size();
}

void BM_TetrahedralLattice(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TetraGridSettings s;
  s.subType = static_cast<int>(state.range(1));
  s.counts[0] = s.counts[1] = s.counts[2] = n;
  s.noiseScale = 50;
  const Point3 size(10, 10, 10);
  const QVBBox box(size * -0.5f, size * 0.5f);
  qvbench::Fastest ours, walk, bound;
  std::size_t nodes = 0, tetrahedra = 0;
  std::vector<Point3> pos;
  std::vector<std::array<int, 4>> corners;
  std::vector<int> groups;
  for (auto _ : state) {
    Lattice l;
    l.subType = s.subType;
    const double walked = walk.time([&] { l.buildTetraGrid(s, size, box); });
    const double built = walked + qvbench::Fastest().time([&] { l.createTetrahedra(1); });
    ours.keep(built);
    state.SetIterationTime(built);
    benchmark::DoNotOptimize(l.tetrahedra.data());
    nodes = l.vertices.size();
    tetrahedra = l.tetrahedra.size();
    bound.time([&] { plainTetraGrid(nodes, tetrahedra, size.x / n, 0.1f * size.x / n, pos, corners, groups); });
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["ms"] = ours.ms();
  state.counters["walk_ms"] = walk.ms();
  state.counters["tetrahedra"] = static_cast<double>(tetrahedra);
  state.counters["us_per_tetrahedron"] = ours.us() / static_cast<double>(tetrahedra);
  state.counters["plain_loop_ms"] = bound.ms();
  state.counters["ratio_to_plain_loop"] = qvbench::ratio(ours.seconds(), bound.seconds());
}
void BM_PointInsideMesh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  QVMesh sphere = qvtest::makeUVSphere(128, 80);
  sphere.buildBBox(true);
  sphere.buildTriangleIndex(true);
  std::vector<Point3> pts(static_cast<std::size_t>(n));
  RandomGen gen(7);
  for (Point3& p : pts) p = Point3(gen.nextFloat(1, -1), gen.nextFloat(1, -1), gen.nextFloat(1, -1));
  // The tolerance the engine passes: the shortest edge times the default
  // relative error.
  float shortest = 1.0f;
  for (const QVFace& f : sphere.faces)
    for (int k = 0; k < 3; ++k)
      shortest = std::min(shortest, (sphere.verts[f.v[k]].pos - sphere.verts[f.v[(k + 1) % 3]].pos).Length());
  const float kTol = shortest * 0.001f;
  std::vector<char> inside(pts.size(), 0), oneThreadInside(pts.size(), 0);
  const auto test = [&](std::vector<char>& out) {
    parallelFor(0, n, kGrainModerate, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i)
        out[static_cast<std::size_t>(i)] = isPointInsideMesh(pts[static_cast<std::size_t>(i)], sphere, kTol) ? 1 : 0;
    });
  };
  qvbench::Fastest ours, oneThread, walk;
  std::size_t candidates = 0;
  std::vector<int> faces;
  for (auto _ : state) {
    state.SetIterationTime(ours.time([&] { test(inside); }));
    oneThread.time([&] {
      parallelSectionActive.store(true);
      test(oneThreadInside);
      parallelSectionActive.store(false);
    });
    walk.time([&] {
      candidates = 0;
      for (const Point3& p : pts)
        for (const Point3& d : {Point3(0.0f, 0.6f, 0.8f), Point3(0.6f, 0.8f, 0.0f)}) {
          faces.clear();
          sphere.getRayCandidates(QVRay(p, d), kTol, faces);
          candidates += faces.size();
        }
    });
    benchmark::DoNotOptimize(inside.data());
  }
  std::size_t in = 0;
  for (char c : inside) in += static_cast<std::size_t>(c);
  state.counters["ms"] = ours.ms();
  state.counters["points_per_s"] = qvbench::ratio(n, ours.seconds());
  state.counters["one_thread_ms"] = oneThread.ms();
  state.counters["one_thread_points_per_s"] = qvbench::ratio(n, oneThread.seconds());
  state.counters["one_thread_ns_per_point"] = 1e9 * oneThread.seconds() / n;
  state.counters["speed-up"] = qvbench::ratio(oneThread.seconds(), ours.seconds());
  state.counters["index_walk_one_thread_ms"] = walk.ms();
  state.counters["ratio_to_index_walk"] = qvbench::ratio(oneThread.seconds(), walk.seconds());
  state.counters["candidates_per_ray"] = static_cast<double>(candidates) / (2.0 * n);
  state.counters["inside_fraction"] = static_cast<double>(in) / n;
  state.counters["serial_equal"] = inside == oneThreadInside ? 1 : 0;
}
BENCHMARK(BM_PointInsideMesh)->ArgName("points")->Arg(100000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TetrahedralLattice)
    ->Args({20, 0})
    ->Args({20, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
