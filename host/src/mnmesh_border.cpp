// The open borders of a polygon mesh and the removal of single vertices.
#include <algorithm>
#include <map>

#include "host/mnmesh.h"

// Walks open edges head to tail into loops, so each open edge lands in exactly one loop. A chain
// that runs out of edges before returning to its start vertex is still recorded.
void MNMesh::GetBorder(MNMeshBorder& brd, int selLevel, DWORD targetFlag) {
  brd.Clear();
  if (!edges_built_) BuildEdges();
  auto open = [&](std::size_t e) {
    const MNEdge& ed = e_[e];
    return !ed.GetFlag(MN_DEAD) && ed.f2 < 0 && ed.f1 >= 0 && !f_[static_cast<std::size_t>(ed.f1)].GetFlag(MN_DEAD);
  };
  // Open edges by the vertex they leave, in edge order.
  const std::size_t nv = v_.size();
  // Counts become row starts: if vertices 0, 1 and 2 have 1, 0 and 2 open edges leaving, first
  // ends as 0, 1, 1, 3 and vertex 2 owns leaving[1] and leaving[2].
  std::vector<int> first(nv + 1, 0);
  for (std::size_t e = 0; e < e_.size(); ++e)
    if (open(e)) ++first[static_cast<std::size_t>(e_[e].v1) + 1];
  for (std::size_t i = 0; i < nv; ++i) first[i + 1] += first[i];
  std::vector<int> leaving(static_cast<std::size_t>(first[nv]));
  {
    // A copy serves as write cursors because the walk below still needs first as row bounds.
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (std::size_t e = 0; e < e_.size(); ++e)
      if (open(e)) leaving[static_cast<std::size_t>(fill[static_cast<std::size_t>(e_[e].v1)]++)] = static_cast<int>(e);
  }
  std::vector<char> done(e_.size(), 0);
  // One matching edge targets the whole loop; a level outside the three named ones targets every
  // loop.
  auto targeted = [&](int e) {
    const MNEdge& ed = e_[static_cast<std::size_t>(e)];
    switch (selLevel) {
      case MNM_SL_VERTEX:
        return v_[static_cast<std::size_t>(ed.v1)].GetFlag(targetFlag) || v_[static_cast<std::size_t>(ed.v2)].GetFlag(targetFlag);
      case MNM_SL_EDGE: return ed.GetFlag(targetFlag);
      case MNM_SL_FACE: return f_[static_cast<std::size_t>(ed.f1)].GetFlag(targetFlag);
      default: return true;
    }
  };
  for (std::size_t s = 0; s < e_.size(); ++s) {
    if (!open(s) || done[s]) continue;
    Tab<int> loop;
    bool targ = false;
    int e = static_cast<int>(s);
    const int start = e_[s].v1;
    while (e >= 0) {
      done[static_cast<std::size_t>(e)] = 1;
      loop.Append(1, &e);
      targ = targ || targeted(e);
      const int at = e_[static_cast<std::size_t>(e)].v2;
      // Stops by vertex, not by edge: where two borders touch at the start, going on would run
      // into the other one.
      if (at == start) break;
      e = -1;
      for (int h = first[static_cast<std::size_t>(at)]; h < first[static_cast<std::size_t>(at) + 1]; ++h)
        if (!done[static_cast<std::size_t>(leaving[static_cast<std::size_t>(h)])]) {
          e = leaving[static_cast<std::size_t>(h)];
          break;
        }
    }
    brd.loops_.push_back(std::move(loop));
    brd.targ_.push_back(targ);
  }
}

void MNMesh::BuildVertexFaces() {
  vfac_.assign(v_.size(), {});
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    const MNFace& f = f_[fi];
    if (f.GetFlag(MN_DEAD)) continue;
    for (int c : f.vtx) {
      std::vector<int>& list = vfac_[static_cast<std::size_t>(c)];
      // Faces come in rising order, so checking the last entry is enough to keep a face that
      // visits a vertex twice from being listed twice.
      if (list.empty() || list.back() != static_cast<int>(fi)) list.push_back(static_cast<int>(fi));
    }
  }
  vfac_built_ = true;
}

// Merges the live faces around vid into one new face appended to f_. Shapes that would not give a
// single closed outline are refused before any face, edge or vertex is altered.
bool MNMesh::RemoveVertex(int vid) {
  if (vid < 0 || vid >= numv || v_[static_cast<std::size_t>(vid)].GetFlag(MN_DEAD)) return false;
  if (!edges_built_) BuildEdges();
  if (!vfac_built_) BuildVertexFaces();
  std::vector<int> around;
  // Deleting faces by flag leaves these lists as they were, so dead entries have to be dropped
  // here.
  for (int fi : vfac_[static_cast<std::size_t>(vid)])
    if (!f_[static_cast<std::size_t>(fi)].GetFlag(MN_DEAD)) around.push_back(fi);
  // isAround searches by bisection and needs this order; it also makes the lead face the one with
  // the lowest index.
  std::sort(around.begin(), around.end());
  around.erase(std::unique(around.begin(), around.end()), around.end());
  if (around.empty()) {
    v_[static_cast<std::size_t>(vid)].SetFlag(MN_DEAD);
    return true;
  }
  auto isAround = [&](int fi) { return fi >= 0 && std::binary_search(around.begin(), around.end(), fi); };

  // The sides of the merged face: the faces' sides that no two of them share.
  struct Side {
    int from, to, edge, face, corner;
    bool vis;
  };
  std::vector<Side> sides, atVertex;
  std::vector<int> inner;
  for (int fi : around) {
    const MNFace& f = f_[static_cast<std::size_t>(fi)];
    for (int k = 0; k < f.deg; ++k) {
      const int e = f.edg[static_cast<std::size_t>(k)];
      if (e < 0) return false;
      const MNEdge& ed = e_[static_cast<std::size_t>(e)];
      // Four quads around an inner vertex have 16 sides: 8 are the 4 shared edges seen twice, and
      // the other 8 outline the merged octagon.
      if (isAround(ed.f1) && isAround(ed.f2)) {
        inner.push_back(e);
        continue;
      }
      const Side sd{f.vtx[static_cast<std::size_t>(k)], f.vtx[static_cast<std::size_t>((k + 1) % f.deg)], e, fi, k,
                    f.visedg[static_cast<std::size_t>(k)]};
      (sd.from == vid || sd.to == vid ? atVertex : sides).push_back(sd);
    }
  }
  // On the border: p -> vid and vid -> q become p -> q.
  if (atVertex.size() == 2) {
    const Side& in = atVertex[0].to == vid ? atVertex[0] : atVertex[1];
    const Side& out = atVertex[0].to == vid ? atVertex[1] : atVertex[0];
    if (in.to != vid || out.from != vid || in.from == out.to) return false;
    // An edge p-q outside these faces would be doubled.
    for (int fi : vfac_[static_cast<std::size_t>(in.from)]) {
      if (isAround(fi) || f_[static_cast<std::size_t>(fi)].GetFlag(MN_DEAD)) continue;
      if (f_[static_cast<std::size_t>(fi)].VertIndex(out.to) >= 0) return false;
    }
    // Edge -1 marks a side whose edge is yet to be made; face and corner come from p -> vid, so p
    // keeps its map corner.
    sides.push_back(Side{in.from, out.to, -1, in.face, in.corner, in.vis || out.vis});
  } else if (!atVertex.empty()) {
    return false;
  }
  // A lone triangle on the border leaves one side plus the bridge, 2, and is refused; a lone quad
  // leaves 3 and becomes a triangle.
  if (sides.size() < 3) return false;
  std::map<int, std::size_t> from;
  for (std::size_t i = 0; i < sides.size(); ++i)
    if (!from.emplace(sides[i].from, i).second) return false;  // a pinch
  std::vector<std::size_t> order;
  for (std::size_t i = 0; order.size() <= sides.size(); ) {
    order.push_back(i);
    auto it = from.find(sides[i].to);
    if (it == from.end()) return false;
    i = it->second;
    if (i == 0) break;
  }
  // A shorter round means the outline has more than one loop, such as a hole; the bound above
  // stops a walk that never gets back to side 0.
  if (order.size() != sides.size()) return false;

  const int nfIndex = static_cast<int>(f_.size());
  const MNFace& lead = f_[static_cast<std::size_t>(around.front())];
  MNFace nf;
  nf.deg = static_cast<int>(order.size());
  nf.smGroup = lead.smGroup;
  nf.material = lead.material;
  for (int fi : around) nf.flags |= f_[static_cast<std::size_t>(fi)].flags & ~MN_DEAD;
  for (std::size_t i : order) {
    nf.vtx.push_back(sides[i].from);
    nf.visedg.push_back(sides[i].vis);
  }
  nf.edg.assign(order.size(), -1);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Side& sd = sides[order[k]];
    if (sd.edge >= 0) {
      MNEdge& ed = e_[static_cast<std::size_t>(sd.edge)];
      // Only the slot of the merged face changes, so a neighbour across the edge keeps its own.
      if (ed.f1 == sd.face) ed.f1 = nfIndex;
      if (ed.f2 == sd.face) ed.f2 = nfIndex;
      nf.edg[k] = sd.edge;
      continue;
    }
    MNEdge bridge;
    bridge.v1 = sd.from;
    bridge.v2 = sd.to;
    bridge.f1 = nfIndex;
    bridge.flags = e_[static_cast<std::size_t>(atVertex[0].edge)].flags & e_[static_cast<std::size_t>(atVertex[1].edge)].flags & ~MN_DEAD;
    nf.edg[k] = static_cast<int>(e_.size());
    e_.push_back(bridge);
  }
  // Map corners: each corner takes what the side leaving it had in its face.
  for (MNMap& m : maps_) {
    if (!m.used) continue;
    MNMapFace mf;
    bool whole = m.f.size() >= f_.size();
    for (std::size_t i : order) {
      if (!whole) break;
      const Side& sd = sides[i];
      const std::vector<int>& tv = m.f[static_cast<std::size_t>(sd.face)].tv;
      if (static_cast<int>(tv.size()) <= sd.corner) {
        whole = false;
        break;
      }
      mf.tv.push_back(tv[static_cast<std::size_t>(sd.corner)]);
    }
    if (!whole) mf.tv.clear();
    // Padding first puts the new entry at nfIndex, so map faces stay parallel to f_; a map lacking
    // a needed corner gets an empty entry.
    m.f.resize(f_.size());
    m.f.push_back(std::move(mf));
  }
  // Flags only: existing indices hold until CollapseDeadStructs.
  for (int e : inner) e_[static_cast<std::size_t>(e)].SetFlag(MN_DEAD);
  for (const Side& sd : atVertex) e_[static_cast<std::size_t>(sd.edge)].SetFlag(MN_DEAD);
  for (int fi : around) f_[static_cast<std::size_t>(fi)].SetFlag(MN_DEAD);
  v_[static_cast<std::size_t>(vid)].SetFlag(MN_DEAD);
  // Keeps vfac_ current so the next removal needs no rebuild.
  for (int c : nf.vtx) {
    std::vector<int>& list = vfac_[static_cast<std::size_t>(c)];
    list.erase(std::remove_if(list.begin(), list.end(), isAround), list.end());
    list.push_back(nfIndex);
  }
  vfac_[static_cast<std::size_t>(vid)].clear();
  f_.push_back(std::move(nf));
  Counts();
  return true;
}
