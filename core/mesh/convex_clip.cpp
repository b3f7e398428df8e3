#include "mesh/convex_clip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "mesh/cap.h"
#include "mesh/cut_crossings.h"

namespace Quarvex {

namespace {

// Rounding allowance relative to the cell's size.
constexpr float kRelativeSlack = 1e-5f;
// Rounding of a point placed on a side's plane, relative to the cell's size.
constexpr float kRoundingSlack = 1e-7f;
constexpr int kMaxSides = 64;  // one bit per side in the on-side masks

float dot(const Point3& a, const Point3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// Keeps the part of the convex polygon poly with n . p <= d.
void clipPolygon(std::vector<Point3>& poly, const Point3& n, float d, std::vector<Point3>& out) {
  out.clear();
  const std::size_t k = poly.size();
  for (std::size_t i = 0; i < k; ++i) {
    const Point3& a = poly[i];
    const Point3& b = poly[(i + 1) % k];
    const float da = dot(n, a) - d, db = dot(n, b) - d;
    if (da <= 0.0f) out.push_back(a);
    if ((da <= 0.0f) != (db <= 0.0f)) out.push_back(a + (b - a) * (da / (da - db)));
  }
  poly.swap(out);
}

bool reachesCell(const QVMesh& m, const QVFace& f, const QVConvexCell& cell, float margin,
                 std::vector<Point3>& poly, std::vector<Point3>& scratch) {
  poly.assign({m.verts[f.v[0]].pos, m.verts[f.v[1]].pos, m.verts[f.v[2]].pos});
  for (const QVConvexCell::Side& s : cell.sides) {
    clipPolygon(poly, s.n, s.d + margin, scratch);
    if (poly.empty()) return false;
  }
  return true;
}

// The faces in mesh order, their vertices in mesh order (used names each
// one's source vertex); edges are left to be built.
QVMesh copyFaces(const QVMesh& src, const std::vector<int>& faces, std::vector<int>& used) {
  used.clear();
  used.reserve(faces.size() * 3);
  for (int f : faces)
    for (int k = 0; k < 3; ++k) used.push_back(src.faces[static_cast<std::size_t>(f)].v[k]);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  QVMesh out(kMeshFaces);
  out.verts.reserve(used.size());
  for (int v : used) out.verts.push_back(src.verts[static_cast<std::size_t>(v)]);
  out.faces.reserve(faces.size());
  for (int f : faces) {
    QVFace nf = src.faces[static_cast<std::size_t>(f)];
    for (int k = 0; k < 3; ++k)
      nf.v[k] = static_cast<int>(std::lower_bound(used.begin(), used.end(), nf.v[k]) - used.begin());
    nf.e = {-1, -1, -1};
    out.faces.push_back(std::move(nf));
  }
  return out;
}

double cellVolume(const QVConvexCell& cell) {
  double v = 0.0;
  const Point3& o = cell.corners.empty() ? Point3(0.0f, 0.0f, 0.0f) : cell.corners[0];
  for (const QVConvexCell::Side& s : cell.sides) {
    for (std::size_t i = 1; i + 1 < s.outline.size(); ++i) {
      const Point3 a = cell.corners[static_cast<std::size_t>(s.outline[0])] - o;
      const Point3 b = cell.corners[static_cast<std::size_t>(s.outline[i])] - o;
      const Point3 c = cell.corners[static_cast<std::size_t>(s.outline[i + 1])] - o;
      v += std::fabs(double(dot(a, CrossProd(b, c))) / 6.0);
    }
  }
  return v;
}

double signedVolume(const QVMesh& m) {
  double v = 0.0;
  for (const QVFace& f : m.faces) {
    if (f.isDeleted()) continue;
    const Point3& a = m.verts[static_cast<std::size_t>(f.v[0])].pos;
    const Point3& b = m.verts[static_cast<std::size_t>(f.v[1])].pos;
    const Point3& c = m.verts[static_cast<std::size_t>(f.v[2])].pos;
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
         6.0;
  }
  return v;
}

// Every edge shared by exactly two faces that run it both ways.
bool closedAndConsistent(QVMesh& m) {
  m.buildEdges(true, false);
  for (const QVFace& f : m.faces)
    for (int k = 0; k < 3; ++k)
      if (f.e[k] < 0) return false;
  for (const QVEdge& e : m.edges) {
    if (e.face0 < 0 || e.face1 < 0) return false;
    const QVFace& a = m.faces[static_cast<std::size_t>(e.face0)];
    const QVFace& b = m.faces[static_cast<std::size_t>(e.face1)];
    if (a.v[e.side0] != b.v[(e.side1 + 1) % 3]) return false;
  }
  return true;
}

// The capping of every side from the border the cuts left.
class SideCaps {
public:
  SideCaps(QVMesh& piece, const QVConvexCell& cell, const QVConvexClipSettings& s, float onTol, float roundingTol)
      : piece_(piece), cell_(cell), s_(s), onTol_(onTol), roundingTol_(roundingTol), cornerVertex_(cell.corners.size(), -1),
        cornerInside_(cell.corners.size(), 0), edges_(cell.sides.size()), outline_(cell.sides.size()) {}

  bool build(std::vector<int>& capSide) {
    if (!sortBorderBySide() || !orientOutlines()) return false;
    snapBorderToCorners();
    // Sides a border run reaches first: their walks tell which corners lie
    // inside, which decides the sides no run reaches.
    std::vector<std::vector<QVCapLoop>> loops(cell_.sides.size());
    std::vector<char> open(cell_.sides.size(), 0);
    for (std::size_t k = 0; k < cell_.sides.size(); ++k) {
      Chains c;
      if (!chainsOf(k, c)) return false;
      if (c.open.empty()) {
        loops[k] = std::move(c.closed);
        continue;
      }
      open[k] = 1;
      if (!walkOutline(k, c, loops[k])) return false;
    }
    for (std::size_t k = 0; k < cell_.sides.size(); ++k)
      if (!open[k] && sideInside(k)) loops[k].push_back(outlineLoop(k));
    for (std::size_t k = 0; k < cell_.sides.size(); ++k)
      if (!loops[k].empty() && !triangulate(k, std::move(loops[k]), capSide)) return false;
    return true;
  }

private:
  struct Chain {
    std::vector<int> verts;
    double tStart = 0.0, tEnd = 0.0;
    bool used = false;
  };
  struct Chains {
    std::vector<Chain> open;
    std::vector<QVCapLoop> closed;
  };

  std::uint64_t sidesAt(int v, float tol) const {
    std::uint64_t mask = 0;
    const Point3& p = piece_.verts[static_cast<std::size_t>(v)].pos;
    for (std::size_t k = 0; k < cell_.sides.size(); ++k)
      if (std::fabs(dot(cell_.sides[k].n, p) - cell_.sides[k].d) <= tol) mask |= std::uint64_t(1) << k;
    return mask;
  }

  // Every open edge (a, b) of a surface face becomes the cap edge (b, a) of
  // the one side both ends lie on. An edge close to two sides belongs to the
  // one both ends lie on within rounding, when only one is so; else to the
  // one its face does not lie in; one that runs along a cell edge, on both
  // sides, to the side whose run it continues. (A border point a little
  // inside a second side, where the surface meets the first one close to the
  // cell's edge, would otherwise tilt the second side's cap off its plane.)
  bool sortBorderBySide() {
    std::unordered_map<int, std::uint64_t> masks, exact;
    auto maskOf = [&](int v) {
      auto [it, added] = masks.try_emplace(v, 0);
      if (added) it->second = sidesAt(v, onTol_);
      return it->second;
    };
    auto exactMaskOf = [&](int v) {
      auto [it, added] = exact.try_emplace(v, 0);
      if (added) it->second = sidesAt(v, roundingTol_);
      return it->second;
    };
    struct Pending {
      int from, to;
      std::uint64_t sides;
    };
    std::vector<Pending> pending;
    std::vector<std::unordered_set<int>> starts(cell_.sides.size()), ends(cell_.sides.size());
    auto assign = [&](int from, int to, std::uint64_t side) {
      int k = 0;
      while (!(side & (std::uint64_t(1) << k))) ++k;
      edges_[static_cast<std::size_t>(k)].emplace_back(from, to);
      starts[static_cast<std::size_t>(k)].insert(from);
      ends[static_cast<std::size_t>(k)].insert(to);
    };
    for (const QVEdge& e : piece_.edges) {
      if (e.face1 >= 0) continue;
      const QVFace& f = piece_.faces[static_cast<std::size_t>(e.face0)];
      const int a = f.v[e.side0], b = f.v[(e.side0 + 1) % 3];
      border_.insert(a);
      border_.insert(b);
      std::uint64_t common = maskOf(a) & maskOf(b);
      if (common & (common - 1)) {
        const std::uint64_t onPlane = common & exactMaskOf(a) & exactMaskOf(b);
        if (onPlane && !(onPlane & (onPlane - 1))) common = onPlane;
      }
      if (common & (common - 1)) {
        const std::uint64_t lying = maskOf(f.v[0]) & maskOf(f.v[1]) & maskOf(f.v[2]);
        if (common & ~lying) common &= ~lying;
      }
      if (common == 0) return false;
      if (common & (common - 1))
        pending.push_back({b, a, common});
      else
        assign(b, a, common);
    }
    while (!pending.empty()) {
      std::vector<Pending> left;
      for (const Pending& p : pending) {
        std::uint64_t joins = 0;
        for (std::size_t k = 0; k < cell_.sides.size(); ++k)
          if ((p.sides & (std::uint64_t(1) << k)) && (ends[k].count(p.from) || starts[k].count(p.to)))
            joins |= std::uint64_t(1) << k;
        if (joins == 0)
          left.push_back(p);
        else
          assign(p.from, p.to, joins & (~joins + 1));  // the lowest side it joins
      }
      if (left.size() == pending.size()) return false;
      pending.swap(left);
    }
    return true;
  }

  // Outline corners in the turning direction of the side's outward normal.
  bool orientOutlines() {
    for (std::size_t k = 0; k < cell_.sides.size(); ++k) {
      std::vector<int> o = cell_.sides[k].outline;
      if (o.size() < 3) return false;
      Point3 area(0.0f, 0.0f, 0.0f);
      for (std::size_t i = 0; i < o.size(); ++i)
        area += CrossProd(cell_.corners[static_cast<std::size_t>(o[i])],
                          cell_.corners[static_cast<std::size_t>(o[(i + 1) % o.size()])]);
      if (dot(area, cell_.sides[k].n) < 0.0f) std::reverse(o.begin(), o.end());
      outline_[k] = std::move(o);
    }
    return true;
  }

  // A border vertex on a corner stands for that corner on every side.
  void snapBorderToCorners() {
    std::vector<int> sorted(border_.begin(), border_.end());
    std::sort(sorted.begin(), sorted.end());
    for (int v : sorted) {
      const Point3& p = piece_.verts[static_cast<std::size_t>(v)].pos;
      for (std::size_t c = 0; c < cell_.corners.size(); ++c)
        if (cornerVertex_[c] < 0 && (cell_.corners[c] - p).Length() <= onTol_) cornerVertex_[c] = v;
    }
  }

  // Runs of cap edges: open ones from a vertex without an incoming edge to
  // one without an outgoing edge, and closed loops.
  bool chainsOf(std::size_t k, Chains& out) {
    const auto& edges = edges_[k];
    std::unordered_map<int, int> next;
    std::unordered_set<int> incoming;
    for (const auto& [a, b] : edges) {
      if (!next.emplace(a, b).second) return false;  // two runs through one vertex
      if (!incoming.insert(b).second) return false;
    }
    std::unordered_set<int> visited;
    std::vector<int> starts;
    for (const auto& [a, b] : edges)
      if (!incoming.count(a)) starts.push_back(a);
    std::sort(starts.begin(), starts.end());
    for (int a : starts) {
      Chain c;
      int v = a;
      c.verts.push_back(v);
      for (auto it = next.find(v); it != next.end(); it = next.find(v)) {
        visited.insert(v);
        v = it->second;
        c.verts.push_back(v);
        if (c.verts.size() > edges.size() + 1) return false;
      }
      if (!outlineParam(k, c.verts.front(), c.tStart) || !outlineParam(k, c.verts.back(), c.tEnd)) return false;
      out.open.push_back(std::move(c));
    }
    for (const auto& [a, b] : edges) {
      if (visited.count(a)) continue;
      QVCapLoop loop;
      int v = a;
      do {
        visited.insert(v);
        loop.push_back(QVCapPoint{v, 0.0f, 0.0f});
        v = next.at(v);
        if (loop.size() > edges.size()) return false;
      } while (v != a);
      if (loop.size() >= 3) out.closed.push_back(std::move(loop));
    }
    return true;
  }

  // Position of a border vertex along side k's outline: corner i at i, a
  // point on the outline edge from corner i to i + 1 at i plus its share of
  // that edge. False when the vertex is not on the outline.
  bool outlineParam(std::size_t k, int v, double& t) const {
    const std::vector<int>& o = outline_[k];
    const Point3& p = piece_.verts[static_cast<std::size_t>(v)].pos;
    const std::size_t m = o.size();
    for (std::size_t i = 0; i < m; ++i)
      if (cornerVertex_[static_cast<std::size_t>(o[i])] == v) {
        t = static_cast<double>(i);
        return true;
      }
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < m; ++i) {
      const Point3& a = cell_.corners[static_cast<std::size_t>(o[i])];
      const Point3& b = cell_.corners[static_cast<std::size_t>(o[(i + 1) % m])];
      const Point3 ab = b - a;
      const double len2 = dot(ab, ab);
      double s = len2 > 0.0 ? dot(p - a, ab) / len2 : 0.0;
      s = std::clamp(s, 0.0, 1.0);
      const Point3 q = a + ab * static_cast<float>(s);
      const double dist = (q - p).Length();
      if (dist < best) {
        best = dist;
        t = static_cast<double>(i) + s;
      }
    }
    return best <= 4.0 * onTol_;
  }

  int cornerVertex(int c) {
    int& v = cornerVertex_[static_cast<std::size_t>(c)];
    if (v < 0) {
      v = piece_.getNumVerts();
      piece_.verts.emplace_back(cell_.corners[static_cast<std::size_t>(c)], kVertMadeByCut | kVertOnPlane, 0);
    }
    return v;
  }

  // Closes the open runs of side k into loops: from where a run ends, along
  // the outline in its turning direction to where the next run starts,
  // through the corners in between.
  bool walkOutline(std::size_t k, Chains& c, std::vector<QVCapLoop>& loops) {
    const std::vector<int>& o = outline_[k];
    const double m = static_cast<double>(o.size());
    auto ahead = [m](double from, double to) {
      const double d = to - from;
      return d - m * std::floor(d / m);
    };
    std::vector<char> passed(o.size(), 0);
    for (std::size_t first = 0; first < c.open.size(); ++first) {
      if (c.open[first].used) continue;
      QVCapLoop loop;
      std::size_t cur = first;
      for (std::size_t guard = 0;; ++guard) {
        if (guard > c.open.size()) return false;
        Chain& run = c.open[cur];
        run.used = true;
        for (int v : run.verts) loop.push_back(QVCapPoint{v, 0.0f, 0.0f});
        std::size_t nextRun = c.open.size();
        double gap = m + 1.0;
        for (std::size_t j = 0; j < c.open.size(); ++j) {
          if (c.open[j].used && j != first) continue;
          const double g = ahead(run.tEnd, c.open[j].tStart);
          if (g < gap) {
            gap = g;
            nextRun = j;
          }
        }
        if (nextRun == c.open.size()) return false;
        const int endVert = run.verts.back(), startVert = c.open[nextRun].verts.front();
        std::vector<std::pair<double, std::size_t>> between;
        for (std::size_t i = 0; i < o.size(); ++i) {
          const double g = ahead(run.tEnd, static_cast<double>(i));
          if (g > 0.0 && g < gap) between.emplace_back(g, i);
        }
        std::sort(between.begin(), between.end());
        for (const auto& [g, i] : between) {
          const int corner = o[i];
          const int v = cornerVertex_[static_cast<std::size_t>(corner)];
          if (v == endVert || v == startVert) continue;
          loop.push_back(QVCapPoint{cornerVertex(corner), 0.0f, 0.0f});
          cornerInside_[static_cast<std::size_t>(corner)] = 1;
          passed[i] = 1;
        }
        if (nextRun == first) break;
        cur = nextRun;
      }
      if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    for (std::size_t i = 0; i < o.size(); ++i) {
      const std::size_t corner = static_cast<std::size_t>(o[i]);
      const int v = cornerVertex_[corner];
      if (!passed[i] && !(v >= 0 && border_.count(v)) && cornerInside_[corner] == 0) cornerInside_[corner] = -1;
    }
    for (QVCapLoop& l : c.closed) loops.push_back(std::move(l));
    return true;
  }

  bool sideInside(std::size_t k) const {
    for (int c : outline_[k]) {
      const int v = cornerVertex_[static_cast<std::size_t>(c)];
      if (v >= 0 && border_.count(v)) continue;
      if (cornerInside_[static_cast<std::size_t>(c)] != 0) return cornerInside_[static_cast<std::size_t>(c)] > 0;
    }
    Point3 centre(0.0f, 0.0f, 0.0f);
    for (int c : outline_[k]) centre += cell_.corners[static_cast<std::size_t>(c)];
    centre /= static_cast<float>(outline_[k].size());
    return s_.inside && s_.inside(centre);
  }

  QVCapLoop outlineLoop(std::size_t k) {
    QVCapLoop loop;
    for (int c : outline_[k]) loop.push_back(QVCapPoint{cornerVertex(c), 0.0f, 0.0f});
    return loop;
  }

  bool triangulate(std::size_t k, std::vector<QVCapLoop> loops, std::vector<int>& capSide) {
    const QVConvexCell::Side& side = cell_.sides[k];
    QVCap cap;
    cap.loops = std::move(loops);
    // The kept side's normal frames the cap, as a plane cut's cap is framed.
    if (!cap.setPlane(-side.n, -side.d, piece_.verts) || !cap.sortLoops()) return false;
    for (const QVCapPolygon& polygon : cap.polygons) {
      Point3 pn = -side.n;
      int first = -1;
      const int before = piece_.getNumFaces();
      if (!piece_.buildCapPolygons(pn, polygon, first, false, false, s_.absTol, s_.relTol, nullptr)) {
        // Long loops of a fine mesh can hold runs the ear clipper's
        // tolerances take for straight; the cap is tried again with the cut's.
        piece_.faces.resize(static_cast<std::size_t>(before));
        pn = -side.n;
        if (!piece_.buildCapPolygons(pn, polygon, first, false, false, s_.cutTol, 1e-7f, nullptr)) return false;
      }
      capSide.insert(capSide.end(), static_cast<std::size_t>(piece_.getNumFaces() - before), static_cast<int>(k));
    }
    return true;
  }

  QVMesh& piece_;
  const QVConvexCell& cell_;
  const QVConvexClipSettings& s_;
  float onTol_;
  float roundingTol_;  // a point this close to a side's plane lies on it, not merely near it
  std::vector<int> cornerVertex_;
  std::vector<signed char> cornerInside_;  // 1 inside the object, -1 outside, 0 not known
  std::vector<std::vector<std::pair<int, int>>> edges_;  // cap edges per side
  std::vector<std::vector<int>> outline_;
  std::unordered_set<int> border_;
};

// A cut vertex that lies on an earlier side too marks where the border turns
// from one side to the next. Without caps it sits on an open border that may
// look straight there, so the redundant-vertex pass would take it out and
// leave a border edge on no side: it is kept by dropping its cut mark.
void keepCellEdgeVertices(QVMesh& piece, const QVConvexCell& cell, std::size_t current, float onTol) {
  for (QVVertex& v : piece.verts) {
    if ((v.flags & (kVertDeleted | kVertMadeByCut | kVertOnPlane)) != (kVertMadeByCut | kVertOnPlane)) continue;
    for (std::size_t k = 0; k < current; ++k)
      if (std::fabs(dot(cell.sides[k].n, v.pos) - cell.sides[k].d) <= onTol) {
        v.flags &= ~kVertMadeByCut;
        break;
      }
  }
}

}  // namespace

void dropFacesInPlaneFacing(QVMesh& m, const Point3& n) {
  for (QVFace& f : m.faces) {
    if (f.isDeleted()) continue;
    const QVVertex& a = m.verts[static_cast<std::size_t>(f.v[0])];
    const QVVertex& b = m.verts[static_cast<std::size_t>(f.v[1])];
    const QVVertex& c = m.verts[static_cast<std::size_t>(f.v[2])];
    if (!(a.flags & b.flags & c.flags & kVertOnPlane)) continue;
    const Point3 u = b.pos - a.pos, w = c.pos - a.pos;
    const Point3 normal(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
    if ((n.x * normal.x + n.y * normal.y) + n.z * normal.z > 0.0f) f.flags |= kFaceDeleted;
  }
}

namespace {

// One attempt at the cut of the faces near the cell; mergeCutVertices runs
// the redundant-vertex pass after each side.
bool clipOnce(const QVMesh& src, const std::vector<int>& reaching, const QVConvexCell& cell,
              const QVConvexClipSettings& s, float onTol, float size, bool mergeCutVertices, QVMesh& piece,
              std::vector<int>& capSide) {
  capSide.clear();
  std::vector<int> srcVertex;
  piece = copyFaces(src, reaching, srcVertex);
  QVCutCrossings crossings(src, cell, *s.kinship, std::move(srcVertex));
  for (std::size_t k = 0; k < cell.sides.size(); ++k) {
    piece.buildEdges(false, true);
    if (!crossings.cut(piece, k, s.cutTol)) continue;
    dropFacesInPlaneFacing(piece, -cell.sides[k].n);
    if (!mergeCutVertices) continue;
    keepCellEdgeVertices(piece, cell, k, onTol);
    piece.buildVertFaces(true);
    piece.removeRedundantVerts(0, s.absTol, s.relTol, false, *s.kinship);
  }
  piece.purgeDeleted();
  piece.flags = kMeshFaces;
  if (piece.getNumFaces() == 0) return false;
  piece.buildEdges(true, false);
  for (const QVFace& f : piece.faces)
    for (int k = 0; k < 3; ++k)
      if (f.e[k] < 0) return false;

  SideCaps caps(piece, cell, s, onTol, 2.0f * s.cutTol + kRoundingSlack * size);
  if (!caps.build(capSide)) return false;
  piece.flags = kMeshFaces;
  if (!closedAndConsistent(piece)) return false;
  const double v = signedVolume(piece);
  const double slack = 1e-6 * double(size) * double(size) * double(size);
  return v > -slack && v <= cellVolume(cell) * (1.0 + 1e-5) + slack;
}

}  // namespace

bool clipByConvexCell(const QVMesh& src, const QVConvexCell& cell, const QVConvexClipSettings& s, QVMesh& piece,
                      std::vector<int>& capSide) {
  capSide.clear();
  if (cell.sides.empty() || cell.sides.size() > kMaxSides || cell.corners.empty() || !s.kinship) return false;
  QVBBox box;
  for (const Point3& p : cell.corners) box.extend(p);
  const float size = (box.max() - box.min()).Length();
  const float onTol = 2.0f * s.cutTol + kRelativeSlack * size;
  // Wide enough that every edge where the copy ends lies beyond some side by
  // more than the cut tolerance, so the cuts remove it whole.
  const float margin = 2.0f * onTol;
  const Point3 widen(margin, margin, margin);
  std::vector<int> near;
  src.facesInBox(QVBBox(box.min() - widen, box.max() + widen), near);
  std::vector<int> reaching;
  reaching.reserve(near.size());
  std::vector<Point3> poly, scratch;
  for (int f : near)
    if (reachesCell(src, src.faces[static_cast<std::size_t>(f)], cell, margin, poly, scratch)) reaching.push_back(f);
  if (reaching.empty()) return false;
  // Merging the vertices the cuts leave keeps the caps small; where it moved
  // a border off the sides (a run that looked straight across a cell edge)
  // the cut is tried once more without it.
  return clipOnce(src, reaching, cell, s, onTol, size, true, piece, capSide) ||
         clipOnce(src, reaching, cell, s, onTol, size, false, piece, capSide);
}

}  // namespace Quarvex
