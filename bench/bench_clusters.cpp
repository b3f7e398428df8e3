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
// resident memory of the Clusters passes, with the resident set before them
// and the input mesh's own size beside it. Both passes include the stand-in
// pipeline's evaluation around the modifier (its copy of the input). Beside
// each pass, in the same run, its bound (PlainClusterPass): the least any
// clustering of the same pieces does. Then the export's piece building and
// node making for many clusters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <random>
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
#include "side_by_side.h"
#include "support/host_fixtures.h"
#include "voronoi_cells.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;
using namespace Kzt::Max;

namespace {

double Seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Elements and clusters as the bound keeps them.
struct PlainElement {
  Point3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  std::vector<DWORD> verts;
  int cluster = -1;
};

// The union-find's root of v, halving the path on the way.
int Root(std::vector<int>& parent, int v) {
  while (parent[static_cast<std::size_t>(v)] != v) {
    int& up = parent[static_cast<std::size_t>(v)];
    up = parent[static_cast<std::size_t>(up)];
    v = up;
  }
  return v;
}

// Each element to its nearest seed by its box centre.
void NearestSeeds(std::vector<PlainElement>& elements, const std::vector<Point3>& seeds) {
  for (PlainElement& e : elements) {
    const Point3 centre = (e.lo + e.hi) * 0.5f;
    float best = 1e30f;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
      const float d = (seeds[s] - centre).LengthSquared();
      if (d < best) best = d, e.cluster = static_cast<int>(s);
    }
  }
}

// The bound of the Clusters modify pass, on one thread: the pipeline's copy of
// the input; from scratch also the elements (a union-find of the vertices over
// the face corners, each element's vertices and box); then each element to
// the nearest of the seeds, and with a scale other than 1 each cluster's
// vertices scaled about its box centre. No ordering, outside rule or
// connectivity split. Returns the output mesh.
Mesh PlainClusterPass(const Mesh& input, const std::vector<Point3>& seeds, float scale,
                      std::vector<PlainElement>& elements, bool fromScratch) {
  Mesh out = input;
  if (fromScratch) {
    const std::size_t nv = out.verts.size();
    std::vector<int> parent(nv);
    for (std::size_t v = 0; v < nv; ++v) parent[v] = static_cast<int>(v);
    for (const Face& f : out.faces)
      for (int k = 0; k < 2; ++k) {
        const int a = Root(parent, static_cast<int>(f.v[k])), b = Root(parent, static_cast<int>(f.v[k + 1]));
        if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
      }
    std::vector<char> used(nv, 0);
    for (const Face& f : out.faces)
      for (DWORD v : f.v) used[v] = 1;
    std::vector<int> element(nv, -1);
    elements.clear();
    for (std::size_t v = 0; v < nv; ++v) {
      if (!used[v]) continue;
      const auto r = static_cast<std::size_t>(Root(parent, static_cast<int>(v)));
      if (element[r] < 0) {
        element[r] = static_cast<int>(elements.size());
        elements.emplace_back();
      }
      PlainElement& e = elements[static_cast<std::size_t>(element[r])];
      e.verts.push_back(static_cast<DWORD>(v));
      const Point3& p = out.verts[v];
      e.lo = Point3(std::min(e.lo.x, p.x), std::min(e.lo.y, p.y), std::min(e.lo.z, p.z));
      e.hi = Point3(std::max(e.hi.x, p.x), std::max(e.hi.y, p.y), std::max(e.hi.z, p.z));
    }
  }
  NearestSeeds(elements, seeds);
  if (scale != 1.0f) {
    std::vector<PlainElement> boxes(seeds.size());
    for (const PlainElement& e : elements) {
      PlainElement& b = boxes[static_cast<std::size_t>(e.cluster)];
      b.lo = Point3(std::min(b.lo.x, e.lo.x), std::min(b.lo.y, e.lo.y), std::min(b.lo.z, e.lo.z));
      b.hi = Point3(std::max(b.hi.x, e.hi.x), std::max(b.hi.y, e.hi.y), std::max(b.hi.z, e.hi.z));
    }
    for (const PlainElement& e : elements) {
      const PlainElement& b = boxes[static_cast<std::size_t>(e.cluster)];
      const Point3 centre = (b.lo + b.hi) * 0.5f;
      for (DWORD v : e.verts) out.verts[v] = (out.verts[v] - centre) * scale + centre;
    }
  }
  return out;
}

void BM_ClustersOnFracturedSphere(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  const int seeds = static_cast<int>(state.range(1));
  SetClustersModule(host::ProcessModule());
  host::RegisterClassDesc(GetQVClustersModDesc());
  double fragmentS = 0.0, fullS = 0.0, reuseS = 0.0, peak = 0.0, before = 0.0, meshMB = 0.0;
  double plainFullS = 0.0, plainReuseS = 0.0;
  std::size_t elements = 0, plainElements = 0;
  for (auto _ : state) {
    host::ResetScene();
    Mesh sphere = qvtest::MakeHostSphere(80, 128, 1.0f);
    Api::Handle h = Api::New(sphere, 0, true);
    qvbench::setVoronoiCells(h, cells, 3);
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
    meshMB = static_cast<double>(pieces.verts.size() * sizeof(Point3) + pieces.faces.size() * sizeof(Face)) /
             (1024.0 * 1024.0);
    qvbench::resetPeakMemory();
    before = qvbench::residentMemoryMB();
    t0 = std::chrono::steady_clock::now();
    node->EvalWorldState(0);
    fullS = Seconds(t0);
    mod->pblock->SetValue(ClustersParam::cluster_scale, 0, 60.0f);
    t0 = std::chrono::steady_clock::now();
    node->EvalWorldState(0);
    reuseS = Seconds(t0);
    peak = qvbench::peakMemoryMB();

    // The bound on the same pieces, with as many seeds in their box.
    const Box3 box = pieces.getBoundingBox();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Point3> cloud(static_cast<std::size_t>(seeds));
    for (Point3& p : cloud)
      p = box.pmin + Point3(u(rng) * (box.pmax.x - box.pmin.x), u(rng) * (box.pmax.y - box.pmin.y),
                            u(rng) * (box.pmax.z - box.pmin.z));
    std::vector<PlainElement> plain;
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainClusterPass(pieces, cloud, 1.0f, plain, true));
    plainFullS = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(PlainClusterPass(pieces, cloud, 0.6f, plain, false));
    plainReuseS = Seconds(t0);
    plainElements = plain.size();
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
  if (plainElements != elements) state.SkipWithError("the bound found other elements than the pass");
  state.counters["fragment_s"] = fragmentS;
  state.counters["full_pass_s"] = fullS;
  state.counters["reusing_pass_s"] = reuseS;
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["full_us_per_element"] = 1e6 * fullS / std::max<std::size_t>(elements, 1);
  state.counters["reuse_us_per_element"] = 1e6 * reuseS / std::max<std::size_t>(elements, 1);
  state.counters["full_over_fragment"] = fullS / fragmentS;
  state.counters["reuse_over_fragment"] = reuseS / fragmentS;
  state.counters["peak_MB"] = peak;
  state.counters["resident_before_MB"] = before;
  state.counters["peak_above_MB"] = peak - before;
  state.counters["mesh_MB"] = meshMB;
  state.counters["plain_elements"] = static_cast<double>(plainElements);
  state.counters["plain_full_s"] = plainFullS;
  state.counters["plain_reusing_s"] = plainReuseS;
  state.counters["full_over_plain"] = qvbench::ratio(fullS, plainFullS);
  state.counters["reuse_over_plain"] = qvbench::ratio(reuseS, plainReuseS);
}


// One piece as the least any export must make of it: its distinct vertices,
// in ascending source order, and its faces renumbered to them.
struct PlainPiece {
  std::vector<Point3> verts;
  std::vector<Face> faces;
};

// The bound of the piece building: per cluster, the corners of its faces
// sorted and made unique, the vertices copied and the faces renumbered; no
// face check, pivot, selection or map channel. Clusters [begin, end), each
// the nf faces from cluster x nf on.
void PlainPieces(const Mesh& source, int nf, int begin, int end, std::vector<PlainPiece>& out) {
  std::vector<DWORD> corners;
  for (int c = begin; c < end; ++c) {
    const auto first = static_cast<std::size_t>(c) * static_cast<std::size_t>(nf);
    corners.clear();
    for (std::size_t f = first; f < first + static_cast<std::size_t>(nf); ++f)
      corners.insert(corners.end(), std::begin(source.faces[f].v), std::end(source.faces[f].v));
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    PlainPiece& piece = out[static_cast<std::size_t>(c)];
    piece.verts.resize(corners.size());
    for (std::size_t v = 0; v < corners.size(); ++v) piece.verts[v] = source.verts[corners[v]];
    piece.faces.assign(source.faces.begin() + static_cast<std::ptrdiff_t>(first),
                       source.faces.begin() + static_cast<std::ptrdiff_t>(first) + nf);
    for (Face& face : piece.faces)
      for (DWORD& i : face.v)
        i = static_cast<DWORD>(std::lower_bound(corners.begin(), corners.end(), i) - corners.begin());
  }
}

// Whether every node holds its plain piece: the same faces, and the same
// vertices once its mesh is placed by its node's transform.
bool NodesHoldPieces(INodeTab& nodes, const std::vector<PlainPiece>& pieces) {
  if (static_cast<std::size_t>(nodes.Count()) != pieces.size()) return false;
  for (std::size_t c = 0; c < pieces.size(); ++c) {
    INode* node = nodes[static_cast<int>(c)];
    const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
    const Matrix3 tm = node->GetNodeTM(0);
    const PlainPiece& piece = pieces[c];
    if (mesh.faces != piece.faces || mesh.verts.size() != piece.verts.size()) return false;
    for (std::size_t v = 0; v < piece.verts.size(); ++v)
      if (Length(mesh.verts[v] * tm - piece.verts[v]) > 1e-5f) return false;
  }
  return true;
}

// The export's piece building and node making for 1000 and 10,000 clusters,
// each a small closed sphere of 80 faces in one source mesh: the pieces built
// on one thread and on all of them, beside the plain pieces (PlainPieces) on
// one thread and on all of them; the whole export (pieces, then nodes made
// one after another); and, as the node making's bound, a copy of the plain
// pieces' vertices and faces into as many fresh meshes. The variants take
// turns in every iteration; each reports its fastest. Reported: each time,
// the time per cluster, the parallel speed-ups of the piece building (target:
// at least 3 at 10,000), the node making apart (the whole export less the
// parallel piece building), the ratios to the bounds, and whether every node
// holds its plain piece (the same faces, the same placed vertices).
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
  const auto all = static_cast<std::size_t>(tbb::info::default_concurrency());
  auto build = [&](std::size_t threads, qvbench::Fastest& fastest) {
    std::vector<Core2::DetacherData> work = items();
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    tbb::task_group_context group;
    fastest.time([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, clusters, 1),
                        Core2::Detacher(&source, &work, &group, GetCOREInterface()->GetMAXHWnd()),
                        tbb::auto_partitioner(), group);
    });
  };
  auto plain = [&](std::size_t threads, qvbench::Fastest& fastest) {
    std::vector<PlainPiece> pieces(static_cast<std::size_t>(clusters));
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    fastest.time([&] {
      tbb::parallel_for(tbb::blocked_range<int>(0, clusters),
                        [&](const tbb::blocked_range<int>& r) { PlainPieces(source, nf, r.begin(), r.end(), pieces); });
    });
    return pieces;
  };
  qvbench::Fastest serial, parallel, plainSerial, plainParallel, whole, copy;
  std::size_t made = 0;
  bool same = true;
  for (auto _ : state) {
    build(1, serial);
    build(all, parallel);
    plain(1, plainSerial);
    const std::vector<PlainPiece> pieces = plain(all, plainParallel);
    host::ResetScene();
    std::vector<Core2::DetacherData> work = items();
    bool cancelled = false;
    INodeTab nodes;
    const double s =
        whole.time([&] { nodes = Core2::detachToNodes(source, work, Matrix3(), L"Cluster_", nullptr, cancelled); });
    made = static_cast<std::size_t>(nodes.Count());
    same = same && NodesHoldPieces(nodes, pieces);
    std::vector<Mesh> meshes(pieces.size());
    copy.time([&] {
      for (std::size_t c = 0; c < pieces.size(); ++c) {
        Mesh& m = meshes[c];
        m.setNumVerts(static_cast<int>(pieces[c].verts.size()));
        m.setNumFaces(static_cast<int>(pieces[c].faces.size()));
        std::copy(pieces[c].verts.begin(), pieces[c].verts.end(), m.verts.begin());
        std::copy(pieces[c].faces.begin(), pieces[c].faces.end(), m.faces.begin());
      }
    });
    benchmark::DoNotOptimize(meshes.data());
    state.SetIterationTime(s);
  }
  if (!same) state.SkipWithError("a node does not hold its plain piece");
  const double nodeMaking = whole.seconds() - parallel.seconds();
  state.counters["threads"] = static_cast<double>(all);
  state.counters["nodes"] = static_cast<double>(made);
  state.counters["same_pieces"] = same ? 1.0 : 0.0;
  state.counters["pieces_serial_s"] = serial.seconds();
  state.counters["pieces_parallel_s"] = parallel.seconds();
  state.counters["speedup"] = qvbench::ratio(serial.seconds(), parallel.seconds());
  state.counters["plain_pieces_serial_s"] = plainSerial.seconds();
  state.counters["plain_pieces_parallel_s"] = plainParallel.seconds();
  state.counters["plain_speedup"] = qvbench::ratio(plainSerial.seconds(), plainParallel.seconds());
  state.counters["pieces_serial_over_plain"] = qvbench::ratio(serial.seconds(), plainSerial.seconds());
  state.counters["pieces_parallel_over_plain"] = qvbench::ratio(parallel.seconds(), plainParallel.seconds());
  state.counters["node_making_s"] = nodeMaking;
  state.counters["node_making_us_per_cluster"] = 1e6 * nodeMaking / clusters;
  state.counters["plain_copy_s"] = copy.seconds();
  state.counters["node_making_over_copy"] = qvbench::ratio(nodeMaking, copy.seconds());
  state.counters["export_s"] = whole.seconds();
  state.counters["export_us_per_cluster"] = 1e6 * whole.seconds() / clusters;
  state.counters["export_over_plain"] =
      qvbench::ratio(whole.seconds(), plainParallel.seconds() + copy.seconds());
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
    ->Iterations(3);

BENCHMARK_MAIN();
