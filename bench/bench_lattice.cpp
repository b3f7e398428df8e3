// Building lattice cells: Voronoi cells of seeded random clouds and the
// tetrahedral grid with its tetrahedra.
#include <benchmark/benchmark.h>

#include "lattice/lattice.h"
#include "lattice/random_gen.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

static void BM_VoronoiCells(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  VoroData cloud;
  cloud.setNumPoints(static_cast<unsigned>(n));
  RandomGen gen(42);
  for (int i = 0; i < n; ++i)
    cloud.setPoint(static_cast<unsigned>(i),
                   Point3(gen.nextFloat(1, -1), gen.nextFloat(1, -1), gen.nextFloat(1, -1)));
  const QVBBox box(Point3(-1, -1, -1), Point3(1, 1, 1));
  for (auto _ : state) {
    cloud.clearCells();
    cloud.computeCells(box);
    benchmark::DoNotOptimize(cloud.getCell(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VoronoiCells)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_TetrahedralLattice(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TetraGridSettings s;
  s.subType = static_cast<int>(state.range(1));
  s.counts[0] = s.counts[1] = s.counts[2] = n;
  s.noiseScale = 50;
  const Point3 size(10, 10, 10);
  const QVBBox box(size * -0.5f, size * 0.5f);
  for (auto _ : state) {
    Lattice l;
    l.subType = s.subType;
    l.buildTetraGrid(s, size, box);
    l.createTetrahedra(1);
    benchmark::DoNotOptimize(l.tetrahedra.data());
  }
}
BENCHMARK(BM_TetrahedralLattice)->Args({20, 0})->Args({20, 1})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
