// Turning an outer loop with its holes into one simple polygon: every hole is
// joined to a loop it is nearest to by a zero-width bridge, and the walk goes
// around outer loop and holes in one pass.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "mesh/cap.h"
#include "mesh/qvmesh.h"
#include "mesh/triangulate.h"

namespace Quarvex {
namespace {

struct QVCapBridge {
  int32_t fromLoop, fromPoint, toLoop, toPoint;
  float dist2;
};

// Walk entry: (position in the polygon's loop list, point of that loop).
using Entry = std::pair<int, int>;
using Chain = std::vector<Entry>;

float squaredDistance(const QVCapPoint& a, const QVCapPoint& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return static_cast<float>(std::pow(static_cast<double>(dx), 2) + std::pow(static_cast<double>(dy), 2));
}

// Lays the loops of a polygon with holes out as one walk. Returns false when a
// hole cannot be joined to the walk: it would otherwise be covered.
bool bridgeLoops(const std::vector<const QVCapLoop*>& loops, Chain& out) {
  const int n = static_cast<int>(loops.size());
  std::vector<std::vector<QVCapBridge>> lists(n);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const QVCapLoop& li = *loops[i];
      const QVCapLoop& lj = *loops[j];
      int ba = -1, bb = -1;
      float best = 0.0f;
      for (int a = 0; a < static_cast<int>(li.size()); ++a) {
        for (int b = 0; b < static_cast<int>(lj.size()); ++b) {
          const float d2 = squaredDistance(li[a], lj[b]);
          if (ba < 0 || d2 < best) {
            best = d2;
            ba = a;
            bb = b;
          }
        }
      }
      if (ba < 0) continue;
      lists[i].push_back({i, ba, j, bb, best});
      lists[j].push_back({j, bb, i, ba, best});
    }
  }
  // Equal distances are ordered by the loop they lead to.
  for (auto& list : lists) {
    std::sort(list.begin(), list.end(), [](const QVCapBridge& a, const QVCapBridge& b) {
      if (a.dist2 != b.dist2) return a.dist2 < b.dist2;
      return a.toLoop < b.toLoop;
    });
  }

  struct Frame {
    int loop, point, stop;
  };
  std::set<int> remaining;
  for (int i = 0; i < n; ++i) remaining.insert(i);
  std::vector<Chain> chains;
  while (!remaining.empty()) {
    Chain chain;
    std::vector<Frame> stack;
    int p = *remaining.begin();
    remaining.erase(remaining.begin());
    int point = 0;
    int stop = static_cast<int>(loops[p]->size());
    // Enters a hole through a bridge at (p, point) when the hole's nearest
    // loop is p.
    auto enterHole = [&] {
      auto& list = lists[p];
      for (auto r = list.begin(); r != list.end(); ++r) {
        if (r->fromPoint != point) continue;
        const int q = r->toLoop;
        if (!remaining.count(q) || lists[q].empty() || lists[q].front().toLoop != p) continue;
        remaining.erase(q);
        stack.push_back({p, point, stop});
        const int toPoint = r->toPoint;
        lists[q].erase(lists[q].begin());
        list.erase(r);
        p = q;
        point = toPoint;
        stop = toPoint;
        return true;
      }
      return false;
    };
    for (;;) {
      chain.emplace_back(p, point);
      if (enterHole()) continue;
      point += 1;
      bool done = false;
      if (point == stop) {
        done = true;
      } else if (point == static_cast<int>(loops[p]->size())) {
        point = 0;
        done = (stop == 0);
      }
      if (!done) continue;
      if (stack.empty()) break;
      // Close the hole at its entry point and go back to the bridge point of
      // the loop it was entered from, which may have further bridges.
      chain.emplace_back(p, point);
      const Frame f = stack.back();
      stack.pop_back();
      p = f.loop;
      point = f.point;
      stop = f.stop;
    }
    chains.push_back(std::move(chain));
  }

  // Join the other chains into the first through their closest remaining bridge.
  while (chains.size() > 1) {
    Chain& first = chains[0];
    Chain& q = chains[1];
    int bestK = -1, bestV = -1;
    float best = 0.0f;
    for (int k = 0; k < static_cast<int>(q.size()); ++k) {
      const auto [p, point] = q[k];
      for (const QVCapBridge& r : lists[p]) {
        if (r.fromPoint != point) continue;
        const auto v = std::find(first.begin(), first.end(), Entry(r.toLoop, r.toPoint));
        if (v == first.end()) continue;
        if (bestK < 0 || r.dist2 < best) {
          best = r.dist2;
          bestK = k;
          bestV = static_cast<int>(v - first.begin());
        }
      }
    }
    if (bestK < 0) return false;
    std::rotate(q.begin(), q.begin() + bestK, q.end());
    q.push_back(q.front());
    q.push_back(first[bestV]);
    first.insert(first.begin() + bestV + 1, q.begin(), q.end());
    chains.erase(chains.begin() + 1);
  }
  out = std::move(chains[0]);
  return true;
}

bool before(const Point3& a, const Point3& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// Two pieces that share a side cap one polygon from its two sides, each in
// its own plane frame, turning and starting where its own cut left it. Ear
// clipping that copy would split it by other diagonals on each side, and the
// sides would no longer meet triangle for triangle where the pieces are
// joined again. So the polygon is clipped as its corners' positions alone
// give it: from its first corner in x, y, z order, towards the lesser of that
// corner's neighbours, in a frame made from those positions. The triangles
// are then turned back to the polygon's own winding. False when the corners
// give no such order (two at one position) or the clip does not finish; the
// caller then clips the polygon as it came.
bool clipByPositions(const std::vector<QVPolygon2DPoint>& poly, const std::vector<QVVertex>& verts, float tolAngle,
                     float tolLen, std::vector<QVCornerTriple>& triangles) {
  const std::size_t m = poly.size();
  auto at = [&](std::size_t i) -> const Point3& { return verts[static_cast<std::size_t>(poly[i].vertex)].pos; };
  std::size_t s = 0;
  for (std::size_t i = 1; i < m; ++i)
    if (before(at(i), at(s))) s = i;
  for (std::size_t i = 0; i < m; ++i)
    if (i != s && at(i) == at(s)) return false;
  const std::size_t next = (s + 1) % m, prev = (s + m - 1) % m;
  if (at(next) == at(prev)) return false;
  const bool forward = before(at(next), at(prev));
  std::vector<std::size_t> order(m);
  for (std::size_t k = 0; k < m; ++k) order[k] = forward ? (s + k) % m : (s + m - k) % m;

  // Newell's normal of the corners about the first, in double.
  const Point3& o = at(s);
  auto rel = [&](std::size_t k, double r[3]) {
    const Point3& p = at(order[k % m]);
    r[0] = double(p.x) - o.x;
    r[1] = double(p.y) - o.y;
    r[2] = double(p.z) - o.z;
  };
  double n[3] = {0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < m; ++k) {
    double a[3], b[3];
    rel(k, a);
    rel(k + 1, b);
    n[0] += a[1] * b[2] - a[2] * b[1];
    n[1] += a[2] * b[0] - a[0] * b[2];
    n[2] += a[0] * b[1] - a[1] * b[0];
  }
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(len > 0.0) || !std::isfinite(len)) return false;
  for (double& c : n) c /= len;
  // u across the axis the normal leans on least, v = n x u.
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (std::fabs(n[c]) < std::fabs(n[axis])) axis = c;
  double e[3] = {0.0, 0.0, 0.0};
  e[axis] = 1.0;
  double u[3] = {n[1] * e[2] - n[2] * e[1], n[2] * e[0] - n[0] * e[2], n[0] * e[1] - n[1] * e[0]};
  const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  for (double& c : u) c /= ul;
  const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};

  std::vector<QVPolygon2DPoint> byPositions(m);
  for (std::size_t k = 0; k < m; ++k) {
    double r[3];
    rel(k, r);
    byPositions[k].x = static_cast<float>(r[0] * u[0] + r[1] * u[1] + r[2] * u[2]);
    byPositions[k].y = static_cast<float>(r[0] * v[0] + r[1] * v[1] + r[2] * v[2]);
    byPositions[k].vertex = poly[order[k]].vertex;
  }
  const std::size_t first = triangles.size();
  if (!earClipPolygon(byPositions, tolAngle, tolLen, triangles)) {
    triangles.resize(first);
    return false;
  }
  if (!forward)
    for (std::size_t t = first; t < triangles.size(); ++t) std::swap(triangles[t][0], triangles[t][2]);
  return true;
}

}  // namespace

bool QVMesh::buildCapPolygons(Point3& n, const QVCapPolygon& polygon, int& firstFace, bool outerOnly,
                              bool matchBorder, float tolLen, float tolAngle, std::map<int, QVCapUV>* uv) {
  firstFace = -1;
  if (!polygon.loops || polygon.indices.empty()) return false;
  const std::vector<QVCapLoop>& all = *polygon.loops;
  std::vector<QVPolygon2DPoint> poly;
  auto add = [&](const QVCapPoint& c) {
    QVPolygon2DPoint p;
    p.x = c.x;
    p.y = c.y;
    p.vertex = c.vertex;
    poly.push_back(p);
  };
  if (outerOnly || polygon.indices.size() == 1) {
    for (const QVCapPoint& c : all[polygon.indices[0]]) add(c);
  } else {
    std::vector<const QVCapLoop*> loops;
    for (int i : polygon.indices) loops.push_back(&all[i]);
    Chain chain;
    if (!bridgeLoops(loops, chain)) return false;
    for (const auto& [p, point] : chain) add((*loops[p])[point]);
  }
  if (poly.size() < 3) return false;

  if (matchBorder) {
    const int f = poly.front().vertex, s = poly[1].vertex, l = poly.back().vertex;
    for (int ei : vertEdges[f]) {
      const QVEdge& e = edges[ei];
      if (e.face1 >= 0) continue;
      const int other = e.v0 == f ? e.v1 : e.v0;
      bool decided = false, reverse = false;
      if (other == s) {
        decided = true;
        reverse = (e.v0 == f);
      } else if (other == l) {
        decided = true;
        reverse = (e.v0 != f);
      }
      if (!decided) continue;
      if (reverse) {
        std::reverse(poly.begin(), poly.end());
        n = -n;
      }
      break;
    }
  }

  bool finished = false;
  std::vector<QVCornerTriple> triangles;
  const bool simple = outerOnly || polygon.indices.size() == 1;
  if (simple && clipByPositions(poly, verts, tolAngle, tolLen, triangles)) {
    finished = true;
    firstFace = addCapFaces(triangles);
  } else {
    firstFace = triangulatePolygon(poly, tolAngle, tolLen, 1, &finished);
  }
  if (uv && firstFace >= 0) {
    for (const QVPolygon2DPoint& p : poly) uv->emplace(p.vertex, QVCapUV{-1, p.x, p.y});
  }
  return firstFace >= 0 && finished;
}

}  // namespace Quarvex
