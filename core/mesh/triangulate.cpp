#include "mesh/triangulate.h"

#include "mesh/qvmesh.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/capacity.h"
#include "host/geom.h"
#include "math/barycentric.h"

namespace Quarvex {
namespace {

constexpr float kBoundaryEps = 1.1920929e-7f;
// Float steps of the coordinates within which a fold left by rounding counts
// as flat.
constexpr float kSliverSteps = 8.0f;

struct Vec2 {
  float x, y;
};

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

struct Candidate {
  float score;
  int corner;
};

// Scores only; among equal scores the multiset keeps insertion order.
struct ByScore {
  bool operator()(const Candidate& a, const Candidate& b) const { return a.score < b.score; }
};

using Candidates = std::multiset<Candidate, ByScore>;

class EarClipper {
 public:
  EarClipper(std::vector<QVPolygon2DPoint>& p, float tolAngle, float tolLen, bool clockwise)
      : p_(p), tolAngle_(tolAngle), tolLen_(tolLen), clockwise_(clockwise) {}

  bool run(std::vector<QVCornerTriple>& triangles);

 private:
  Vec2 pos(int i) const { return {p_[i].x, p_[i].y}; }
  // Returns false for a reflex corner (or one that cannot be scored).
  bool score(int v, bool update, float& out) const;
  bool earBlocked(int t) const;
  void rescore(int v, Candidates::iterator& walk);
  void removeCandidate(int v, Candidates::iterator& walk);
  bool clipRoundingSliver(std::vector<QVCornerTriple>& triangles, Candidates::iterator& walk);

  std::vector<QVPolygon2DPoint>& p_;
  const float tolAngle_;
  const float tolLen_;
  const bool clockwise_;
  // Set once a pass clips nothing: an ear no higher than the length
  // tolerance may then go even where the ear test, at rounding's mercy,
  // sees a corner inside it.
  bool flatEarsAllowed_ = false;
  int live_ = 0;  // a corner not yet clipped
  Candidates candidates_;
};

bool EarClipper::score(int v, bool update, float& out) const {
  const QVPolygon2DPoint& V = p_[v];
  const Vec2 a = pos(V.prev), b = pos(V.next), c = pos(v);
  const Vec2 in = c - a, o = b - c;
  const float h = o.x * in.y - o.y * in.x;
  const float lenIn = length(in), lenOut = length(o);
  if (lenOut <= tolLen_ || lenIn <= tolLen_) {
    out = 0.0f;
    return true;
  }
  const float cosT = dot(in, o) / (lenIn * lenOut);
  if (1.0f - cosT <= tolAngle_) {
    const bool turn = update ? (h > 0.0f) : (h >= 0.0f);
    if (turn == clockwise_) {
      out = 0.0f;
      return true;
    }
  }
  const bool fullTurn = update && (cosT + 1.0f <= tolAngle_);
  if (!fullTurn && (h > 0.0f) != clockwise_) return false;
  float s = cosT - 1.0f;
  const Vec2 d = b - a;
  const float lenD = length(d);
  if (lenD > tolLen_) {
    const Vec2 beyond[2] = {pos(p_[V.prev].prev) - a, pos(p_[V.next].next) - b};
    for (const Vec2& e : beyond) {
      const float lenE = length(e);
      if (lenE > tolLen_ && std::fabs(cross(d, e)) / (lenE * lenD) > tolAngle_) s -= 1.0f;
    }
  }
  // A NaN score cannot be ordered; such a corner is never clipped.
  if (std::isnan(s)) return false;
  out = s;
  return true;
}

bool EarClipper::earBlocked(int t) const {
  const int ia = p_[t].prev, ib = p_[t].next;
  const Vec2 A = pos(ia), T = pos(t), B = pos(ib);
  Point2 ab, ac;
  float dot00, dot01, dot11, denom;
  prepareBarycentric2D(Point2(A.x, A.y), Point2(T.x, T.y), Point2(B.x, B.y), ab, ac, dot00, dot01, dot11, denom);
  auto weights = [&](Vec2 x, float w[3]) {
    const Point3 b = calcBarycentric2D(dot00, dot01, dot11, denom, ab, ac, Point2(x.x - A.x, x.y - A.y));
    w[0] = b.x;
    w[1] = b.y;
    w[2] = b.z;
  };

  int prevBits = 3;  // the walk starts behind B
  bool prevOutside = false;
  int prevCorner = ib;
  for (int m = p_[ib].next; m != t; m = p_[m].next) {
    float w[3];
    if (m == ia) {
      w[0] = 1.0f;
      w[1] = w[2] = 0.0f;
    } else {
      weights(pos(m), w);
    }
    const bool inside01 = w[0] >= 0.0f && w[0] <= 1.0f && w[1] >= 0.0f && w[1] <= 1.0f &&
                          w[2] >= 0.0f && w[2] <= 1.0f;
    if (w[0] > 0.0f && w[0] < 1.0f && w[1] > 0.0f && w[1] < 1.0f && w[2] > 0.0f && w[2] < 1.0f)
      return true;
    int bits = 0;
    const bool outside = !inside01;
    if (inside01) {
      bits = (w[0] < kBoundaryEps ? 1 : 0) + (w[1] < kBoundaryEps ? 2 : 0) + (w[2] < kBoundaryEps ? 4 : 0);
    }
    if (bits != 0 && prevBits != 0 && (bits & prevBits) == 0) return true;
    // A corner inside the new diagonal would pinch the rest of the polygon
    // there and leave a zero-area triangle for later; such a diagonal is no
    // diagonal. Corners on the diagonal's ends (bridge copies) are fine.
    if (bits == 2) return true;

    if (outside != prevOutside) {
      // One end lies outside, the other on the ear's boundary: the side from
      // which the polygon reaches the boundary decides.
      const Vec2 k = outside ? pos(m) : pos(prevCorner);
      const int onBits = outside ? prevBits : bits;
      const Vec2 ak = A - k, tk = T - k, bk = B - k;
      float l = 0.0f, k1 = 0.0f, k2 = 0.0f;
      bool single = true, known = true;
      switch (onBits) {
        case 1: l = cross(tk, bk); break;
        case 2: l = cross(bk, ak); break;
        case 4: l = cross(ak, tk); break;
        case 3: single = false; k1 = cross(tk, bk); k2 = cross(bk, ak); break;
        case 5: single = false; k1 = cross(ak, tk); k2 = cross(tk, bk); break;
        case 6: single = false; k1 = cross(bk, ak); k2 = cross(ak, tk); break;
        default: known = false; break;
      }
      if (known) {
        if (single) {
          if (l != 0.0f && (l > 0.0f) != clockwise_) return true;
        } else if (k1 * k2 > 0.0f && (k1 > 0.0f) != clockwise_) {
          return true;
        }
      }
    } else if (outside) {
      // Both ends outside: blocked when this polygon edge crosses the diagonal.
      const Vec2 M = pos(m), Mp = pos(prevCorner);
      const Vec2 dd = B - A;
      const float lenDd = length(dd);
      const Vec2 d = {dd.x / lenDd, dd.y / lenDd};
      Vec2 s = Mp - M;
      const float lenS = length(s);
      if (lenS > 0.0f && cross(d, M - A) * cross(d, Mp - A) < 0.0f) {
        s = {s.x / lenS, s.y / lenS};
        const float c1 = cross(s, A - M), c2 = cross(s, B - M);
        if (c1 != 0.0f && c2 != 0.0f && c1 * c2 < 0.0f) return true;
      }
    }
    prevBits = bits;
    prevOutside = outside;
    prevCorner = m;
  }
  return false;
}

void EarClipper::removeCandidate(int v, Candidates::iterator& walk) {
  auto [it, end] = candidates_.equal_range(Candidate{p_[v].score, v});
  for (; it != end; ++it) {
    if (it->corner != v) continue;
    if (it == walk)
      walk = candidates_.erase(it);
    else
      candidates_.erase(it);
    return;
  }
}

void EarClipper::rescore(int v, Candidates::iterator& walk) {
  float s = 1.0f;
  const bool candidate = score(v, true, s);
  p_[v].score = candidate ? s : 1.0f;
  if (!candidate) return;
  const bool walkAtEnd = walk == candidates_.end();
  const bool walkWorse = !walkAtEnd && walk->score > s;
  const auto it = candidates_.insert(Candidate{s, v});
  if (walkAtEnd || (s != 0.0f && walkWorse)) walk = it;
}

// Corners placed on a cut within rounding can zigzag a few float steps
// across each other, so that the polygon is simple only up to rounding: the
// last corners then form a fold no ear test takes. The corner whose triangle
// is lowest goes, when that height is within a few float steps of the
// polygon's coordinates; the triangle encloses nothing and keeps the cap
// closed.
bool EarClipper::clipRoundingSliver(std::vector<QVCornerTriple>& triangles, Candidates::iterator& walk) {
  float reach = 0.0f;
  int lowest = -1;
  float lowestHeight = 0.0f;
  int v = live_;
  do {
    const QVPolygon2DPoint& V = p_[v];
    reach = std::max({reach, std::fabs(V.x), std::fabs(V.y)});
    const Vec2 A = pos(V.prev), T = pos(v), B = pos(V.next);
    const float longest = std::max({length(T - A), length(B - T), length(A - B)});
    const float height = longest > 0.0f ? std::fabs(cross(T - A, B - A)) / longest : 0.0f;
    if (!std::isnan(height) && (lowest < 0 || height < lowestHeight)) {
      lowest = v;
      lowestHeight = height;
    }
    v = V.next;
  } while (v != live_);
  if (lowest < 0 || lowestHeight > std::max(tolLen_, kSliverSteps * kBoundaryEps * reach)) return false;
  const int a = p_[lowest].prev, b = p_[lowest].next;
  triangles.push_back({p_[a].vertex, p_[lowest].vertex, p_[b].vertex});
  removeCandidate(lowest, walk);
  removeCandidate(a, walk);
  removeCandidate(b, walk);
  p_[a].next = b;
  p_[b].prev = a;
  live_ = a;
  flatEarsAllowed_ = false;
  if (p_[a].next == p_[a].prev) return true;
  rescore(a, walk);
  rescore(b, walk);
  return true;
}

bool EarClipper::run(std::vector<QVCornerTriple>& triangles) {
  const int n = static_cast<int>(p_.size());
  // Link every corner before scoring, since a score looks two corners ahead.
  for (int i = 0; i < n; ++i) {
    p_[i].prev = (i + n - 1) % n;
    p_[i].next = (i + 1) % n;
  }
  for (int i = 0; i < n; ++i) {
    const int g = (i + 1) % n;
    float s = 1.0f;
    const bool candidate = score(g, false, s);
    p_[g].score = candidate ? s : 1.0f;
    if (candidate) candidates_.insert(Candidate{s, g});
  }

  // A pass over all candidates that clips nothing ends the triangulation.
  bool clippedInPass = false;
  auto walk = candidates_.begin();
  for (;;) {
    if (walk == candidates_.end()) {
      if (!clippedInPass || candidates_.empty()) {
        // Nothing clips even flat: what is left may be a sliver that rounding
        // has folded over itself, whose every corner reads reflex or blocked.
        if (flatEarsAllowed_ || candidates_.empty()) {
          if (!clipRoundingSliver(triangles, walk)) return false;
          if (p_[live_].next == p_[live_].prev) return true;
          walk = candidates_.begin();
          continue;
        }
        flatEarsAllowed_ = true;
      }
      clippedInPass = false;
      walk = candidates_.begin();
      continue;
    }
    if (walk->score > 0.0f) {
      walk = candidates_.erase(walk);
      continue;
    }
    const int t = walk->corner;
    const int a = p_[t].prev, b = p_[t].next;
    const Vec2 A = pos(a), T = pos(t), B = pos(b);
    const float twiceArea = std::fabs(cross(T - A, B - A));
    const float longest = std::max({length(T - A), length(B - T), length(A - B)});
    const bool flat = flatEarsAllowed_ && twiceArea <= tolLen_ * longest;
    if (p_[b].next != a && twiceArea * 0.5f > tolLen_ * tolLen_ && !flat && earBlocked(t)) {
      ++walk;
      continue;
    }
    triangles.push_back({p_[a].vertex, p_[t].vertex, p_[b].vertex});
    clippedInPass = true;
    flatEarsAllowed_ = false;
    walk = candidates_.erase(walk);
    removeCandidate(a, walk);
    removeCandidate(b, walk);
    p_[a].next = b;
    p_[b].prev = a;
    live_ = a;
    if (p_[a].next == p_[a].prev) return true;
    rescore(a, walk);
    rescore(b, walk);
  }
}

}  // namespace

bool earClipPolygon(std::vector<QVPolygon2DPoint>& polygon, float tolAngle, float tolLen,
                    std::vector<QVCornerTriple>& triangles) {
  const size_t n = polygon.size();
  if (n < 3) return false;
  float area = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const QVPolygon2DPoint& p = polygon[i];
    const QVPolygon2DPoint& q = polygon[(i + 1) % n];
    area += (p.y + q.y) * (q.x - p.x);
  }
  if (area == 0.0f) return false;
  triangles.reserve(triangles.size() + n - 2);
  EarClipper clipper(polygon, tolAngle, tolLen, area > 0.0f);
  return clipper.run(triangles);
}

int QVMesh::addCapFaces(const std::vector<QVCornerTriple>& triangles) {
  if (triangles.empty()) return -1;
  const int before = static_cast<int>(faces.size());
  reserveGrowing(faces, faces.size() + triangles.size());
  for (const QVCornerTriple& t : triangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    faces.emplace_back(QVTriple{t[0], t[1], t[2]});
  }
  // Only faces appended count: a list of degenerate triples adds nothing.
  return static_cast<int>(faces.size()) > before ? before : -1;
}

int QVMesh::triangulatePolygon(std::vector<QVPolygon2DPoint>& polygon, float tolAngle, float tolLen, int keepPartial,
                               bool* finished) {
  std::vector<QVCornerTriple> triangles;
  const bool done = earClipPolygon(polygon, tolAngle, tolLen, triangles);
  if (finished) *finished = done;
  if (!done && !keepPartial) return -1;
  return addCapFaces(triangles);
}

}  // namespace Quarvex
