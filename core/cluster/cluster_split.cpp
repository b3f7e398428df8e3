// Splitting a cluster by a cutting surface. The cut works on elements, never
// on mesh faces: every element is given the side of the surface its centre
// lies on, connected elements of one side become groups, and small or
// undecided groups join a neighbouring group.
#include <array>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "base/parallel.h"
#include "base/side_run.h"
#include "cluster/cluster.h"
#include "cluster/cut_surface.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

constexpr int kSmallGroup = 8;  // groups below this join a neighbour

Cluster* slotOf(const ShatterElement& e, int mask) { return static_cast<Cluster*>(e.getCluster(mask)); }

std::array<Point3, 8> boxCorners(const QVBBox& b) {
  const Point3 lo = b.min(), s = b.max() - b.min();
  return {lo,
          lo + Point3(s.x, 0.0f, 0.0f),
          lo + Point3(s.x, s.y, 0.0f),
          lo + Point3(0.0f, s.y, 0.0f),
          lo + Point3(0.0f, 0.0f, s.z),
          lo + Point3(s.x, 0.0f, s.z),
          b.max(),
          lo + Point3(0.0f, s.y, s.z)};
}

// True when all eight corners of the box lie on one side (never side 0).
bool boxOnOneSide(const CutSurface& surface, const QVBBox& box) {
  const auto corners = boxCorners(box);
  const int first = surface.side(corners[0]);
  if (first == 0) return false;
  for (std::size_t i = 1; i < corners.size(); ++i)
    if (surface.side(corners[i]) != first) return false;
  return true;
}

struct Sides {
  boost::dynamic_bitset<> positive, negative;
  int of(const ShatterElement& e) const {
    const auto id = static_cast<std::size_t>(e.getId());
    if (id >= positive.size()) return 0;
    return positive.test(id) ? 1 : (negative.test(id) ? -1 : 0);
  }
};

}  // namespace

bool Cluster::onOneSide(const CutSurface& surface) const { return boxOnOneSide(surface, box); }

std::list<Cluster>::iterator Cluster::splitBySurface(CutSurface& surface, ClusterSet& set, int elementCount,
                                                     bool smooth, const std::vector<signed char>* known,
                                                     bool crossing) {
  const auto none = set.clusters.end();
  if (!crossing && onOneSide(surface)) return none;

  Sides sides{boost::dynamic_bitset<>(static_cast<std::size_t>(std::max(elementCount, 0))),
              boost::dynamic_bitset<>(static_cast<std::size_t>(std::max(elementCount, 0)))};
  // The sides are found on all workers, an element at a time (up to two ray
  // casts each, and a cluster may have only a few dozen elements), then noted.
  std::vector<signed char> sideOf(elements.size(), 0);
  patientFor(0, static_cast<int>(elements.size()), kGrainCostly, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const ShatterElement* e = elements[static_cast<std::size_t>(i)];
      const auto id = static_cast<std::size_t>(e->getId());
      if (e->getId() < 0 || id >= sides.positive.size()) continue;
      const signed char was = known && id < known->size() ? (*known)[id] : kUnknownSide;
      sideOf[static_cast<std::size_t>(i)] = was != kUnknownSide ? was : static_cast<signed char>(surface.side(e->getCenter()));
    }
  });
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto id = static_cast<std::size_t>(elements[i]->getId());
    if (sideOf[i] > 0) sides.positive.set(id);
    if (sideOf[i] < 0) sides.negative.set(id);
  }
  // Ids are unique, so the serial and the parallel sort agree.
  parallelSort(elements.begin(), elements.end(),
               [](const ShatterElement* a, const ShatterElement* b) { return a->getId() < b->getId(); });

  const int mask = set.mask;
  std::list<Cluster> groups;
  std::size_t assigned = 0;
  for (ShatterElement* start : elements) {
    if (assigned >= elements.size()) break;
    if (slotOf(*start, mask) != this) continue;
    const int side = sides.of(*start);
    Cluster& g = groups.emplace_back(&set, this);
    g.flags = (flags & CLUSTER_DAMAGED) | (side == 0 ? CLUSTER_UNDECIDED : 0u);
    g.addElement(start);
    for (std::size_t i = 0; i < g.elements.size(); ++i) {
      const ShatterElement* e = g.elements[i];
      for (int k = 0; k < e->getNumNeighbours(); ++k) {
        ShatterElement* nb = e->getNeighbour(k);
        if (nb != nullptr && slotOf(*nb, mask) == this && sides.of(*nb) == side) g.addElement(nb);
      }
    }
    assigned += g.elements.size();
  }
  if (groups.empty()) return none;

  for (auto g = groups.begin(); g != groups.end();) {
    if (!g->hasFlags(CLUSTER_UNDECIDED) && g->size() >= kSmallGroup) {
      ++g;
      continue;
    }
    Cluster* into = nullptr;
    for (const ShatterElement* e : g->elements) {
      for (int k = 0; k < e->getNumNeighbours() && !into; ++k) {
        const ShatterElement* nb = e->getNeighbour(k);
        Cluster* c = nb ? slotOf(*nb, mask) : nullptr;
        if (c && c != &*g && c->parent == this && c->splitPass == 0) into = c;
      }
      if (into) break;
    }
    if (!into) {
      ++g;
      continue;
    }
    if (g->hasFlags(CLUSTER_UNDECIDED) && into->size() < kSmallGroup) into->flags |= CLUSTER_UNDECIDED;
    g->mergeInto(*into);
    g = groups.erase(g);
  }

  const auto restore = [this] {
    for (ShatterElement* e : elements) e->setCluster(this);
  };
  if (groups.size() == 1) {
    restore();
    return none;
  }
  if (smooth) smoothClusterBorders(groups, mask, 2);
  const auto first = groups.begin();
  set.clusters.splice(set.clusters.end(), groups);
  if (set.clusters.back().size() >= size()) {
    // Nothing was split after all: the groups go again.
    restore();
    set.clusters.erase(first, set.clusters.end());
    return set.clusters.end();
  }
  return first;
}

std::list<Cluster>::iterator Cluster::splitInPlace(CutSurface& surface, ClusterSet& set, int pass,
                                                   std::vector<Cluster*>& created, int elementCount,
                                                   bool smooth) {
  const auto first = splitBySurface(surface, set, elementCount, smooth);
  if (first == set.clusters.end()) return first;
  Cluster& last = set.clusters.back();
  box = last.box;
  elements = last.elements;
  for (ShatterElement* e : elements) e->setCluster(this);
  set.clusters.pop_back();
  for (auto it = first; it != set.clusters.end(); ++it) {
    it->splitPass = pass;
    created.push_back(&*it);
  }
  return first;
}

}  // namespace Quarvex::Shatter
