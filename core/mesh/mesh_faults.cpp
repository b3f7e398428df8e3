#include "mesh/mesh_faults.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <numeric>
#include <vector>

#include "base/fresh_pages.h"
#include "base/parallel.h"

namespace Quarvex {
namespace {

// Every vertex named by the first vertex at its position, so that a face
// given again over copied vertices is found as well. Positions compare by
// their bits: exact copies only, and no NaN can upset the sort.
std::vector<int32_t> firstAtPosition(const QVMesh& m) {
  using PosKey = std::array<uint32_t, 4>;
  const int nv = m.getNumVerts();
  const auto keyOf = [&](int i) {
    const Point3& p = m.verts[static_cast<std::size_t>(i)].pos;
    PosKey k{0, 0, 0, static_cast<uint32_t>(i)};
    std::memcpy(k.data(), &p.x, sizeof(float));
    std::memcpy(k.data() + 1, &p.y, sizeof(float));
    std::memcpy(k.data() + 2, &p.z, sizeof(float));
    return k;
  };
  // Equal positions meet in one bucket of a hash of their bits: the keys are
  // counted per bucket, scattered into one list, and each bucket's slice
  // sorted, so each run of one position starts at its lowest vertex.
  const auto bucketOf = [nv](const PosKey& k) {
    uint64_t h = (uint64_t(k[0]) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full) ^
                 (uint64_t(k[2]) * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    return static_cast<std::size_t>(h % static_cast<uint64_t>(nv));
  };
  std::vector<int32_t> first(static_cast<std::size_t>(nv));
  if (nv == 0) return first;
  std::vector<int> start = freshVector<int>(static_cast<std::size_t>(nv) + 1, 0);
  parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i)
      std::atomic_ref<int>(start[bucketOf(keyOf(i)) + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<PosKey> keys = freshVector<PosKey>(static_cast<std::size_t>(nv));
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const PosKey k = keyOf(i);
        keys[static_cast<std::size_t>(
            std::atomic_ref<int>(at[bucketOf(k)]).fetch_add(1, std::memory_order_relaxed))] = k;
      }
    });
  }
  parallelFor(0, nv, kGrainModerate, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      const auto lo = keys.begin() + start[static_cast<std::size_t>(b)];
      const auto hi = keys.begin() + start[static_cast<std::size_t>(b) + 1];
      std::sort(lo, hi);
      for (auto k = lo, run = lo; k != hi; ++k) {
        if ((*k)[0] != (*run)[0] || (*k)[1] != (*run)[1] || (*k)[2] != (*run)[2]) run = k;
        first[(*k)[3]] = static_cast<int32_t>((*run)[3]);
      }
    }
  });
  return first;
}

// A face's corners (by position) from its lowest one in winding order, with
// the face index last so that equal corners keep their faces in order.
using FaceKey = std::array<int32_t, 4>;

std::vector<FaceKey> sortedFaceKeys(const QVMesh& m) {
  const std::vector<int32_t> first = firstAtPosition(m);
  const auto n = static_cast<int32_t>(first.size());
  const int nf = m.getNumFaces();
  const auto keyOf = [&](int i) {
    const QVFace& f = m.faces[static_cast<std::size_t>(i)];
    FaceKey k{f.v[0], f.v[1], f.v[2], i};
    for (int j = 0; j < 3; ++j)
      if (k[j] >= 0 && k[j] < n) k[j] = first[static_cast<std::size_t>(k[j])];
    // Turned to start at its lowest corner, keeping its winding.
    std::rotate(k.begin(), std::min_element(k.begin(), k.begin() + 3), k.begin() + 3);
    return k;
  };
  // Sorted by counting the keys per lowest corner, scattering them into one
  // list and sorting each corner's slice; a corner outside the vertices has
  // no count to go in, and then the keys take one sort.
  std::vector<int> start = freshVector<int>(static_cast<std::size_t>(n) + 1, 0);
  std::atomic<bool> outside{false};
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const FaceKey k = keyOf(i);
      if (k[0] < 0 || k[0] >= n) {
        outside.store(true, std::memory_order_relaxed);
        continue;
      }
      std::atomic_ref<int>(start[static_cast<std::size_t>(k[0]) + 1]).fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<FaceKey> keys = freshVector<FaceKey>(m.faces.size());
  const auto less = [](const FaceKey& a, const FaceKey& b) { return a < b; };
  if (outside) {
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) keys[static_cast<std::size_t>(i)] = keyOf(i);
    });
    parallelSort(keys.begin(), keys.end(), less);
    return keys;
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  {
    std::vector<int> at(start.begin(), start.end() - 1);
    parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const FaceKey k = keyOf(i);
        keys[static_cast<std::size_t>(
            std::atomic_ref<int>(at[static_cast<std::size_t>(k[0])]).fetch_add(1, std::memory_order_relaxed))] = k;
      }
    });
  }
  parallelFor(0, static_cast<int>(n), kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v)
      std::sort(keys.begin() + start[static_cast<std::size_t>(v)], keys.begin() + start[static_cast<std::size_t>(v) + 1], less);
  });
  return keys;
}

std::string pointText(const Point3& p) {
  auto num = [](float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
  };
  return "(" + num(p.x) + ", " + num(p.y) + ", " + num(p.z) + ")";
}

bool cornersOutside(const QVMesh& m, int& face) {
  const auto n = static_cast<int32_t>(m.verts.size());
  for (std::size_t i = 0; i < m.faces.size(); ++i)
    for (int32_t v : m.faces[i].v)
      if (v < 0 || v >= n) {
        face = static_cast<int>(i);
        return true;
      }
  return false;
}

// Sides used by one face only (a closed mesh uses each side twice), and the
// one of them with the lowest corners.
int openSides(const QVMesh& m, int& a, int& b) {
  std::vector<std::array<int32_t, 2>> order;  // low corner, high corner
  order.reserve(m.faces.size() * 3);
  for (const QVFace& f : m.faces)
    for (int j = 0; j < 3; ++j) {
      const int32_t p = f.v[j], q = f.v[(j + 1) % 3];
      order.push_back({std::min(p, q), std::max(p, q)});
    }
  parallelSort(order.begin(), order.end(), [](const auto& x, const auto& y) { return x < y; });
  int open = 0;
  bool first = true;
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j < order.size() && order[j][0] == order[i][0] && order[j][1] == order[i][1]) ++j;
    if (j - i == 1) {
      ++open;
      if (first) a = order[i][0], b = order[i][1], first = false;
    }
    i = j;
  }
  return open;
}

}  // namespace

RepeatedFace findRepeatedFace(const QVMesh& m) {
  const std::vector<FaceKey> keys = sortedFaceKeys(m);
  RepeatedFace best;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const FaceKey& p = keys[i - 1];
    const FaceKey& k = keys[i];
    if (p[0] != k[0] || p[1] != k[1] || p[2] != k[2]) continue;
    // The repeat that comes first in face order, named with the face it repeats.
    if (!best.found() || k[3] < best.repeat) {
      std::size_t s = i - 1;
      while (s > 0 && keys[s - 1][0] == k[0] && keys[s - 1][1] == k[1] && keys[s - 1][2] == k[2]) --s;
      best = {keys[s][3], k[3]};
    }
  }
  return best;
}

std::string describeMeshFaults(const QVMesh& m) {
  const int n = m.getNumFaces();
  if (n == 0) return "the mesh has no faces";
  if (n < 4) return "the mesh has " + std::to_string(n) + (n == 1 ? " face" : " faces") +
                    ", fewer than the 4 of the smallest closed solid";
  int bad = -1;
  if (cornersOutside(m, bad))
    return "face " + std::to_string(bad) + " has a corner outside the " + std::to_string(m.verts.size()) +
           " vertices";
  const RepeatedFace r = findRepeatedFace(m);
  if (r.found()) {
    const QVFace& f = m.faces[static_cast<std::size_t>(r.repeat)];
    return "a face is given twice: face " + std::to_string(r.repeat) + " has the corners of face " +
           std::to_string(r.first) + " (faces counted from 0), at " + pointText(m.verts[f.v[0]].pos) + ", " +
           pointText(m.verts[f.v[1]].pos) + " and " + pointText(m.verts[f.v[2]].pos);
  }
  int a = -1, b = -1;
  const int open = openSides(m, a, b);
  if (open > 0)
    return "the mesh is open: " + std::to_string(open) + (open == 1 ? " edge is" : " edges are") +
           " on one face only, one of them from " + pointText(m.verts[a].pos) + " to " + pointText(m.verts[b].pos);
  return {};
}

}  // namespace Quarvex
