// Builders of the derived parts of a QVMesh: box, edges, polygons, elements,
// per-vertex face lists and the triangle index.
#include <algorithm>
#include <atomic>
#include <exception>
#include <numeric>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "mesh/calc_bbox.h"
#include "mesh/kdtree_triangles_index.h"
#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

// From this many faces the per-vertex face lists are made on all cores.
constexpr int kParallelVertFacesMin = 1 << 13;

// Copies the face's mirror bits of side s (visible, selected) into edge flags.
int32_t edgeFlagsFromFace(const QVFace& f, int s) {
  int32_t flags = 0;
  if (f.flags & (kFaceEdgeVis << s)) flags |= kEdgeVisible;
  if (f.flags & (kFaceEdgeSel << s)) flags |= kEdgeSelected;
  return flags;
}

// Runs take(face, corner, vertex) for every corner of a live face in the
// range whose vertex is in the vertex array; sets outside for the others.
template <class Take>
void eachLiveCorner(const QVMesh& m, const QVRange& r, std::atomic<bool>& outside, const Take& take) {
  const int nv = m.getNumVerts();
  for (int i = r.begin(); i < r.end(); ++i) {
    const QVFace& f = m.faces[std::size_t(i)];
    if (f.isDeleted()) continue;
    for (int k = 0; k < 3; ++k) {
      if (f.v[k] < 0 || f.v[k] >= nv)
        outside.store(true, std::memory_order_relaxed);
      else
        take(i, k, std::size_t(f.v[k]));
    }
  }
}

// Where each vertex's corners start in a list of every live face's corners
// grouped by vertex: vertex v's are [start[v], start[v + 1]). Counted on all
// cores. False when a corner is outside the vertex array (left out).
bool countCorners(const QVMesh& m, FreshArray<int>& start) {
  std::atomic<bool> outside{false};
  start = FreshArray<int>(std::size_t(m.getNumVerts()) + 1, 0);
  parallelFor(0, m.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    eachLiveCorner(m, r, outside, [&](int, int, std::size_t v) {
      std::atomic_ref<int>(start[v + 1]).fetch_add(1, std::memory_order_relaxed);
    });
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  return !outside;
}

// Every live face's corners grouped by vertex: vertex v's are
// corners[start[v], start[v + 1]), in no order, scattered into one list on
// all cores. Corners outside the vertex array are left out; false when there
// were any.
bool gatherCorners(const QVMesh& m, FreshArray<int>& start, FreshArray<std::pair<int, int>>& corners) {
  const bool inside = countCorners(m, start);
  const int nv = m.getNumVerts();
  corners = FreshArray<std::pair<int, int>>(std::size_t(start[std::size_t(nv)]));
  FreshArray<int> at(start.data(), std::size_t(nv));
  std::atomic<bool> outside{false};
  parallelFor(0, m.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    eachLiveCorner(m, r, outside, [&](int i, int k, std::size_t v) {
      corners[std::size_t(std::atomic_ref<int>(at[v]).fetch_add(1, std::memory_order_relaxed))] = {i, k};
    });
  });
  return inside;
}

}  // namespace

void QVMesh::buildBBox(bool force) {
  if ((flags & kMeshBox) && !force) return;
  QVCalcBBox body(*this);
  parallelReduce(0, getNumVerts(), kGrainCheap, body);
  box = body.box;
  flags |= kMeshBox;
}

int QVMesh::findEdge(int a, int b) const {
  for (int ei : vertEdges[a]) {
    const QVEdge& e = edges[ei];
    if ((e.v0 == a && e.v1 == b) || (e.v0 == b && e.v1 == a)) return ei;
  }
  return -1;
}

int QVMesh::addEdge(int a, int b, int face, int side, int32_t edgeFlags) {
  QVEdge e(a, b);
  e.face0 = face;
  e.side0 = static_cast<int16_t>(side);
  e.flags = edgeFlags;
  const int idx = static_cast<int>(edges.size());
  edges.push_back(e);
  vertEdges[a].push_back(idx);
  if (b != a) vertEdges[b].push_back(idx);
  return idx;
}

int QVMesh::duplicateVert(int v) {
  const QVVertex copy = verts[v];
  verts.push_back(copy);
  vertEdges.emplace_back();
  return static_cast<int>(verts.size()) - 1;
}

void QVMesh::buildEdges(bool force, bool repair) {
  // Lists over another vertex count are stale whatever the bit says.
  if ((flags & kMeshEdges) && !force && vertEdges.size() == verts.size()) return;
  if (getNumFaces() >= kSortedEdgeBuildFaces)
    buildEdgesSorted(repair);
  else
    buildEdgesInFaceOrder(repair);
}

void QVMesh::buildEdgesInFaceOrder(bool repair) {
  const int nf = getNumFaces();
  edges.clear();
  // The lists are emptied in place: a mesh whose edges are rebuilt after
  // every cut keeps their room instead of allocating it again. A vertex has
  // at most one edge more than faces, so each list is sized once up front.
  vertEdges.resize(verts.size());
  std::vector<int> room(verts.size(), 1);
  for (const QVFace& f : faces)
    if (!f.isDeleted())
      for (int c : f.v)
        if (c >= 0 && static_cast<std::size_t>(c) < room.size()) ++room[static_cast<std::size_t>(c)];
  for (std::size_t v = 0; v < vertEdges.size(); ++v) {
    vertEdges[v].clear();
    if (vertEdges[v].capacity() < static_cast<std::size_t>(room[v])) vertEdges[v].reserve(static_cast<std::size_t>(room[v]));
  }
  edges.reserve(std::size_t(nf) * 3);
  boost::dynamic_bitset<uint32_t> toRepair(static_cast<std::size_t>(nf));

  for (int i = 0; i < nf; ++i) {
    QVFace& f = faces[i];
    if (f.isDeleted()) {
      // A dead face keeps no edge indices of an older build.
      f.e = {-1, -1, -1};
      continue;
    }
    for (int s = 0; s < 3; ++s) {
      const int a = f.v[s];
      const int b = f.v[(s + 1) % 3];
      const int found = findEdge(a, b);
      if (found < 0) {
        f.e[s] = addEdge(a, b, i, s, edgeFlagsFromFace(f, s));
        continue;
      }
      QVEdge& e = edges[found];
      if (e.face1 >= 0) {
        // A third face on this edge: left without an edge on that side.
        f.e[s] = -1;
        if (repair) toRepair.set(std::size_t(i));
        continue;
      }
      e.face1 = i;
      e.side1 = static_cast<int16_t>(s);
      f.e[s] = found;
      // A side is visible (selected) when either face says so.
      QVFace& f0 = faces[e.face0];
      const bool vis = (e.flags & kEdgeVisible) || (f.flags & (kFaceEdgeVis << s));
      const bool sel = (e.flags & kEdgeSelected) || (f.flags & (kFaceEdgeSel << s));
      if (vis) {
        e.flags |= kEdgeVisible;
        f0.flags |= kFaceEdgeVis << e.side0;
        f.flags |= kFaceEdgeVis << s;
      }
      if (sel) {
        e.flags |= kEdgeSelected;
        f0.flags |= kFaceEdgeSel << e.side0;
        f.flags |= kFaceEdgeSel << s;
      }
    }
  }

  finishEdges(toRepair);
}

void QVMesh::finishEdges(const boost::dynamic_bitset<uint32_t>& toRepair) {
  bool addedVerts = false;
  for (auto d = toRepair.find_first(); d != toRepair.npos; d = toRepair.find_next(d)) {
    repairFace(static_cast<int>(d));
    addedVerts = true;
  }
  edges.shrink_to_fit();
  flags |= kMeshEdges;
  // New vertices are in no per-vertex face list and not in the vertex index.
  if (addedVerts) flags &= ~(kMeshVertFaces | kMeshVertIndex);
}

// What both sorted builds share once every side has its role (1 makes its
// edge, 2 joins it, 3 is left without, 0 a dead face's) and the side that
// made its edge: the edges numbered in the order their making sides come in
// the faces, their records, and each face's sides and mirror bits. Returns
// the faces to repair.
boost::dynamic_bitset<uint32_t> QVMesh::edgesFromSideRoles(std::span<const unsigned char> role,
                                                           std::span<const uint32_t> first, bool repair) {
  const int nf = getNumFaces();
  const int n = static_cast<int>(role.size());
  // Edge numbers: the making sides counted in face order, per block of
  // sides, then numbered from each block's first number.
  // Read only for the sides that make an edge, all numbered below.
  FreshArray<int> number(role.size());
  constexpr int kBlock = 1 << 14;
  const int blocks = (n + kBlock - 1) / kBlock;
  std::vector<int> blockFirst(static_cast<std::size_t>(blocks) + 1, 0);
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b)
      blockFirst[static_cast<std::size_t>(b) + 1] = static_cast<int>(
          std::count(role.begin() + std::ptrdiff_t(b) * kBlock, role.begin() + std::min(n, (b + 1) * kBlock), 1));
  });
  std::partial_sum(blockFirst.begin(), blockFirst.end(), blockFirst.begin());
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int next = blockFirst[static_cast<std::size_t>(b)];
      for (int at = b * kBlock; at < std::min(n, (b + 1) * kBlock); ++at)
        if (role[static_cast<std::size_t>(at)] == 1) number[static_cast<std::size_t>(at)] = next++;
    }
  });
  const int ne = blockFirst.back();
  boost::dynamic_bitset<uint32_t> toRepair(static_cast<std::size_t>(nf));
  // Every edge is made in place by the side that makes it, on all workers,
  // so the array is neither filled nor its pages touched on this thread
  // first; nothing may leave that loop before every edge is made.
  edges.clear();
  growUnset(edges, static_cast<std::size_t>(ne));
  // Every side of the given role, with its face, side and index in the
  // side arrays, on all workers.
  const auto eachSideOf = [&](unsigned char want, const auto& body) {
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const QVFace& f = faces[static_cast<std::size_t>(i)];
        for (int s = 0; s < 3; ++s) {
          const std::size_t at = 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(s);
          if (role[at] == want) body(f, i, s, at);
        }
      }
    });
  };
  QVEdge* const made = edges.data();
  [&]() noexcept {
    eachSideOf(1, [&](const QVFace& f, int i, int s, std::size_t at) {
      QVEdge& e = *::new (static_cast<void*>(made + number[at])) QVEdge(f.v[s], f.v[(s + 1) % 3]);
      e.face0 = i;
      e.side0 = static_cast<int16_t>(s);
      e.flags = edgeFlagsFromFace(f, s);
    });
  }();
  // The joining sides, each on an edge of its own; a side is visible
  // (selected) when either face says so.
  eachSideOf(2, [&](const QVFace& f, int i, int s, std::size_t at) {
    QVEdge& e = edges[static_cast<std::size_t>(number[first[at]])];
    e.face1 = i;
    e.side1 = static_cast<int16_t>(s);
    e.flags |= edgeFlagsFromFace(f, s);
  });
  // Each face's sides, and their mirror bits from the edges. The repair
  // marks are gathered per chunk of whole words of the bit set.
  constexpr int kWord = static_cast<int>(boost::dynamic_bitset<uint32_t>::bits_per_block);
  const int words = (nf + kWord - 1) / kWord;
  std::vector<uint32_t> repairWords(static_cast<std::size_t>(words), 0);
  parallelFor(0, words, kGrainModerate, [&](const QVRange& r) {
    for (int w = r.begin(); w < r.end(); ++w) {
      uint32_t bits = 0;
      for (int i = w * kWord; i < std::min(nf, (w + 1) * kWord); ++i) {
        QVFace& f = faces[static_cast<std::size_t>(i)];
        if (f.isDeleted()) {
          // A dead face keeps no edge indices of an older build.
          f.e = {-1, -1, -1};
          continue;
        }
        for (int s = 0; s < 3; ++s) {
          const std::size_t at = 3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(s);
          if (role[at] == 3) {
            f.e[s] = -1;
            if (repair) bits |= uint32_t(1) << (i - w * kWord);
            continue;
          }
          const int e = role[at] == 1 ? number[at] : number[first[at]];
          f.e[s] = e;
          const int32_t ef = edges[static_cast<std::size_t>(e)].flags;
          if (ef & kEdgeVisible) f.flags |= kFaceEdgeVis << s;
          if (ef & kEdgeSelected) f.flags |= kFaceEdgeSel << s;
        }
      }
      repairWords[static_cast<std::size_t>(w)] = bits;
    }
  });
  boost::from_block_range(repairWords.begin(), repairWords.end(), toRepair);
  return toRepair;
}

// The same edges as the build in face order, found by sorting the sides by
// their ends instead of searching per-vertex lists one face after another,
// so that every step runs on all cores: the first side of a pair of ends in
// face order makes the edge, the second joins it, a third is left without.
// Edges are numbered in the order their first sides come in the faces, and
// each vertex lists its edges by number, as the build in face order leaves
// them.
void QVMesh::buildEdgesSorted(bool repair, bool vertLists) {
  const int nf = getNumFaces();
  const std::size_t sideCount = 3 * static_cast<std::size_t>(nf);
  struct Side {
    int32_t lo, hi;  // the ends, lower first; lo -1 for a dead face's side
    uint32_t at;     // 3 * face + side
  };
  // The sides sorted by (lower end, higher end, place): counted per lower
  // end, scattered into one list and each end's slice sorted. A dead face's
  // sides come first.
  const int nv = static_cast<int>(verts.size());
  const auto sideOf = [&](const QVFace& f, int i, int s) {
    const int a = f.v[s], b = f.v[(s + 1) % 3];
    const uint32_t at = 3 * static_cast<uint32_t>(i) + static_cast<uint32_t>(s);
    return f.isDeleted() ? Side{-1, -1, at} : Side{std::min(a, b), std::max(a, b), at};
  };
  // Scratch tables filled on all workers, also their first writes.
  FreshArray<int> bucket(static_cast<std::size_t>(nv) + 2, 0);
  std::atomic<bool> outside{false};
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const QVFace& f = faces[static_cast<std::size_t>(i)];
      for (int s = 0; s < 3; ++s) {
        const Side side = sideOf(f, i, s);
        if (!f.isDeleted() && (side.lo < 0 || side.hi >= nv)) {
          outside.store(true, std::memory_order_relaxed);
          continue;
        }
        std::atomic_ref<int>(bucket[static_cast<std::size_t>(side.lo) + 2]).fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  std::partial_sum(bucket.begin(), bucket.end(), bucket.begin());
  // Every side is written below.
  FreshArray<Side> sides(sideCount);
  if (outside) {
    // A corner outside the vertex array has no count to go in: one sort.
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i)
        for (int s = 0; s < 3; ++s) sides[3 * static_cast<std::size_t>(i) + static_cast<std::size_t>(s)] =
            sideOf(faces[static_cast<std::size_t>(i)], i, s);
    });
    parallelSort(sides.begin(), sides.end(), [](const Side& x, const Side& y) {
      if (x.lo != y.lo) return x.lo < y.lo;
      if (x.hi != y.hi) return x.hi < y.hi;
      return x.at < y.at;
    });
  } else {
    FreshArray<int> at(bucket.data(), static_cast<std::size_t>(nv) + 1);
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const QVFace& f = faces[static_cast<std::size_t>(i)];
        for (int s = 0; s < 3; ++s) {
          const Side side = sideOf(f, i, s);
          const int slot = std::atomic_ref<int>(at[static_cast<std::size_t>(side.lo) + 1])
                               .fetch_add(1, std::memory_order_relaxed);
          sides[static_cast<std::size_t>(slot)] = side;
        }
      }
    });
    parallelFor(0, nv + 1, kGrainModerate, [&](const QVRange& r) {
      for (int b = r.begin(); b < r.end(); ++b)
        std::sort(sides.begin() + bucket[static_cast<std::size_t>(b)],
                  sides.begin() + bucket[static_cast<std::size_t>(b) + 1],
                  [](const Side& x, const Side& y) { return x.hi != y.hi ? x.hi < y.hi : x.at < y.at; });
    });
  }
  bucket = FreshArray<int>();
  const auto sameEnds = [](const Side& x, const Side& y) { return x.lo == y.lo && x.hi == y.hi; };

  // Per side in face order: 1 makes its edge, 2 joins it, 3 is left out;
  // first names the side that made the edge.
  FreshArray<unsigned char> role(sideCount, 0);
  FreshArray<uint32_t> first(sideCount, 0);
  const int n = static_cast<int>(sideCount);
  parallelFor(0, n, kGrainCheap, [&](const QVRange& r) {
    for (int j = r.begin(); j < r.end(); ++j) {
      const Side& head = sides[static_cast<std::size_t>(j)];
      if (head.lo < 0 || (j > 0 && sameEnds(sides[static_cast<std::size_t>(j) - 1], head))) continue;
      for (std::size_t k = static_cast<std::size_t>(j); k < sideCount && sameEnds(sides[k], head); ++k) {
        const std::size_t rank = k - static_cast<std::size_t>(j);
        role[sides[k].at] = rank == 0 ? 1 : rank == 1 ? 2 : 3;
        first[sides[k].at] = head.at;
      }
    }
  });
  sides = FreshArray<Side>();

  boost::dynamic_bitset<uint32_t> toRepair =
      edgesFromSideRoles(std::span<const unsigned char>(role.data(), role.size()),
                         std::span<const uint32_t>(first.data(), first.size()), repair);
  role = FreshArray<unsigned char>();
  first = FreshArray<uint32_t>();
  if (!vertLists && toRepair.none()) {
    vertEdges.clear();
    finishEdges(toRepair);
    return;
  }
  const int ne = static_cast<int>(edges.size());

  // Each vertex's edges by number: counted per vertex, scattered into one
  // list and each vertex's slice put in order as it is copied out.
  std::vector<int> start = freshVector<int>(static_cast<std::size_t>(nv) + 1, 0);
  parallelFor(0, ne, kGrainCheap, [&](const QVRange& r) {
    for (int e = r.begin(); e < r.end(); ++e) {
      const QVEdge& edge = edges[static_cast<std::size_t>(e)];
      std::atomic_ref<int>(start[static_cast<std::size_t>(edge.v0) + 1]).fetch_add(1, std::memory_order_relaxed);
      if (edge.v1 != edge.v0)
        std::atomic_ref<int>(start[static_cast<std::size_t>(edge.v1) + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int> ends = freshVector<int>(static_cast<std::size_t>(start.back()));
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    parallelFor(0, ne, kGrainCheap, [&](const QVRange& r) {
      for (int e = r.begin(); e < r.end(); ++e) {
        const QVEdge& edge = edges[static_cast<std::size_t>(e)];
        ends[static_cast<std::size_t>(
            std::atomic_ref<int>(at[static_cast<std::size_t>(edge.v0)]).fetch_add(1, std::memory_order_relaxed))] = e;
        if (edge.v1 != edge.v0)
          ends[static_cast<std::size_t>(
              std::atomic_ref<int>(at[static_cast<std::size_t>(edge.v1)]).fetch_add(1, std::memory_order_relaxed))] = e;
      }
    });
  }
  vertEdges.resize(verts.size());
  parallelFor(0, nv, kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v) {
      const auto first = ends.begin() + start[static_cast<std::size_t>(v)];
      const auto last = ends.begin() + start[static_cast<std::size_t>(v) + 1];
      std::sort(first, last);
      vertEdges[static_cast<std::size_t>(v)].assign(first, last);
    }
  });
  finishEdges(toRepair);
}

// The edges of buildEdgesSorted and the per-vertex face lists of
// buildVertFaces from one table of each vertex's corners in face order: a
// side belongs to the slice of its lower end, which lists every face that
// has it, so each vertex sorts its few sides there instead of all sides
// being sorted by their ends; and a vertex's edges are those of the sides
// around it. A corner outside the vertex array takes the two builds apart.
void QVMesh::buildEdgesWithVertFaces(bool repair) {
  const int nf = getNumFaces();
  const int nv = getNumVerts();
  FreshArray<int> start;
  if (!countCorners(*this, start)) {
    buildEdgesSorted(repair);
    buildVertFaces(true);
    return;
  }

  // Each vertex's face list sized to its corners, and the corners scattered
  // into the lists. Lists a vertex had keep their room; those of new
  // vertices are made in place, so the outer array is not filled on this
  // thread first. A list that cannot be had is given back once every list
  // is made.
  const auto failed = [this](std::exception_ptr failure) {
    // The lists are whole but some are short or empty: neither part is built.
    flags &= ~(kMeshEdges | kMeshVertFaces);
    std::rethrow_exception(failure);
  };
  const std::size_t hadFaces = std::min(vertFaces.size(), std::size_t(nv));
  vertFaces.resize(hadFaces);
  {
    FreshArray<int> at(start.data(), std::size_t(nv));
    growUnset(vertFaces, std::size_t(nv));
    std::exception_ptr failure;
    std::atomic<bool> failing{false};
    [&]() noexcept {
      parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
        for (int v = r.begin(); v < r.end(); ++v) {
          const std::size_t i = std::size_t(v);
          VertFaceList& list = i < hadFaces ? vertFaces[i] : *::new (static_cast<void*>(vertFaces.data() + i)) VertFaceList();
          if (failing.load(std::memory_order_relaxed)) continue;
          try {
            list.resize(std::size_t(start[i + 1] - start[i]));
          } catch (...) {
            if (!failing.exchange(true)) failure = std::current_exception();
          }
        }
      });
    }();
    if (failure) failed(failure);
    std::atomic<bool> outside{false};
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      eachLiveCorner(*this, r, outside, [&](int i, int k, std::size_t v) {
        const int slot = std::atomic_ref<int>(at[v]).fetch_add(1, std::memory_order_relaxed);
        vertFaces[v][std::size_t(slot - start[v])] = {i, k};
      });
    });
  }
  start = FreshArray<int>();

  // Per vertex: its list put in face order, then the sides whose lower end
  // it is, by (higher end, place). A side (a, b) of corner k is met at both
  // ends: it is taken at a as the side after the corner when b >= a, at b as
  // the side before it when a > b, so once (a side of one vertex twice at
  // its vertex).
  const std::size_t sideCount = 3 * std::size_t(nf);
  // Every live side gets its role and first side below.
  FreshArray<unsigned char> role(sideCount, 0);
  FreshArray<uint32_t> first(sideCount);
  parallelFor(0, nv, kGrainModerate, [&](const QVRange& r) {
    std::vector<std::pair<int, uint32_t>> sides;  // (higher end, place)
    for (int v = r.begin(); v < r.end(); ++v) {
      VertFaceList& list = vertFaces[std::size_t(v)];
      // The scatter above fills a list in any order.
      std::sort(list.begin(), list.end());
      sides.clear();
      for (const auto& [face, k] : list) {
        const QVFace& f = faces[std::size_t(face)];
        const uint32_t at = 3 * static_cast<uint32_t>(face);
        const int after = f.v[(k + 1) % 3], before = f.v[(k + 2) % 3];
        if (after >= v) sides.emplace_back(after, at + static_cast<uint32_t>(k));
        if (before > v) sides.emplace_back(before, at + static_cast<uint32_t>((k + 2) % 3));
      }
      std::sort(sides.begin(), sides.end());
      for (std::size_t j = 0; j < sides.size();) {
        std::size_t k = j;
        for (; k < sides.size() && sides[k].first == sides[j].first; ++k) {
          const std::size_t rank = k - j;
          role[sides[k].second] = rank == 0 ? 1 : rank == 1 ? 2 : 3;
          first[sides[k].second] = sides[j].second;
        }
        j = k;
      }
    }
  });
  const boost::dynamic_bitset<uint32_t> toRepair = edgesFromSideRoles(role, first, repair);
  role = FreshArray<unsigned char>();
  first = FreshArray<uint32_t>();

  // Each vertex's edges by number, from the sides around it. Lists a vertex
  // had keep their room; those of new vertices are made in place.
  const std::size_t hadEdges = std::min(vertEdges.size(), std::size_t(nv));
  vertEdges.resize(hadEdges);
  growUnset(vertEdges, std::size_t(nv));
  std::exception_ptr failure;
  std::atomic<bool> failing{false};
  [&]() noexcept {
    parallelFor(0, nv, kGrainModerate, [&](const QVRange& r) {
      std::vector<int> around;
      for (int v = r.begin(); v < r.end(); ++v) {
        const std::size_t i = std::size_t(v);
        std::vector<int>& edgeList =
            i < hadEdges ? vertEdges[i] : *::new (static_cast<void*>(vertEdges.data() + i)) std::vector<int>();
        if (failing.load(std::memory_order_relaxed)) continue;
        try {
          around.clear();
          for (const auto& [face, k] : vertFaces[i]) {
            const QVTriple& fe = faces[std::size_t(face)].e;
            for (const int edge : {fe[std::size_t(k)], fe[std::size_t((k + 2) % 3)]})
              if (edge >= 0) around.push_back(edge);
          }
          std::sort(around.begin(), around.end());
          around.erase(std::unique(around.begin(), around.end()), around.end());
          edgeList.assign(around.begin(), around.end());
        } catch (...) {
          if (!failing.exchange(true)) failure = std::current_exception();
        }
      }
    });
  }();
  if (failure) failed(failure);
  flags |= kMeshVertFaces;
  // Repaired faces take vertices of their own, which no face list has.
  finishEdges(toRepair);
}

// Gives a face that lost sides to non-manifold edges vertices of its own, so
// that every side has an edge again (open borders on the detached sides).
void QVMesh::repairFace(int d) {
  bool open[3];
  for (int s = 0; s < 3; ++s) open[s] = faces[d].e[s] < 0;
  int count = int(open[0]) + int(open[1]) + int(open[2]);

  if (count == 1) {
    const int s = open[0] ? 0 : (open[1] ? 1 : 2);
    const int m = (s + 2) % 3;
    const int ei = faces[d].e[m];
    QVEdge& e = edges[ei];
    if (e.face1 < 0) {
      // Side m belongs to this face alone: move its shared corner.
      const int v = faces[d].v[s];
      const int w = duplicateVert(v);
      QVEdge& em = edges[ei];
      if (em.v0 == v) em.v0 = w;
      if (em.v1 == v) em.v1 = w;
      auto& list = vertEdges[v];
      list.erase(std::remove(list.begin(), list.end(), ei), list.end());
      vertEdges[w].push_back(ei);
      QVFace& f = faces[d];
      f.v[s] = w;
      f.e[s] = addEdge(w, f.v[(s + 1) % 3], d, s, edgeFlagsFromFace(f, s));
      return;
    }
    // Detach the face from side m, which then needs an edge of its own too.
    if (e.face0 == d) {
      e.face0 = e.face1;
      e.side0 = e.side1;
    }
    e.face1 = -1;
    e.side1 = -1;
    faces[d].e[m] = -1;
    open[m] = true;
    count = 2;
  }

  QVFace& f = faces[d];
  if (count == 2) {
    const int t = !open[0] ? 0 : (!open[1] ? 1 : 2);
    const int x = (t + 2) % 3;
    const int w = duplicateVert(f.v[x]);
    QVFace& g = faces[d];
    g.v[x] = w;
    const int sx = x;
    const int sp = (x + 2) % 3;
    g.e[sx] = addEdge(w, g.v[(x + 1) % 3], d, sx, edgeFlagsFromFace(g, sx));
    g.e[sp] = addEdge(w, g.v[(x + 2) % 3], d, sp, edgeFlagsFromFace(g, sp));
    return;
  }
  if (count == 3) {
    const int w0 = duplicateVert(f.v[0]);
    const int w1 = duplicateVert(faces[d].v[1]);
    const int w2 = duplicateVert(faces[d].v[2]);
    QVFace& g = faces[d];
    g.v = {w0, w1, w2};
    g.e[0] = addEdge(w0, w1, d, 0, edgeFlagsFromFace(g, 0));
    g.e[1] = addEdge(w1, w2, d, 1, edgeFlagsFromFace(g, 1));
    g.e[2] = addEdge(w2, w0, d, 2, edgeFlagsFromFace(g, 2));
  }
}

void QVMesh::buildPolygons(bool force) {
  if ((flags & kMeshPolygons) && !force) return;
  buildEdges(false, false);
  const int nf = getNumFaces();
  const int ne = static_cast<int>(edges.size());
  polygons.clear();
  polygons.reserve(std::size_t(nf / 2));
  boost::dynamic_bitset<uint32_t> visited(static_cast<std::size_t>(nf));
  std::vector<std::pair<int, int>> queue;
  queue.reserve(3);

  // Queues the unvisited face across side s of face fi when that edge is hidden.
  auto queueNeighbour = [&](int fi, int s) {
    const int ei = faces[fi].e[s];
    if (ei < 0 || ei >= ne) return;
    const QVEdge& e = edges[ei];
    if (e.flags & kEdgeVisible) return;
    const bool fromFace0 = e.face1 != fi;
    const int other = fromFace0 ? e.face1 : e.face0;
    const int otherSide = fromFace0 ? e.side1 : e.side0;
    if (other < 0 || other >= nf || visited.test(std::size_t(other))) return;
    visited.set(std::size_t(other));
    queue.emplace_back(other, otherSide);
  };

  for (int i = 0; i < nf; ++i) {
    if (visited.test(std::size_t(i))) continue;
    visited.set(std::size_t(i));
    const int pi = static_cast<int>(polygons.size());
    polygons.emplace_back();
    polygons.back().faces.push_back(i);
    faces[i].poly = pi;
    queue.clear();
    for (int s = 0; s < 3; ++s) queueNeighbour(i, s);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const auto [fi, side] = queue[q];
      polygons[pi].faces.push_back(fi);
      faces[fi].poly = pi;
      queueNeighbour(fi, (side + 1) % 3);
      queueNeighbour(fi, (side + 2) % 3);
    }
  }
  polygons.shrink_to_fit();
  flags &= ~kMeshElements;
  flags |= kMeshPolygons;
}

void QVMesh::buildElements(bool force) {
  if ((flags & kMeshElements) && !force) return;
  buildPolygons(false);
  const int np = static_cast<int>(polygons.size());
  const int nf = getNumFaces();
  const int ne = static_cast<int>(edges.size());
  elements.clear();
  // A forced rebuild starts from unassigned polygons too.
  for (QVPolygon& p : polygons) p.element = -1;
  std::vector<int> work;
  for (int p = 0; p < np; ++p) {
    if (polygons[p].element >= 0) continue;
    const int el = static_cast<int>(elements.size());
    elements.emplace_back();
    work.assign(1, p);
    for (std::size_t w = 0; w < work.size(); ++w) {
      QVPolygon& poly = polygons[work[w]];
      if (poly.element >= 0) continue;
      poly.element = el;
      elements[el].polygons.push_back(work[w]);
      for (int fi : poly.faces) {
        for (int s = 0; s < 3; ++s) {
          const int ei = faces[fi].e[s];
          if (ei < 0 || ei >= ne) continue;
          for (int g : {edges[ei].face0, edges[ei].face1}) {
            if (g < 0 || g >= nf) continue;
            const int gp = faces[g].poly;
            if (gp >= 0 && gp < np && polygons[gp].element < 0) work.push_back(gp);
          }
        }
      }
    }
  }
  flags |= kMeshElements;
}

void QVMesh::buildVertFaces(bool force) {
  if ((flags & kMeshVertFaces) && !force && vertFaces.size() == verts.size()) return;
  const int nv = getNumVerts();
  vertFaces.resize(std::size_t(nv));
  const int nf = getNumFaces();
  if (nf < kParallelVertFacesMin || parallelSectionActive.load(std::memory_order_relaxed)) {
    parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v) {
        // Emptied in place, keeping the room of an earlier build.
        vertFaces[v].clear();
        if (vertFaces[v].capacity() < 5) vertFaces[v].reserve(5);
      }
    });
    for (int i = 0; i < nf; ++i) {
      const QVFace& f = faces[i];
      if (f.isDeleted()) continue;
      for (int k = 0; k < 3; ++k) vertFaces[f.v[k]].emplace_back(i, k);
    }
  } else {
    // On all cores: the corners counted per vertex, scattered into one list,
    // and each vertex's slice put back in face order as it is copied out
    // (into the room of an earlier build where it is enough).
    FreshArray<int> start;
    FreshArray<std::pair<int, int>> corners;
    gatherCorners(*this, start, corners);
    parallelFor(0, nv, kGrainModerate, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v) {
        const auto first = corners.begin() + start[std::size_t(v)], last = corners.begin() + start[std::size_t(v) + 1];
        std::sort(first, last);
        vertFaces[v].assign(first, last);
      }
    });
  }
  flags |= kMeshVertFaces;
}

KDTreeTrianglesIndex* QVMesh::kdTriangleIndex() const {
  return dynamic_cast<KDTreeTrianglesIndex*>(triIndex.get());
}

void QVMesh::buildTriangleIndex(bool force) {
  if ((flags & kMeshTriIndex) && !force) return;
  if (!triIndex) triIndex = std::make_unique<KDTreeTrianglesIndex>(KDTreeTrianglesIndexParams(10));
  KDTreeTrianglesIndex* index = kdTriangleIndex();
  if (!index) {
    flags &= ~kMeshTriIndex;
    return;
  }
  buildBBox(false);
  index->setMesh(this);
  index->buildIndex();
  flags |= kMeshTriIndex;
}

}  // namespace Quarvex
