// Welding of nearby vertices and tessellation of faces at their edge
// midpoints.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "math/barycentric.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

constexpr int32_t kAllMapFamilies = kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;

// One bit per record, set where pred holds. Chunks cover whole blocks, so no
// two chunks write the same block.
template <class Pred>
boost::dynamic_bitset<> flagsToBitset(int n, const Pred& pred) {
  using Block = boost::dynamic_bitset<>::block_type;
  constexpr int kBits = boost::dynamic_bitset<>::bits_per_block;
  const int nb = (n + kBits - 1) / kBits;
  std::vector<Block> blocks(std::size_t(nb), 0);
  parallelFor(0, nb, kGrainModerate, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      Block w = 0;
      const int base = b * kBits;
      const int top = std::min(kBits, n - base);
      for (int bit = 0; bit < top; ++bit)
        if (pred(base + bit)) w |= Block(1) << bit;
      blocks[std::size_t(b)] = w;
    }
  });
  boost::dynamic_bitset<> out(blocks.begin(), blocks.end());
  out.resize(std::size_t(n));
  return out;
}

}  // namespace

std::vector<std::vector<int>> QVMesh::findWeldGroups(const boost::dynamic_bitset<>& sel, float dist,
                                                     const boost::dynamic_bitset<>* removed) {
  std::vector<std::vector<int>> groups;
  const int nv = getNumVerts();
  const int end = std::min(nv, static_cast<int>(sel.size()));
  boost::dynamic_bitset<> visited(sel.size());
  // An index over another vertex count is stale whatever its bit says.
  if (!(flags & kMeshVertIndex) || vertIndex.size() != nv) {
    vertIndex.build(verts, 2);
    flags |= kMeshVertIndex;
  }
  const float radius = dist * dist;
  std::vector<int> found;
  std::vector<float> dists;
  auto selected = [&](int v) { return v >= 0 && v < end && sel.test(std::size_t(v)); };
  for (int i = 0; i < end; ++i) {
    if (!sel.test(std::size_t(i)) || visited.test(std::size_t(i))) continue;
    vertIndex.radiusSearch(verts[i].pos, radius, found, dists);
    if (found.size() <= 1) continue;
    std::vector<int> group;
    for (int v : found) {
      if (!selected(v) || visited.test(std::size_t(v))) continue;
      if (removed && v < static_cast<int>(removed->size()) && removed->test(std::size_t(v))) continue;
      visited.set(std::size_t(v));
      group.push_back(v);
    }
    // A group of one is recorded too: the caller learns the vertex was seen.
    if (!group.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

void QVMesh::mergeWeldGroups(const std::vector<std::vector<int>>& groups) {
  for (const std::vector<int>& g : groups) {
    const int s = g.front();
    Point3 sum(0.0f, 0.0f, 0.0f);
    for (int v : g) sum += verts[v].pos;
    verts[s].pos = sum / float(g.size());
    for (std::size_t k = 1; k < g.size(); ++k) {
      verts[g[k]].flags |= kVertDeleted;
      verts[g[k]].index = s;
    }
  }
}

bool QVMesh::weldVerts(const boost::dynamic_bitset<>& sel, float dist) {
  const std::vector<std::vector<int>> groups = findWeldGroups(sel, dist, nullptr);
  if (groups.empty()) return false;

  // Survivors move, merged vertices go: the box, the indices and the
  // connectivity are stale from here on.
  flags &= ~(kMeshVertIndex | kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox | kMeshTriIndex);
  if (!(flags & kMeshFaces)) {
    if (removeDeletedFaces())
      flags &= ~(kMeshFaces | kMeshEdges | kMeshPolygons | kMeshElements | kAllMapFamilies | kMeshVertFaces |
                 kMeshTriIndex);
    flags |= kMeshFaces;
  }
  buildVertFaces(false);
  mergeWeldGroups(groups);

  boost::dynamic_bitset<> inGroup(verts.size());
  for (const auto& g : groups)
    for (int v : g) inGroup.set(std::size_t(v));

  const int nv = getNumVerts();
  int k = 0;
  for (int j = 0; j < nv; ++j) {
    QVVertex& vj = verts[j];
    if (vj.flags & kVertDeleted) {
      ++k;
      const int s = vj.index;
      if (s < j) {
        const int target = s - verts[s].index;
        for (const auto& [f, c] : vertFaces[j]) faces[f].v[c] = target;
      } else {
        // The survivor comes later; it renumbers these corners with its own.
        auto& list = vertFaces[s];
        list.insert(list.end(), vertFaces[j].begin(), vertFaces[j].end());
      }
    } else {
      if (inGroup.test(std::size_t(j))) vj.index = k;
      if (k > 0)
        for (const auto& [f, c] : vertFaces[j]) faces[f].v[c] = j - k;
    }
  }
  removeFlaggedVerts(kVertDeleted);

  // Faces that collapsed go, with their map faces in every valid family.
  bool collapsed = false;
  for (QVFace& f : faces) {
    if (f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[0] == f.v[2]) {
      f.flags |= kFaceDeleted;
      collapsed = true;
    }
  }
  if (collapsed) removeDeletedFacesInStep(flags & kAllMapFamilies);
  flags &= ~(kMeshVertFaces | kMeshTriIndex);
  return true;
}

bool QVMesh::weldVertsInPlace(const boost::dynamic_bitset<>& sel, float dist, boost::dynamic_bitset<>& removed) {
  const std::vector<std::vector<int>> groups = findWeldGroups(sel, dist, &removed);
  if (groups.empty()) return false;
  // The vertex index stays: no vertex moves in the array, so a later weld of
  // this mesh can reuse it. Moved survivors make the box and tree stale.
  flags &= ~(kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox | kMeshTriIndex);
  buildVertFaces(false);
  mergeWeldGroups(groups);
  if (removed.size() < verts.size()) removed.resize(verts.size());
  const int nv = getNumVerts();
  const int end = std::min(nv, static_cast<int>(sel.size()));
  for (int k = 0; k < end; ++k) {
    QVVertex& vk = verts[k];
    if (!(vk.flags & kVertDeleted) || !sel.test(std::size_t(k))) continue;
    removed.set(std::size_t(k));
    const int s = vk.index;
    if (s < 0 || s >= nv || s == k) continue;
    for (const auto& [f, c] : vertFaces[k]) faces[f].v[c] = s;
    auto& list = vertFaces[s];
    list.insert(list.end(), vertFaces[k].begin(), vertFaces[k].end());
    // The merged vertex is used by no face any more.
    vertFaces[k].clear();
  }
  return true;
}

bool QVMesh::tessellateFaces(boost::dynamic_bitset<> sel) {
  // The edges are built in sorted form, on all workers, from fewer faces
  // than buildEdges takes that way; both builds give the same edges. The
  // subdivision reads no per-vertex edge lists, so that build leaves them
  // out when no repair needs them.
  if (!(flags & kMeshEdges) || vertEdges.size() != verts.size()) {
    if (getNumFaces() >= kParallelSortedEdgeFaces && schedulerInit().isActive() &&
        !parallelSectionActive.load(std::memory_order_acquire))
      buildEdgesSorted(true, false);
    else
      buildEdges(false, true);
  }
  const int nf0 = getNumFaces();
  sel.resize(std::size_t(nf0));
  const int ne = static_cast<int>(edges.size());

  // The edges of the set's faces split, numbered in edge order; their
  // midpoints are placed and their faces flagged on all workers.
  std::vector<int> midpoint(std::size_t(ne), -1);
  parallelFor(0, nf0, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      if (!sel.test(std::size_t(i))) continue;
      for (int s = 0; s < 3; ++s) {
        const int ei = faces[std::size_t(i)].e[s];
        if (ei >= 0 && ei < ne) std::atomic_ref<int>(midpoint[std::size_t(ei)]).store(0, std::memory_order_relaxed);
      }
    }
  });
  const int first = getNumVerts();
  int next = first;
  for (int& m : midpoint)
    if (m == 0) m = next++;
  const int numSplit = next - first;
  if (numSplit > 0) {
    verts.resize(verts.size() + std::size_t(numSplit), QVVertex(Point3(0.0f, 0.0f, 0.0f), kVertMadeByCut, 0));
    parallelFor(0, ne, kGrainCheap, [&](const QVRange& r) {
      for (int a = r.begin(); a < r.end(); ++a) {
        const int m = midpoint[std::size_t(a)];
        if (m < 0) continue;
        QVEdge& e = edges[std::size_t(a)];
        e.flags |= kEdgeSplit;
        verts[std::size_t(m)].pos = (verts[e.v0].pos + verts[e.v1].pos) * 0.5f;
        std::atomic_ref<uint32_t>(faces[std::size_t(e.face0)].flags).fetch_or(kFaceDeleted, std::memory_order_relaxed);
        if (e.face1 >= 0)
          std::atomic_ref<uint32_t>(faces[std::size_t(e.face1)].flags).fetch_or(kFaceDeleted, std::memory_order_relaxed);
      }
    });
    // The vertex index does not know the midpoints.
    flags &= ~kMeshVertIndex;
  }

  const auto midpointsOf = [&](const QVFace& f, int (&m)[3]) {
    for (int s = 0; s < 3; ++s) {
      const int ei = f.e[s];
      m[s] = (ei >= 0 && ei < ne) ? midpoint[ei] : -1;
    }
    return int(m[0] >= 0) + int(m[1] >= 0) + int(m[2] >= 0);
  };
  // A face split on n sides leaves n + 1 pieces. The new face array holds
  // the faces that stay, in order, then the pieces in face order: places
  // counted here, then filled on all workers, each face moved or cut into
  // the slots its count gave it.
  std::vector<int> slot(std::size_t(nf0) + 1, 0), stays(std::size_t(nf0) + 1, 0);
  for (int fi = 0; fi < nf0; ++fi) {
    int m[3];
    const bool deleted = faces[fi].isDeleted();
    const int nsplit = deleted ? midpointsOf(faces[fi], m) : 0;
    slot[fi + 1] = slot[fi] + (nsplit > 0 ? nsplit + 1 : 0);
    stays[fi + 1] = stays[fi] + (deleted ? 0 : 1);
  }
  if (slot[nf0] == 0) {
    // Edges built without their per-vertex lists are not left claimed.
    if (vertEdges.size() != verts.size()) flags &= ~kMeshEdges;
    return false;
  }
  const int kept = stays[nf0];
  GrowArray<QVFace> out = freshVector<QVFace, GrowAllocator<QVFace>>(std::size_t(kept + slot[nf0]));
  parallelFor(0, nf0, kGrainModerate, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) {
      if (!faces[fi].isDeleted()) {
        out[std::size_t(stays[fi])] = std::move(faces[fi]);
        continue;
      }
      int m[3];
      bool vis[3];
      const int nsplit = midpointsOf(faces[fi], m);
      for (int s = 0; s < 3; ++s) vis[s] = faces[fi].getEdgeVis(s);
      if (nsplit == 0) continue;
      const QVTriple v = faces[fi].v;
      int next = kept + slot[fi];
      // The last piece takes the face's own record; the others copy it.
      const int last = kept + slot[fi + 1] - 1;
      auto emit = [&](int a, int b, int c, bool v0, bool v1, bool v2) {
        QVFace& nf = out[std::size_t(next)];
        if (next++ == last)
          nf = std::move(faces[fi]);
        else
          nf = faces[fi];
        nf.flags = (nf.flags | kFaceSplit) & ~kFaceDeleted;
        nf.v = {a, b, c};
        nf.setEdgesVis(v0, v1, v2);
      };
      if (nsplit == 1) {
        const int p = m[0] >= 0 ? 0 : (m[1] >= 0 ? 1 : 2);
        const int p1 = (p + 1) % 3, p2 = (p + 2) % 3;
        emit(m[p], v[p1], v[p2], vis[p], vis[p1], false);
        emit(m[p], v[p2], v[p], false, vis[p2], vis[p]);
      } else if (nsplit == 2) {
        // Sides p and p + 1 are split, side p + 2 is whole.
        const int p = m[0] < 0 ? 1 : (m[1] < 0 ? 2 : 0);
        const int p1 = (p + 1) % 3, p2 = (p + 2) % 3;
        emit(m[p], v[p1], m[p1], vis[p], vis[p1], false);
        emit(m[p], m[p1], v[p], false, false, vis[p]);
        emit(m[p1], v[p2], v[p], vis[p1], vis[p2], false);
      } else {
        emit(m[0], v[1], m[1], vis[0], vis[1], true);
        emit(m[1], v[2], m[2], vis[1], vis[2], true);
        emit(m[2], v[0], m[0], vis[2], vis[0], true);
        emit(m[0], m[1], m[2], true, true, true);
      }
    }
  });

  // The maps are not extended for the new faces.
  flags &= ~(kMeshFaces | kMeshEdges | kMeshPolygons | kMeshElements | kAllMapFamilies | kMeshVertFaces |
             kMeshTriIndex);
  faces.swap(out);
  // The split faces' records go on all workers too.
  parallelFor(0, nf0, kGrainCheap, [&](const QVRange& r) {
    for (int fi = r.begin(); fi < r.end(); ++fi) out[std::size_t(fi)].data.reset();
  });
  flags |= kMeshFaces;
  return true;
}

bool QVMesh::flagIsolatedVerts(int flag) {
  buildVertFaces(false);
  bool any = false;
  const int nv = getNumVerts();
  for (int v = 0; v < nv; ++v) {
    if (verts[v].flags & kVertDeleted) continue;
    if (vertFaces[v].empty()) {
      verts[v].flags |= flag;
      any = true;
    }
  }
  return any;
}

bool QVMesh::flagDegenerateFaces(int flag, float minArea) {
  bool any = false;
  for (QVFace& f : faces) {
    if (f.isDeleted()) continue;
    if (f.v[0] == f.v[1] || f.v[1] == f.v[2] || f.v[0] == f.v[2] || getFaceArea(f) <= minArea) {
      f.flags |= static_cast<uint32_t>(flag);
      any = true;
    }
  }
  return any;
}

float QVMesh::getFaceArea(const QVFace& f) const {
  const Point3& p0 = verts[f.v[0]].pos;
  const Point3 c = (verts[f.v[1]].pos - p0) ^ (verts[f.v[2]].pos - p0);
  return 0.5f * c.Length();
}

bool QVMesh::getFaceNormal(const QVFace& f, float eps, Point3& n) const {
  const Point3& p0 = verts[f.v[0]].pos;
  n = (verts[f.v[1]].pos - p0) ^ (verts[f.v[2]].pos - p0);
  return normalizeSafe(n, eps);
}

boost::dynamic_bitset<> QVMesh::getFaceSel() const {
  return flagsToBitset(getNumFaces(), [&](int i) { return (faces[i].flags & kFaceSelected) != 0; });
}

boost::dynamic_bitset<> QVMesh::getVertSel() const {
  return flagsToBitset(getNumVerts(), [&](int i) { return (verts[i].flags & kVertSelected) != 0; });
}

void QVMesh::setVertSel(const boost::dynamic_bitset<>& sel) {
  const int n = getNumVerts();
  const int m = static_cast<int>(sel.size());
  parallelFor(0, n, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      if (i < m && sel.test(std::size_t(i)))
        verts[i].flags |= kVertSelected;
      else
        verts[i].flags &= ~kVertSelected;
    }
  });
}

void QVMesh::setAllEdgesSel(bool on) {
  for (QVFace& f : faces) {
    if (on)
      f.flags |= kFaceEdgeSelMask;
    else
      f.flags &= ~kFaceEdgeSelMask;
  }
}

void QVMesh::setAllVertsSel(bool on) {
  for (QVVertex& v : verts) {
    if (on)
      v.flags |= kVertSelected;
    else
      v.flags &= ~kVertSelected;
  }
}

bool QVMesh::createFaceData() {
  parallelFor(0, getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i)
      if (!faces[i].data) faces[i].data = std::make_unique<QVFaceDataMap>();
  });
  return true;
}

void QVMesh::setVert(int i, const Point3& p) { verts[i].pos = p; }

void QVMesh::markMapFaces(int face) {
  auto mark = [face](auto& maps) {
    for (auto& [key, map] : maps) {
      (void)key;
      if (face >= 0 && face < map.getNumFaces()) (*map.getFace(face))[0] = -1;
    }
  };
  if (flags & kMeshColorMaps) mark(colorMaps);
  if (flags & kMeshUVWMaps) mark(uvwMaps);
  if (flags & kMeshVNormalMaps) mark(vnormalMaps);
}

}  // namespace Quarvex
