/*
 * Finds the vertex chains between material 0 and the rest of a mesh and smooths them.
 * ExtractBorderChains marks the border edges in one bit set and the walked ones in another, then
 * grows each chain from a seed edge at both ends. RelaxChains takes that result and changes vertex
 * positions only, so the same chains stay valid for another call.
 */
#include "stages/border_chains.h"

#include <deque>
#include <memory>

namespace {

// UNDEFINED is tested first, as it must not index faces.
bool Interior(const Mesh& m, DWORD f) { return f != UNDEFINED && m.faces[f].getMatID() == 0; }

}  // namespace

int ExtractBorderChains(const Mesh& mesh, std::vector<BorderChain>& chains, const AdjEdgeList* adjacency) {
  chains.clear();
  std::unique_ptr<AdjEdgeList> own;
  if (!adjacency) {
    own = std::make_unique<AdjEdgeList>(mesh);
    adjacency = own.get();
  }
  const AdjEdgeList& ael = *adjacency;
  const int numEdges = ael.edges.Count();
  BitArray done(numEdges), border(numEdges);
  for (int e = 0; e < numEdges; ++e) {
    const MEdge& me = ael.edges[e];
    if (!me.Visible(mesh.faces.data())) {
      done.Set(e);
      continue;
    }
    const bool first = Interior(mesh, me.f[0]);
    // An open edge has no second face to compare with, so its one face decides.
    if (me.f[1] == UNDEFINED ? first : first != Interior(mesh, me.f[1])) border.Set(e);
  }
  if (border.IsEmpty()) return 0;

  // The next border edge at vertex v not walked yet; -1 for none.
  auto next = [&](DWORD v) {
    for (int k = 0; k < ael.list[v].Count(); ++k) {
      const int e = static_cast<int>(ael.list[v][k]);
      if (border[e] && !done[e]) return e;
    }
    return -1;
  };
  for (int e = 0; e < numEdges; ++e) {
    if (!border[e] || done[e]) continue;
    std::deque<int> chain{static_cast<int>(ael.edges[e].v[0]), static_cast<int>(ael.edges[e].v[1])};
    done.Set(e);
    // A ring 0-1-2-3 seeded with edge 0-1 becomes 0, 1, 2, 3, 0 here, which uses up its edges, so
    // the backward walk adds nothing.
    for (int f; (f = next(static_cast<DWORD>(chain.back()))) >= 0;) {
      done.Set(f);
      chain.push_back(static_cast<int>(ael.edges[f].OtherVert(static_cast<DWORD>(chain.back()))));
    }
    for (int f; (f = next(static_cast<DWORD>(chain.front()))) >= 0;) {
      done.Set(f);
      chain.push_front(static_cast<int>(ael.edges[f].OtherVert(static_cast<DWORD>(chain.front()))));
    }
    // Four entries let a closed triangle a, b, c, a through and drop an open path of two edges.
    if (chain.size() >= 4) chains.emplace_back(chain.begin(), chain.end());
  }
  return static_cast<int>(chains.size());
}

void RelaxChains(Mesh& mesh, const std::vector<BorderChain>& chains, const BitArray& fixed, int iterations,
                 BuildProgress& progress) {
  for (int it = 0; it < iterations; ++it) {
    for (const BorderChain& chain : chains) {
      // A closed chain repeats its first vertex at its end: relax the ring
      // without the repeat, so the seam is smoothed like any other vertex.
      const bool closed = chain.size() > 2 && chain.front() == chain.back();
      const std::size_t n = closed ? chain.size() - 1 : chain.size();
      for (std::size_t k = 0; k < n; ++k) {
        const int v = chain[k];
        // A vertex beyond the size of fixed counts as free.
        if (v < fixed.GetSize() && fixed[v]) continue;
        const Point3& prev = mesh.verts[static_cast<std::size_t>(chain[k == 0 ? n - 1 : k - 1])];
        const Point3& next = mesh.verts[static_cast<std::size_t>(chain[k + 1 == n ? 0 : k + 1])];
        Point3& p = mesh.verts[static_cast<std::size_t>(v)];
        // prev and next are references into the mesh, so a neighbour handled earlier in the pass
        // enters with its new position.
        p = p * 0.5f + (prev + next) * 0.25f;
      }
      if (!PollCancel(progress)) return;
    }
    if (!PollCancel(progress)) return;
  }
}
