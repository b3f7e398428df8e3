#include "engine/glue_seams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "base/parallel.h"
#include "base/side_run.h"
#include "mesh/fresh_room.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace {

// The map corner a face corner takes: corner k of face.
struct MapCorner {
  int face = -1;
  int k = 0;
};

struct Tri {
  std::array<int, 3> v{};  // local vertices
  std::array<MapCorner, 3> from{};
  int slot = -1;    // the face it overwrites; -1 for a new face
  int record = -1;  // the face whose record a new face copies
  int element = -1;
  bool dead = false;
  bool changed = false;
};

struct LocalVert {
  Point3 pos;
  int global = -1;  // -1 for a vertex the fill made
  bool seam = false;
  std::vector<int> meets;
};

struct Piece {
  std::vector<Tri> tris;
  std::vector<LocalVert> verts;
  std::vector<int> parent;
};

std::uint64_t edgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

bool meet(const std::vector<int>& a, const std::vector<int>& b) {
  auto i = a.begin(), j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return true;
    if (*i < *j)
      ++i;
    else
      ++j;
  }
  return false;
}

double dist2(const Point3& p, const Point3& q) {
  const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
  return dx * dx + dy * dy + dz * dz;
}

// Items filed by cells of one size, in one list sorted by cell and, within
// a cell, by item: a hash map of lists would allocate a list per cell.
class Grid {
public:
  explicit Grid(double size, const Point3& origin) : size_(size), origin_(origin) {}
  using Cell = std::array<std::int64_t, 3>;
  Cell cellOf(const Point3& p) const {
    return {static_cast<std::int64_t>(std::floor((double(p.x) - origin_.x) / size_)),
            static_cast<std::int64_t>(std::floor((double(p.y) - origin_.y) / size_)),
            static_cast<std::int64_t>(std::floor((double(p.z) - origin_.z) / size_))};
  }
  void add(const Cell& c, int item) { entries_.push_back({c, item}); }
  // Files what was added; around() reads the grid only after this.
  void sort() {
    parallelSort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.cell < b.cell || (a.cell == b.cell && a.item < b.item);
    });
  }
  // Calls f on the items of the 27 cells around c, cell by cell (an item
  // may come twice).
  template <class F>
  void around(const Cell& c, const F& f) const {
    for (std::int64_t dx = -1; dx <= 1; ++dx)
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        // The three cells along z lie side by side in the list.
        const Cell lo{c[0] + dx, c[1] + dy, c[2] - 1};
        auto it = std::lower_bound(entries_.begin(), entries_.end(), lo,
                                   [](const Entry& e, const Cell& k) { return e.cell < k; });
        for (; it != entries_.end() && it->cell[0] == lo[0] && it->cell[1] == lo[1] && it->cell[2] <= c[2] + 1; ++it)
          f(it->item);
      }
  }
  double size() const { return size_; }

private:
  struct Entry {
    Cell cell;
    int item;
  };
  double size_;
  Point3 origin_;
  std::vector<Entry> entries_;
};

struct Border {
  int a, b, tri, k;
};

// How far apart, relative to a piece's size, two copies of one point may
// lie: the cuts place them independently, in single precision.
constexpr double kCopyError = 1e-5;

class Stitcher {
public:
  Stitcher(Piece& p, float distance, bool split)
      : p_(p), reach_(std::max(0.0, static_cast<double>(distance))), split_(split) {
    if (p_.verts.empty()) return;
    Point3 lo = p_.verts.front().pos, hi = lo;
    for (const LocalVert& v : p_.verts) {
      lo = Point3(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y), std::min(lo.z, v.pos.z));
      hi = Point3(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y), std::max(hi.z, v.pos.z));
    }
    // Copies of one point differ by the rounding of the cuts that placed
    // them; the weld moves no point farther, so that no piece loses or
    // gains volume and none reaches into its neighbour.
    size_ = static_cast<double>((hi - lo).Length());
    joinReach_ = std::min(reach_, kCopyError * size_);
  }

  void run() {
    constexpr int kRounds = 64;
    // A survey that found no border needs no second one: nothing changed since.
    bool closed = false;
    for (int round = 0; round < kRounds; ++round) {
      survey();
      if (border_.empty()) {
        closed = true;
        break;
      }
      if (mergeCopies()) continue;
      if (dropSlivers()) continue;
      if (!split_ || !splitAtOrphans()) break;
    }
    if (!closed) survey();
    if (!border_.empty()) fillHoles();
    const bool cancelled = cancelCoincident();
    surveyed_ = border_.empty() && !cancelled;
  }

  // Edges left open between seam points, or run twice the same way.
  int faults() {
    if (!surveyed_) survey();
    int n = 0;
    for (const Border& e : border_) n += p_.verts[static_cast<std::size_t>(e.a)].seam ? 1 : 0;
    for (std::size_t v = 0; v + 1 < outStart_.size(); ++v)
      for (int i = outStart_[v] + 1; i < outStart_[v + 1]; ++i)
        n += outTo_[static_cast<std::size_t>(i)] == outTo_[static_cast<std::size_t>(i) - 1] ? 1 : 0;
    return n;
  }

private:
  int find(int v) {
    std::vector<int>& parent = p_.parent;
    while (parent[static_cast<std::size_t>(v)] != v)
      v = parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
    return v;
  }
  const Point3& pos(int v) const { return p_.verts[static_cast<std::size_t>(v)].pos; }

  // How many faces run the edge from a to b, as the last survey found them.
  int runs(int a, int b) const {
    const auto first = outTo_.begin() + outStart_[static_cast<std::size_t>(a)];
    const auto last = outTo_.begin() + outStart_[static_cast<std::size_t>(a) + 1];
    return static_cast<int>(std::count(first, last, b));
  }

  // Faces on their survivors, half-edges, the open border, and at each
  // border vertex its fragments, shortest edge and a map corner. The
  // per-vertex and per-face steps run on all workers; each reads the faces
  // at a vertex in face order, so the result is that of one walk in order.
  void survey() {
    const std::size_t nv = p_.verts.size();
    const int nt = static_cast<int>(p_.tris.size());
    const int nvi = static_cast<int>(nv);
    // Every vertex straight on its survivor first, so the faces can read
    // theirs on all workers.
    for (int v = 0; v < nvi; ++v) p_.parent[static_cast<std::size_t>(v)] = find(v);
    patientFor(0, nt, kGrainCheap, [&](const QVRange& r) {
      for (int t = r.begin(); t < r.end(); ++t) {
        Tri& tri = p_.tris[static_cast<std::size_t>(t)];
        if (tri.dead) continue;
        for (int& v : tri.v) v = p_.parent[static_cast<std::size_t>(v)];
        if (tri.v[0] == tri.v[1] || tri.v[1] == tri.v[2] || tri.v[0] == tri.v[2]) tri.dead = true;
      }
    });
    // Each vertex's outgoing half-edges in a block of its own, ascending:
    // the open border then takes a look at a few edges per vertex, not a
    // search of all of them. The same blocks list each vertex's corners
    // (3 * face + corner) ascending, that is in face order.
    outStart_.assign(nv + 1, 0);
    patientFor(0, nt, kGrainCheap, [&](const QVRange& r) {
      for (int t = r.begin(); t < r.end(); ++t) {
        const Tri& tri = p_.tris[static_cast<std::size_t>(t)];
        if (!tri.dead)
          for (int v : tri.v) std::atomic_ref<int>(outStart_[static_cast<std::size_t>(v) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
    });
    for (std::size_t v = 0; v < nv; ++v) outStart_[v + 1] += outStart_[v];
    outTo_.resize(static_cast<std::size_t>(outStart_[nv]));
    cornersAt_.resize(outTo_.size());
    {
      std::vector<int> at(outStart_.begin(), outStart_.end() - 1);
      patientFor(0, nt, kGrainCheap, [&](const QVRange& r) {
        for (int t = r.begin(); t < r.end(); ++t) {
          const Tri& tri = p_.tris[static_cast<std::size_t>(t)];
          if (tri.dead) continue;
          for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t slot = static_cast<std::size_t>(
                std::atomic_ref<int>(at[static_cast<std::size_t>(tri.v[k])]).fetch_add(1, std::memory_order_relaxed));
            outTo_[slot] = tri.v[(k + 1) % 3];
            cornersAt_[slot] = 3 * t + static_cast<int>(k);
          }
        }
      });
    }
    patientFor(0, nvi, kGrainModerate, [&](const QVRange& r) {
      for (int v = r.begin(); v < r.end(); ++v) {
        const int b = outStart_[static_cast<std::size_t>(v)], e = outStart_[static_cast<std::size_t>(v) + 1];
        std::sort(outTo_.begin() + b, outTo_.begin() + e);
        std::sort(cornersAt_.begin() + b, cornersAt_.begin() + e);
      }
    });
    added_.clear();
    shortest_.assign(nv, std::numeric_limits<double>::infinity());
    corner_.assign(nv, MapCorner{});
    onBorder_.assign(nv, 0);
    border_.clear();
    // The open sides of each face (bit k: side k), then listed in face order.
    std::vector<unsigned char> open(static_cast<std::size_t>(nt), 0);
    patientFor(0, nt, kGrainModerate, [&](const QVRange& r) {
      for (int t = r.begin(); t < r.end(); ++t) {
        const Tri& tri = p_.tris[static_cast<std::size_t>(t)];
        if (tri.dead) continue;
        unsigned char bits = 0;
        for (int k = 0; k < 3; ++k) {
          const int a = tri.v[static_cast<std::size_t>(k)], b = tri.v[static_cast<std::size_t>((k + 1) % 3)];
          if (runs(a, b) == 1 && runs(b, a) == 0) bits |= static_cast<unsigned char>(1u << k);
        }
        open[static_cast<std::size_t>(t)] = bits;
      }
    });
    for (int t = 0; t < nt; ++t) {
      const unsigned char bits = open[static_cast<std::size_t>(t)];
      if (!bits) continue;
      const Tri& tri = p_.tris[static_cast<std::size_t>(t)];
      for (int k = 0; k < 3; ++k) {
        if (!(bits & (1u << k))) continue;
        const int a = tri.v[static_cast<std::size_t>(k)], b = tri.v[static_cast<std::size_t>((k + 1) % 3)];
        border_.push_back({a, b, t, k});
        onBorder_[static_cast<std::size_t>(a)] = 1;
        onBorder_[static_cast<std::size_t>(b)] = 1;
      }
    }
    // The distinct planes of the faces at each border point, up to three:
    // one inside a flat side, two on a crease, three at a corner. Both
    // tables are emptied in place, keeping their room.
    elements_.resize(nv);
    planes_.resize(nv);
    patientFor(0, nvi, kGrainModerate, [&](const QVRange& r) {
      for (int u = r.begin(); u < r.end(); ++u) {
        const std::size_t uu = static_cast<std::size_t>(u);
        elements_[uu].clear();
        planes_[uu].clear();
        const bool border = onBorder_[uu] != 0;
        double& shortest = shortest_[uu];
        for (int i = outStart_[uu]; i < outStart_[uu + 1]; ++i) {
          const int c = cornersAt_[static_cast<std::size_t>(i)];
          const Tri& tri = p_.tris[static_cast<std::size_t>(c / 3)];
          const std::size_t k = static_cast<std::size_t>(c % 3);
          // Both sides at u: to the next corner and from the one before.
          for (const int w : {tri.v[(k + 1) % 3], tri.v[(k + 2) % 3]})
            if (border || onBorder_[static_cast<std::size_t>(w)]) shortest = std::min(shortest, std::sqrt(dist2(pos(u), pos(w))));
          if (!border) continue;
          elements_[uu].push_back(tri.element);
          if (corner_[uu].face < 0) corner_[uu] = tri.from[k];
          Point3 n = CrossProd(pos(tri.v[1]) - pos(tri.v[0]), pos(tri.v[2]) - pos(tri.v[0]));
          const float len = n.Length();
          std::vector<Point3>& at = planes_[uu];
          if (!(len > 0.0f) || at.size() >= 3) continue;
          n /= len;
          if (std::none_of(at.begin(), at.end(), [&](const Point3& o) { return (o % n) > 0.9999f; })) at.push_back(n);
        }
        std::vector<int>& e = elements_[uu];
        std::sort(e.begin(), e.end());
        e.erase(std::unique(e.begin(), e.end()), e.end());
      }
    });
    // How far apart two borders may lie and still be stitched: the distance,
    // but no more than twice the border's typical edge, since points farther
    // apart than that are no copies of each other.
    std::vector<double> lengths;
    lengths.reserve(border_.size());
    for (const Border& e : border_) lengths.push_back(std::sqrt(dist2(pos(e.a), pos(e.b))));
    double typical = 0.0;
    if (!lengths.empty()) {
      std::nth_element(lengths.begin(), lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2), lengths.end());
      typical = lengths[lengths.size() / 2];
    }
    splitReach_ = std::min(reach_, 2.0 * typical);
  }

  // Cells no smaller than the reach, and not so small beside the piece that
  // cell numbers overflow.
  double cellSize(double reach) const { return std::max({reach, 1e-6 * size_, 1e-30}); }

  bool stitchable(int v) const {
    return onBorder_[static_cast<std::size_t>(v)] && p_.verts[static_cast<std::size_t>(v)].seam;
  }

  Grid vertexGrid() const {
    Grid g(cellSize(joinReach_), pos(border_.front().a));
    for (std::size_t v = 0; v < p_.verts.size(); ++v)
      if (stitchable(static_cast<int>(v))) g.add(g.cellOf(pos(static_cast<int>(v))), static_cast<int>(v));
    g.sort();
    return g;
  }

  // Joins the closest pairs first. Two points join when they lie of
  // different fragments that meet there across a glued side, no farther
  // apart than a quarter of their shortest edge (else one is a point of the
  // other border's edge, not its copy); a group never holds two points of
  // one fragment. Points at the same place need no meeting.
  bool mergeCopies() {
    const Grid g = vertexGrid();
    const double r2 = joinReach_ * joinReach_;
    // Found on all workers; the sort fixes their order.
    std::vector<std::tuple<double, int, int>> pairs;
    QVLoopLock lock;
    patientFor(0, static_cast<int>(p_.verts.size()), kGrainModerate, [&](const QVRange& r) {
      std::vector<std::tuple<double, int, int>> found;
      for (int v = r.begin(); v < r.end(); ++v) {
        if (!stitchable(v)) continue;
        const std::size_t vi = static_cast<std::size_t>(v);
        g.around(g.cellOf(pos(v)), [&](int u) {
          if (u <= v) return;
          const double d2 = dist2(pos(v), pos(u));
          if (d2 > r2 && d2 > 0.0) return;
          const double limit = 0.25 * std::min(shortest_[vi], shortest_[static_cast<std::size_t>(u)]);
          if (d2 > 0.0 && d2 >= limit * limit) return;
          found.emplace_back(d2, v, u);
        });
      }
      QVLoopLock::Scoped hold(lock, r);
      pairs.insert(pairs.end(), found.begin(), found.end());
    });
    if (pairs.empty()) return false;
    parallelSort(pairs.begin(), pairs.end());
    // The fragments of each group so far, by its survivor, in the survey's
    // table itself (the next survey fills it afresh), as the planes are.
    std::vector<int> scratch;
    const auto uniteInto = [&scratch](std::vector<int>& into, const std::vector<int>& a, const std::vector<int>& b) {
      scratch.clear();
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(scratch));
      into.swap(scratch);
    };
    bool merged = false;
    for (const auto& [d2, v, u] : pairs) {
      const int a = find(v), b = find(u);
      if (a == b) continue;
      std::vector<int>& ea = elements_[static_cast<std::size_t>(a)];
      std::vector<int>& eb = elements_[static_cast<std::size_t>(b)];
      if (meet(ea, eb)) continue;
      LocalVert& la = p_.verts[static_cast<std::size_t>(a)];
      LocalVert& lb = p_.verts[static_cast<std::size_t>(b)];
      if (d2 > 0.0 && !(meet(la.meets, eb) && meet(lb.meets, ea))) continue;
      const int keep = std::min(a, b), gone = std::max(a, b);
      p_.parent[static_cast<std::size_t>(gone)] = keep;
      // The copy on more planes lies where the surface is: on the crease or
      // the corner the other was cut off a little beside.
      if (planes_[static_cast<std::size_t>(gone)].size() > planes_[static_cast<std::size_t>(keep)].size()) {
        p_.verts[static_cast<std::size_t>(keep)].pos = p_.verts[static_cast<std::size_t>(gone)].pos;
        planes_[static_cast<std::size_t>(keep)] = planes_[static_cast<std::size_t>(gone)];
      }
      uniteInto(elements_[static_cast<std::size_t>(keep)], ea, eb);
      uniteInto(p_.verts[static_cast<std::size_t>(keep)].meets, la.meets, lb.meets);
      merged = true;
    }
    return merged;
  }

  // A point without a copy lies on an edge of the other border: that edge's
  // face is split there. The edge must belong to a fragment meeting the
  // point across a glued side and run along the point's own border.
  bool splitAtOrphans() {
    if (!(splitReach_ > 0.0)) return false;
    Grid g(cellSize(splitReach_), pos(border_.front().a));
    for (std::size_t i = 0; i < border_.size(); ++i) {
      const Point3 a = pos(border_[i].a), b = pos(border_[i].b);
      const double len = std::sqrt(dist2(a, b));
      const int steps = static_cast<int>(std::min(len / g.size(), 1e4)) + 1;
      Grid::Cell last{};
      for (int s = 0; s <= steps; ++s) {
        const float t = static_cast<float>(s) / static_cast<float>(steps);
        const Grid::Cell c = g.cellOf(a + (b - a) * t);
        if (s > 0 && c == last) continue;
        g.add(c, static_cast<int>(i));
        last = c;
      }
    }
    g.sort();
    // Each point's own border directions.
    std::unordered_map<int, std::vector<Point3>> directions;
    for (const Border& e : border_) {
      const Point3 d = pos(e.b) - pos(e.a);
      directions[e.a].push_back(d);
      directions[e.b].push_back(d);
    }
    // Each point's edge is found on all workers; the sort fixes the order.
    std::vector<std::tuple<double, int, int>> splits;  // distance, point, border edge
    const std::vector<Point3> none;
    QVLoopLock lock;
    patientFor(0, static_cast<int>(p_.verts.size()), kGrainModerate, [&](const QVRange& range) {
      std::vector<std::tuple<double, int, int>> found;
      std::vector<int> seen;
      for (int v = range.begin(); v < range.end(); ++v) {
        const std::size_t vi = static_cast<std::size_t>(v);
        if (!stitchable(v)) continue;
        const Point3 p = pos(v);
        const std::vector<int>& own = elements_[vi];
        const std::vector<int>& meets = p_.verts[vi].meets;
        const auto dirs = directions.find(v);
        const std::vector<Point3>& along = dirs != directions.end() ? dirs->second : none;
        double best = splitReach_;
        int bestEdge = -1;
        seen.clear();
        g.around(g.cellOf(p), [&](int i) {
          if (std::find(seen.begin(), seen.end(), i) != seen.end()) return;
          seen.push_back(i);
          const Border& e = border_[static_cast<std::size_t>(i)];
          if (e.a == v || e.b == v) return;
          const int element = p_.tris[static_cast<std::size_t>(e.tri)].element;
          if (std::binary_search(own.begin(), own.end(), element) ||
              !std::binary_search(meets.begin(), meets.end(), element))
            return;
          const Point3 a = pos(e.a), b = pos(e.b);
          const Point3 ab = b - a;
          const double len2 = double(ab.x) * ab.x + double(ab.y) * ab.y + double(ab.z) * ab.z;
          if (!(len2 > 0.0)) return;
          const Point3 ap = p - a;
          const double t = (double(ap.x) * ab.x + double(ap.y) * ab.y + double(ap.z) * ab.z) / len2;
          if (!(t > 0.0 && t < 1.0)) return;
          const Point3 foot = a + ab * static_cast<float>(t);
          const double d = std::sqrt(dist2(p, foot));
          const double len = std::sqrt(len2);
          // The point must split the edge into parts longer than its distance
          // from it, else it is a copy of an end.
          if (!(d < best) || t * len <= d || (1.0 - t) * len <= d) return;
          // And its own border must run along the edge the other way, as the
          // border of the fragment across a side does: where it doubles back
          // (points of three fragments crowded together), splitting would
          // lay faces over each other, and the fill closes that place.
          bool runsAlong = false, against = true;
          for (const Point3& dir : along) {
            const double dl = dir.Length(), dot = double(dir % ab);
            runsAlong = runsAlong || (dl > 0.0 && -dot >= 0.7 * dl * len);
            against = against && dot < 0.0;
          }
          if (!runsAlong || !against) return;
          best = d;
          bestEdge = i;
        });
        if (bestEdge >= 0) found.emplace_back(best, v, bestEdge);
      }
      QVLoopLock::Scoped hold(lock, range);
      splits.insert(splits.end(), found.begin(), found.end());
    });
    parallelSort(splits.begin(), splits.end());
    std::vector<char> used(p_.tris.size(), 0);
    bool split = false;
    for (const auto& [d, v, i] : splits) {
      const Border& e = border_[static_cast<std::size_t>(i)];
      if (used[static_cast<std::size_t>(e.tri)]) continue;
      const std::size_t k = static_cast<std::size_t>(e.k);
      const std::array<int, 3> corners = p_.tris[static_cast<std::size_t>(e.tri)].v;
      const int a = corners[k], b = corners[(k + 1) % 3], c = corners[(k + 2) % 3];
      // A point off the edge by more than a copy's error splits it at its
      // foot instead, and the slit between the two is filled: the point
      // stays where its fragment put it.
      int at = v;
      MapCorner corner = corner_[static_cast<std::size_t>(v)];
      Point3 q = pos(v);
      if (d > joinReach_) {
        const Point3 ab = pos(b) - pos(a);
        const double t = double((q - pos(a)) % ab) / double(ab % ab);
        q = pos(a) + ab * static_cast<float>(t);
        corner = p_.tris[static_cast<std::size_t>(e.tri)].from[k];
        at = -1;
      }
      const Point3 n = CrossProd(pos(b) - pos(a), pos(c) - pos(a));
      const Point3 n1 = CrossProd(q - pos(a), pos(c) - pos(a));
      const Point3 n2 = CrossProd(pos(b) - q, pos(c) - q);
      if (!((n % n1) > 0.0f && (n % n2) > 0.0f)) continue;
      if (at < 0) {
        at = static_cast<int>(p_.verts.size());
        LocalVert made;
        made.pos = q;
        made.seam = true;
        made.meets = p_.verts[static_cast<std::size_t>(v)].meets;
        p_.verts.push_back(std::move(made));
        p_.parent.push_back(at);
        corner_.push_back(corner);
        onBorder_.push_back(0);
      }
      used[static_cast<std::size_t>(e.tri)] = 1;
      Tri& tri = p_.tris[static_cast<std::size_t>(e.tri)];
      Tri second = tri;
      second.v = {at, b, c};
      second.from = {corner, tri.from[(k + 1) % 3], tri.from[(k + 2) % 3]};
      second.slot = -1;
      second.changed = true;
      const std::array<MapCorner, 3> was = tri.from;
      tri.v = {a, at, c};
      tri.from = {was[k], corner, was[(k + 2) % 3]};
      tri.changed = true;
      p_.tris.push_back(second);
      used.push_back(1);
      split = true;
    }
    return split;
  }

  // A seam point that only one face holds, lying on that face's opposite
  // edge within a copy's error: the face is a sliver the cuts left where
  // three fragments crowd, between a deleted inner face and the surface. It
  // covers no surface and folds its edge over the neighbour's, so it goes,
  // and its point with it. Thicker faces stay for the stitch to zip.
  bool dropSlivers() {
    std::vector<int> count(p_.verts.size(), 0), only(p_.verts.size(), -1);
    for (std::size_t t = 0; t < p_.tris.size(); ++t) {
      if (p_.tris[t].dead) continue;
      for (int v : p_.tris[t].v) {
        ++count[static_cast<std::size_t>(v)];
        only[static_cast<std::size_t>(v)] = static_cast<int>(t);
      }
    }
    const double r2 = joinReach_ * joinReach_;
    bool dropped = false;
    for (std::size_t v = 0; v < p_.verts.size(); ++v) {
      if (count[v] != 1 || !p_.verts[v].seam) continue;
      Tri& tri = p_.tris[static_cast<std::size_t>(only[v])];
      if (tri.dead) continue;
      const int k = tri.v[0] == static_cast<int>(v) ? 0 : tri.v[1] == static_cast<int>(v) ? 1 : 2;
      const Point3 a = pos(tri.v[static_cast<std::size_t>((k + 1) % 3)]);
      const Point3 b = pos(tri.v[static_cast<std::size_t>((k + 2) % 3)]);
      const Point3 p = p_.verts[v].pos;
      const Point3 ab = b - a, ap = p - a;
      const double len2 = double(ab % ab);
      const double t = len2 > 0.0 ? std::clamp(double(ap % ab) / len2, 0.0, 1.0) : 0.0;
      if (dist2(p, a + ab * static_cast<float>(t)) > r2) continue;
      tri.dead = true;
      dropped = true;
    }
    return dropped;
  }

  bool used(int a, int b) const {
    return runs(a, b) > 0 || runs(b, a) > 0 || std::binary_search(added_.begin(), added_.end(), edgeKey(a, b)) ||
           std::binary_search(added_.begin(), added_.end(), edgeKey(b, a));
  }

  // The fan's apex for closing loop: a corner whose diagonals are no edges
  // yet and whose fan has the fattest thinnest face, turning the loop's way.
  // loop.size() when no corner will do: a vertex at the centre is the apex.
  std::size_t fanApex(const std::vector<int>& loop) const {
    const std::size_t n = loop.size();
    const auto at = [&](std::size_t i) { return pos(loop[i % n]); };
    Point3 normal(0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < n; ++i) normal += CrossProd(at(i), at(i + 1));
    std::size_t best = n;
    float bestThinnest = 0.0f;
    for (std::size_t apex = 0; apex < n; ++apex) {
      bool free = true;
      for (std::size_t i = 2; i + 1 < n && free; ++i) free = !used(loop[apex], loop[(apex + i) % n]);
      if (!free) continue;
      float thinnest = std::numeric_limits<float>::max();
      for (std::size_t i = 1; i + 1 < n; ++i)
        thinnest = std::min(thinnest, CrossProd(at(apex + i) - at(apex), at(apex + i + 1) - at(apex)) % normal);
      if (best == n || thinnest > bestThinnest) {
        best = apex;
        bestThinnest = thinnest;
      }
    }
    if (best < n && bestThinnest > 0.0f) return best;
    Point3 centre(0.0f, 0.0f, 0.0f);
    for (std::size_t i = 0; i < n; ++i) centre += at(i);
    centre /= static_cast<float>(n);
    float thinnest = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < n; ++i)
      thinnest = std::min(thinnest, CrossProd(at(i) - centre, at(i + 1) - centre) % normal);
    return best < n && thinnest <= bestThinnest ? best : n;
  }

  // Borders the stitch could not zip (two borders farther apart than it
  // reaches) are closed with a fan of faces, when every point of the loop
  // is a seam point: the open borders of the input itself stay.
  void fillHoles() {
    std::unordered_multimap<int, std::size_t> out;  // start -> border edge
    for (std::size_t i = 0; i < border_.size(); ++i) out.emplace(border_[i].a, i);
    std::vector<std::pair<std::vector<int>, std::vector<int>>> loops;  // corners, border edges
    while (!out.empty()) {
      std::vector<int> path, edges;
      int v = out.begin()->first;
      for (;;) {
        const auto it = out.find(v);
        if (it == out.end()) break;
        const std::size_t i = it->second;
        out.erase(it);
        path.push_back(v);
        edges.push_back(static_cast<int>(i));
        v = border_[i].b;
        const auto seen = std::find(path.begin(), path.end(), v);
        if (seen == path.end()) continue;
        const auto at = seen - path.begin();
        loops.emplace_back(std::vector<int>(seen, path.end()), std::vector<int>(edges.begin() + at, edges.end()));
        path.erase(seen, path.end());
        edges.erase(edges.begin() + at, edges.end());
        if (path.empty()) break;
        v = loops.back().first.front();
      }
    }
    for (const auto& [loop, edges] : loops) {
      if (loop.size() < 3 ||
          !std::all_of(loop.begin(), loop.end(), [&](int v) { return p_.verts[static_cast<std::size_t>(v)].seam; }))
        continue;
      const std::size_t n = loop.size();
      // (Copied: emitting grows the face list.)
      const Tri owner = p_.tris[static_cast<std::size_t>(border_[static_cast<std::size_t>(edges[0])].tri)];
      const auto emit = [&](int a, int b, int c) {
        Tri t;
        t.v = {a, b, c};
        for (int k = 0; k < 3; ++k) t.from[static_cast<std::size_t>(k)] = corner_[static_cast<std::size_t>(t.v[static_cast<std::size_t>(k)])];
        t.record = owner.record;
        t.element = owner.element;
        t.changed = true;
        p_.tris.push_back(t);
        for (int k = 0; k < 3; ++k) added_.push_back(edgeKey(t.v[static_cast<std::size_t>(k)], t.v[static_cast<std::size_t>((k + 1) % 3)]));
      };
      const std::size_t apex = fanApex(loop);
      // The faces run against the border so every new edge pairs with its twin.
      if (apex < n) {
        for (std::size_t i = 1; i + 1 < n; ++i) emit(loop[apex], loop[(apex + i + 1) % n], loop[(apex + i) % n]);
      } else {
        Point3 centre(0.0f, 0.0f, 0.0f);
        for (int v : loop) centre += pos(v);
        centre /= static_cast<float>(n);
        const int c = static_cast<int>(p_.verts.size());
        LocalVert made;
        made.pos = centre;
        made.seam = true;
        p_.verts.push_back(made);
        p_.parent.push_back(c);
        corner_.push_back(corner_[static_cast<std::size_t>(loop[0])]);
        for (std::size_t i = 0; i < n; ++i) emit(c, loop[(i + 1) % n], loop[i]);
      }
      std::sort(added_.begin(), added_.end());
    }
  }

  // Faces on the same three corners that run opposite ways cancel: a layer
  // the stitch folded back onto its neighbour. Faces are grouped by their
  // sorted corners; within a group they pair in face order. True when any
  // pair cancelled.
  bool cancelCoincident() {
    std::vector<std::array<int, 3>> corners(p_.tris.size());
    std::vector<char> gone(p_.tris.size());
    for (std::size_t t = 0; t < p_.tris.size(); ++t) {
      Tri& tri = p_.tris[t];
      gone[t] = tri.dead ? 1 : 0;
      if (!tri.dead)
        for (int& v : tri.v) v = find(v);
      corners[t] = tri.v;
    }
    if (!cancelOpposite(corners, gone, p_.verts.size())) return false;
    for (std::size_t t = 0; t < p_.tris.size(); ++t) p_.tris[t].dead = gone[t] != 0;
    return true;
  }

  Piece& p_;
  double reach_;
  bool split_;
  double size_ = 0.0;  // the diagonal of the piece's box
  double joinReach_ = 0.0;
  double splitReach_ = 0.0;
  bool surveyed_ = false;  // the last survey still holds: run() ended on no change
  std::vector<int> outStart_, outTo_;  // per vertex, the ends of its half-edges
  std::vector<int> cornersAt_;         // per vertex in the same blocks, its corners in face order
  std::vector<std::uint64_t> added_;  // half-edges the fill made, ascending
  std::vector<std::vector<int>> elements_;
  std::vector<double> shortest_;
  std::vector<MapCorner> corner_;
  std::vector<char> onBorder_;
  std::vector<std::vector<Point3>> planes_;
  std::vector<Border> border_;
};

template <class F>
void forEachMap(QVMesh& mesh, const F& f) {
  if (mesh.flags & kMeshUVWMaps)
    for (auto& entry : mesh.uvwMaps) f(entry.second);
  if (mesh.flags & kMeshVNormalMaps)
    for (auto& entry : mesh.vnormalMaps) f(entry.second);
  if (mesh.flags & kMeshColorMaps)
    for (auto& entry : mesh.colorMaps) f(entry.second);
}

// Pieces with this many faces write back on all workers; smaller ones on
// the calling thread, where a loop would cost more than it saves.
constexpr int kParallelPieceFaces = 4096;

// Runs body over [0, n): on all workers for a large piece, else serially.
template <class Body>
void overPiece(int n, bool large, const Body& body) {
  if (large)
    patientFor(0, n, kGrainCheap, body);
  else
    body(QVRange(0, n, 0));
}

// The lowest and highest vertex the faces of a piece use.
struct VertexSpan {
  const QVMesh* mesh;
  const std::vector<int>* faces;
  int lo = std::numeric_limits<int>::max(), hi = -1;

  VertexSpan(const QVMesh& m, const std::vector<int>& f) : mesh(&m), faces(&f) {}
  VertexSpan(VertexSpan& o, tbb::split) : mesh(o.mesh), faces(o.faces) {}
  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i)
      for (int g : mesh->faces[static_cast<std::size_t>((*faces)[static_cast<std::size_t>(i)])].v) {
        lo = std::min(lo, g);
        hi = std::max(hi, g);
      }
  }
  void join(const VertexSpan& o) {
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
  }
};

// Writes a stitched piece back: faces into their slots or appended, map
// corners copied from the corners they came from.
void writeBack(QVMesh& mesh, Piece& p) {
  const bool large = static_cast<int>(p.tris.size()) >= kParallelPieceFaces;
  overPiece(static_cast<int>(p.verts.size()), large, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const LocalVert& v = p.verts[static_cast<std::size_t>(i)];
      if (v.global >= 0) mesh.verts[static_cast<std::size_t>(v.global)].pos = v.pos;
    }
  });
  for (LocalVert& v : p.verts) {
    if (v.global >= 0) continue;
    v.global = mesh.getNumVerts();
    mesh.verts.push_back(QVVertex(v.pos, kVertSelected, -1));
  }
  std::vector<std::vector<QVTriple>> triples;  // per map, per changed face
  std::vector<const Tri*> changed;
  for (const Tri& t : p.tris)
    if (t.changed && !t.dead) changed.push_back(&t);
  forEachMap(mesh, [&](auto& map) {
    std::vector<QVTriple> row;
    row.reserve(changed.size());
    for (const Tri* t : changed) {
      QVTriple out{0, 0, 0};
      for (std::size_t k = 0; k < 3; ++k)
        if (t->from[k].face >= 0)
          out[k] = (*map.getFace(t->from[k].face))[static_cast<std::size_t>(t->from[k].k)];
      row.push_back(out);
    }
    triples.push_back(std::move(row));
  });
  std::vector<int> faceOf(changed.size());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const Tri& t = *changed[i];
    int f = t.slot;
    if (f < 0) f = mesh.addFaces(1, mesh.faces[static_cast<std::size_t>(t.record)]);
    faceOf[i] = f;
  }
  // Each face is written once: the slots are the piece's own faces, the
  // changed ones distinct slots or new faces.
  overPiece(static_cast<int>(p.tris.size()), large, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const Tri& t = p.tris[static_cast<std::size_t>(i)];
      if (t.slot < 0) continue;
      QVFace& face = mesh.faces[static_cast<std::size_t>(t.slot)];
      if (t.dead) {
        face.flags |= kFaceDeleted;
        continue;
      }
      for (std::size_t k = 0; k < 3; ++k) face.v[k] = p.verts[static_cast<std::size_t>(t.v[k])].global;
    }
  });
  overPiece(static_cast<int>(changed.size()), large, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVFace& face = mesh.faces[static_cast<std::size_t>(faceOf[static_cast<std::size_t>(i)])];
      const Tri& t = *changed[static_cast<std::size_t>(i)];
      for (std::size_t k = 0; k < 3; ++k) face.v[k] = p.verts[static_cast<std::size_t>(t.v[k])].global;
      face.e = {-1, -1, -1};
      face.poly = -1;
      face.flags &= ~kFaceDeleted;
      if (QVShatterFaceData* d = shatterData(face)) d->aux[0] = -1;
    }
  });
  std::size_t m = 0;
  forEachMap(mesh, [&](auto& map) {
    const std::vector<QVTriple>& row = triples[m++];
    for (std::size_t i = 0; i < changed.size(); ++i) map.setFace(faceOf[i], row[i]);
  });
}

}  // namespace

bool cancelOpposite(std::span<const std::array<int, 3>> corners, std::vector<char>& gone, std::size_t vertices) {
  // The faces are filed by their least corner, in face order (a counting
  // sort), so only the few faces at one corner are compared; a corner with
  // many has them sorted by corners and face first.
  const int nt = static_cast<int>(corners.size());
  std::vector<std::array<int, 3>> keys(corners.size());
  patientFor(0, nt, kGrainCheap, [&](const QVRange& r) {
    for (int t = r.begin(); t < r.end(); ++t) {
      std::array<int, 3>& key = keys[static_cast<std::size_t>(t)];
      key = corners[static_cast<std::size_t>(t)];
      std::sort(key.begin(), key.end());
    }
  });
  std::vector<int> first(vertices + 1, 0);
  for (std::size_t t = 0; t < corners.size(); ++t)
    if (!gone[t]) ++first[static_cast<std::size_t>(keys[t][0]) + 1];
  for (std::size_t v = 0; v < vertices; ++v) first[v + 1] += first[v];
  std::vector<int> filed(static_cast<std::size_t>(first[vertices]));
  {
    std::vector<int> at(first.begin(), first.end() - 1);
    for (std::size_t t = 0; t < corners.size(); ++t)
      if (!gone[t]) filed[static_cast<std::size_t>(at[static_cast<std::size_t>(keys[t][0])]++)] = static_cast<int>(t);
  }
  bool any = false;
  // Faces x before y on the same corners cancel when they run opposite ways.
  const auto pair = [&](int x, int y) {
    char& a = gone[static_cast<std::size_t>(x)];
    char& b = gone[static_cast<std::size_t>(y)];
    if (a || b) return;
    const std::array<int, 3>& k = keys[static_cast<std::size_t>(x)];
    const auto forward = [&](const std::array<int, 3>& c) {
      const int at = c[0] == k[0] ? 0 : c[1] == k[0] ? 1 : 2;
      return c[static_cast<std::size_t>((at + 1) % 3)] == k[1];
    };
    if (forward(corners[static_cast<std::size_t>(x)]) != forward(corners[static_cast<std::size_t>(y)])) a = b = any = true;
  };
  constexpr std::ptrdiff_t kFewAtCorner = 16;
  const auto sameCorners = [&](int x, int y) { return keys[static_cast<std::size_t>(x)] == keys[static_cast<std::size_t>(y)]; };
  for (std::size_t v = 0; v < vertices; ++v) {
    const auto b = filed.begin() + first[v], e = filed.begin() + first[v + 1];
    const bool sorted = e - b > kFewAtCorner;
    if (sorted)
      std::sort(b, e, [&](int x, int y) {
        return keys[static_cast<std::size_t>(x)] < keys[static_cast<std::size_t>(y)] || (sameCorners(x, y) && x < y);
      });
    for (auto x = b; x != e; ++x)
      for (auto y = x + 1; y != e; ++y) {
        if (sameCorners(*x, *y))
          pair(*x, *y);
        else if (sorted)
          break;  // the faces on x's corners end here
      }
  }
  return any;
}

void stitchSeams(QVMesh& mesh, const std::vector<std::vector<int>>& pieces, int numElements, float distance,
                 const Meets& meets) {
  const std::size_t nv = mesh.verts.size();
  std::vector<int> pieceOf(static_cast<std::size_t>(std::max(numElements, 0)), -1);
  int n = 0;
  for (const std::vector<int>& piece : pieces) {
    if (piece.size() >= 2)
      for (int e : piece)
        if (e >= 0 && e < numElements) pieceOf[static_cast<std::size_t>(e)] = n;
    n += piece.size() >= 2 ? 1 : 0;
  }
  if (n == 0) return;
  // Each piece's faces; a vertex that faces of two pieces share (or a piece
  // and an unglued face) takes no part in the stitch. The owners are found
  // on all workers: a vertex's owner is its faces' one piece (-1 unglued),
  // or -2 where they differ, in any order of the faces.
  constexpr int kUnseen = std::numeric_limits<int>::min();
  constexpr int kShared = -2;
  const int nf = mesh.getNumFaces();
  std::vector<int> pieceOfFace(static_cast<std::size_t>(nf), kUnseen);
  std::vector<int> owner(nv, kUnseen);
  patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
      if (face.isDeleted()) continue;
      const int e = faceElement(face);
      const int pi = e >= 0 && e < numElements ? pieceOf[static_cast<std::size_t>(e)] : -1;
      pieceOfFace[static_cast<std::size_t>(f)] = pi;
      for (int v : face.v) {
        std::atomic_ref<int> o(owner[static_cast<std::size_t>(v)]);
        int was = o.load(std::memory_order_relaxed);
        while (was != pi && was != kShared &&
               !o.compare_exchange_weak(was, was == kUnseen ? pi : kShared, std::memory_order_relaxed)) {
        }
      }
    }
  });
  std::vector<std::vector<int>> facesOf(static_cast<std::size_t>(n));
  for (int f = 0; f < nf; ++f)
    if (const int pi = pieceOfFace[static_cast<std::size_t>(f)]; pi >= 0) facesOf[static_cast<std::size_t>(pi)].push_back(f);
  std::vector<Piece> done(static_cast<std::size_t>(n));
  std::size_t total = 0;
  for (const std::vector<int>& faces : facesOf) total += faces.size();
  const QVMesh& source = mesh;
  // The piece as the mesh holds it, on vertices of its own.
  const auto gather = [&](int pi) {
    Piece p;
    const std::vector<int>& faces = facesOf[static_cast<std::size_t>(pi)];
    const int nf = static_cast<int>(faces.size());
    // Local numbers by mesh vertex, over the span of vertices the piece
    // uses, in the order the faces first use them: each vertex's first
    // corner (3 * face + corner) is found on all workers, then the corners
    // are walked once to number the vertices they use first.
    VertexSpan spanOf(source, faces);
    if (nf >= kParallelPieceFaces)
      patientReduce(0, nf, kGrainCheap, spanOf);
    else
      spanOf(QVRange(0, nf, 0));
    const int lo = spanOf.lo, hi = spanOf.hi;
    const std::size_t span = hi >= lo ? static_cast<std::size_t>(hi - lo) + 1 : 0;
    constexpr int kUnused = std::numeric_limits<int>::max();
    std::vector<int> local(span, kUnused);
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const QVFace& face = source.faces[static_cast<std::size_t>(faces[static_cast<std::size_t>(i)])];
        for (int k = 0; k < 3; ++k) {
          std::atomic_ref<int> first(local[static_cast<std::size_t>(face.v[static_cast<std::size_t>(k)] - lo)]);
          const int corner = 3 * i + k;
          int was = first.load(std::memory_order_relaxed);
          while (corner < was && !first.compare_exchange_weak(was, corner, std::memory_order_relaxed)) {
          }
        }
      }
    });
    std::vector<int> globalOf;  // per local vertex
    globalOf.reserve(span);
    for (int i = 0; i < nf; ++i) {
      const QVFace& face = source.faces[static_cast<std::size_t>(faces[static_cast<std::size_t>(i)])];
      for (int k = 0; k < 3; ++k) {
        const int g = face.v[static_cast<std::size_t>(k)];
        int& l = local[static_cast<std::size_t>(g - lo)];
        if (l != 3 * i + k) continue;
        l = -1 - static_cast<int>(globalOf.size());  // numbered: below -1 from here on
        globalOf.push_back(g);
      }
    }
    freshRoom(p.verts, globalOf.size());
    p.verts.resize(globalOf.size());
    patientFor(0, static_cast<int>(globalOf.size()), kGrainModerate, [&](const QVRange& r) {
      for (int l = r.begin(); l < r.end(); ++l) {
        const int g = globalOf[static_cast<std::size_t>(l)];
        LocalVert& v = p.verts[static_cast<std::size_t>(l)];
        v.pos = source.verts[static_cast<std::size_t>(g)].pos;
        v.global = g;
        v.seam = owner[static_cast<std::size_t>(g)] == pi &&
                 (source.verts[static_cast<std::size_t>(g)].flags & kVertSelected) != 0;
        if (v.seam && static_cast<std::size_t>(g) < meets.size()) v.meets = meets[static_cast<std::size_t>(g)];
      }
    });
    freshRoom(p.tris, faces.size());
    p.tris.resize(faces.size());
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const int f = faces[static_cast<std::size_t>(i)];
        const QVFace& face = source.faces[static_cast<std::size_t>(f)];
        Tri& t = p.tris[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; k < 3; ++k) {
          t.v[k] = -1 - local[static_cast<std::size_t>(face.v[k] - lo)];
          t.from[k] = MapCorner{f, static_cast<int>(k)};
        }
        t.slot = f;
        t.record = f;
        t.element = faceElement(face);
      }
    });
    p.parent.resize(p.verts.size());
    for (std::size_t v = 0; v < p.parent.size(); ++v) p.parent[v] = static_cast<int>(v);
    return p;
  };
  const auto stitch = [&](int pi) {
    Piece& p = done[static_cast<std::size_t>(pi)];
    p = gather(pi);
    // Where splitting at the points without a copy leaves the piece open
    // or folded (points of three fragments crowded into a tangle), the
    // piece is stitched again joining copies only, the fill closing the
    // rest; the result with fewer faults stays.
    Stitcher first(p, distance, true);
    first.run();
    const int faults = first.faults();
    if (faults == 0) return;
    Piece plain = gather(pi);
    Stitcher second(plain, distance, false);
    second.run();
    if (second.faults() < faults) p = std::move(plain);
  };
  // A piece with most of the faces (the whole undamaged region of a
  // damaged mesh) would keep the other workers idle: it is stitched alone,
  // its own loops on all workers, and the others side by side.
  std::vector<int> rest;
  for (int pi = 0; pi < n; ++pi) {
    if (2 * facesOf[static_cast<std::size_t>(pi)].size() > total)
      stitch(pi);
    else
      rest.push_back(pi);
  }
  patientForEach(0, static_cast<int>(rest.size()), [&](int i) { stitch(rest[static_cast<std::size_t>(i)]); });
  {
    // Room for every new face and vertex at once: each is added one by one.
    std::size_t newFaces = 0, newVerts = 0;
    for (const Piece& p : done) {
      for (const Tri& t : p.tris) newFaces += t.slot < 0 && t.changed && !t.dead ? 1 : 0;
      for (const LocalVert& v : p.verts) newVerts += v.global < 0 ? 1 : 0;
    }
    mesh.faces.reserve(mesh.faces.size() + newFaces);
    mesh.verts.reserve(mesh.verts.size() + newVerts);
  }
  for (Piece& p : done) writeBack(mesh, p);
  mesh.flags &= ~(kMeshVertIndex | kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshTriIndex);
  // Vertices that no live face uses go; they are found on all workers.
  std::vector<char> used(mesh.verts.size(), 0);
  patientFor(0, mesh.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
      if (!face.isDeleted())
        for (int v : face.v) std::atomic_ref<char>(used[static_cast<std::size_t>(v)]).store(1, std::memory_order_relaxed);
    }
  });
  for (std::size_t v = 0; v < used.size(); ++v)
    if (!used[v]) mesh.verts[v].flags |= kVertDeleted;
  patiently([&] { mesh.purgeDeleted(); });
  mesh.flags &= ~kMeshVertFaces;
}

}  // namespace Quarvex::Shatter
