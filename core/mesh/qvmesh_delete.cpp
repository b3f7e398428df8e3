// Removing faces and vertices from a QVMesh: stable compactions that keep the
// order of the records that stay.
#include <algorithm>
#include <atomic>
#include <bit>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "mesh/fresh_room.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

// Parts that refer to faces by index or to the face list as a whole.
constexpr int32_t kFaceIndexedParts = kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshTriIndex;
// Parts that refer to vertices by index or to their positions.
constexpr int32_t kVertIndexedParts = kMeshVertIndex | kMeshEdges | kMeshBox | kMeshVertFaces | kMeshTriIndex;

// Drops map face i wherever keep[i] is false, keeping the order of the rest.
// Whether a corner of a live face is one the test picks, on all workers.
template <class Faces, class Test>
bool anyLiveCorner(const Faces& faces, const Test& picked) {
  std::atomic<bool> found{false};
  parallelFor(0, static_cast<int>(faces.size()), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end() && !found.load(std::memory_order_relaxed); ++i) {
      const QVFace& f = faces[i];
      if (f.isDeleted()) continue;
      for (int k = 0; k < 3; ++k)
        if (picked(f.v[k])) found.store(true, std::memory_order_relaxed);
    }
  });
  return found;
}

template <class Map>
void compactMapFaces(Map& map, const std::vector<char>& keep) {
  auto& mf = map.getFaces();
  const std::size_t n = std::min(mf.size(), keep.size());
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (keep[i]) mf[out++] = mf[i];
  // Map faces beyond the mesh's faces have no face to follow; they go too.
  mf.resize(out);
}

template <class MapContainer>
void compactFamily(MapContainer& maps, const std::vector<char>& keep) {
  for (auto& [key, map] : maps) {
    (void)key;
    if (map.getNumFaces() == static_cast<int>(keep.size())) compactMapFaces(map, keep);
  }
}

// Arrays this long or longer are compacted on all workers, out of place;
// shorter ones in place on the calling thread, where a loop costs more.
constexpr int kParallelCompactMin = 16384;
// Items per block of a parallel compaction.
constexpr int kCompactBlock = 4096;

// Runs body over the blocks of kCompactBlock of n items: on all workers for
// long arrays, on the calling thread for short ones.
template <class Body>
void forBlocks(int n, const Body& body) {
  const int nb = (n + kCompactBlock - 1) / kCompactBlock;
  if (n < kParallelCompactMin)
    body(QVRange(0, nb, 0));
  else
    parallelFor(0, nb, 1, body);
}

// Where the kept items of each block of kCompactBlock go in a stable
// compaction of n items: start[b] items are kept before block b, start.back()
// in all. Blocks are counted on all workers.
template <class Keep>
std::vector<int> keptBeforeBlocks(int n, const Keep& keep) {
  const int nb = (n + kCompactBlock - 1) / kCompactBlock;
  std::vector<int> start(std::size_t(nb) + 1, 0);
  forBlocks(n, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      const int e = std::min(n, (b + 1) * kCompactBlock);
      int c = 0;
      for (int i = b * kCompactBlock; i < e; ++i) c += keep(i) ? 1 : 0;
      start[std::size_t(b) + 1] = c;
    }
  });
  for (int b = 0; b < nb; ++b) start[std::size_t(b) + 1] += start[std::size_t(b)];
  return start;
}

// The kept items of v in order, in a new array filled block by block on all
// workers: moved out of v, or copied when v is const. start comes from
// keptBeforeBlocks.
template <class V, class Keep>
auto keptItems(V& v, const std::vector<int>& start, const Keep& keep) {
  using T = typename std::remove_const_t<V>::value_type;
  using A = typename std::remove_const_t<V>::allocator_type;
  const int n = static_cast<int>(v.size());
  std::vector<T, A> out = freshVector<T, A>(std::size_t(start.back()));
  forBlocks(n, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      std::size_t o = std::size_t(start[std::size_t(b)]);
      const int e = std::min(n, (b + 1) * kCompactBlock);
      for (int i = b * kCompactBlock; i < e; ++i) {
        if (!keep(i)) continue;
        if constexpr (std::is_const_v<V>)
          out[o++] = v[std::size_t(i)];
        else
          out[o++] = std::move(v[std::size_t(i)]);
      }
    }
  });
  return out;
}

// to becomes a copy of from.
template <class T, class A>
void copyFresh(std::vector<T, A>& to, const std::vector<T, A>& from) {
  to.clear();
  freshRoom(to, from.size());
  to.assign(from.begin(), from.end());
}

// The maps of one family copied; with inStep, the maps that follow the n
// faces keep only the map faces of the faces that stay.
template <class MapContainer, class Keep>
void copyFamilyKept(MapContainer& to, const MapContainer& from, bool inStep, int n, const std::vector<int>& start,
                    const Keep& keep) {
  to.clear();
  for (const auto& [key, map] : from) {
    auto& copy = to[key];
    copy.name = map.name;
    copyFresh(copy.verts, map.verts);
    if (inStep && map.getNumFaces() == n)
      copy.faces = keptItems(map.faces, start, keep);
    else
      copy.faces = map.faces;
  }
}

template <class Map>
void dropMarkedMapFaces(Map& map) {
  auto& mf = map.getFaces();
  std::size_t out = 0;
  for (std::size_t i = 0; i < mf.size(); ++i)
    if (mf[i][0] >= 0) mf[out++] = mf[i];
  mf.resize(out);
}

}  // namespace

void QVMesh::removeDeletedFacesInStep(int32_t families) {
  const int nf = getNumFaces();
  if (families & (kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps)) {
    std::vector<char> keep(static_cast<std::size_t>(nf));
    bool any = false;
    for (int i = 0; i < nf; ++i) {
      keep[i] = !faces[i].isDeleted();
      any |= !keep[i];
    }
    if (any) {
      if (families & kMeshUVWMaps) compactFamily(uvwMaps, keep);
      if (families & kMeshVNormalMaps) compactFamily(vnormalMaps, keep);
      if (families & kMeshColorMaps) compactFamily(colorMaps, keep);
    }
  }
  removeDeletedFaces();
}

bool QVMesh::removeDeletedFaces() {
  const std::size_t n = faces.size();
  if (n >= std::size_t(kParallelCompactMin)) {
    const auto live = [&](int i) { return !faces[std::size_t(i)].isDeleted(); };
    const std::vector<int> start = keptBeforeBlocks(static_cast<int>(n), live);
    if (std::size_t(start.back()) == n) return false;
    GrowArray<QVFace> kept = keptItems(faces, start, live);
    faces.swap(kept);
    // The removed faces' records go on all workers too.
    parallelFor(0, static_cast<int>(n), kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) kept[std::size_t(i)].data.reset();
    });
    kept = GrowArray<QVFace>();
    flags &= ~kFaceIndexedParts;
    return true;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (faces[i].isDeleted()) continue;
    if (out != i) faces[out] = std::move(faces[i]);
    ++out;
  }
  if (out == n) return false;
  faces.erase(faces.begin() + std::ptrdiff_t(out), faces.end());
  flags &= ~kFaceIndexedParts;
  return true;
}

bool QVMesh::removeFlaggedVerts(int mask) {
  const std::size_t n = verts.size();
  if (n >= std::size_t(kParallelCompactMin)) {
    const auto stays = [&](int v) { return (verts[std::size_t(v)].flags & mask) == 0; };
    const std::vector<int> start = keptBeforeBlocks(static_cast<int>(n), stays);
    if (std::size_t(start.back()) == n) return false;
    verts = keptItems(verts, start, stays);
    flags &= ~kVertIndexedParts;
    return true;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (verts[i].flags & mask) continue;
    if (out != i) verts[out] = verts[i];
    ++out;
  }
  if (out == n) return false;
  verts.resize(out);
  flags &= ~kVertIndexedParts;
  return true;
}

void QVMesh::removeMarkedMapFaces() {
  if (flags & kMeshColorMaps)
    for (auto& [key, map] : colorMaps) (void)key, dropMarkedMapFaces(map);
  if (flags & kMeshUVWMaps)
    for (auto& [key, map] : uvwMaps) (void)key, dropMarkedMapFaces(map);
  if (flags & kMeshVNormalMaps)
    for (auto& [key, map] : vnormalMaps) (void)key, dropMarkedMapFaces(map);
}

void QVMesh::deleteFaces(const boost::dynamic_bitset<>& sel, boost::dynamic_bitset<>* freedVerts,
                         unsigned keepMask) {
  const int nf = getNumFaces();
  // Bits beyond the face count (or missing ones) select nothing.
  const int end = std::min(nf, static_cast<int>(sel.size()));
  const auto first = sel.find_first();
  if (first == sel.npos || static_cast<int>(first) >= end) return;
  const int begin = static_cast<int>(first);

  const int32_t families = kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;
  const int32_t kept = flags & families & static_cast<int32_t>(keepMask);
  flags = (flags & ~families) | kept;
  flags &= ~(kMeshEdges | kMeshPolygons | kMeshElements);

  if (freedVerts) {
    freedVerts->resize(verts.size());
    for (int i = begin; i < end; ++i) {
      if (!sel.test(std::size_t(i))) continue;
      QVFace& f = faces[i];
      f.flags |= kFaceDeleted;
      for (int k = 0; k < 3; ++k) freedVerts->set(std::size_t(f.v[k]));
    }
    for (int i = 0; i < nf; ++i) {
      const QVFace& f = faces[i];
      if (f.isDeleted()) continue;
      for (int k = 0; k < 3; ++k) freedVerts->reset(std::size_t(f.v[k]));
    }
  } else {
    parallelFor(begin, end, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i)
        if (sel.test(std::size_t(i))) faces[i].flags |= kFaceDeleted;
    });
  }
  // The maps of the kept families lose the map faces of every removed face.
  removeDeletedFacesInStep(kept);
}

void QVMesh::assignWithoutFaces(const QVMesh& o, const boost::dynamic_bitset<>& sel, unsigned keepMask) {
  const int nf = o.getNumFaces();
  const int end = std::min(nf, static_cast<int>(sel.size()));
  const auto first = sel.find_first();
  // Nothing to delete, or derived parts the copy would carry: the copy and
  // the deletion themselves.
  constexpr int32_t derived = kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshTriIndex;
  if (this == &o || first == sel.npos || static_cast<int>(first) >= end || (o.flags & derived)) {
    if (this != &o) *this = o;
    deleteFaces(sel, nullptr, keepMask);
    return;
  }
  // Faces flagged deleted before go as well, as the compaction drops them.
  const auto stays = [&](int i) {
    return !(i < end && sel.test(std::size_t(i))) && !o.faces[std::size_t(i)].isDeleted();
  };
  const std::vector<int> start = keptBeforeBlocks(nf, stays);
  faces = keptItems(o.faces, start, stays);
  copyFresh(verts, o.verts);
  const int32_t families = kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;
  const int32_t kept = o.flags & families & static_cast<int32_t>(keepMask);
  if (o.flags & kMeshUVWMaps) copyFamilyKept(uvwMaps, o.uvwMaps, (kept & kMeshUVWMaps) != 0, nf, start, stays);
  if (o.flags & kMeshColorMaps) copyFamilyKept(colorMaps, o.colorMaps, (kept & kMeshColorMaps) != 0, nf, start, stays);
  if (o.flags & kMeshVNormalMaps)
    copyFamilyKept(vnormalMaps, o.vnormalMaps, (kept & kMeshVNormalMaps) != 0, nf, start, stays);
  if (o.flags & kMeshBox) box = o.box;
  if (o.flags & kMeshVertIndex) vertIndex = o.vertIndex;
  flags = ((o.flags & ~families) | kept) & ~kFaceIndexedParts;
}

void QVMesh::deleteVerts(const boost::dynamic_bitset<>& sel) {
  const int nv = getNumVerts();
  const int end = std::min(nv, static_cast<int>(sel.size()));
  const auto firstBit = sel.find_first();
  if (firstBit == sel.npos || static_cast<int>(firstBit) >= end) return;
  const int first = static_cast<int>(firstBit);
  auto removed = [&](int v) { return v < end && sel.test(std::size_t(v)); };

  // Refuse before touching anything when a live face still uses a vertex of
  // the set: its corner would have nowhere to go.
  if (anyLiveCorner(faces, [&](int v) { return v >= first && removed(v); })) throw std::invalid_argument("QVMesh::deleteVerts: a face still uses a vertex to be deleted");

  // Set bits below each block of the set, so a chunk finds the count below
  // its start with one lookup and a partial block, then keeps counting.
  using Block = boost::dynamic_bitset<>::block_type;
  constexpr int kBlockBits = boost::dynamic_bitset<>::bits_per_block;
  std::vector<Block> blocks(sel.num_blocks());
  boost::to_block_range(sel, blocks.begin());
  std::vector<int> blockPrefix(blocks.size() + 1, 0);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    blockPrefix[b + 1] = blockPrefix[b] + std::popcount(blocks[b]);
  auto countBelow = [&](int x) {
    const std::size_t b = std::size_t(x) / kBlockBits;
    const int bit = x % kBlockBits;
    int n = blockPrefix[b];
    if (bit > 0) n += std::popcount(Block(blocks[b] & ((Block(1) << bit) - 1)));
    return n;
  };
  parallelFor(first, nv, kGrainCheap, [&](const QVRange& r) {
    int below = countBelow(std::min(r.begin(), end));
    for (int v = r.begin(); v < r.end(); ++v) {
      if (removed(v)) {
        verts[v].flags |= kVertDeleted;
        ++below;
      } else {
        verts[v].index = below;
      }
    }
  });
  parallelFor(0, getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVFace& f = faces[i];
      for (int k = 0; k < 3; ++k) {
        const int v = f.v[k];
        if (v < first || v >= nv) continue;
        // Only dead faces can reach here with a removed corner.
        f.v[k] = removed(v) ? -1 : v - verts[v].index;
      }
    }
  });
  removeFlaggedVerts(kVertDeleted);
}

bool QVMesh::purgeDeleted() {
  const int nv = getNumVerts();
  if (anyLiveCorner(faces, [&](int v) { return v >= 0 && v < nv && (verts[v].flags & kVertDeleted); })) throw std::invalid_argument("QVMesh::purgeDeleted: a live face uses a deleted vertex");
  // Each live vertex's new index is the number of live vertices before it.
  const auto live = [&](int v) { return (verts[std::size_t(v)].flags & kVertDeleted) == 0; };
  const std::vector<int> start = keptBeforeBlocks(nv, live);
  const int dead = nv - start.back();
  forBlocks(nv, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int next = start[std::size_t(b)];
      const int e = std::min(nv, (b + 1) * kCompactBlock);
      for (int v = b * kCompactBlock; v < e; ++v)
        if (live(v)) verts[std::size_t(v)].index = next++;
    }
  });
  // Maps of valid families follow the faces, so they stay in step.
  removeDeletedFacesInStep(flags & (kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps));
  if (dead > 0) {
    parallelFor(0, getNumFaces(), kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        QVFace& f = faces[i];
        for (int k = 0; k < 3; ++k)
          if (f.v[k] >= 0 && f.v[k] < nv) f.v[k] = verts[f.v[k]].index;
      }
    });
  }
  return removeFlaggedVerts(kVertDeleted);
}

}  // namespace Quarvex
