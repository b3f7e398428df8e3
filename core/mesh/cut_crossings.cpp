/*
 * Cuts a piece by one cell side at a time and places each new vertex from the source mesh and the
 * cell instead of from the already cut edge, so rounding does not build up over the cuts. An
 * origin kept per piece vertex says which source vertex, source edge or source face it came from
 * and which sides it lies on. Each cut reads the origins left by the earlier ones, so the same
 * piece must go through all cuts of one object, its vertices not renumbered in between.
 */
#include "mesh/cut_crossings.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Quarvex {

namespace {

struct Vec {
  double x, y, z;
};

Vec vec(const Point3& p) { return {p.x, p.y, p.z}; }
Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point3 along(const Vec& a, const Vec& b, double t) {
  return Point3(static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t),
                static_cast<float>(a.z + (b.z - a.z) * t));
}

// The side's plane, turned so that both cells sharing it read it alike.
struct Plane {
  Vec n;
  double d;
};
// The sign of the first nonzero component decides: n (-1, 0, 0) with d -2 becomes (1, 0, 0) with d
// 2. Cells on opposite sides of the plane then compute with the same numbers and round alike.
Plane facingOneWay(const QVConvexCell::Side& s) {
  const bool flip = s.n.x < 0.0f || (s.n.x == 0.0f && (s.n.y < 0.0f || (s.n.y == 0.0f && s.n.z < 0.0f)));
  const double sign = flip ? -1.0 : 1.0;
  return {{sign * s.n.x, sign * s.n.y, sign * s.n.z}, sign * s.d};
}

bool before(const Point3& a, const Point3& b) {
  return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
}

}  // namespace

QVCutCrossings::QVCutCrossings(const QVMesh& src, const QVConvexCell& cell, const QVFaceKinship& kinship,
                               std::vector<int> srcVertex)
    : src_(src), cell_(cell), kinship_(kinship), origin_(srcVertex.size()) {
  for (std::size_t i = 0; i < srcVertex.size(); ++i) origin_[i].a = srcVertex[i];
  QVBBox box;
  for (const Point3& c : cell.corners) box.extend(c);
  // A thousandth of the diagonal of the cell's box, so the limit scales with the cell.
  if (!box.isEmpty()) reach_ = 1e-3f * (box.max() - box.min()).Length();
}

// Side k takes one bit of a 64-bit mask, so k must stay below 64.
bool QVCutCrossings::cut(QVMesh& piece, std::size_t k, float tol) {
  const QVConvexCell::Side& side = cell_.sides[k];
  // The cell keeps n . p <= d, which is the same as -n . p >= -d, hence both signs turn for the
  // slice.
  const Point3 keep = -side.n;
  origin_.resize(piece.verts.size());
  const std::size_t before = piece.verts.size();
  // Gathered apart because place still reads origin_ by the old vertex indices during the slice.
  // Appending them afterwards relies on new vertices being stored in the order their places were
  // asked for.
  std::vector<Origin> made;
  const std::function<Point3(int, const Point3&)> placeAt = [&](int edge, const Point3& p) {
    Origin o;
    const Point3 q = place(piece, edge, k, p, o);
    made.push_back(o);
    return q;
  };
  int added = 0;
  const bool result = piece.sliceSimpleRemove(QVPoint3(keep.x, keep.y, keep.z), -side.d, tol, added, true, &placeAt);
  const std::uint64_t bit = std::uint64_t(1) << k;
  // Old vertices that the plane touches get the side's bit too; without it a later cut could not
  // tell that an edge between them runs along this side.
  for (std::size_t v = 0; v < before; ++v)
    if ((piece.verts[v].flags & (kVertOnPlane | kVertDeleted)) == kVertOnPlane) origin_[v].sides |= bit;
  origin_.resize(before);
  origin_.insert(origin_.end(), made.begin(), made.end());
  origin_.resize(piece.verts.size());
  return result;
}

Point3 QVCutCrossings::place(const QVMesh& piece, int edge, std::size_t k, const Point3& interpolated,
                             Origin& made) const {
  const QVEdge& e = piece.edges[static_cast<std::size_t>(edge)];
  const Origin& p = origin_[static_cast<std::size_t>(e.v0)];
  const Origin& q = origin_[static_cast<std::size_t>(e.v1)];
  made.sides = std::uint64_t(1) << k;
  const auto sourceVertex = [](const Origin& o) { return o.a >= 0 && o.b < 0; };
  const auto onSourceEdge = [](const Origin& o) { return o.b >= 0; };
  int a = -1, b = -1;
  if (sourceVertex(p) && sourceVertex(q)) {
    // Lower index first, so the edge reads the same from whichever end it is met.
    a = std::min(p.a, q.a);
    b = std::max(p.a, q.a);
  } else if (onSourceEdge(p) && ((onSourceEdge(q) && q.a == p.a && q.b == p.b) ||
                                 (sourceVertex(q) && (q.a == p.a || q.a == p.b)))) {
    // The remainder of an already cut source edge still counts as that edge: after edge 4-9 was
    // cut, the part from 4 to the new vertex is cut again as 4-9, at full length.
    a = p.a;
    b = p.b;
  } else if (onSourceEdge(q) && sourceVertex(p) && (p.a == q.a || p.a == q.b)) {
    a = q.a;
    b = q.b;
  }
  if (a >= 0 && a != b) {
    made.a = a;
    made.b = b;
    return onEdge(a, b, k, interpolated);
  }
  // Inside a source face, along the cut of an earlier side.
  const std::uint64_t common = p.sides & q.sides & ~made.sides;
  const int face = e.face0 >= 0 ? kinship_.key(piece.faces[static_cast<std::size_t>(e.face0)]) : -1;
  if (common == 0 || face < 0 || face >= src_.getNumFaces()) return interpolated;
  // If both ends share several sides, the lowest is taken.
  std::size_t side = 0;
  while (!(common & (std::uint64_t(1) << side))) ++side;
  made.face = face;
  made.sides |= std::uint64_t(1) << side;
  return onFaceAlongCellEdge(face, k, side, interpolated);
}

Point3 QVCutCrossings::onEdge(int a, int b, std::size_t k, const Point3& fallback) const {
  const Plane pl = facingOneWay(cell_.sides[k]);
  const Vec A = vec(src_.verts[static_cast<std::size_t>(a)].pos), B = vec(src_.verts[static_cast<std::size_t>(b)].pos);
  const double da = dot(pl.n, A) - pl.d, db = dot(pl.n, B) - pl.d;
  // Written as a negation so that NaN also falls back.
  if (!(da != db)) return fallback;
  // Signed distances 1 and -3 give t = 1 / 4, a quarter of the way from a to b.
  const double t = da / (da - db);
  if (!(t >= 0.0 && t <= 1.0)) return fallback;
  return along(A, B, t);
}

bool QVCutCrossings::edgeLine(std::size_t k, std::size_t q, Point3& c0, Point3& c1) const {
  if (cell_.edgeLine) return cell_.edgeLine(k, q, c0, c1);
  // The two outline corners sides k and q share are the ends of their edge.
  const std::vector<int>& ok = cell_.sides[k].outline;
  const std::vector<int>& oq = cell_.sides[q].outline;
  int ends[2] = {-1, -1};
  int found = 0;
  for (int c : ok)
    if (std::find(oq.begin(), oq.end(), c) != oq.end()) {
      // A third shared corner leaves the line ambiguous.
      if (found == 2) return false;
      ends[found++] = c;
    }
  if (found != 2) return false;
  c0 = cell_.corners[static_cast<std::size_t>(ends[0])];
  c1 = cell_.corners[static_cast<std::size_t>(ends[1])];
  // A fixed order of the ends keeps the rounding independent of how the outlines turn.
  if (before(c1, c0)) std::swap(c0, c1);
  return true;
}

// Meets the line of the two sides with the plane of the source face.
Point3 QVCutCrossings::onFaceAlongCellEdge(int face, std::size_t k, std::size_t q, const Point3& fallback) const {
  Point3 c0, c1;
  if (!edgeLine(k, q, c0, c1)) return fallback;
  const QVFace& f = src_.faces[static_cast<std::size_t>(face)];
  const Vec A = vec(src_.verts[static_cast<std::size_t>(f.v[0])].pos);
  const Vec n = cross(vec(src_.verts[static_cast<std::size_t>(f.v[1])].pos) - A,
                      vec(src_.verts[static_cast<std::size_t>(f.v[2])].pos) - A);
  const Vec C0 = vec(c0), C1 = vec(c1);
  const double across = dot(n, C1 - C0);
  // n is not of unit length, so the limit scales with both lengths. A line parallel to the face, a
  // face without area or coinciding line points all fall back.
  if (!(std::fabs(across) > 1e-12 * std::sqrt(dot(n, n) * dot(C1 - C0, C1 - C0)))) return fallback;
  const double t = dot(n, A - C0) / across;
  if (!std::isfinite(t)) return fallback;
  // A point far from the cut it stands for means the edge is not the one
  // the cut runs along.
  const Point3 p = along(C0, C1, t);
  return (p - fallback).Length() <= reach_ ? p : fallback;
}

}  // namespace Quarvex
