// Growing damage from one element over its neighbours: the ball growth of
// chunks and scratch widening, and the walk of a scratch. The tetrahedral
// lattice grows a ball over the edge star of each tetrahedron (every
// tetrahedron sharing one of its edges), other lattices over the neighbours
// across their sides; a scratch walks across sides on every lattice.
#pragma once

#include <unordered_set>
#include <vector>

#include "host/geom.h"
#include "lattice/shatter_element.h"
#include "lattice/tetrahedron.h"

namespace Quarvex::Shatter {

// One scratch: how far it walks, how far it widens, how freely it bends
// (a step takes the first neighbour aligned better than bendLimit) and the
// direction it follows (unit length, or zero).
struct DamageScratch {
  float length = 0.0f;
  float width = 0.0f;
  float bendLimit = 1.0f;
  Point3 direction{0.0f, 0.0f, 0.0f};
};

namespace detail {

// Calls f on each growth candidate of e in order while f returns true;
// false when f stopped it.
template <class T, class F>
bool forEachGrowthCandidate(const T& e, F&& f) {
  for (int i = 0; i < e.getNumNeighbours(); ++i)
    if (!f(e.getNeighbour(i))) return false;
  return true;
}

template <class F>
bool forEachGrowthCandidate(const Tetrahedron& t, F&& f) {
  const std::vector<LatticeEdge>* table = t.edgeTable();
  if (table == nullptr) return true;
  for (int k = 0; k < 6; ++k) {
    if (t.edges[k] < 0 || static_cast<std::size_t>(t.edges[k]) >= table->size()) continue;
    for (Tetrahedron* n : (*table)[static_cast<std::size_t>(t.edges[k])].tetrahedra)
      if (!f(n)) return false;
  }
  return true;
}

// Membership of a growth list: a scan while the list is short, a hash set
// once it grows.
class GrowthMembers {
public:
  bool contains(const ShatterElement* e) const {
    if (!large_.empty()) return large_.count(e) != 0;
    for (const ShatterElement* x : small_)
      if (x == e) return true;
    return false;
  }
  void add(const ShatterElement* e) {
    if (large_.empty() && small_.size() < kScanLimit) {
      small_.push_back(e);
      return;
    }
    if (large_.empty()) large_.insert(small_.begin(), small_.end());
    large_.insert(e);
  }

private:
  static constexpr std::size_t kScanLimit = 48;
  std::vector<const ShatterElement*> small_;
  std::unordered_set<const ShatterElement*> large_;
};

inline bool skippedByGrowth(const ShatterElement* c, bool onlySurface) {
  return c == nullptr || c->isEmpty() || (onlySurface && !c->isCut());
}

}  // namespace detail

// Appends to result, in breadth-first order, the neighbours of start whose
// centres lie within r of start's centre, skipping empty elements (and uncut
// ones when onlySurface). The growth ends at the first candidate met that
// lies farther than r. start itself is not appended.
template <class T>
void damageGrowBall(T* start, float r, bool onlySurface, std::vector<int>& result) {
  std::vector<T*> ball;
  ball.reserve(100);
  ball.push_back(start);
  detail::GrowthMembers members;
  members.add(start);
  const Point3 origin = start->getCenter();
  float d = 0.0f;
  for (std::size_t j = 0; r >= d && j < ball.size(); ++j) {
    T* current = ball[j];
    bool tooFar = false;
    detail::forEachGrowthCandidate(*current, [&](ShatterElement* c) {
      if (c == current || detail::skippedByGrowth(c, onlySurface) || members.contains(c)) return true;
      d = Length(c->getCenter() - origin);
      if (d > r) {
        tooFar = true;
        return false;
      }
      ball.push_back(static_cast<T*>(c));
      members.add(c);
      result.push_back(c->getId());
      return true;
    });
    if (tooFar) break;
  }
}

// Walks from seed across sides, each step to the unvisited neighbour best
// aligned with the scratch's direction (or the first aligned better than its
// bend limit), until the centre-to-centre distance travelled reaches the
// scratch's length or no neighbour is left. Appends each step's element to
// result and the seed and each step to path, in walk order.
template <class T>
void damageScratchWalk(T* seed, const DamageScratch& s, bool onlySurface, std::vector<T*>& path,
                       std::vector<int>& result) {
  std::unordered_set<const ShatterElement*> visited{seed};
  path.push_back(seed);
  T* current = seed;
  float travelled = 0.0f;
  while (s.length > travelled) {
    ShatterElement* best = nullptr;
    float bestDot = -2.0f;
    const Point3 from = current->getCenter();
    for (int i = 0; i < current->getNumNeighbours(); ++i) {
      ShatterElement* n = current->getNeighbour(i);
      if (detail::skippedByGrowth(n, onlySurface) || visited.count(n)) continue;
      const Point3 step = n->getCenter() - from;
      const float len = Length(step);
      const Point3 u = len > 0.0f ? step / len : Point3(0.0f, 0.0f, 0.0f);
      const float dot = DotProd(u, s.direction);
      if (dot > bestDot) {
        best = n;
        bestDot = dot;
        if (dot > s.bendLimit) break;
      }
    }
    if (best == nullptr) break;
    travelled += Length(best->getCenter() - from);
    visited.insert(best);
    current = static_cast<T*>(best);
    path.push_back(current);
    result.push_back(best->getId());
  }
}

}  // namespace Quarvex::Shatter
