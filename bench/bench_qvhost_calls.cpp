// The host's calls of Explode to objects on one thread: a 20,224-triangle
// sphere fractured once into 5000 pieces by the engine, then per run each
// group detached into a mesh of its own (MeshDelta::Detach), each mesh put
// into a new node (CreateObjectNode, SetNodeTM) and each node named as
// Explode names them (MakeNameUnique, SetName). Minimum of the runs, with
// the time per piece, beside the engine's modify pass that made the pieces
// (one run, all cores): Explode to objects is to take at most half of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "IQVShatter.h"
#include "host/bitarray.h"
#include "host/interface.h"
#include "host/mesh_delta.h"
#include "host/node.h"
#include "host/triobj.h"
#include "support/host_fixtures.h"
#include "voronoi_cells.h"

namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

struct Fractured {
  Mesh exploded;
  std::vector<BitArray> groups;
  double pass = 0;  // the engine's modify pass that made them
};

const Fractured& fractured(int cells) {
  static Fractured f = [cells] {
    Fractured r;
    Mesh sphere = qvtest::MakeHostSphere(80, 128, 1.0f);
    Api::Handle h = Api::New(sphere, 0, true);
    qvbench::setVoronoiCells(h, cells);
    Interval valid = FOREVER;
    const auto t = Clock::now();
    Api::Modify(h, 0, valid);
    r.pass = since(t);
    Api::Explode(h, 0, false, true, r.exploded, r.groups);
    return r;
  }();
  return f;
}

void BM_ExplodeHostCalls(benchmark::State& state) {
  const Fractured& f = fractured(static_cast<int>(state.range(0)));
  Interface* ip = GetCOREInterface();
  double detach = 1e9, nodes = 1e9, names = 1e9;
  for (auto _ : state) {
    host::ResetScene();
    std::vector<TriObject*> pieces;
    auto t = Clock::now();
    for (const BitArray& faces : f.groups) {
      TriObject* piece = CreateNewTriObject();
      MeshDelta().Detach(f.exploded, &piece->GetMesh(), faces, true, false, false);
      pieces.push_back(piece);
    }
    detach = std::min(detach, since(t));
    t = Clock::now();
    INodeTab made;
    for (TriObject* piece : pieces) {
      INode* node = ip->CreateObjectNode(piece);
      node->SetNodeTM(0, TransMatrix(Point3(1.0f, 2.0f, 3.0f)));
      made.Append(1, &node);
    }
    nodes = std::min(nodes, since(t));
    t = Clock::now();
    MSTR base(L"sphere_s_");
    for (int k = 0; k < made.Count(); ++k) {
      ip->MakeNameUnique(base);
      made[k]->SetName(base);
    }
    names = std::min(names, since(t));
  }
  host::ResetScene();
  const double n = static_cast<double>(f.groups.size());
  state.counters["pieces"] = n;
  state.counters["detach_ms"] = 1e3 * detach;
  state.counters["nodes_ms"] = 1e3 * nodes;
  state.counters["names_ms"] = 1e3 * names;
  state.counters["us_per_piece"] = 1e6 * (detach + nodes + names) / n;
  state.counters["pass_ms"] = 1e3 * f.pass;
  state.counters["calls_per_pass"] = f.pass > 0 ? (detach + nodes + names) / f.pass : 0.0;
}

}  // namespace

BENCHMARK(BM_ExplodeHostCalls)->ArgName("pieces")->Arg(5000)->Iterations(15)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
