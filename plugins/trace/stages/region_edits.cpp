#include "stages/region_edits.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>

#include "common/parallel_loop.h"

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"

void DetachFacesAsElement(Mesh& mesh, const BitArray& faceSet) {
  if (faceSet.IsEmpty()) return;
  MeshDelta md(mesh);
  md.Detach(mesh, nullptr, BitArray(faceSet), true, true, true);
  md.Apply(mesh);
}

namespace {

// The groups' vertex sets as bits, one row of words per group and one for
// the faces in no group.
class GroupBits {
 public:
  GroupBits(int rows, int verts) : words_((static_cast<std::size_t>(verts) + 63) / 64), bits_(static_cast<std::size_t>(rows) * words_, 0) {}
  std::size_t Words() const { return words_; }
  std::uint64_t* Row(int r) { return bits_.data() + static_cast<std::size_t>(r) * words_; }
  // Sets vertex v in row r; workers may set bits of one word at once.
  void Mark(int r, DWORD v) {
    std::atomic_ref<std::uint64_t> w(Row(r)[v >> 6]);
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if ((w.load(std::memory_order_relaxed) & bit) == 0) w.fetch_or(bit, std::memory_order_relaxed);
  }

 private:
  std::size_t words_;
  std::vector<std::uint64_t> bits_;
};

// Up to this many groups, the groups' vertex sets are held as bits.
constexpr int kBitGroups = 64;

// With more groups than that: the faces at each shared vertex
// listed, the clones numbered from them.
template <class GroupOf>
void DetachManyGroups(Mesh& mesh, int groups, const GroupOf& groupOf) {
  const int nf = mesh.getNumFaces(), nv = mesh.getNumVerts();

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

template <class GroupOf>
void DetachGroups(Mesh& mesh, int groups, const GroupOf& groupOf) {
  const int nf = mesh.getNumFaces(), nv = mesh.getNumVerts();
  if (groups <= 0 || nf == 0) return;
  if (groups > kBitGroups) {
    DetachManyGroups(mesh, groups, groupOf);
    return;
  }
  // Which vertices each group's faces use (the last row: the faces in no
  // group), from the faces on all workers.
  GroupBits clones(groups + 1, nv);
  constexpr int kFaceGrain = 8192;
  ParallelLoop(nf, kFaceGrain, [&](int f) {
    const int g = groupOf(f);
    for (DWORD v : mesh.faces[static_cast<std::size_t>(f)].v)
      if (v < static_cast<DWORD>(nv)) clones.Mark(g < 0 ? groups : g, v);
  });
  // The last group using a vertex keeps it, or none when a face in no group
  // uses it; every other group clones it. So a group clones what it shares
  // with the groups after it or with the faces in none: word by word, each
  // row cut to what the rows below it use.
  const std::size_t words = clones.Words();
  ParallelLoop(static_cast<int>(words), 1024, [&](int w) {
    std::uint64_t later = clones.Row(groups)[w];
    for (int g = groups - 1; g >= 0; --g) {
      std::uint64_t& bits = clones.Row(g)[w];
      const std::uint64_t used = bits;
      bits = used & later;
      later |= used;
    }
  });
  // Clones are numbered group after group, in vertex order within a group:
  // each word's first clone number.
  std::vector<int> firstClone(static_cast<std::size_t>(groups) * words);
  int total = nv;
  for (int g = 0; g < groups; ++g) {
    const std::uint64_t* row = clones.Row(g);
    int* first = firstClone.data() + static_cast<std::size_t>(g) * words;
    for (std::size_t w = 0; w < words; ++w) {
      first[w] = total;
      total += std::popcount(row[w]);
    }
  }
  if (total == nv) return;
  auto cloneOf = [&](int g, DWORD v) {
    const std::uint64_t word = clones.Row(g)[v >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (v & 63);
    if ((word & bit) == 0) return -1;
    return firstClone[static_cast<std::size_t>(g) * words + (v >> 6)] + std::popcount(word & (bit - 1));
  };
  mesh.setNumVerts(total, true);
  std::vector<float*> vdata;
  for (int ch = 0; ch < Mesh::kMaxVData; ++ch)
    if (float* d = mesh.vDataSupport(ch) ? mesh.vertexFloat(ch) : nullptr) vdata.push_back(d);
  ParallelLoop(groups * static_cast<int>(words), 1024, [&](int gw) {
    const int g = gw / static_cast<int>(words);
    const std::size_t w = static_cast<std::size_t>(gw) % words;
    int c = firstClone[static_cast<std::size_t>(gw)];
    for (std::uint64_t bits = clones.Row(g)[w]; bits != 0; bits &= bits - 1, ++c) {
      const std::size_t v = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
      mesh.verts[static_cast<std::size_t>(c)] = mesh.verts[v];
      for (float* d : vdata) d[c] = d[v];
    }
  });
  if (mesh.vertSel.AnyBitSet())
    for (int g = 0; g < groups; ++g)
      for (std::size_t w = 0; w < words; ++w) {
        int c = firstClone[static_cast<std::size_t>(g) * words + w];
        for (std::uint64_t bits = clones.Row(g)[w]; bits != 0; bits &= bits - 1, ++c)
          if (mesh.vertSel[static_cast<int>(64 * w) + std::countr_zero(bits)]) mesh.vertSel.Set(c);
      }
  ParallelLoop(nf, kFaceGrain, [&](int f) {
    const int g = groupOf(f);
    if (g < 0) return;
    for (DWORD& corner : mesh.faces[static_cast<std::size_t>(f)].v)
      if (corner < static_cast<DWORD>(nv))
        if (const int c = cloneOf(g, corner); c >= 0) corner = static_cast<DWORD>(c);
  });
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}

}  // namespace

void DetachGroupsAsElements(Mesh& mesh, std::span<const int> faceGroup, int groups) {
  DetachGroups(mesh, groups, [&](int f) {
    return static_cast<std::size_t>(f) < faceGroup.size() ? faceGroup[static_cast<std::size_t>(f)] : -1;
  });
}

void DetachPixelGroupsAsElements(Mesh& mesh, std::span<const std::uint8_t> pixelGroup, int groups) {
  DetachGroups(mesh, std::min(groups, static_cast<int>(kNoPixelGroup)), [&](int f) {
    const std::size_t p = static_cast<std::size_t>(f) / 2;
    return p < pixelGroup.size() && pixelGroup[p] != kNoPixelGroup ? static_cast<int>(pixelGroup[p]) : -1;
  });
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
