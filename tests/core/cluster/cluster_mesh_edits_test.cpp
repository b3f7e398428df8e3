// The edits of a clustering result mesh that walk its faces to their
// clusters: preview colours, debris removal and scaling.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "IQVShatter.h"
#include "cluster/cluster_colors.h"
#include "cluster/cluster_scaling.h"
#include "cluster/debris_removal.h"
#include "cluster_fixture.h"
#include "mesh/shatter_face_data.h"
#include "support/engine_state_access.h"
#include "support/mesh_checker.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using namespace qvtest;
namespace Api = Quarvex::IQVShatter;

namespace {

// The mask under which the tests look up an element's cluster. It has to match the sets that
// onePerElement fills, or getCluster(kSet) would not lead to their clusters.
constexpr int kSet = CLUSTER_SET_ROOT | CLUSTER_SET_TEXTURE_MAP;

// Flag callback for onePerElement that gives zero flags, so no cluster starts out as debris.
std::uint32_t none(int) { return 0; }

// Mean of the distinct vertices of each element's faces.
std::map<int, Point3> centroids(const QVMesh& m) {
  // A set holds a vertex once however many faces of the element use it. A plain sum over face
  // corners would weigh a vertex of five faces five times and pull the mean towards it.
  std::map<int, std::set<int>> verts;
  for (const QVFace& f : m.faces)
    for (int k = 0; k < 3; ++k) verts[faceElement(f)].insert(f.v[k]);
  std::map<int, Point3> out;
  for (const auto& [e, vs] : verts) {
    Point3 c(0, 0, 0);
    for (int v : vs) c += m.verts[static_cast<std::size_t>(v)].pos;
    // The division is by at least one, because an element gets an entry only when a vertex is
    // inserted for it.
    out[e] = c / static_cast<float>(vs.size());
  }
  return out;
}

// Equal ends mean an empty range, so the answer is true when the element has at least one face of
// side -1.
bool touchesSurface(ShatterElement& e) {
  const auto r = e.getFacesOfSide(-1);
  return r.first != r.second;
}

}  // namespace

TEST(ClusterColors, LightColoursThatRepeatPerSeed) {
  Api::Handle a = fracturedBox(), b = fracturedBox();
  ClusterSet& sa = onePerElement(a, none);
  ClusterSet& sb = onePerElement(b, none);
  sa.clusters.front().color = QVColor(0.1f, 0.2f, 0.3f, 0.4f);  // exactly 0.1: assigned already
  QVMesh ma = fragmentMeshOf(a), mb = fragmentMeshOf(b);
  colorClusters(&sa, kSet, latticeOf(a), ma, 42);
  colorClusters(&sb, kSet, latticeOf(b), mb, 42);
  EXPECT_EQ(sa.clusters.front().color.x, 0.1f);
  EXPECT_EQ(sa.clusters.front().color.w, 0.4f);
  // Starts on the first cluster and is advanced at the top of the loop body, so it keeps step with
  // ia, which starts on the second. The first pair is left out because only sa was given a colour
  // there; the later clusters must still match.
  auto ib = sb.clusters.begin();
  for (auto ia = std::next(sa.clusters.begin()); ia != sa.clusters.end(); ++ia) {
    ++ib;
    for (float c : {ia->color.x, ia->color.y, ia->color.z}) {
      EXPECT_GE(c, 0.15f);
      EXPECT_LE(c, 0.85f);
    }
    EXPECT_EQ(ia->color.w, 1.0f);
    EXPECT_EQ(ia->color.x, ib->color.x);
    EXPECT_EQ(ia->color.z, ib->color.z);
  }
  const QVMap<QVColor>& map = ma.colorMaps.at(0);
  EXPECT_EQ(map.name, kClusterColorChannelName);
  // These two counts are asserted, not just expected, because the loop below indexes the map's
  // faces by mesh face and its vertices by mesh vertex.
  ASSERT_EQ(map.getNumFaces(), ma.getNumFaces());
  ASSERT_EQ(map.getNumVerts(), ma.getNumVerts());
  for (int i = 0; i < ma.getNumFaces(); ++i) {
    const QVFace& f = ma.faces[static_cast<std::size_t>(i)];
    // The channel uses the mesh's own vertex indices, which is what lets the colour lookup below
    // take f.v[0] directly.
    EXPECT_EQ(map.faces[static_cast<std::size_t>(i)], f.v);
    const auto* c = static_cast<const Cluster*>(latticeOf(a).getElement(faceElement(f))->getCluster(kSet));
    EXPECT_EQ(map.verts[static_cast<std::size_t>(f.v[0])].y, c->color.y);
  }
  EXPECT_TRUE(ma.flags & kMeshColorMaps);
  EXPECT_TRUE(checkMesh(ma).empty());
}

TEST(ClusterColors, EmptySetAndForeignFacesStillGiveAWholeChannel) {
  Api::Handle h = fracturedBox();
  QVMesh m = fragmentMeshOf(h);
  QVMap<QVColor>& old = m.colorMaps[0];
  old.name = "colormap_0";
  // Two colours and no faces make a channel that does not fit the mesh. The edit has to bring it
  // up to the mesh's counts and still keep the colours already in it.
  old.verts.assign(2, QVColor(0.9f, 0.9f, 0.9f, 1.0f));
  // A face from outside the stage: no shatter data.
  const int spare = m.getNumVerts();
  m.verts.resize(m.verts.size() + 3);
  m.addFace(spare, spare + 1, spare + 2, 0);
  m.faces.back().data.reset();
  // Holds no clusters, so there is no colour to hand out for any face.
  ClusterSet empty(4, 5, nullptr);
  colorClusters(&empty, kSet, latticeOf(h), m, 1);
  const QVMap<QVColor>& map = m.colorMaps.at(0);
  EXPECT_EQ(map.name, kClusterColorChannelName);
  EXPECT_EQ(map.getNumFaces(), m.getNumFaces());
  EXPECT_EQ(map.getNumVerts(), m.getNumVerts());
  EXPECT_EQ(map.faces.back(), m.faces.back().v);
  EXPECT_EQ(map.verts[0].x, 0.9f);  // no cluster in the set: the old colour stays
  EXPECT_TRUE(m.flags & kMeshColorMaps);
}

TEST(DebrisRemoval, TinyMeansOneElementStrictlyBelowTheThreshold) {
  const QVBBox input(Point3(0, 0, 0), Point3(10, 2, 3));
  // The threshold is the volume of the input box times 0.0001: 10 * 2 * 3 = 60 gives 0.006.
  EXPECT_FLOAT_EQ(tinyDebrisThreshold(input), 10.0f * 0.0001f * 2.0f * 3.0f);
  // A box without extent on one axis gives a threshold of 0. No volume is strictly below that, so
  // nothing counts as tiny.
  EXPECT_EQ(tinyDebrisThreshold(QVBBox(Point3(0, 0, 0), Point3(10, 0, 3))), 0.0f);
  const float thr = tinyDebrisThreshold(input);

  Api::Handle h = fracturedBox();
  Lattice& l = latticeOf(h);
  // Debris everywhere; element 0 exactly at the threshold, 1 just below, 2
  // and 3 below but together in one cluster.
  ClusterSet& set = onePerElement(h, [](int) { return CLUSTER_DEBRIS; });
  // Gives the element a box of volume * 1 * 1, so its box volume is exactly the number passed. The
  // faces in the mesh stay as they are; the size test must therefore go by the element's box.
  const auto sized = [&](int id, float volume) { l.getElement(id)->getBox().set(Point3(0, 0, 0), Point3(volume, 1.0f, 1.0f));
  };
  sized(0, thr);
  // The largest float below the threshold. Together with element 0 at the threshold itself it
  // tells a strict comparison from one that includes equality.
  sized(1, std::nextafter(thr, 0.0f));
  // About 0.003 against 0.006, so a test of single elements would drop both 2 and 3. Sharing a
  // cluster has to keep them.
  sized(2, thr / 2);
  sized(3, thr / 2);
  for (int id = 4; id < l.getNumElements(); ++id) sized(id, 1.0f);
  Cluster* pair = static_cast<Cluster*>(l.getElement(2)->getCluster(kSet));
  static_cast<Cluster*>(l.getElement(3)->getCluster(kSet))->mergeInto(*pair);
  QVMesh m = fragmentMeshOf(h);
  removeTinyDebris(kSet, l, m, input);
  std::set<int> left;
  for (const QVFace& f : m.faces) left.insert(faceElement(f));
  EXPECT_TRUE(left.count(0));
  EXPECT_FALSE(left.count(1));
  EXPECT_TRUE(left.count(2) && left.count(3));
  // Removal takes the faces out of the mesh, but the cluster stays in the set and carries the
  // mark. The single scaling test below relies on that mark to leave such clusters alone.
  EXPECT_TRUE(static_cast<Cluster*>(l.getElement(1)->getCluster(kSet))->hasFlags(CLUSTER_TINY_DEBRIS));
  EXPECT_FALSE(static_cast<Cluster*>(l.getElement(0)->getCluster(kSet))->hasFlags(CLUSTER_TINY_DEBRIS));
  EXPECT_TRUE(checkMesh(m).empty());
  (void)set;
}

TEST(DebrisRemoval, OnlyAChainWithADebrisSourceRemovesAnything) {
  Api::Handle h = fracturedBox();
  QVShatter& e = *h;
  const QVMesh before = fragmentMeshOf(h);
  // Odd ids are debris and even ids are not. There is debris to find, so a refusal below comes
  // from the mask and not from a lack of flagged clusters.
  ClusterSet& set = onePerElement(h, [](int id) { return id % 2 ? CLUSTER_DEBRIS : 0u; });
  (void)set;
  QVMesh m = before;
  // The map method without black as debris (its default) is no source.
  EXPECT_FALSE(e.removeDebris(0, kSet, m));
  EXPECT_TRUE(sameMesh(m, before));
  EXPECT_FALSE(e.removeDebris(0, CLUSTER_SET_ROOT | CLUSTER_SET_RADIAL, m));
  EXPECT_TRUE(Api::IQVCluster::RemoveDebris(h, 0));
}

TEST(DebrisRemoval, RestoreAfterRemoveGivesTheSavedMeshBack) {
  Api::Handle h = fracturedBox();
  // Unlike kSet, this mask contains a debris source, so removal is allowed to act on the set.
  const int mask = CLUSTER_SET_ROOT | CLUSTER_SET_DEBRIS;
  ClusterSet& set = *rootOf(h).find(mask, true);
  Lattice& l = latticeOf(h);
  for (int i = 0; i < l.getNumElements(); ++i) {
    Cluster* c = set.addCluster(nullptr);
    c->addElement(l.getElement(i));
    if (i % 3 == 0) c->flags |= CLUSTER_DEBRIS;
  }
  ClusterState& cs = EngineStateAccess::cluster(*h);
  cs.savedClusterMesh = fragmentMeshOf(h);
  cs.clusterBaseMesh = fragmentMeshOf(h);
  // No modify pass runs in this test, so the chain is set by hand. RemoveDebris takes no mask and
  // has to learn from here which set to walk, so this must come before the call.
  EngineStateAccess::pass(*h).chainBits = mask;
  EXPECT_TRUE(Api::IQVCluster::RemoveDebris(h, 0));
  EXPECT_LT(cs.clusterBaseMesh.getNumFaces(), cs.savedClusterMesh.getNumFaces());
  for (const QVFace& f : cs.clusterBaseMesh.faces) EXPECT_NE(faceElement(f) % 3, 0);
  EXPECT_TRUE(checkMesh(cs.clusterBaseMesh).empty());
  const QVMesh removed = cs.clusterBaseMesh;
  // The result is true although no face goes, so it does not tell whether the mesh changed.
  EXPECT_TRUE(Api::IQVCluster::RemoveDebris(h, 0));  // nothing left to remove
  EXPECT_TRUE(sameMesh(cs.clusterBaseMesh, removed));
  Api::IQVCluster::RestoreDebris(h);
  EXPECT_TRUE(sameMesh(cs.clusterBaseMesh, cs.savedClusterMesh, true));
  EXPECT_EQ(cs.clusterBaseMesh.flags, cs.savedClusterMesh.flags);
}

TEST(ClusterScaling, PreviewScaleHalvesDistancesToEachCentroid) {
  Api::Handle h = fracturedBox();
  ClusterSet& set = onePerElement(h, none);
  QVMesh m = fragmentMeshOf(h);
  const auto before = centroids(m);
  const QVMesh original = m;
  // The last two arguments are the single scale and the preview scale, and 1 leaves sizes as they
  // are. With one element per cluster the cluster's centre is the element's centroid: a vertex 4
  // units away ends 2 units away.
  scaleClusters(set, kSet, latticeOf(h), m, 1.0f, 0.5f);
  for (const QVFace& f : m.faces)
    for (int k = 0; k < 3; ++k) {
      const Point3 c = before.at(faceElement(f));
      const float d0 = (original.verts[static_cast<std::size_t>(f.v[k])].pos - c).Length();
      const float d1 = (m.verts[static_cast<std::size_t>(f.v[k])].pos - c).Length();
      EXPECT_NEAR(d1, d0 * 0.5f, 1e-5f);
    }
}

TEST(ClusterScaling, SingleScaleShrinksOnlyInnerDebris) {
  FractureSettings s;
  s.cells = 150;
  Api::Handle h = fracturedBox(s);
  Lattice& l = latticeOf(h);
  ClusterSet& set = onePerElement(h, [](int) { return CLUSTER_DEBRIS; });
  // Every other element stays whole; one inner debris element was removed as tiny.
  int inner = 0, tinyId = -1;
  for (Cluster& c : set.clusters) {
    // This has to precede the debris check below, so that odd ids are out before inner debris is
    // counted.
    if (c.elements.front()->getId() % 2) c.flags = 0;
    if (!touchesSurface(*c.elements.front()) && c.hasFlags(CLUSTER_DEBRIS)) {
      if (tinyId < 0) {
        // The first inner debris element takes the tiny mark and is not counted, so inner holds
        // just those that are expected to shrink.
        tinyId = c.elements.front()->getId();
        c.flags |= CLUSTER_TINY_DEBRIS;
      } else {
        ++inner;
      }
    }
  }
  ASSERT_GT(inner, 0);
  QVMesh m = fragmentMeshOf(h);
  const QVMesh original = m;
  const auto before = centroids(m);
  scaleClusters(set, kSet, l, m, 0.5f, 1.0f);
  int shrunk = 0;
  for (const QVFace& f : m.faces) {
    ShatterElement& e = *l.getElement(faceElement(f));
    const auto* c = static_cast<const Cluster*>(e.getCluster(kSet));
    // The rule under test: debris, not marked tiny, and without a face on the surface. Corners of
    // other elements must keep their exact positions.
    const bool shrinks = c->hasFlags(CLUSTER_DEBRIS) && !c->hasFlags(CLUSTER_TINY_DEBRIS) && !touchesSurface(e);
    for (int k = 0; k < 3; ++k) {
      const Point3 p0 = original.verts[static_cast<std::size_t>(f.v[k])].pos;
      const Point3 p1 = m.verts[static_cast<std::size_t>(f.v[k])].pos;
      if (!shrinks) {
        EXPECT_EQ(p0, p1);
        continue;
      }
      const Point3 centre = before.at(e.getId());
      const float ratio = (p1 - centre).Length() / (p0 - centre).Length();
      // Only a range is required, from the given scale up to no change: a vertex 2 units from the
      // centre may end anywhere from 1 to 2 units away.
      EXPECT_GE(ratio, 0.5f - 1e-5f);
      EXPECT_LE(ratio, 1.0f + 1e-5f);
      // Counts the face corners compared, so the final check fails if the loop met no element that
      // should shrink.
      ++shrunk;
    }
  }
  EXPECT_GT(shrunk, 0);
}

// Clusters scale side by side on all workers unless they share a vertex;
// then one after another in the set's order, the shared vertex moving twice.
// Both give what one thread gives.
TEST(ClusterScaling, SharedVerticesMoveOnceForEachClusterOnOneThreadAndOnAll) {
  FractureSettings s;
  s.cells = 150;
  Api::Handle h = fracturedBox(s);
  Lattice& l = latticeOf(h);
  ClusterSet& set = onePerElement(h, none);
  const QVMesh base = fragmentMeshOf(h);
  // A face of element 1 takes a corner of element 0.
  QVMesh shared = base;
  // Here from is a vertex index of element 0, while to is a face index of element 1.
  int from = -1, to = -1;
  for (std::size_t f = 0; f < shared.faces.size() && (from < 0 || to < 0); ++f) {
    if (faceElement(shared.faces[f]) == 0 && from < 0) from = shared.faces[f].v[0];
    if (faceElement(shared.faces[f]) == 1 && to < 0) to = static_cast<int>(f);
  }
  ASSERT_GE(from, 0);
  ASSERT_GE(to, 0);
  shared.faces[static_cast<std::size_t>(to)].v[0] = from;
  // The cast makes both list entries const pointers; base is const and shared is not, and the
  // list's type could not be deduced from a mix.
  for (const QVMesh* input : {&base, static_cast<const QVMesh*>(&shared)}) {
    SCOPED_TRACE(input == &base ? "disjoint" : "shared");
    QVMesh one = *input, all = *input;
    {
      // Lives only to the end of this block, so the second call runs on the workers again.
      SerialLoops serial;
      scaleClusters(set, kSet, l, one, 1.0f, 0.5f);
    }
    scaleClusters(set, kSet, l, all, 1.0f, 0.5f);
    EXPECT_TRUE(sameMesh(one, all));
    // Element by element in the set's order, each vertex once in index order.
    QVMesh expected = *input;
    // Positions are updated in place, so a later cluster sees a shared vertex where the earlier
    // one left it. With centres 0 and 10, a vertex at 4 goes to 2 and then 6; in the other order
    // it goes to 7 and then 3.5.
    for (const Cluster& c : set.clusters) {
      const int id = c.elements.front()->getId();
      std::set<int> verts;
      for (const QVFace& f : expected.faces)
        if (faceElement(f) == id) verts.insert(f.v.begin(), f.v.end());
      Point3 centre(0, 0, 0);
      // Float sums depend on the order of their terms, so the ascending order of the set matters
      // for the comparison.
      for (int v : verts) centre += expected.verts[static_cast<std::size_t>(v)].pos;
      centre = centre / static_cast<float>(verts.size());
      for (int v : verts) {
        Point3& p = expected.verts[static_cast<std::size_t>(v)].pos;
        p = (p - centre) * 0.5f + centre;
      }
    }
    EXPECT_TRUE(sameMesh(one, expected));
  }
}

// Faces from outside the stage, and faces whose element has no cluster in the
// set, are left alone by every edit.
TEST(ClusterMeshEdits, FacesWithoutAClusterAreSkipped) {
  Api::Handle h = fracturedBox();
  Lattice& l = latticeOf(h);
  ClusterSet& set = onePerElement(h, [](int) { return CLUSTER_DEBRIS; });
  // Element 0 leaves the set; one extra face carries no shatter data.
  set.clusters.remove_if([&](const Cluster& c) { return c.elements.front() == l.getElement(0); });
  QVMesh base = fragmentMeshOf(h);
  const int spare = base.getNumVerts();
  base.verts.emplace_back(Point3(5, 5, 5));
  base.verts.emplace_back(Point3(6, 5, 5));
  base.verts.emplace_back(Point3(5, 6, 5));
  base.addFace(spare, spare + 1, spare + 2, 0);
  base.faces.back().data.reset();
  // Counts the faces without shatter data and the faces of element 0. The two must not overlap,
  // since their sum is compared with the face count below; faceElement therefore has to give
  // something other than 0 for a face without data.
  const auto kept = [&](const QVMesh& m) {
    int foreign = 0, orphan = 0;
    for (const QVFace& f : m.faces) {
      foreign += shatterData(f) == nullptr ? 1 : 0;
      orphan += faceElement(f) == 0 ? 1 : 0;
    }
    return std::make_pair(foreign, orphan);
  };
  const auto before = kept(base);
  ASSERT_EQ(before.first, 1);
  ASSERT_GT(before.second, 0);

  QVMesh removed = base;
  removeAllDebris(kSet, l, removed);
  EXPECT_EQ(kept(removed), before);
  // All clusters left in the set are debris, so exactly the faces without a cluster remain.
  EXPECT_EQ(removed.getNumFaces(), before.first + before.second);

  QVMesh scaled = base;
  scaleClusters(set, kSet, l, scaled, 1.0f, 0.5f);
  for (std::size_t f = 0; f < base.faces.size(); ++f) {
    // Shatter data is tested first, so a face without it is compared and not skipped. Faces of
    // elements that still have a cluster were scaled and are passed over.
    if (shatterData(base.faces[f]) && faceElement(base.faces[f]) != 0) continue;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(scaled.verts[static_cast<std::size_t>(base.faces[f].v[k])].pos,
                base.verts[static_cast<std::size_t>(base.faces[f].v[k])].pos);
  }
}
