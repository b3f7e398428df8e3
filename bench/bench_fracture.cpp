// Fracturing UV spheres into Voronoi cells: absolute figures per case.
//
// Each case runs a few modify passes on all cores and as many on a single
// thread, on the same points, and reports the median parallel wall time, the
// time per fragment, the peak resident memory of the first parallel pass (the
// high-water mark is reset before it), the speed-up of the median over the
// one-thread median, the median page faults of a parallel pass (fresh pages
// the kernel zeroed and mapped), whether every pair of passes made the same
// mesh, and the piece check of the first: open pieces, pieces of negative
// volume and the relative difference of the pieces' volumes from the sphere's.
//
// The cases: the 20,224-triangle sphere (128 segments x 80 rings, radius 1)
// at 100, 1000, 5000 and 20000 cells, and spheres of about 200k and 1M
// triangles at 1000 cells. QV_BENCH_NO_SERIAL=1 skips the one-thread passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "IQVShatter.h"
#include "peak_memory.h"
#include "base/parallel.h"
#include "engine/qvshatter.h"
#include "cluster/cluster.h"
#include "host/mesh.h"
#include "host/shade_context.h"
#include "host/texmap.h"
#include "support/fragment_check.h"
#include "support/host_fixtures.h"
#include "support/mesh_checker.h"
#include "voronoi_cells.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

// (segments, rings) of the spheres by their triangle count 2 * segments * (rings - 1).
std::pair<int, int> sphereShape(int triangles) {
  switch (triangles) {
    case 20224: return {128, 80};
    case 199200: return {400, 250};
    default: return {900, 560};  // 1,006,200
  }
}

const Mesh& sphere(int triangles) {
  static std::map<int, Mesh> cache;
  auto it = cache.find(triangles);
  if (it == cache.end()) {
    const auto [segments, rings] = sphereShape(triangles);
    it = cache.emplace(triangles, qvtest::MakeHostSphere(rings, segments, 1.0f)).first;
  }
  return it->second;
}

Api::Handle engineFor(int triangles, int cells) {
  Mesh m = sphere(triangles);
  Api::Handle h = Api::New(m, 0, true);
  qvbench::setVoronoiCells(h, cells, 3);
  return h;
}

using qvbench::peakMemoryMB;
using qvbench::resetPeakMemory;

// The page faults the process has taken so far: each is a fresh page that
// the kernel zeroed and mapped.
double pageFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt + u.ru_majflt);
}

double runPass(Api::Handle& h, bool serial, std::vector<double>* faults = nullptr) {
  Interval valid = FOREVER;
  if (serial) Quarvex::parallelSectionActive.store(true);
  const double f0 = pageFaults();
  const auto t0 = std::chrono::steady_clock::now();
  Api::Modify(h, 0, valid);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (faults) faults->push_back(pageFaults() - f0);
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

// The middle of a set of timings.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void BM_FractureSphere(benchmark::State& state) {
  const int triangles = static_cast<int>(state.range(0));
  const int cells = static_cast<int>(state.range(1));
  const int passes = static_cast<int>(state.range(2));
  const char* noSerial = std::getenv("QV_BENCH_NO_SERIAL");
  const bool withSerial = !(noSerial && std::string(noSerial) == "1");
  double parallelTime = 0.0, serialTime = 0.0, peak = 0.0;
  std::vector<double> faults;
  int fragments = 0;
  bool identical = true;
  qvtest::FragmentReport report;
  for (auto _ : state) {
    // Parallel and one-thread passes alternate, so that a slower spell of a
    // shared machine falls on both; the medians are reported.
    std::vector<double> parallel, serial;
    for (int pass = 0; pass < passes; ++pass) {
      Api::Handle hp = engineFor(triangles, cells);
      resetPeakMemory();
      parallel.push_back(runPass(hp, false, &faults));
      if (pass == 0) {
        // Later passes would also count what the allocator kept of earlier ones.
        peak = peakMemoryMB();
        fragments = hp->fragmentState().fragmentCount;
        report = qvtest::checkFragments(hp->fragmentState().fragmentMesh);
      }
      if (withSerial) {
        Api::Handle hs = engineFor(triangles, cells);
        serial.push_back(runPass(hs, true));
        identical = identical && sameMesh(hs->fragmentState().fragmentMesh, hp->fragmentState().fragmentMesh);
      }
    }
    parallelTime = median(parallel);
    if (withSerial) serialTime = median(serial);
    state.SetIterationTime(parallelTime);
  }
  const double faultsPerPass = faults.empty() ? 0.0 : median(faults);
  Mesh m = sphere(triangles);
  const double objectVolume = qvtest::HostSignedVolume(m);
  state.counters["wall_s"] = parallelTime;
  state.counters["fragments"] = fragments;
  state.counters["ms_per_fragment"] = 1000.0 * parallelTime / std::max(fragments, 1);
  state.counters["peak_MB"] = peak;
  state.counters["page_faults"] = faultsPerPass;
  if (withSerial) {
    state.counters["serial_s"] = serialTime;
    state.counters["speedup"] = serialTime / parallelTime;
    state.counters["identical"] = identical ? 1 : 0;
  }
  state.counters["open_pieces"] = report.openPieces;
  state.counters["negative_pieces"] = report.negativePieces;
  state.counters["volume_rel_err"] = std::fabs(report.volume - objectVolume) / objectVolume;
}

}  // namespace

BENCHMARK(BM_FractureSphere)
    ->ArgNames({"triangles", "cells", "passes"})
    ->Args({20224, 100, 7})
    ->Args({20224, 1000, 7})
    ->Args({20224, 5000, 5})
    ->Args({20224, 20000, 3})
    ->Args({199200, 1000, 3})
    ->Args({1006200, 1000, 3})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The simple slice (engine mode 1) of the 20,224-triangle sphere into 1000
// cells, serially and in parallel, next to the fragmenting pass of the same
// sphere and cells in the same run: its speed-up over one thread, the
// fragmenting pass's, and their ratio (the target is at least 0.9), with the
// pieces' volume against the sphere's.
namespace {

std::unique_ptr<Quarvex::Shatter::QVShatter> sliceEngineFor(int triangles, int cells) {
  Mesh m = sphere(triangles);
  auto e = std::make_unique<Quarvex::Shatter::QVShatter>(m, 1);
  e->setDefaultParams(true, false, false);
  Quarvex::QVMesh input(m, 2022);
  e->setMesh(input, true);
  e->setParam<int>(Id::fragment_type, 1, FOREVER, 0);
  e->setParam<int>(Id::voronoi_type, 0, FOREVER, 0);
  e->setParam<int>(Id::voronoi_irr_num, cells, FOREVER, 0);
  e->setParam<int>(Id::fragment_seed, 3, FOREVER, 0);
  return e;
}

double runSlice(Quarvex::Shatter::QVShatter& e, bool serial) {
  Interval valid = FOREVER;
  if (serial) Quarvex::parallelSectionActive.store(true);
  const auto t0 = std::chrono::steady_clock::now();
  e.modify(0, valid);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (serial) Quarvex::parallelSectionActive.store(false);
  return s;
}

void BM_SimpleSliceSpeedup(benchmark::State& state) {
  const int triangles = 20224;
  const int cells = static_cast<int>(state.range(0));
  double sliceSerial = 0.0, sliceParallel = 0.0, fragSerial = 0.0, fragParallel = 0.0, volume = 0.0;
  std::size_t pieces = 0;
  bool identical = true;
  for (auto _ : state) {
    auto hs = sliceEngineFor(triangles, cells);
    sliceSerial = runSlice(*hs, true);
    auto hp = sliceEngineFor(triangles, cells);
    sliceParallel = runSlice(*hp, false);
    const std::vector<Quarvex::QVMesh>& a = hs->fragmentState().elementMeshes;
    const std::vector<Quarvex::QVMesh>& b = hp->fragmentState().elementMeshes;
    identical = a.size() == b.size();
    for (std::size_t i = 0; identical && i < a.size(); ++i) identical = sameMesh(a[i], b[i]);
    pieces = b.size();
    volume = 0.0;
    for (const Quarvex::QVMesh& m : b) volume += qvtest::signedVolume(m);
    Api::Handle fs = engineFor(triangles, cells);
    fragSerial = runPass(fs, true);
    Api::Handle fp = engineFor(triangles, cells);
    fragParallel = runPass(fp, false);
    state.SetIterationTime(sliceParallel);
  }
  Mesh m = sphere(triangles);
  const double objectVolume = qvtest::HostSignedVolume(m);
  const double sliceSpeedup = sliceSerial / sliceParallel, fragSpeedup = fragSerial / fragParallel;
  state.counters["serial_s"] = sliceSerial;
  state.counters["parallel_s"] = sliceParallel;
  state.counters["ms_per_piece"] = 1000.0 * sliceParallel / static_cast<double>(std::max<std::size_t>(pieces, 1));
  state.counters["speedup"] = sliceSpeedup;
  state.counters["fragment_speedup"] = fragSpeedup;
  state.counters["speedup_vs_fragment"] = sliceSpeedup / fragSpeedup;
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["identical"] = identical ? 1 : 0;
  state.counters["volume_rel_err"] = std::fabs(volume - objectVolume) / objectVolume;
}

// Subdividing and relaxing the inner faces of the sphere fractured into 1000
// cells, on one thread, for reference.
void BM_InnerFacePostProcess(benchmark::State& state) {
  Api::Handle h = engineFor(20224, static_cast<int>(state.range(0)));
  runPass(h, false);
  Quarvex::QVMesh marked = h->fragmentState().fragmentMesh;
  h->markInnerFaces(marked);
  double tessellate = 0.0, relax = 0.0;
  int faces = 0;
  for (auto _ : state) {
    Quarvex::QVMesh m = marked;
    Quarvex::parallelSectionActive.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    h->tessellateInnerFaces(0, m, 1.0f);
    const auto t1 = std::chrono::steady_clock::now();
    h->relaxMesh(0, m, 1, 0.3f);
    const auto t2 = std::chrono::steady_clock::now();
    Quarvex::parallelSectionActive.store(false);
    tessellate = std::chrono::duration<double>(t1 - t0).count();
    relax = std::chrono::duration<double>(t2 - t1).count();
    faces = m.getNumFaces();
    state.SetIterationTime(tessellate + relax);
  }
  state.counters["input_faces"] = marked.getNumFaces();
  state.counters["faces_after"] = faces;
  state.counters["tessellate_s"] = tessellate;
  state.counters["relax_s"] = relax;
}

}  // namespace

BENCHMARK(BM_SimpleSliceSpeedup)->ArgName("cells")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InnerFacePostProcess)->ArgName("cells")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The damage stage on the 20,224-triangle sphere fractured into 1000 cells,
// with every method on, gluing and inner-face post-processing: the stage
// alone (the fragments stay cached), on one thread and on all cores in one
// run, whether both made the same lists and marks, and parallel over serial
// time (the target is at most 1).
namespace {

void setDamageMethods(Api::Handle& h) {
  Interval v = FOREVER;
  Api::IQVDamage::InitDamageParams(h, true);
  Api::IQVParams::setParam<int>(h, Id::damage_all_inner, 0, 1, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_random, 0, 20.0f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_by_size, 0, 30.0f, v, 0);
  Api::IQVParams::setParam<int>(h, Id::damage_scr_count, 0, 20, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_scr_length, 0, 0.6f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_scr_width, 0, 0.08f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_scr_var, 0, 30.0f, v, 0);
  Api::IQVParams::setParam<int>(h, Id::damage_chnk_count, 0, 20, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_chnk_size, 0, 0.15f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_chnk_var, 0, 50.0f, v, 0);
  Api::IQVParams::setParam<int>(h, Id::damage_noise_type_ui, 0, 3, v, 0);
  Api::IQVParams::setParam<int>(h, Id::mesh_glue, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::tesselate, 0, 1, v, 0);
}

struct DamageRun {
  double seconds = 0.0;
  Quarvex::Shatter::DamageState lists;
  std::vector<int> damaged;
};

DamageRun runDamage(Api::Handle& h, bool serial) {
  Api::IQVDamage::InvalidateDmAll(h);
  Interval valid = FOREVER;
  if (serial) Quarvex::parallelSectionActive.store(true);
  const auto t0 = std::chrono::steady_clock::now();
  h->damage(0, valid);
  DamageRun r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (serial) Quarvex::parallelSectionActive.store(false);
  const Quarvex::Shatter::DamageState& d = h->damageState();
  r.lists.randomList = d.randomList;
  r.lists.bySizeList = d.bySizeList;
  r.lists.scratchesList = d.scratchesList;
  r.lists.chunksList = d.chunksList;
  r.lists.noiseList = d.noiseList;
  r.lists.damageMesh = d.damageMesh;
  auto& lattice = const_cast<Quarvex::Shatter::Lattice&>(h->fragmentState().lattice);
  for (int i = 0; i < lattice.getNumElements(); ++i)
    if (lattice.getElement(i)->hasFlags(static_cast<int>(Quarvex::Shatter::kElementDamaged))) r.damaged.push_back(i);
  return r;
}

void BM_DamageStage(benchmark::State& state) {
  Api::Handle h = engineFor(20224, static_cast<int>(state.range(0)));
  setDamageMethods(h);
  runPass(h, false);
  DamageRun serial, parallel;
  for (auto _ : state) {
    serial = runDamage(h, true);
    parallel = runDamage(h, false);
    state.SetIterationTime(parallel.seconds);
  }
  const auto& a = serial.lists;
  const auto& b = parallel.lists;
  const bool identical = a.randomList == b.randomList && a.bySizeList == b.bySizeList &&
                         a.scratchesList == b.scratchesList && a.chunksList == b.chunksList &&
                         a.noiseList == b.noiseList && serial.damaged == parallel.damaged &&
                         sameMesh(a.damageMesh, b.damageMesh);
  state.counters["serial_s"] = serial.seconds;
  state.counters["parallel_s"] = parallel.seconds;
  state.counters["speedup"] = serial.seconds / parallel.seconds;
  state.counters["parallel_over_serial"] = parallel.seconds / serial.seconds;
  state.counters["identical"] = identical ? 1 : 0;
  state.counters["elements"] = h->fragmentState().lattice.getNumElements();
  state.counters["damaged"] = static_cast<double>(parallel.damaged.size());
  state.counters["ms_per_element"] =
      1000.0 * parallel.seconds / std::max(h->fragmentState().lattice.getNumElements(), 1);
}

}  // namespace

BENCHMARK(BM_DamageStage)->ArgName("cells")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The clustering stage on the 20,224-triangle sphere fractured into 1000
// cells, every method off, with gluing, inner-face post-processing, preview
// scale and colours: a full run (the fragments stay cached) and a colour-only
// run after InvalidateClColor in the same run, and colour over full time (the
// target is at most 0.2).
namespace {

double timedClusterPass(Api::Handle& h) {
  Interval valid = FOREVER;
  const auto t0 = std::chrono::steady_clock::now();
  h->cluster(0, valid);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ClusteringStage(benchmark::State& state) {
  Api::Handle h = engineFor(20224, static_cast<int>(state.range(0)));
  Interval v = FOREVER;
  Api::IQVCluster::InitClusterParams(h, true);
  Api::IQVParams::setParam<int>(h, Id::mesh_glue, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::tesselate, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_preview_scale, 0, 90, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_preview_color, 0, 1, v, 0);
  runPass(h, false);
  double full = 0.0, colour = 0.0;
  resetPeakMemory();
  for (auto _ : state) {
    Api::IQVCluster::InvalidateClAll(h);
    full = timedClusterPass(h);
    Api::IQVCluster::InvalidateClColor(h);
    colour = timedClusterPass(h);
    state.SetIterationTime(full);
  }
  state.counters["full_s"] = full;
  state.counters["colour_only_s"] = colour;
  state.counters["colour_over_full"] = colour / full;
  state.counters["faces"] = h->clusterState().clusterMesh.getNumFaces();
  state.counters["peak_MB"] = peakMemoryMB();
}

}  // namespace

BENCHMARK(BM_ClusteringStage)->ArgName("cells")->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole pipeline on the 20,224-triangle sphere at 1000 cells: fragments,
// damage and every clustering method (texture map, radial, halves, point
// cloud, debris layers, crumbs), on one thread and on all cores (medians of
// three passes each), and whether both gave the same final mesh, beside the
// fragmenting pass alone on the same points (the targets: the whole pass
// within 3x of it, a speed-up of at least 6x over one thread). Then passes over cached
// fragments and damage, with gluing and without: the first with clustering
// on, which builds every method's set and glues every cluster, and one in
// which only the crumb sizes changed, which rebuilds the crumb set and glues
// only the clusters it changed (the target for crumbs over full is at most
// 0.3). The sphere has radius 50: the methods cut with grids of 5 scene
// units.
namespace {

// Bands of white and black across the map's u.
class BandedMap : public Texmap {
public:
  float EvalMono(ShadeContext& sc) override { return std::fmod(sc.UVW(1).x * 5.0f, 1.0f) < 0.6f ? 1.0f : 0.0f; }
};

// The fragmenting pass alone on the pipeline's sphere and points.
Api::Handle fractureOnlyEngine() {
  Mesh m = qvtest::MakeHostSphere(80, 128, 50.0f);
  Api::Handle h = Api::New(m, 0, true);
  qvbench::setVoronoiCells(h, 1000, 3);
  return h;
}

Api::Handle pipelineEngine(BandedMap& map, bool clustersOn) {
  Api::Handle h = fractureOnlyEngine();
  Interval v = FOREVER;
  setDamageMethods(h);
  Api::IQVParams::setParam<int>(h, Id::damage_all_inner, 0, 0, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_scr_length, 0, 30.0f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_scr_width, 0, 4.0f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::damage_chnk_size, 0, 7.5f, v, 0);
  Api::IQVCluster::InitClusterParams(h, clustersOn);
  Quarvex::QVMatrix4 gizmo(true);
  gizmo.setScale(Point3(110.0f, 110.0f, 110.0f));
  Api::IQVParams::setParam<Matrix3>(h, Id::clusters_gizmo_tm, 0, gizmo.toMatrix3(), v, 0);
  Api::IQVParams::setParam<Texmap*>(h, Id::clusters_by_texture_map, 0, &map, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_texture_map_enable, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_radial_count, 0, 3, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_half_count, 0, 6, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_pcloud_count, 0, 8, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_single_amount, 0, 40, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_crumb_min, 0, 1, v, 0);
  Api::IQVParams::setParam<int>(h, Id::clusters_crumb_max, 0, 3, v, 0);
  return h;
}

constexpr int kPipelinePasses = 3;

void BM_FullPipeline(benchmark::State& state) {
  BandedMap map;
  double serial = 0.0, parallel = 0.0, fracture = 0.0;
  struct CrumbRun {
    double full = 0.0, crumbs = 0.0;
  } glued, unglued;
  bool identical = false;
  int clusters = 0, bits = 0;
  double firstParallel = 0.0;
  for (auto _ : state) {
    // One-thread, parallel and fracture-only passes alternate, each on an
    // engine of its own, so that a slower spell of a shared machine falls on
    // all three; the medians are reported, and the process's first parallel
    // pass (its workers' heaps still cold) beside them.
    std::vector<double> serials, parallels, fractures;
    identical = true;
    for (int pass = 0; pass < kPipelinePasses; ++pass) {
      Api::Handle hs = pipelineEngine(map, true), hp = pipelineEngine(map, true);
      serials.push_back(runPass(hs, true));
      parallels.push_back(runPass(hp, false));
      identical = identical && hs->passState().chainBits == hp->passState().chainBits &&
                  sameMesh(*hs->passState().finalMesh, *hp->passState().finalMesh);
      Api::Handle hf = fractureOnlyEngine();
      fractures.push_back(runPass(hf, false));
    }
    firstParallel = parallels.front();
    serial = median(serials);
    parallel = median(parallels);
    fracture = median(fractures);

    // Over cached fragments and damage: a full clustering pass, then one in
    // which only the crumb sizes changed, with gluing on and off.
    for (const bool glue : {true, false}) {
      Api::Handle h = pipelineEngine(map, false);
      Interval v = FOREVER;
      Api::IQVParams::setParam<int>(h, Id::mesh_glue, 0, glue ? 1 : 0, v, 0);
      runPass(h, false);
      Api::IQVParams::setParam<int>(h, Id::clusters_go, 0, 1, v, 0);
      CrumbRun& r = glue ? glued : unglued;
      r.full = runPass(h, false);
      Api::IQVParams::setParam<int>(h, Id::clusters_crumb_max, 0, 4, v, 0);
      Api::IQVCluster::InvalidateClAll(h);
      r.crumbs = runPass(h, false);
      auto& root = const_cast<Quarvex::Shatter::ClusterSet&>(h->clusterState().rootClusters);
      bits = static_cast<int>(h->passState().chainBits);
      clusters = static_cast<int>(root.find(bits, false)->clusters.size());
    }
    state.SetIterationTime(parallel);
  }
  state.counters["serial_s"] = serial;
  state.counters["parallel_s"] = parallel;
  state.counters["first_parallel_s"] = firstParallel;
  state.counters["speedup"] = serial / parallel;
  state.counters["identical"] = identical ? 1 : 0;
  state.counters["fracture_only_s"] = fracture;
  state.counters["pass_per_fracture"] = parallel / fracture;
  state.counters["cluster_full_s"] = glued.full;
  state.counters["cluster_crumbs_only_s"] = glued.crumbs;
  state.counters["crumbs_over_full"] = glued.crumbs / glued.full;
  state.counters["unglued_full_s"] = unglued.full;
  state.counters["unglued_crumbs_only_s"] = unglued.crumbs;
  state.counters["unglued_crumbs_over_full"] = unglued.crumbs / unglued.full;
  state.counters["final_clusters"] = clusters;
  state.counters["chain_bits"] = bits;
}

}  // namespace

BENCHMARK(BM_FullPipeline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Glue at weld distances 0.01, 0.1 and 1.0 (the argument in hundredths) on
// the 20,224-triangle sphere at 100 cells in 5 point-cloud clusters: the glue
// of the final set alone, over a copy of the fragments, on all cores and on
// one thread, beside the fragmenting pass on the same mesh (the targets: each
// glue within 2x of the others and of the fragmenting pass), and the mesh
// checker's problems with the glued mesh (closed pieces give none).
namespace {

void BM_GlueWeldDistance(benchmark::State& state) {
  const float weld = static_cast<float>(state.range(0)) / 100.0f;
  Api::Handle h = engineFor(20224, 100);
  const double fragment = runPass(h, false);
  Interval v = FOREVER;
  Api::IQVCluster::InitClusterParams(h, true);
  Api::IQVParams::setParam<int>(h, Id::clusters_by_pcloud_count, 0, 5, v, 0);
  Api::IQVParams::setParam<int>(h, Id::mesh_glue, 0, 1, v, 0);
  Api::IQVParams::setParam<float>(h, Id::mesh_relax, 0, 0.0f, v, 0);
  Api::IQVParams::setParam<float>(h, Id::glue_weld_threshold, 0, weld, v, 0);
  runPass(h, false);
  auto& root = const_cast<Quarvex::Shatter::ClusterSet&>(h->clusterState().rootClusters);
  Quarvex::Shatter::ClusterSet* set = root.find(static_cast<int>(h->passState().chainBits), false);
  std::list<Quarvex::Shatter::Cluster*> glued;
  for (Quarvex::Shatter::Cluster& c : set->clusters) glued.push_back(&c);
  const auto glue = [&](bool serial) {
    Quarvex::QVMesh m = h->fragmentState().fragmentMesh;
    if (serial) Quarvex::parallelSectionActive.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    h->glueClusters(m, 0, {}, glued);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (serial) Quarvex::parallelSectionActive.store(false);
    return std::make_pair(s, std::move(m));
  };
  double parallel = 0.0, serial = 0.0;
  int open = 0;
  for (auto _ : state) {
    auto [s, m] = glue(false);
    parallel = s;
    serial = glue(true).first;
    open = static_cast<int>(qvtest::checkMesh(m).size());
    state.SetIterationTime(parallel);
  }
  state.counters["weld"] = weld;
  state.counters["glue_s"] = parallel;
  state.counters["glue_serial_s"] = serial;
  state.counters["glue_speedup"] = serial / parallel;
  state.counters["fragment_s"] = fragment;
  state.counters["glue_over_fragment"] = parallel / fragment;
  state.counters["clusters"] = static_cast<double>(glued.size());
  state.counters["mesh_problems"] = open;
}

}  // namespace

BENCHMARK(BM_GlueWeldDistance)->ArgName("weld_x100")->Arg(1)->Arg(10)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// What this machine gives any parallel loop at the same moment: one item of
// fixed arithmetic (and, in the second case, reads spread over a private
// megabyte) per task, the library's loop launcher on all threads against
// one, medians of alternating passes. On a virtual machine whose threads share
// cores or neighbours this moves from run to run, and with it every speed-up
// above; it is a reference, not a target.
namespace {

double fixedWork(int item, int reads) {
  double x = 1.0 + item * 1e-9;
  for (int i = 0; i < 200000; ++i) x = x * 1.0000001 + 1e-7;
  if (reads > 0) {
    thread_local std::vector<std::uint32_t> buffer(1 << 18, 1);
    std::uint32_t k = static_cast<std::uint32_t>(item);
    for (int i = 0; i < reads; ++i) k = buffer[(k * 2654435761u + static_cast<std::uint32_t>(i)) & ((1u << 18) - 1)] + k;
    x += k;
  }
  return x;
}

void BM_MachineParallelBound(benchmark::State& state) {
  const int reads = static_cast<int>(state.range(0));
  const int items = 600;
  std::vector<double> sink(static_cast<std::size_t>(items));
  auto pass = [&](bool serial) {
    if (serial) Quarvex::parallelSectionActive.store(true);
    const auto t0 = std::chrono::steady_clock::now();
    Quarvex::parallelForEach(0, items, [&](int i) { sink[static_cast<std::size_t>(i)] = fixedWork(i, reads); });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (serial) Quarvex::parallelSectionActive.store(false);
    return s;
  };
  double parallelTime = 0.0, serialTime = 0.0;
  for (auto _ : state) {
    std::vector<double> parallel, serial;
    for (int k = 0; k < 7; ++k) {
      parallel.push_back(pass(false));
      serial.push_back(pass(true));
    }
    parallelTime = median(parallel);
    serialTime = median(serial);
    state.SetIterationTime(parallelTime);
  }
  benchmark::DoNotOptimize(sink.data());
  state.counters["wall_s"] = parallelTime;
  state.counters["serial_s"] = serialTime;
  state.counters["threads"] = Quarvex::schedulerInit().maxConcurrency();
  state.counters["speedup"] = serialTime / parallelTime;
}

}  // namespace

BENCHMARK(BM_MachineParallelBound)->ArgName("reads")->Arg(0)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
