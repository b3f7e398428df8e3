// Fixtures of the clustering tests: elements whose neighbours a test gives,
// and an engine whose fragment pass has cut a box into Voronoi pieces, for
// the operations that walk a stage mesh's faces to their clusters.
#pragma once

#include <memory>
#include <vector>

#include "IQVShatter.h"
#include "cluster/cluster.h"
#include "engine/qvshatter.h"
#include "lattice/shatter_element.h"

namespace qvtest {

class TestElement : public Quarvex::Shatter::ShatterElement {
public:
  explicit TestElement(int id) : ShatterElement(id) {}
  int getNumNeighbours() const override { return static_cast<int>(neighbours.size()); }
  ShatterElement* getNeighbour(int i) const override { return neighbours[static_cast<std::size_t>(i)]; }
  // An element whose box is the unit cube about c.
  static std::unique_ptr<TestElement> at(int id, const Point3& c);
  std::vector<ShatterElement*> neighbours;
};

// Parameters of a fractured engine; clustering is left off.
struct FractureSettings {
  int cells = 12;
  int seed = 3;
  Point3 boxMax{1.0f, 1.0f, 1.0f};
};

// An engine that has run one fragment pass over the box (0,0,0)-boxMax.
Quarvex::IQVShatter::Handle fracturedBox(const FractureSettings& s = {});

// The engine's states, writable.
Quarvex::Shatter::Lattice& latticeOf(Quarvex::IQVShatter::Handle& h);
Quarvex::QVMesh& fragmentMeshOf(Quarvex::IQVShatter::Handle& h);
Quarvex::Shatter::ClusterSet& rootOf(Quarvex::IQVShatter::Handle& h);

// A child set of the root (method bit 4) holding one cluster per non-empty
// element, in element order, flagged flagsOf(element id).
template <class Flags>
Quarvex::Shatter::ClusterSet& onePerElement(Quarvex::IQVShatter::Handle& h, const Flags& flagsOf) {
  using namespace Quarvex::Shatter;
  ClusterSet& set = *rootOf(h).find(CLUSTER_SET_ROOT | CLUSTER_SET_TEXTURE_MAP, true);
  set.clear();
  Lattice& l = latticeOf(h);
  for (int i = 0; i < l.getNumElements(); ++i) {
    ShatterElement* e = l.getElement(i);
    if (e->isEmpty() || e->getNumFaces() == 0) continue;
    Cluster* c = set.addCluster(nullptr);
    c->addElement(e);
    c->flags = flagsOf(i);
  }
  return set;
}

}  // namespace qvtest
