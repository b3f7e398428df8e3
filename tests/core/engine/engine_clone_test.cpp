/*
 * Builds small engines of the three lattice types, gives each a hand-made cluster tree, and checks
 * that the pointers between elements and clusters stay within one engine. The links run both ways:
 * clusters list elements, and elements find their cluster by mask. One test copies an engine and
 * frees the source before looking at the copy, so a pointer carried over unchanged would no longer
 * match. The other resets the elements, or rebuilds the lattice as another type, while clusters
 * still list them.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "QVParamIds.h"
#include "engine/qvshatter.h"
#include "host/mesh.h"
#include "support/engine_state_access.h"
#include "support/host_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

Lattice& latticeOf(QVShatter& e) { return EngineStateAccess::fragment(e).lattice; }
ClusterSet& clustersOf(QVShatter& e) { return EngineStateAccess::cluster(e).rootClusters; }

// A lattice of the given type with its elements and a cluster tree of two
// levels: the root cluster with every element, and a radial set splitting
// them in halves.
std::unique_ptr<QVShatter> engineWithClusters(int type) {
  Mesh mesh = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(2, 2, 2));
  auto e = std::make_unique<QVShatter>(mesh, 0);
  e->setDefaultParams(true, false, false);
  e->setParam<int>(Id::fragment_type, type, FOREVER, 0);
  e->setParam<int>(Id::voronoi_type, 0, FOREVER, 0);
  e->setParam<int>(Id::voronoi_irr_num, 12, FOREVER, 0);
  e->setParam<Point3>(Id::num_cubes, Point3(2, 2, 2), FOREVER, 0);
  Interval valid = FOREVER;
  // Sets up the lattice for the chosen type. The elements themselves are created by the branches
  // below, which differ per type: 0 for tetrahedra, 1 for Voronoi cells, 2 for bricks.
  EXPECT_TRUE(e->buildLattice(0, valid));
  Lattice& l = latticeOf(*e);
  if (type == 0) {
    EXPECT_TRUE(l.createTetrahedra(3));
  } else if (type == 1) {
    l.voroData.computeCells(e->fragmentState().vertBox);
  } else {
    l.brickData.setNumCells(6);
    // Gives each brick its index as id.
    for (int i = 0; i < 6; ++i) l.brickData.getCell(i)->setId(i);
  }
  const int n = l.getNumElements();
  EXPECT_GT(n, 0);
  ClusterSet& root = clustersOf(*e);
  root.clear();
  root.bit = 1;
  root.mask = 1;
  Cluster* all = root.addCluster(nullptr);
  for (int i = 0; i < n; ++i) all->addElement(l.getElement(i));
  // The key is 1 | 8 = 9, and true asks for the set to be created. The clone test later looks it
  // up as 9 with false.
  ClusterSet* radial = root.find(1 | 8, true);
  Cluster* a = radial->addCluster(nullptr);
  // The second cluster has the first as parent, which gives the copy a link between clusters to
  // carry over. The pointer a is used again below, so adding b must not move it.
  Cluster* b = radial->addCluster(a);
  // Even indices go to a and odd ones to b: six elements give 0, 2, 4 and 1, 3, 5.
  for (int i = 0; i < n; ++i) (i % 2 ? b : a)->addElement(l.getElement(i));
  return e;
}

// Compares addresses without following p, so even a pointer to a freed element can be asked about.
bool ownsElement(QVShatter& e, const ShatterElement* p) {
  for (int i = 0; i < latticeOf(e).getNumElements(); ++i)
    if (latticeOf(e).getElement(i) == p) return true;
  return false;
}

}  // namespace

TEST(EngineClone, ACloneRefersOnlyToItsOwnLatticeAndClusters) {
  for (int type : {0, 1, 2}) {
    auto source = engineWithClusters(type);
    auto clone = std::make_unique<QVShatter>(*source);
    // Taken now because the source no longer exists when the counts are compared.
    const int n = latticeOf(*source).getNumElements();
    source.reset();  // nothing of the clone may point into the freed source

    ASSERT_EQ(latticeOf(*clone).getNumElements(), n) << type;
    int sets = 0;
    clustersOf(*clone).forEachSet([&](ClusterSet& set) {
      ++sets;
      int members = 0;
      for (Cluster& c : set.clusters) {
        EXPECT_EQ(c.owner, &set);
        for (ShatterElement* el : c.elements) {
          ASSERT_TRUE(ownsElement(*clone, el)) << "type " << type;
          // Checks the link back: under this set's mask, the element must name the cluster that
          // lists it.
          EXPECT_EQ(el->getCluster(set.mask), &c);
          ++members;
        }
      }
      EXPECT_EQ(members, n);
    });
    EXPECT_EQ(sets, 2);
    ClusterSet& radial = *clustersOf(*clone).find(9, false);
    // The parent must be the clone's own first cluster, not the address copied from the source.
    EXPECT_EQ(radial.clusters.back().parent, &radial.clusters.front());

    if (type == 0) {
      for (Tetrahedron& t : latticeOf(*clone).tetrahedra) {
        for (LatticeNode* c : t.corners) {
          // Corners point into the vertex array, so each must lie between its start and one past
          // its end.
          ASSERT_GE(c, latticeOf(*clone).vertices.data());
          ASSERT_LT(c, latticeOf(*clone).vertices.data() + latticeOf(*clone).vertices.size());
        }
        for (int i = 0; i < 4; ++i) {
          ShatterElement* nb = t.getNeighbour(i);
          // A tetrahedron may have no neighbour on a side; such a null has no owner to check.
          if (nb != nullptr) {
            EXPECT_TRUE(ownsElement(*clone, nb));
          }
        }
      }
    }
    if (type == 1) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(latticeOf(*clone).voroData.getCell(i)->owner(), &latticeOf(*clone).voroData);
    }
    // The clone keeps working on its own: resetting and rebuilding its elements.
    clone->resetElements();
    // After the reset no element may still claim membership in a cluster.
    for (int i = 0; i < latticeOf(*clone).getNumElements(); ++i)
      EXPECT_EQ(latticeOf(*clone).getElement(i)->getClusterMask(), 0);
    Interval valid = FOREVER;
    EXPECT_TRUE(clone->buildLattice(0, valid));
  }
}

// Destroying the elements under live clusters, and resetting the elements of
// every lattice type, leaves no cluster pointing at freed memory.
TEST(EngineClone, ResetAndRebuildLeaveNoDanglingMembers) {
  for (int type : {0, 1, 2}) {
    auto e = engineWithClusters(type);
    e->resetElements();
    EXPECT_TRUE(clustersOf(*e).clusters.empty());
    EXPECT_TRUE(clustersOf(*e).children.empty());
    // A second engine is needed because the reset has already emptied the first one's clusters.
    // Its type then moves on to the next, 0 to 1, 1 to 2 and 2 to 0, so the rebuild has to replace
    // the elements.
    auto f = engineWithClusters(type);
    // The lattice goes first while the clusters still list its elements.
    f->setParam<int>(Id::fragment_type, (type + 1) % 3, FOREVER, 0);
    Interval valid = FOREVER;
    EXPECT_TRUE(f->buildLattice(0, valid));
    // Clusters may be gone after the rebuild or refer to new elements; both pass. A member from
    // the old lattice does not.
    clustersOf(*f).forEachSet([&](ClusterSet& set) {
      for (Cluster& c : set.clusters)
        for (ShatterElement* el : c.elements) EXPECT_TRUE(ownsElement(*f, el));
    });
  }
}
