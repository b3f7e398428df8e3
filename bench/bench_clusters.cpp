// The Clusters modify pass on a fractured sphere, next to the fragmenting
// pass that made the pieces, in one run.
//
// The core fractures the 20,224-triangle sphere (128 segments x 80 rings)
// into 1000 Voronoi cells (timed: the fragmenting pass); then the Clusters
// modifier clusters the pieces around 30 uniform seeds, first from scratch
// (elements, point cloud, tree, clustering, scaling) and then reusing its
// caches (a changed cluster_scale: clustering and scaling only). Reported:
// each time, the time per element, the ratios to the fragmenting pass
// (targets: at most 0.5 from scratch, at most 0.1 reusing) and the peak
// resident memory of the Clusters passes. Both passes include the stand-in
// pipeline's evaluation around the modifier (its copy of the input). Then
// the export's piece building and node making for many clusters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "IQVShatter.h"
#include "common/element_detacher.h"
#include "host/classdesc.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "modifier/QVClusterMod.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_mod_data.h"
#include "modifier/clusters_param_ids.h"
#include "modifier/clusters_strings.h"
#include "peak_memory.h"
#include "support/host_fixtures.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;
using namespace Kzt::Max;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ClustersOnFracturedSphere(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const int seeds = static_cast<int>(state.range(1));
  SetClustersModule(host::ProcessModule());
  host::RegisterClassDesc(GetQVClustersModDesc());
  double fragmentS = 0.0, fullS = 0.0, reuseS = 0.0, peak = 0.0;
  std::size_t elements = 0;
  for (auto _ : state) {
    host::ResetScene();
    Mesh sphere = qvtest::MakeHostSphere(80, 128, 1.0f);
    Api::Handle h = Api::New(sphere, 0, true);
    Interval v = FOREVER;
    Api::IQVParams::setParam<int>(h, Id::fragment_type, 0, 1, v, 0);
    Api::IQVParams::setParam<int>(h, Id::voronoi_type, 0, 0, v, 0);
    Api::IQVParams::setParam<int>(h, Id::voronoi_irr_num, 0, cells, v, 0);
    Api::IQVParams::setParam<int>(h, Id::fragment_seed, 0, 3, v, 0);
    auto t0 = std::chrono::steady_clock::now();
    Interval valid = FOREVER;
    Api::Modify(h, 0, valid);
    fragmentS = Seconds(t0);
    Mesh pieces;
    Api::GetFinalMesh(h, pieces);

    TriObject* tri = CreateNewTriObject();
    tri->GetMesh() = pieces;
    INode* node = GetCOREInterface()->CreateObjectNode(tri);
    auto* mod = static_cast<QVClusterMod*>(static_cast<Animatable*>(GetQVClustersModDesc()->Create(FALSE)));
    host::ApplyModifier(node, mod);
    mod->pblock->SetValue(ClustersParam::pc_numpoints, 0, seeds);
    qvbench::resetPeakMemory();
    t0 = std::chrono::steady_clock::now();
    node->EvalWorldState(0);
    fullS = Seconds(t0);
    mod->pblock->SetValue(ClustersParam::cluster_scale, 0, 60.0f);
    t0 = std::chrono::steady_clock::now();
    node->EvalWorldState(0);
    reuseS = Seconds(t0);
    peak = qvbench::peakMemoryMB();
    struct First : ModContextEnumProc {
      std::size_t n = 0;
      BOOL proc(ModContext* mc) override {
        if (QVClusterData* d = ClusterData(mc)) n = d->clusterer.elements.size();
        return TRUE;
      }
    } count;
    mod->EnumModContexts(&count);
    elements = count.n;
    state.SetIterationTime(fullS + reuseS);
  }
  state.counters["fragment_s"] = fragmentS;
  state.counters["full_pass_s"] = fullS;
  state.counters["reusing_pass_s"] = reuseS;
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["full_us_per_element"] = 1e6 * fullS / std::max<std::size_t>(elements, 1);
  state.counters["reuse_us_per_element"] = 1e6 * reuseS / std::max<std::size_t>(elements, 1);
  state.counters["full_over_fragment"] = fullS / fragmentS;
  state.counters["reuse_over_fragment"] = reuseS / fragmentS;
  state.counters["peak_MB"] = peak;
}


// The export's piece building and node making for 1000 and 10,000 clusters,
// each a small closed sphere of 80 faces in one source mesh: the pieces built
// on one thread and on all of them, and the whole export (pieces, then nodes
// made one after another). Reported: each time, the time per cluster, the
// parallel speed-up of the piece building (target: at least 3 at 10,000) and
// the node making apart (the whole export less the parallel piece building).
void BM_ExportClusters(benchmark::State& state) {
  const int clusters = static_cast<int>(state.range(0));
  host::ResetScene();
  const Mesh ball = qvtest::MakeHostSphere(6, 8, 0.4f);
  Mesh source;
  const int nv = ball.getNumVerts(), nf = ball.getNumFaces();
  source.setNumVerts(nv * clusters);
  source.setNumFaces(nf * clusters);
  for (int c = 0; c < clusters; ++c) {
    const Point3 at(static_cast<float>(c % 100), static_cast<float>(c / 100), 0.0f);
    for (int v = 0; v < nv; ++v) source.verts[static_cast<std::size_t>(c * nv + v)] = ball.verts[v] + at;
    for (int f = 0; f < nf; ++f) {
      Face face = ball.faces[f];
      for (DWORD& i : face.v) i += static_cast<DWORD>(c * nv);
      source.faces[static_cast<std::size_t>(c * nf + f)] = face;
    }
  }
  auto items = [&] {
    std::vector<Core2::DetacherData> out(static_cast<std::size_t>(clusters));
    for (int c = 0; c < clusters; ++c) {
      for (int f = 0; f < nf; ++f) out[static_cast<std::size_t>(c)].faces.insert(c * nf + f);
      out[static_cast<std::size_t>(c)].count = nf;
    }
    return out;
  };
  auto build = [&](std::size_t threads) {
    std::vector<Core2::DetacherData> work = items();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_group_context group;
    const auto t0 = std::chrono::steady_clock::now();
    tbb::parallel_for(tbb::blocked_range<int>(0, clusters, 1),
                      Core2::Detacher(&source, &work, &group, GetCOREInterface()->GetMAXHWnd()),
                      tbb::auto_partitioner(), group);
    return Seconds(t0);
  };
  double serialS = 0.0, parallelS = 0.0, wholeS = 0.0;
  std::size_t made = 0;
  for (auto _ : state) {
    serialS = build(1);
    parallelS = build(static_cast<std::size_t>(tbb::info::default_concurrency()));
    host::ResetScene();
    std::vector<Core2::DetacherData> work = items();
    bool cancelled = false;
    const auto t0 = std::chrono::steady_clock::now();
    made = static_cast<std::size_t>(
        Core2::detachToNodes(source, work, Matrix3(), L"Cluster_", nullptr, cancelled).Count());
    wholeS = Seconds(t0);
    state.SetIterationTime(wholeS);
  }
  state.counters["threads"] = tbb::info::default_concurrency();
  state.counters["nodes"] = static_cast<double>(made);
  state.counters["pieces_serial_s"] = serialS;
  state.counters["pieces_parallel_s"] = parallelS;
  state.counters["speedup"] = serialS / parallelS;
  state.counters["node_making_s"] = wholeS - parallelS;
  state.counters["export_s"] = wholeS;
  state.counters["export_us_per_cluster"] = 1e6 * wholeS / clusters;
}

}  // namespace

BENCHMARK(BM_ClustersOnFracturedSphere)
    ->ArgNames({"cells", "seeds"})
    ->Args({1000, 30})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ExportClusters)
    ->ArgName("clusters")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
