/*
 * Checks the links between lattice elements and the clusters that list them, along with the tree
 * of cluster sets and the comparison of cluster parameters. A cluster lists its elements, and an
 * element names one cluster per set mask, so most tests change one side and then read both. Both
 * directions are plain pointers, which is why the tests destroy, move and clear each side in
 * chosen orders. Neighbours come from a vector filled by the test, so border smoothing runs
 * without a real lattice.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/cluster.h"
#include "cluster/cluster_params.h"
#include "lattice/pcloud_data.h"
#include "lattice/shatter_element.h"
#include "mesh/qvmesh.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// An element whose neighbours are given by the test.
class TestElement : public ShatterElement {
public:
  explicit TestElement(int id) : ShatterElement(id) {}
  int getNumNeighbours() const override { return static_cast<int>(neighbours.size()); }
  ShatterElement* getNeighbour(int i) const override { return neighbours[i]; }
  // The pointers are not owned. A null entry is a missing neighbour and still counts in
  // getNumNeighbours.
  std::vector<ShatterElement*> neighbours;
};

}  // namespace

TEST(ShatterElement, StateWordTable) {
  struct Case {
    std::uint32_t before;
    int op;  // 0 setEmpty, 1 setCut(false), 2 setCut(true), 3 clearEmpty
    std::uint32_t after;
  };
  // Empty is bit 30 and cut is bit 29, and setting one clears the other. Row one: 0xA0000005 loses
  // bit 29 and its low bits, gains bit 30 and keeps bit 31, giving 0xC0000000. setCut(false) also
  // wipes the low bits, while setCut(true) keeps them, as the 7 in the last row shows. clearEmpty
  // touches bit 30 alone.
  const Case cases[] = {{0xA0000005u, 0, 0xC0000000u}, {0x60000003u, 1, 0x40000000u},
                        {0x40000000u, 2, 0x20000000u}, {0x48000001u, 3, 0x08000001u},
                        {0x00000007u, 2, 0x20000007u}};
  for (const Case& c : cases) {
    TestElement e(0);
    // addFlags only adds bits, so the word is cleared first to hold exactly the value of the row.
    e.clearFlags();
    e.addFlags(static_cast<int>(c.before));
    switch (c.op) {
      case 0: e.setEmpty(); break;
      case 1: e.setCut(false); break;
      case 2: e.setCut(true); break;
      default: e.clearEmpty(); break;
    }
    EXPECT_EQ(e.flags(), c.after) << std::hex << c.before << " op " << c.op;
  }
}

TEST(ShatterElement, FacesAndBox) {
  QVMesh m;
  m.verts.resize(4);
  m.verts[0].pos = Point3(0, 0, 0);
  m.verts[1].pos = Point3(2, 0, 0);
  m.verts[2].pos = Point3(0, 3, 0);
  m.verts[3].pos = Point3(0, 0, 4);
  m.faces.resize(2);
  m.faces[0].v = {0, 1, 2};
  m.faces[1].v = {0, 1, 3};
  TestElement e(5);
  // The far point is stale content. calcBox has to drop it rather than extend the box, or the
  // check for an empty box would fail.
  e.getBox().extend(Point3(9, 9, 9));
  e.calcBox(m);  // no faces: an empty box
  EXPECT_TRUE(e.getBox().isEmpty());
  e.addFace(-1, 0);
  e.addFace(2, 1);
  // Adding the same face to the same side again stores a second entry, so the total is 3 and side
  // 2 spans two of them.
  e.addFace(2, 1);
  EXPECT_EQ(e.getNumFaces(), 3);
  const auto r = static_cast<const ShatterElement&>(e).getFacesOfSide(2);
  EXPECT_EQ(std::distance(r.first, r.second), 2);
  e.calcBox(m);
  // Face 0 reaches x = 2 and y = 3, and face 1 adds z = 4. The volume is that of the box, 2 * 3 *
  // 4 = 24, not that of the solid between the vertices.
  EXPECT_EQ(e.getBox().max(), Point3(2, 3, 4));
  EXPECT_FLOAT_EQ(e.getVolume(), 24.0f);
  EXPECT_EQ(e.getCenter(), Point3(1.0f, 1.5f, 2.0f));
  e.setEmpty();
  e.getBox().reset();
  e.calcBox(m);  // an empty element keeps its box
  EXPECT_TRUE(e.getBox().isEmpty());
}

TEST(ClusterSet, FindCreatesOneLevelPerCall) {
  ClusterSet root(1, 1, nullptr);
  // The wanted mask is 37. The first call adds only the lowest missing bit, 1 to 5, and the second
  // goes on from there to 37, so a caller must repeat the call until the mask is reached.
  ClusterSet* a = root.find(1 | 4 | 32, true);
  EXPECT_EQ(a->mask, 5);
  EXPECT_NE(dynamic_cast<ByTxtMapParams*>(a->params.get()), nullptr);
  ClusterSet* b = root.find(1 | 4 | 32, true);
  EXPECT_EQ(b->mask, 37);
  EXPECT_EQ(b->parent, a);
  EXPECT_NE(dynamic_cast<ByPCloudParams*>(b->params.get()), nullptr);
  EXPECT_EQ(root.find(1 | 4 | 32, false), b);
  // Without the create flag the search returns the deepest set that exists on the way. No set
  // holds bit 64, so the root itself comes back.
  EXPECT_EQ(root.find(65, false), &root);
  ClusterSet fresh;
  EXPECT_EQ(fresh.find(0xFF, true), &fresh);
}

TEST(Cluster, MembershipOnBothSides) {
  ClusterSet root(1, 1, nullptr);
  ClusterSet* last = &root;
  // Seven calls take the mask through 3, 7, 15 and so on up to 255, each starting at the set found
  // before.
  for (int bit = 2; bit <= 128; bit <<= 1) last = last->find(0xFF, true);
  ASSERT_EQ(last->mask, 255);
  TestElement e(0), f(1);
  Cluster* k = last->addCluster(nullptr);
  k->addElement(&e);
  EXPECT_EQ(e.getCluster(255), k);
  EXPECT_TRUE(e.isInSets(128));
  Cluster* other = last->addCluster(nullptr);
  e.removeCluster(other);  // not the stored one: nothing changes
  EXPECT_EQ(e.getCluster(255), k);
  e.clearCluster(255);
  EXPECT_EQ(e.getCluster(255), nullptr);
  EXPECT_EQ(k->size(), 0);  // a cluster never lists an element that does not name it
  k->addElement(&f);
  // Removal through the cluster edits only its list, whereas clearCluster above updated both
  // sides. Code that uses removeElement must deal with the slot of the element itself.
  EXPECT_TRUE(k->removeElement(&f));
  EXPECT_TRUE(f.isInCluster(k));  // the slot stays
  EXPECT_EQ(k->size(), 0);
}

// Elements and clusters may die in either order without anyone keeping a
// pointer to the other (the sanitizer build checks the accesses).
TEST(Cluster, DestroyingEitherSideLeavesNoDanglingPointer) {
  ClusterSet root(1, 1, nullptr);
  Cluster* k = root.addCluster(nullptr);
  auto a = std::make_unique<TestElement>(0);
  auto b = std::make_unique<TestElement>(1);
  k->addElement(a.get());
  k->addElement(b.get());
  a.reset();  // an element goes: only it leaves the cluster
  ASSERT_EQ(k->size(), 1);
  EXPECT_EQ(k->elements[0], b.get());

  auto c = std::make_unique<TestElement>(2);
  k->addElement(c.get());
  // Now c is missing from the list of k but still points to it. Clearing by walking that list
  // alone would leave c with a pointer to a destroyed cluster.
  k->removeElement(c.get());  // c still names k
  root.clearClusters();       // k goes: its members and c forget it
  EXPECT_EQ(b->getCluster(1), nullptr);
  EXPECT_EQ(c->getCluster(1), nullptr);
  c.reset();
  b.reset();

  // Cells that move while a cluster lists them are followed to their new place.
  VoroData d;
  d.setNumCells(2);
  Cluster* m = root.addCluster(nullptr);
  m->addElement(d.getCell(0));
  m->addElement(d.getCell(1));
  d.setNumCells(64);  // reallocates
  ASSERT_EQ(m->size(), 2);
  // getCell is asked again here because pointers taken before the growth no longer refer to the
  // cells.
  EXPECT_EQ(m->elements[0], d.getCell(0));
  EXPECT_EQ(m->elements[1], d.getCell(1));
  d.clearCells();
  EXPECT_EQ(m->size(), 0);

  // Resetting the elements leaves clusters and elements apart.
  VoroData cells;
  cells.setNumCells(3);
  Cluster* n = root.addCluster(nullptr);
  for (int i = 0; i < 3; ++i) n->addElement(cells.getCell(i));
  root.clearElements();
  EXPECT_EQ(n->size(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cells.getCell(i)->getCluster(1), nullptr);
  root.clearClusters();
}

TEST(ClusterSet, SmoothBordersNeighbourCases) {
  // X holds the element under test and four fillers, Y and Z hold the others.
  struct Case {
    const char* pattern;  // per neighbour: Y, Z, X or '-' (missing)
    bool moves;
  };
  // Y takes the element with three neighbours of four, and also with two when one is missing and
  // one is in X. Two missing neighbours, or a single one in a third cluster, keep it in X.
  const Case cases[] = {{"YYYX", true}, {"Y-YX", true}, {"--YY", false}, {"YZYY", false}};
  for (const Case& c : cases) {
    ClusterSet set(1, 1, nullptr);
    Cluster* x = set.addCluster(nullptr);
    Cluster* y = set.addCluster(nullptr);
    Cluster* z = set.addCluster(nullptr);
    std::vector<std::unique_ptr<TestElement>> els;
    for (int i = 0; i < 8; ++i) els.push_back(std::make_unique<TestElement>(i));
    TestElement& e = *els[0];
    x->addElement(&e);
    // The fillers have no neighbours and must stay where they are, so X goes from 5 to 4 exactly
    // when the tested element leaves.
    for (int i = 1; i <= 4; ++i) x->addElement(els[i].get());
    y->addElement(els[5].get());
    z->addElement(els[6].get());
    for (const char* p = c.pattern; *p; ++p) {
      switch (*p) {
        case 'Y': e.neighbours.push_back(els[5].get()); break;
        case 'Z': e.neighbours.push_back(els[6].get()); break;
        case 'X': e.neighbours.push_back(els[1].get()); break;
        default: e.neighbours.push_back(nullptr); break;
      }
    }
    set.smoothBorders(1);
    EXPECT_EQ(e.getCluster(1), c.moves ? y : x) << c.pattern;
    EXPECT_EQ(x->size(), c.moves ? 4 : 5) << c.pattern;
    set.clearClusters();
  }
}

TEST(ClusterSet, CopyKeepsParentLinksAndElementPointers) {
  ClusterSet root(1, 1, nullptr);
  TestElement e(0), f(1);
  Cluster* a = root.addCluster(nullptr);
  // The parent lies in the same set, so the copy has to point to its own first cluster. A pointer
  // copied as it stands would still lead into root.
  Cluster* b = root.addCluster(a);
  a->addElement(&e);
  b->addElement(&f);
  ClusterSet* child = root.find(1 | 8, true);
  child->addCluster(nullptr)->assignElements(*a);
  ClusterSet copy;
  copy.copyFrom(root);
  ASSERT_EQ(copy.clusters.size(), 2u);
  EXPECT_EQ(copy.clusters.back().parent, &copy.clusters.front());
  EXPECT_EQ(copy.clusters.front().elements[0], &e);
  EXPECT_EQ(e.getCluster(1), a);  // not registered until re-bound
  ASSERT_EQ(copy.children.size(), 1u);
  EXPECT_EQ(copy.children.begin()->second.parent, &copy);
  EXPECT_EQ(copy.children.begin()->second.mask, 9);
  EXPECT_NE(dynamic_cast<ByRadialParams*>(copy.children.begin()->second.params.get()), nullptr);
  copy.clear();
  root.clear();
}

TEST(ClusterParams, SameParameterRules) {
  ByHalfParams h;
  h.count = 10;
  h.variation = 30;
  h.bias = 0.5f;
  h.computePasses();
  // 30 percent of 10 gives 3 random passes. 5 percent would be only 0.5 and still gives one pass,
  // while a variation of 0 gives none.
  EXPECT_EQ(h.randomPasses, 3);
  EXPECT_EQ(h.orderedPasses, 3);
  h.variation = 5;
  h.computePasses();
  EXPECT_EQ(h.randomPasses, 1);
  h.variation = 0;
  h.computePasses();
  EXPECT_EQ(h.randomPasses, 0);

  ByHalfParams a, b;
  // The centre counts only when there is a bias: at 0 two different centres compare equal, at 0.5
  // they do not.
  a.bias = b.bias = 0.0f;
  a.center = Point3(1, 2, 3);
  EXPECT_TRUE(a.sameParams(b));
  a.bias = b.bias = 0.5f;
  EXPECT_FALSE(a.sameParams(b));

  ByRadialParams r1, r2;
  // For radial clusters a different bias and centre do not make the parameters differ.
  r1.bias = 0.3f;
  r1.center = Point3(5, 5, 5);
  EXPECT_TRUE(r1.sameParams(r2));
  r1.strength = clampClusterStrength(0.0f);
  EXPECT_FLOAT_EQ(r1.strength, 0.02f);

  ByTxtMapParams t, fresh;
  fresh.threshold = 0.5f;
  t.copyFrom(fresh);
  EXPECT_TRUE(t.sameParams(fresh));
  // After a reset the stored threshold matches none of the tried values, so the comparison reports
  // a change even for settings that were equal before.
  t.reset();
  for (float th : {0.01f, 0.5f, 0.99f}) {
    fresh.threshold = th;
    EXPECT_FALSE(t.sameParams(fresh));
  }

  ByDebrisParams d1, d2;
  // Only the seed differs here, and debris parameters ignore it when they are compared.
  d1.seed = 4;
  d1.layerCount = d2.layerCount = 2;
  EXPECT_TRUE(d1.sameParams(d2));
  ByCrumbParams c1(1, 1, 2), c2(1, 1, 2), c3(2, 1, 2);
  EXPECT_FALSE(c1.differs(c2));
  EXPECT_TRUE(c1.differs(c3));

  // Bit 2 has a level in the set tree but no parameters, 3 is two bits at once, and 256 lies
  // beyond the last level, 128.
  for (unsigned bit : {1u, 2u, 3u, 256u}) EXPECT_EQ(makeClusterParams(bit), nullptr);
  // The reset goes through the base reference and must still restore the radial values, among them
  // a bias of -2 and a seed of -1.
  ClusterParams& base = r2;
  base.count = 3;
  base.reset();
  EXPECT_EQ(r2.count, 0);
  EXPECT_FLOAT_EQ(r2.bias, -2.0f);
  EXPECT_EQ(r2.seed, -1);
}
