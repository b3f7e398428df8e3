// Finding the openings to cap: chaining open border edges into loops,
// grouping them by plane and deciding which loops are holes of which.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <set>

#include <boost/dynamic_bitset.hpp>

#include "math/barycentric.h"
#include "mesh/cap.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {
namespace {

constexpr float kFrameEps = 1.1920929e-7f;

using Chain = std::list<int>;

// A mask of 0 lets everything through; otherwise one common bit is enough, so flags 6 pass mask 4
// and fail mask 1.
bool shares(int flags, int mask) { return mask == 0 || (flags & mask) != 0; }

// v must be an end of e; for any other vertex the result is simply v0.
int otherEnd(const QVEdge& e, int v) { return e.v0 == v ? e.v1 : e.v0; }

// Point-in-loop parity test; a point on an edge counts as inside.
bool insideLoop(float px, float py, const QVCapLoop& loop) {
  bool parity = false;
  const size_t n = loop.size();
  for (size_t j = 0; j < n; ++j) {
    const QVCapPoint& a = loop[j];
    const QVCapPoint& b = loop[(j + 1) % n];
    // Cross product of the edge with the point's offset from a: positive left of the edge,
    // negative right of it, zero on its line.
    const float k = (py - a.y) * (b.x - a.x) - (b.y - a.y) * (px - a.x);
    if (k > 0.0f) {
      // The lower end is excluded and the upper end included, so an outline rising through a
      // corner at the point's height flips parity once, not twice. For the square (0,0) (1,0)
      // (1,1) (0,1) and the point (0.5, 0.5), only the edge from (1,0) to (1,1) flips it.
      if (a.y < py && py <= b.y) parity = !parity;
    } else if (k < 0.0f) {
      if (b.y < py && py <= a.y) parity = !parity;
    } else {
      // The point is on the edge's line, so it lies on the edge unless it is behind a or farther
      // from a than b is. A zero-length edge also gives k = 0 and matches only a point at a
      // itself.
      const bool beyond = (px - a.x) * (b.x - a.x) < 0.0f || (py - a.y) * (b.y - a.y) < 0.0f ||
                          (px - a.x) * (px - a.x) + (py - a.y) * (py - a.y) >
                              (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
      if (!beyond) return true;
    }
  }
  return parity;
}

QVCapLoop toLoop(const Chain& chain) {
  QVCapLoop loop;
  loop.reserve(chain.size());
  // The plane coordinates stay zero until QVCap::setPlane projects the vertices.
  for (int v : chain) loop.push_back(QVCapPoint{v, 0.0f, 0.0f});
  return loop;
}

float distance(const std::vector<QVVertex>& verts, int a, int b) {
  return (verts[a].pos - verts[b].pos).Length();
}

// Joins chain b to chain a by one of the four end matches (0 to 3).
void joinChains(Chain& a, Chain& b, int match) {
  switch (match) {
    case 0:  // first to first: b reversed in front of a
      b.reverse();
      // splice moves the nodes over and leaves b empty, so the caller can drop it from its list.
      a.splice(a.begin(), b);
      break;
    case 1:  // last to last: b reversed behind a
      b.reverse();
      a.splice(a.end(), b);
      break;
    case 2:  // a's first is b's last: b in front of a
      a.splice(a.begin(), b);
      break;
    default:  // b's first is a's last: b behind a
      a.splice(a.end(), b);
      break;
  }
}

}  // namespace

// Twice the signed area, negative for a counterclockwise loop: the square (0,0) (1,0) (1,1) (0,1)
// gives -2. sortLoops relies on this sign to orient loops.
float capLoopArea(const QVCapLoop& loop) {
  float s = 0.0f;
  const size_t n = loop.size();
  for (size_t i = 0; i < n; ++i) {
    const QVCapPoint& p = loop[i];
    const QVCapPoint& q = loop[(i + 1) % n];
    s += (p.y + q.y) * (q.x - p.x);
  }
  return s;
}

QVCap::QVCap(QVCap&& o) noexcept
    : frame(o.frame), loops(std::move(o.loops)), polygons(std::move(o.polygons)) {
  // The polygons point at the loops member of the cap they were built in, so they must be
  // redirected to this one after a move.
  for (QVCapPolygon& p : polygons) p.loops = &loops;
}

QVCap& QVCap::operator=(QVCap&& o) noexcept {
  if (this != &o) {
    frame = o.frame;
    loops = std::move(o.loops);
    polygons = std::move(o.polygons);
    for (QVCapPolygon& p : polygons) p.loops = &loops;
  }
  return *this;
}

// Fills x and y of every loop point, which sortLoops needs, so it has to run first. On failure the
// frame has already been replaced but the points keep their old coordinates.
bool QVCap::setPlane(const Point3& n, float d, const std::vector<QVVertex>& verts) {
  frame = QVMatrix4(true);
  frame.setNormalFrame(n, kFrameEps);
  frame(3, 0) = 0.0f;
  frame(3, 1) = 0.0f;
  frame(3, 2) = d;
  // The inverse is taken of a copy: frame itself keeps leading from the plane to the mesh, while
  // the points need the opposite direction.
  QVMatrix4 inverse = frame;
  const bool ok = inverse.invert();
  if (!ok) return false;
  for (QVCapLoop& loop : loops) {
    for (QVCapPoint& p : loop) {
      const Point3 q = inverse.transformPoint(verts[p.vertex].pos);
      p.x = q.x;
      p.y = q.y;
    }
  }
  return true;
}

// Records in inner[g] the loops lying inside loop g, reduces these sets to direct holes, then
// emits the loops with holes followed by the remaining ones. Changes the direction of loops in
// place.
bool QVCap::sortLoops() {
  const int n = static_cast<int>(loops.size());
  std::vector<SplineDataSortStruct> s(n);
  std::vector<std::set<int>> inner(n);
  for (int i = 0; i < n; ++i) s[i] = {i, 0};

  for (int g = 0; g < n; ++g) {
    for (int i = 0; i < n; ++i) {
      // Skipping a pair already recorded the other way round keeps two coinciding loops from each
      // becoming the other's hole.
      if (i == g || inner[i].count(g)) continue;
      const QVCapLoop& li = loops[i];
      if (li.empty()) continue;
      bool first = true, allInside = false, agree = true;
      for (const QVCapPoint& p : li) {
        const bool in = insideLoop(p.x, p.y, loops[g]);
        if (first) {
          allInside = in;
          first = false;
        } else if (in != allInside) {
          agree = false;
          break;
        }
      }
      // Containment needs every point of loop i inside g; a loop that is partly inside counts as
      // separate.
      if (agree && allInside) {
        s[g].innerCount += 1;
        inner[g].insert(i);
      }
    }
  }

  parallelSort(s.begin(), s.end(), [](const SplineDataSortStruct& a, const SplineDataSortStruct& b) { return a < b; });

  // If A contains B and C, and B contains C, handling A removes C from its set and leaves only B
  // as its hole. C then belongs to no set and becomes a polygon of its own, an island in the hole.
  // This needs A to be visited before B.
  for (const SplineDataSortStruct& su : s) {
    std::set<int>& in = inner[su.loop];
    for (auto it = in.begin(); it != in.end();) {
      const int r = *it;
      for (int m : inner[r]) in.erase(m);
      inner[r].clear();
      // The set has just lost members, so the walk resumes at the next larger loop number still in
      // it.
      it = in.upper_bound(r);
    }
  }

  polygons.clear();
  polygons.reserve(n);
  std::vector<char> used(n, 0);
  for (const SplineDataSortStruct& su : s) {
    const int u = su.loop;
    if (inner[u].empty()) continue;
    used[u] = 1;
    // Outer loops are made counterclockwise in the plane frame and holes clockwise. The outer loop
    // also goes first in indices, where buildCapPolygons expects it.
    if (capLoopArea(loops[u]) > 0.0f) std::reverse(loops[u].begin(), loops[u].end());
    QVCapPolygon poly;
    poly.loops = &loops;
    poly.indices.push_back(u);
    for (int h : inner[u]) {
      used[h] = 1;
      if (capLoopArea(loops[h]) <= 0.0f) std::reverse(loops[h].begin(), loops[h].end());
      poly.indices.push_back(h);
    }
    polygons.push_back(std::move(poly));
  }
  for (const SplineDataSortStruct& su : s) {
    const int u = su.loop;
    if (used[u]) continue;
    if (capLoopArea(loops[u]) > 0.0f) std::reverse(loops[u].begin(), loops[u].end());
    QVCapPolygon poly;
    poly.loops = &loops;
    poly.indices.push_back(u);
    polygons.push_back(std::move(poly));
  }
  // Every loop ends up in some polygon, so this is false only when there were no loops.
  return !polygons.empty();
}

// A false result can still leave usable polygons in cap: capSlicePlane builds those and merely
// reports the cap as incomplete.
bool QVMesh::collectPlaneLoops(const Point3& n, float d, float tolLen, QVCap& cap, int edgeMask, int vertMask) {
  cap.loops.clear();
  cap.polygons.clear();
  cap.loops.reserve(2);
  const size_t E = edges.size();
  // used holds the edges of finished chains, local those of the chain being walked.
  boost::dynamic_bitset<> used(E), local(E);
  std::vector<Chain> open;
  bool allClosed = true;

  auto vertOk = [&](int v) { return vertMask == 0 || (verts[v].flags & vertMask) != 0; };

  // Extends the chain from its back end; returns the vertex where it stopped.
  auto walk = [&](Chain& chain, int current, int stop) {
    while (current != stop) {
      // A single edge passing both masks is followed. With none, the first free border edge is
      // taken despite the masks; with two or more the way is ambiguous and the walk stops.
      int qualifying = -1, qualifyingCount = 0, firstFree = -1;
      for (int ei : vertEdges[current]) {
        if (used[ei] || local[ei]) continue;
        const QVEdge& c = edges[ei];
        if (c.face1 >= 0) continue;
        if (firstFree < 0) firstFree = ei;
        if (shares(c.flags, edgeMask) && vertOk(otherEnd(c, current))) {
          if (++qualifyingCount == 2) break;
          qualifying = ei;
        }
      }
      int take = -1;
      if (qualifyingCount == 1)
        take = qualifying;
      else if (qualifyingCount == 0)
        take = firstFree;
      if (take < 0) break;
      local.set(take);
      current = otherEnd(edges[take], current);
      chain.push_back(current);
    }
    return current;
  };

  for (size_t e = 0; e < E; ++e) {
    const QVEdge& edge = edges[e];
    if (used[e] || (edge.flags & kEdgeSplit) || edge.face1 >= 0) continue;
    if (!vertOk(edge.v0) || !vertOk(edge.v1) || !shares(edge.flags, edgeMask)) continue;
    local.reset();
    local.set(e);
    Chain chain{edge.v0, edge.v1};
    const int stoppedAt = walk(chain, edge.v1, edge.v0);
    // Dead end: a chain 4 5 6 7 grown from edge 4-5 is turned to 7 6 5 4 and extended from 4, with
    // 7 as the vertex that would close it.
    if (stoppedAt != edge.v0) {
      chain.reverse();
      walk(chain, edge.v0, stoppedAt);
    }
    used |= local;
    // A closed walk has its first vertex again at the end; loops close implicitly, so the repeat
    // is dropped.
    if (chain.front() == chain.back()) {
      chain.pop_back();
      cap.loops.push_back(toLoop(chain));
    } else {
      open.push_back(std::move(chain));
    }
  }

  // Open chains: join them end to end, exactly first, then within tolLen.
  while (!open.empty()) {
    Chain& a = open.front();
    bool joined = false;
    // All chains are tried for a shared end vertex before any is matched by distance, so a near
    // neighbour cannot displace an exact continuation. After a join the search restarts with the
    // longer chain.
    for (int pass = 0; pass < 2 && !joined; ++pass) {
      for (size_t bi = 1; bi < open.size(); ++bi) {
        Chain& b = open[bi];
        int match = -1;
        if (pass == 0) {
          if (b.front() == a.front())
            match = 0;
          else if (b.back() == a.back())
            match = 1;
          else if (a.front() == b.back())
            match = 2;
          else if (b.front() == a.back())
            match = 3;
        } else {
          if (distance(verts, a.front(), b.front()) <= tolLen)
            match = 0;
          else if (distance(verts, a.back(), b.back()) <= tolLen)
            match = 1;
          else if (distance(verts, a.front(), b.back()) <= tolLen)
            match = 2;
          else if (distance(verts, a.back(), b.front()) <= tolLen)
            match = 3;
        }
        if (match < 0) continue;
        joinChains(a, b, match);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(bi));
        joined = true;
        break;
      }
    }
    if (joined) continue;
    bool closed = false;
    // Ends at the same vertex lose the repeat; ends that are merely within tolLen are different
    // vertices and both stay.
    if (a.front() == a.back()) {
      a.pop_back();
      closed = true;
    } else if (distance(verts, a.front(), a.back()) <= tolLen) {
      closed = true;
    }
    if (closed && a.size() > 2)
      cap.loops.push_back(toLoop(a));
    else
      allClosed = false;  // this part of the opening cannot be capped
    // Each round removes one chain, either joined into the first or the first itself, so the loop
    // ends.
    open.erase(open.begin());
  }

  if (cap.loops.empty()) return false;
  cap.setPlane(n, d, verts);
  return cap.sortLoops() && allClosed;
}

// Walks border edges into chains, deriving each chain's plane on the way, and files the loops by
// plane. The list is not cleared, so planes already in it can receive loops too.
bool QVMesh::collectBorderLoops(std::list<QVCapPlane>& planes, int edgeMask, float tol, bool mergePlanes) {
  const size_t E = edges.size();
  boost::dynamic_bitset<> used(E), local(E);

  for (size_t e = 0; e < E; ++e) {
    const QVEdge& edge = edges[e];
    if (used[e] || !shares(edge.flags, edgeMask) || edge.face1 >= 0) continue;
    local.reset();
    local.set(e);
    Chain chain{edge.v0, edge.v1};
    int start = edge.v0, current = edge.v1;
    Point3 normal(0.0f, 0.0f, 1.0f);
    bool fixed = false;
    Point3 first = verts[edge.v0].pos - verts[edge.v1].pos;
    bool degenerate = tol >= first.Length();
    bool turned = false;

    for (;;) {
      bool taken = false;
      while (current != start) {
        taken = false;
        for (int ei : vertEdges[current]) {
          if (used[ei] || local[ei]) continue;
          const QVEdge& c = edges[ei];
          if (!shares(c.flags, edgeMask) || c.face1 >= 0) continue;
          const int w = otherEnd(c, current);
          const Point3 toW = verts[w].pos - verts[start].pos;
          if (w != start) {
            if (fixed) {
              // Once the plane is known, only vertices within tol of it continue the chain; until
              // then any border neighbour is accepted.
              if (std::fabs(toW % normal) > tol) continue;
            } else if (degenerate) {
              first = toW;
              degenerate = tol >= first.Length();
            } else {
              // Points still collinear with the start give no usable normal, so the plane stays
              // open and a later vertex may fix it.
              normal = first ^ toW;
              fixed = normalizeSafe(normal, tol);
            }
          }
          local.set(ei);
          // The start vertex is not appended again, so no repeat has to be removed here.
          if (w != start) chain.push_back(w);
          current = w;
          taken = true;
          break;
        }
        if (!taken) break;
      }
      if (current == start || turned) break;
      // Dead end: grow the chain from its other end.
      turned = true;
      chain.reverse();
      start = current;
      current = edge.v0;
    }

    // The edges of a too short chain are not marked used, so later chains may still take them. A
    // longer chain is kept even if it never returned to its start.
    if (chain.size() < 3) continue;
    used |= local;

    const Point3 last = verts[chain.back()].pos;
    if (!fixed) {
      auto fromPosition = [&] {
        normal = last;
        if (!normalizeSafe(normal, tol)) normal = Point3(0.0f, 0.0f, 1.0f);
      };
      if (degenerate) {
        fromPosition();
      } else {
        int zeroAxes[3], nz = 0;
        for (int k = 0; k < 3; ++k)
          if (std::fabs(first[k]) <= tol) zeroAxes[nz++] = k;
        if (nz == 1) {
          const int k = zeroAxes[0];
          normal[(k + 1) % 3] = 1.0f;
          // Makes the normal perpendicular to first: for (0, 2, 4), k is 0 and the components
          // become 1 and -0.5, giving 2 - 2 = 0.
          normal[(k + 2) % 3] = -first[(k + 1) % 3] / first[(k + 2) % 3];
          normalizeSafe(normal, tol);
        } else if (nz == 2) {
          normal = Point3(0.0f, 0.0f, 0.0f);
          normal[zeroAxes[0]] = 1.0f;
        } else if (nz == 3) {
          // Each component can be within tol although the length is not: with tol 1, (0.9, 0.9,
          // 0.9) is about 1.56 long.
          fromPosition();
        } else {
          // Collinear points along a general direction: any unit vector
          // perpendicular to it will do; take the one across the axis that
          // the direction least follows.
          int k = 0;
          for (int j = 1; j < 3; ++j)
            if (std::fabs(first[j]) < std::fabs(first[k])) k = j;
          Point3 axis(0.0f, 0.0f, 0.0f);
          axis[k] = 1.0f;
          normal = first ^ axis;
          if (!normalizeSafe(normal, 0.0f)) normal = Point3(0.0f, 0.0f, 1.0f);
        }
      }
    }
    float d = normal % last;

    QVCapPlane* target = nullptr;
    if (mergePlanes) {
      for (QVCapPlane& rec : planes) {
        const float dn = normal % rec.n;
        const float q = rec.d * d;
        // Opposite normals describe one plane only if the distances have opposite signs too.
        // Normal (0,0,1) with 5 matches (0,0,-1) with -5, but not (0,0,-1) with 5, which is the
        // plane z = -5. Near the origin the sign carries no meaning.
        if (std::fabs(std::fabs(d) - std::fabs(rec.d)) <= tol && std::fabs(std::fabs(dn) - 1.0f) <= tol &&
            ((dn < 0.0f && q < -tol) || (dn > 0.0f && q > tol) || std::fabs(q) <= tol)) {
          if (dn < 0.0f) chain.reverse();
          target = &rec;
          break;
        }
      }
    }
    if (!target) {
      if (!turned) {
        // Negating both normal and d keeps the same plane while its facing follows the reversed
        // chain.
        chain.reverse();
        normal = -normal;
        d = -d;
      }
      planes.push_back(QVCapPlane{});
      target = &planes.back();
      target->d = d;
      target->n = normal;
    }
    target->cap.loops.push_back(toLoop(chain));
  }

  // Projection waits until all loops are filed, because the loops of one plane must share a frame
  // to be tested against each other.
  for (auto it = planes.begin(); it != planes.end();) {
    it->cap.setPlane(it->n, it->d, verts);
    if (it->cap.sortLoops())
      ++it;
    else
      it = planes.erase(it);
  }
  return !planes.empty();
}

}  // namespace Quarvex
