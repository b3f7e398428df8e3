// Fractured cubes with the damage stage switched on and every damage method
// off, and the small helpers the damage tests share.
#pragma once

#include <set>
#include <vector>

#include "IQVShatter.h"
#include "QVParamIds.h"
#include "engine/qvshatter.h"

namespace qvtest {

enum class LatticeKind { Tetrahedra, Voronoi, Bricks };

struct DamageCube {
  LatticeKind kind = LatticeKind::Voronoi;
  int cells = 20;  // Voronoi points, or tetrahedral cubes per axis
  int seed = 3;    // fragment seed
};

// The unit cube fractured as c says, damage on, all methods off, no minimum
// group size, not yet modified.
Quarvex::IQVShatter::Handle damageEngine(const DamageCube& c);

void setInt(Quarvex::IQVShatter::Handle& h, int id, int value);
void setFloat(Quarvex::IQVShatter::Handle& h, int id, float value);
// One modify pass at time 0; its result.
bool modifyAt0(Quarvex::IQVShatter::Handle& h);

// Indices of the elements carrying the damaged flag, ascending.
std::vector<int> damagedElements(Quarvex::Shatter::QVShatter& e);
// The elements of the lattice reachable from start over neighbour slots
// through non-empty elements for which keep(element) holds.
template <class Keep>
std::set<int> reachable(Quarvex::Shatter::QVShatter& e, int start, const Keep& keep);

}  // namespace qvtest

template <class Keep>
std::set<int> qvtest::reachable(Quarvex::Shatter::QVShatter& e, int start, const Keep& keep) {
  auto& lattice = const_cast<Quarvex::Shatter::Lattice&>(e.fragmentState().lattice);
  std::set<int> seen{start};
  std::vector<int> queue{start};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    Quarvex::Shatter::ShatterElement* x = lattice.getElement(queue[i]);
    for (int s = 0; s < x->getNumNeighbours(); ++s) {
      Quarvex::Shatter::ShatterElement* n = x->getNeighbour(s);
      if (n && !n->isEmpty() && keep(*n) && seen.insert(n->getId()).second) queue.push_back(n->getId());
    }
  }
  return seen;
}
