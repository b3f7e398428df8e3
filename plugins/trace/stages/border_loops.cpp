/*
 * Turns the border of a face set into ordered, directed loops and picks a starting edge for each
 * at its sharpest turn. ExtractBorderLoops first marks the border edges, then walks from each
 * unused one in both directions; nextEdge chooses the way on at a vertex, and done keeps an edge
 * from being taken twice. Walk gathers the edges and the best turn of one loop, which are copied
 * into a BorderLoop once both walks have ended.
 */
#include "stages/border_loops.h"

#include <algorithm>
#include <deque>
#include <limits>

#include "host/mesh_adjacency.h"

namespace {

Point3 Centroid(const Mesh& m, int f) {
  const Face& fc = m.faces[static_cast<std::size_t>(f)];
  return (m.verts[fc.v[0]] + m.verts[fc.v[1]] + m.verts[fc.v[2]]) / 3.0f;
}

// One loop's walk: the edges with the ids they were added under, and the
// sharpest turn met so far.
struct Walk {
  struct Edge {
    LoopEdge e;
    int id;
  };
  std::deque<Edge> edges;
  // Ids stay with their edges, while positions in the deque shift with each edge the backward walk
  // puts in front.
  int nextId = 0;
  float bestCos = std::numeric_limits<float>::infinity();
  int bestId = -1;       // the edge leaving the sharpest turn
  bool closing = false;  // the closing turn won
  // A smaller cosine is a sharper turn: 1 is straight on, 0 a right angle, -1 a reversal. The
  // strict comparison keeps the earliest of equal turns.
  void Turn(const Point3& in, const Point3& out, int leaving) {
    const float c = DotProd(Normalize(in), Normalize(out));
    if (c < bestCos) {
      bestCos = c;
      bestId = leaving;
      closing = false;
    }
  }
};

}  // namespace

int ExtractBorderLoops(const Mesh& mesh, const BitArray& faceSet, std::vector<BorderLoop>& loops, bool openOnly) {
  loops.clear();
  const AdjEdgeList ael(mesh);
  const AdjFaceList afl(mesh, ael);
  const Face* faces = mesh.faces.data();
  const int ne = ael.edges.Count();
  // Faces beyond the size of faceSet count as outside the region.
  auto inSet = [&](DWORD f) { return f != UNDEFINED && static_cast<int>(f) < faceSet.GetSize() && faceSet[static_cast<int>(f)]; };
  std::vector<char> done(static_cast<std::size_t>(ne), 0), border(static_cast<std::size_t>(ne), 0);
  bool any = false;
  for (int e = 0; e < ne; ++e) {
    const MEdge& me = ael.edges[e];
    if (!me.Visible(faces)) {
      done[static_cast<std::size_t>(e)] = 1;
      continue;
    }
    const bool b = me.f[1] == UNDEFINED ? inSet(me.f[0]) : !openOnly && inSet(me.f[0]) != inSet(me.f[1]);
    border[static_cast<std::size_t>(e)] = b ? 1 : 0;
    any = any || b;
  }
  if (!any) return 0;

  // Meant for border edges, which have a face in the region: if it is not f[0], it must be f[1].
  auto regionFace = [&](const MEdge& me) { return static_cast<int>(inSet(me.f[0]) ? me.f[0] : me.f[1]); };
  auto neighbours = [&](int f, std::vector<DWORD>& out) {
    for (DWORD n : afl[f].f)
      if (n != UNDEFINED) out.push_back(n);
  };
  // The first edge at v that the walk may take after an edge of face `after`.
  auto nextEdge = [&](DWORD v, int after) -> int {
    const Tab<DWORD>& at = ael.list[v];
    // Counting stops at five, so open == 4 means exactly four open edges; with fewer than four
    // edges at the vertex the count is not needed.
    int open = 0;
    if (at.Count() >= 4)
      for (int i = 0; i < at.Count() && open <= 4; ++i) {
        const MEdge& me = ael.edges[static_cast<int>(at[i])];
        if (me.f[1] == UNDEFINED && me.Visible(faces)) ++open;
      }
    std::vector<DWORD> near;
    if (open == 4) neighbours(after, near);
    for (int i = 0; i < at.Count(); ++i) {
      const int e = static_cast<int>(at[i]);
      if (!border[static_cast<std::size_t>(e)] || done[static_cast<std::size_t>(e)]) continue;
      if (open != 4) return e;
      // Two borders touch here: keep to the faces next to the one we came by.
      const MEdge& me = ael.edges[e];
      std::vector<DWORD> cand;
      neighbours(static_cast<int>(me.f[0]), cand);
      if (me.f[1] != UNDEFINED) neighbours(static_cast<int>(me.f[1]), cand);
      for (DWORD c : cand)
        if (std::find(near.begin(), near.end(), c) != near.end()) return e;
    }
    return -1;
  };
  auto P = [&](int v) { return mesh.verts[static_cast<std::size_t>(v)]; };

  for (int s = 0; s < ne; ++s) {
    if (!border[static_cast<std::size_t>(s)] || done[static_cast<std::size_t>(s)]) continue;
    const MEdge& first = ael.edges[s];
    done[static_cast<std::size_t>(s)] = 1;
    const int a = static_cast<int>(first.v[0]), b = static_cast<int>(first.v[1]);
    Walk w;
    w.edges.push_back({{regionFace(first), a, b}, w.nextId++});
    BorderLoop loop;
    // With a = (0, 0), b = (1, 0) and the centroid at (0.5, -0.3), the cross product of (-0.5,
    // -0.3) and (1, 0) has z = 0.3, so a region on the right gives true.
    loop.reversed = CrossProd(Centroid(mesh, w.edges.front().e.face) - P(b), Normalize(P(b) - P(a))).z > 0.0f;
    // Forward from b.
    for (int cur = b;;) {
      const Walk::Edge& last = w.edges.back();
      const int e = nextEdge(static_cast<DWORD>(cur), last.e.face);
      if (e < 0) break;
      done[static_cast<std::size_t>(e)] = 1;
      const MEdge& me = ael.edges[e];
      const int nv = static_cast<int>(me.OtherVert(static_cast<DWORD>(cur)));
      const int id = w.nextId++;
      w.Turn(P(cur) - P(last.e.from), P(nv) - P(cur), id);
      w.edges.push_back({{regionFace(me), cur, nv}, id});
      cur = nv;
    }
    // Backward from a; the first step goes on from the forward walk's last edge.
    int recent = w.edges.back().e.face;
    for (int cur = a;;) {
      const int e = nextEdge(static_cast<DWORD>(cur), recent);
      if (e < 0) break;
      done[static_cast<std::size_t>(e)] = 1;
      const MEdge& me = ael.edges[e];
      const int nv = static_cast<int>(me.OtherVert(static_cast<DWORD>(cur)));
      const Walk::Edge leaving = w.edges.front();
      // Going backward, the turn at cur lies between the new edge and the front edge already held,
      // so it is credited to that front edge and not to the new one.
      w.Turn(P(cur) - P(nv), P(leaving.e.to) - P(cur), leaving.id);
      // Stored from nv to cur, against the walk, so that the whole loop runs in one direction.
      w.edges.push_front({{regionFace(me), nv, cur}, w.nextId++});
      recent = w.edges.front().e.face;
      cur = nv;
    }
    const int count = static_cast<int>(w.edges.size());
    // The turn from the last edge into the first is met by neither walk, so it is measured here;
    // it must beat the others strictly to win.
    if (count >= 3) {
      const LoopEdge& lastE = w.edges.back().e;
      const LoopEdge& firstE = w.edges.front().e;
      const float c = DotProd(Normalize(P(firstE.from) - P(lastE.from)), Normalize(P(firstE.to) - P(firstE.from)));
      if (c < w.bestCos) {
        w.bestCos = c;
        w.closing = true;
      }
    }
    loop.edges.reserve(w.edges.size());
    for (int i = 0; i < count; ++i) {
      const Walk::Edge& we = w.edges[static_cast<std::size_t>(i)];
      // In a square walked forward, the four turns all have cosine 0, so the first one met stays
      // and startIndex is 1. A single edge has no turn: bestId is -1, matches no id and leaves
      // startIndex 0.
      if (!w.closing && we.id == w.bestId) loop.startIndex = i;
      loop.edges.push_back(we.e);
    }
    if (w.closing) loop.startIndex = count;
    loops.push_back(std::move(loop));
  }
  return static_cast<int>(loops.size());
}

// Marks first and moves afterwards, so the indices refer to the positions before the call, in any
// order; repeated ones count once and those out of range are ignored.
void RemoveLoopsAt(std::vector<BorderLoop>& loops, const std::vector<int>& indices) {
  std::vector<char> drop(loops.size(), 0);
  for (int i : indices)
    if (i >= 0 && static_cast<std::size_t>(i) < loops.size()) drop[static_cast<std::size_t>(i)] = 1;
  std::vector<BorderLoop> kept;
  kept.reserve(loops.size());
  for (std::size_t i = 0; i < loops.size(); ++i)
    if (!drop[i]) kept.push_back(std::move(loops[i]));
  loops = std::move(kept);
}
