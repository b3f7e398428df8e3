#include "stages/region_edits.h"

#include <algorithm>
#include <limits>

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"

void DetachFacesAsElement(Mesh& mesh, const BitArray& faceSet) {
  if (faceSet.IsEmpty()) return;
  MeshDelta md(mesh);
  md.Detach(mesh, nullptr, BitArray(faceSet), true, true, true);
  md.Apply(mesh);
}

void DetachGroupsAsElements(Mesh& mesh, const std::vector<int>& faceGroup, int groups) {
  const int nf = mesh.getNumFaces(), nv = mesh.getNumVerts();
  if (groups <= 0 || nf == 0) return;
  auto groupOf = [&](int f) { return static_cast<std::size_t>(f) < faceGroup.size() ? faceGroup[static_cast<std::size_t>(f)] : -1; };
  // Which group keeps each vertex itself: the last group using it, or none
  // when a face outside every group uses it.
  constexpr int kOutside = std::numeric_limits<int>::max();
  std::vector<int> keeper(static_cast<std::size_t>(nv), -1);
  for (int f = 0; f < nf; ++f) {
    const int g = groupOf(f);
    for (DWORD v : mesh.faces[static_cast<std::size_t>(f)].v)
      if (v < static_cast<DWORD>(nv)) keeper[v] = std::max(keeper[v], g < 0 ? kOutside : g);
  }
  // Only vertices that a group other than their keeper uses are cloned; the
  // faces at each of them (compressed rows, by rank among those vertices).
  std::vector<int> rank(static_cast<std::size_t>(nv), -1);
  for (int f = 0; f < nf; ++f) {
    const int g = groupOf(f);
    if (g < 0) continue;
    for (DWORD v : mesh.faces[static_cast<std::size_t>(f)].v)
      if (v < static_cast<DWORD>(nv) && g != keeper[v]) rank[v] = 0;
  }
  std::vector<int> shared;
  for (int v = 0; v < nv; ++v)
    if (rank[static_cast<std::size_t>(v)] == 0) {
      rank[static_cast<std::size_t>(v)] = static_cast<int>(shared.size());
      shared.push_back(v);
    }
  if (shared.empty()) return;
  std::vector<int> first(shared.size() + 1, 0);
  for (int f = 0; f < nf; ++f)
    for (DWORD v : mesh.faces[static_cast<std::size_t>(f)].v)
      if (v < static_cast<DWORD>(nv) && rank[v] >= 0) ++first[static_cast<std::size_t>(rank[v]) + 1];
  for (std::size_t r = 0; r < shared.size(); ++r) first[r + 1] += first[r];
  std::vector<int> faceAt(static_cast<std::size_t>(first.back()));
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int f = 0; f < nf; ++f)
      for (DWORD v : mesh.faces[static_cast<std::size_t>(f)].v)
        if (v < static_cast<DWORD>(nv) && rank[v] >= 0) faceAt[static_cast<std::size_t>(fill[static_cast<std::size_t>(rank[v])]++)] = f;
  }
  // Each group clones, in vertex order, the vertices it shares with a group
  // after it or with the faces outside: clones numbered group after group.
  struct Clone {
    int group, vertex;
  };
  std::vector<Clone> at;
  auto groupsAt = [&](int v) {
    at.clear();
    const auto r = static_cast<std::size_t>(rank[static_cast<std::size_t>(v)]);
    for (int i = first[r]; i < first[r + 1]; ++i) {
      const int g = groupOf(faceAt[static_cast<std::size_t>(i)]);
      if (g < 0 || g == keeper[static_cast<std::size_t>(v)]) continue;
      bool seen = false;
      for (const Clone& c : at) seen = seen || c.group == g;
      if (!seen) at.push_back({g, -1});
    }
  };
  std::vector<int> next(static_cast<std::size_t>(groups), 0);
  for (int v : shared) {
    groupsAt(v);
    for (const Clone& c : at) ++next[static_cast<std::size_t>(c.group)];
  }
  int total = nv;
  for (int& n : next) {
    const int count = n;
    n = total;
    total += count;
  }
  if (total == nv) return;
  mesh.setNumVerts(total, true);
  std::vector<float*> vdata;
  for (int ch = 0; ch < Mesh::kMaxVData; ++ch)
    if (float* d = mesh.vDataSupport(ch) ? mesh.vertexFloat(ch) : nullptr) vdata.push_back(d);
  for (int v : shared) {
    groupsAt(v);
    for (Clone& c : at) {
      c.vertex = next[static_cast<std::size_t>(c.group)]++;
      mesh.verts[static_cast<std::size_t>(c.vertex)] = mesh.verts[static_cast<std::size_t>(v)];
      if (mesh.vertSel[v]) mesh.vertSel.Set(c.vertex);
      for (float* d : vdata) d[c.vertex] = d[v];
    }
    const auto r = static_cast<std::size_t>(rank[static_cast<std::size_t>(v)]);
    for (int i = first[r]; i < first[r + 1]; ++i) {
      const int f = faceAt[static_cast<std::size_t>(i)];
      const int g = groupOf(f);
      for (const Clone& c : at)
        if (c.group == g)
          for (DWORD& corner : mesh.faces[static_cast<std::size_t>(f)].v)
            if (corner == static_cast<DWORD>(v)) corner = static_cast<DWORD>(c.vertex);
    }
  }
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}

void SetOptimizedEdgeVisibility(Mesh& mesh, bool autoEdge, const BitArray& materials) {
  const AdjEdgeList ael(mesh);
  auto inSet = [&](DWORD f) {
    const int id = mesh.faces[f].getMatID();
    return id < materials.GetSize() && materials[id];
  };
  for (int e = 0; e < ael.edges.Count(); ++e) {
    const MEdge& me = ael.edges[e];
    const DWORD f0 = me.f[0];
    const int k0 = me.EdgeIndex(mesh.faces.data(), 0);
    if (me.f[1] == UNDEFINED) {
      if (inSet(f0)) mesh.faces[f0].setEdgeVis(k0, EDGE_VIS);
      continue;
    }
    if (!autoEdge) continue;
    if (inSet(f0)) mesh.faces[f0].setEdgeVis(k0, EDGE_INVIS);
    if (inSet(me.f[1])) mesh.faces[me.f[1]].setEdgeVis(me.EdgeIndex(mesh.faces.data(), 1), EDGE_INVIS);
  }
}
