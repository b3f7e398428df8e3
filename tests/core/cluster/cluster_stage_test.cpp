// The clustering stage through the modify pass: its full run, the later steps
// alone inside the chain's validity, and what a failing run leaves behind.
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IQVShatter.h"
#include "QVExceptions.h"
#include "QVParamIds.h"
#include "cluster_fixture.h"
#include "host/interface.h"
#include "host/mesh.h"
#include "mesh/shatter_face_data.h"
#include "support/engine_state_access.h"
#include "support/mesh_checker.h"
#include "support/serial_parallel.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
using namespace qvtest;
namespace Api = Quarvex::IQVShatter;
namespace Id = Quarvex::IQVShatter::ParamId;

namespace {

void setInt(Api::Handle& h, int id, int value) {
  Interval v = FOREVER;
  Api::IQVParams::setParam<int>(h, id, 0, value, v, 0);
}

// A fractured box with clustering switched on (every method off) and glue on.
Api::Handle clusteringBox() {
  Api::Handle h = fracturedBox();
  setInt(h, Id::clusters_go, 1);
  setInt(h, Id::mesh_glue, 1);
  return h;
}

bool modifyAt(Api::Handle& h, TimeValue t = 0) {
  Interval valid = FOREVER;
  return Api::Modify(h, t, valid);
}

std::set<int> elementsOf(const QVMesh& m) {
  std::set<int> out;
  for (const QVFace& f : m.faces) out.insert(faceElement(f));
  return out;
}

}  // namespace

TEST(ClusterStage, EveryMethodOffGluesTheRootSetIntoOnePiece) {
  Api::Handle h = clusteringBox();
  host::ClearPromptHistory();
  ASSERT_TRUE(modifyAt(h));
  EXPECT_EQ(h->passState().stage, 3);
  EXPECT_EQ(h->passState().finalMesh, &h->clusterState().clusterMesh);
  EXPECT_EQ(h->passState().chainBits, CLUSTER_SET_ROOT);
  EXPECT_EQ(host::PromptStack().back(), L"Fragment and Clustering is done.");
  const ClusterState& cs = h->clusterState();
  EXPECT_TRUE(checkMesh(cs.clusterMesh).empty());
  // Welding the seams keeps the box's creases and corners where they were.
  EXPECT_NEAR(signedVolume(cs.clusterMesh), 1.0, 1e-5);
  // Glued: no face between two fragments is left.
  for (const QVFace& f : cs.clusterMesh.faces) EXPECT_LT(faceSide(f), 0);
  Mesh out;
  EXPECT_TRUE(Api::GetFinalMesh(h, out));
  EXPECT_EQ(out.getNumFaces(), cs.clusterMesh.getNumFaces());
}

TEST(ClusterStage, DamagedGroupsLoseTheirFacesWithoutUseDamage) {
  Api::Handle h = clusteringBox();
  ASSERT_TRUE(modifyAt(h));
  // The damage result by hand: two intact groups and a damaged one.
  QVShatter& e = *h;
  Lattice& l = latticeOf(h);
  ClusterSet& damage = *rootOf(h).find(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE, true);
  damage.clear();
  Cluster* groups[3] = {damage.addCluster(nullptr), damage.addCluster(nullptr), damage.addCluster(nullptr)};
  groups[2]->flags |= CLUSTER_DAMAGED;
  for (int i = 0; i < l.getNumElements(); ++i)
    if (!l.getElement(i)->isEmpty()) groups[i % 3]->addElement(l.getElement(i));
  EngineStateAccess::pass(e).chainBits = CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE;
  EngineStateAccess::damage(e).dmTotalValid = FOREVER;
  setInt(h, Id::damage_go, 1);
  Api::IQVCluster::InvalidateClAll(h);
  Interval valid = FOREVER;
  ASSERT_TRUE(e.cluster(0, valid));
  const QVMesh& m = h->clusterState().clusterMesh;
  EXPECT_EQ(h->passState().chainBits, CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE);
  for (int id : elementsOf(m)) EXPECT_NE(id % 3, 2) << id;
  EXPECT_FALSE(elementsOf(m).empty());
  EXPECT_TRUE(checkMesh(m).empty());  // the two intact groups, each glued closed
}

TEST(ClusterStage, ColourInvalidationRedoesOnlyTheColours) {
  Api::Handle h = clusteringBox();
  setInt(h, Id::clusters_preview_color, 1);
  ASSERT_TRUE(modifyAt(h));
  ClusterState& cs = EngineStateAccess::cluster(*h);
  ASSERT_TRUE(cs.clusterMesh.flags & kMeshColorMaps);
  const QVMesh result = cs.clusterMesh;
  // A base the later steps would show if they ran again.
  cs.clusterBaseMesh.verts[0].pos = Point3(50.0f, 50.0f, 50.0f);
  setInt(h, Id::clusters_preview_color, 0);
  Api::IQVCluster::InvalidateClColor(h);
  ASSERT_TRUE(modifyAt(h));
  EXPECT_FALSE(cs.clusterMesh.flags & kMeshColorMaps);
  EXPECT_TRUE(sameMesh(cs.clusterMesh, result));
  // The STR steps restart from the base.
  Api::IQVCluster::InvalidateClSTR(h);
  ASSERT_TRUE(modifyAt(h));
  EXPECT_FALSE(sameMesh(cs.clusterMesh, result));
}

TEST(ClusterStage, AFailedRunLeavesCompleteDataAndStaleIntervals) {
  Api::Handle h = clusteringBox();
  ASSERT_TRUE(modifyAt(h));
  const QVMesh complete = h->clusterState().clusterMesh;
  const std::vector<std::wstring> prompts = host::PromptStack();
  struct Case {
    int id;
    bool missingValue;  // else Esc stops the radial method
  };
  for (const Case& c : {Case{Id::clusters_single_tessellate, true}, Case{Id::clusters_by_radial_count, false}}) {
    Api::IQVCluster::InvalidateClAll(h);
    if (c.missingValue) {
      h->setValidInterval<int>(c.id, Interval(100, 200));
      EXPECT_THROW(modifyAt(h), InvalidParamException);
      h->setValidInterval<int>(c.id, FOREVER);
    } else {
      setInt(h, c.id, 1);
      h->cancellation().setPoll([] { return true; });
      EXPECT_THROW(modifyAt(h), CancelClusteringException);
      h->cancellation().setPoll({});
      setInt(h, c.id, 0);
    }
    EXPECT_EQ(host::PromptStack(), prompts);
    const ClusterState& cs = h->clusterState();
    for (const Interval* i : {&cs.clAllValid, &cs.clColorValid, &cs.clMaterialValid, &cs.clSTRValid})
      EXPECT_FALSE(i->InInterval(0));
    EXPECT_TRUE(sameMesh(cs.clusterMesh, complete));
    EXPECT_EQ(h->passState().finalMesh, &h->inputState().inputMesh);
    Mesh out;
    EXPECT_TRUE(Api::GetFinalMesh(h, out));
    EXPECT_EQ(out.getNumFaces(), h->inputState().inputMesh.getNumFaces());
  }
  ASSERT_TRUE(modifyAt(h));
  EXPECT_EQ(h->passState().stage, 3);
}

TEST(ClusterStage, SerialAndParallelRunsAgree) {
  Api::Handle a = clusteringBox(), b = clusteringBox();
  setInt(a, Id::clusters_preview_scale, 50);
  setInt(b, Id::clusters_preview_scale, 50);
  ASSERT_TRUE(modifyAt(a));
  {
    SerialLoops serial;
    ASSERT_TRUE(modifyAt(b));
  }
  EXPECT_TRUE(sameMesh(a->clusterState().clusterMesh, b->clusterState().clusterMesh));
}

TEST(ClusterStage, ClusteringAfterDamageStartsFromTheDamageGroups) {
  Api::Handle h = clusteringBox();
  Api::IQVDamage::InitDamageParams(h, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, Id::damage_random, 0, 40.0f, v, 0);
  setInt(h, Id::clusters_use_damage, 0);
  host::ClearPromptHistory();
  ASSERT_TRUE(modifyAt(h));
  EXPECT_EQ(h->passState().stage, 3);
  EXPECT_EQ(h->passState().chainBits, CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE);
  EXPECT_EQ(host::PromptStack().back(), L"Fragment, Damage and Clustering is done.");
  // Without use-damage the damaged groups have no faces left.
  Lattice& l = latticeOf(h);
  const ClusterSet* damage = rootOf(h).find(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE, false);
  ASSERT_EQ(damage->mask, static_cast<int>(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE));
  int damaged = 0;
  for (int id : elementsOf(h->clusterState().clusterMesh)) {
    const auto* c = static_cast<const Cluster*>(l.getElement(id)->getCluster(damage->mask));
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->hasFlags(CLUSTER_DAMAGED)) << id;
  }
  for (const Cluster& c : damage->clusters) damaged += c.hasFlags(CLUSTER_DAMAGED) ? 1 : 0;
  EXPECT_GT(damaged, 0);
  EXPECT_TRUE(checkMesh(h->clusterState().clusterMesh).empty());
}

namespace {

// A damaged, clustered and glued box with subdivision and relaxing on.
Api::Handle damagedClusters() {
  FractureSettings s;
  s.cells = 60;
  Api::Handle h = fracturedBox(s);
  setInt(h, Id::clusters_go, 1);
  setInt(h, Id::mesh_glue, 1);
  Api::IQVDamage::InitDamageParams(h, true);
  Interval v = FOREVER;
  Api::IQVParams::setParam<float>(h, Id::damage_random, 0, 20.0f, v, 0);
  setInt(h, Id::damage_opt_min_tets, 0);
  Api::IQVParams::setParam<float>(h, Id::mesh_relax, 0, 0.5f, v, 0);
  setInt(h, Id::tesselate, 1);
  setInt(h, Id::clusters_by_pcloud_count, 3);
  return h;
}

// Answers every request for the weld distance with a value that holds at no
// time, so that every read asks again, and notes the thread of each call.
struct LapsingWeld {
  std::vector<std::thread::id> callers;
  QVShatter* engine = nullptr;
  float weld = 0.0f;
  static bool handle(int id, int event, void* data) {
    auto* self = static_cast<LapsingWeld*>(data);
    if (event != Api::Event::kValueRequested || id != Id::glue_weld_threshold) return false;
    self->callers.push_back(std::this_thread::get_id());
    self->engine->setParam<float>(Id::glue_weld_threshold, self->weld, Interval(100, 100), 0);
    return true;
  }
};

}  // namespace

// On all cores the damage mesh is finished beside the clustering stage: it
// must come out as on one thread, where the stages run one after the other,
// and as a damage pass alone makes it; the clustering result and the pass's
// validity must not change either.
TEST(ClusterStage, DamageMeshFinishedBesideClusteringIsTheDamagePassMesh) {
  Api::Handle parallel = damagedClusters(), serial = damagedClusters(), alone = damagedClusters();
  setInt(alone, Id::clusters_go, 0);
  Interval vp = FOREVER, vs = FOREVER, va = FOREVER;
  ASSERT_TRUE(Api::Modify(parallel, 0, vp));
  {
    SerialLoops one;
    ASSERT_TRUE(Api::Modify(serial, 0, vs));
  }
  ASSERT_TRUE(Api::Modify(alone, 0, va));
  ASSERT_EQ(alone->passState().stage, 2);
  ASSERT_EQ(parallel->passState().stage, 3);
  for (const Api::Handle* other : {&serial, &alone}) {
    EXPECT_TRUE(sameMesh(parallel->damageState().damageMesh, (*other)->damageState().damageMesh, true));
    EXPECT_TRUE(sameMesh(parallel->damageState().damageBaseMesh, (*other)->damageState().damageBaseMesh, true));
  }
  EXPECT_GT(parallel->damageState().damageMesh.getNumFaces(), parallel->damageState().damageBaseMesh.getNumFaces());
  EXPECT_TRUE(sameMesh(parallel->clusterState().clusterMesh, serial->clusterState().clusterMesh, true));
  EXPECT_EQ(vp.Start(), vs.Start());
  EXPECT_EQ(vp.End(), vs.End());
}

// The damage mesh relaxed beside the clustering stage leaves the engine's
// vertex neighbours to that stage: after the pass they are the cluster
// mesh's, as on one thread, however the two threads' relaxing interleaved.
TEST(ClusterStage, VertexNeighboursKeptAfterAFinishingBesideAreTheClusterMeshs) {
  Api::Handle parallel = damagedClusters(), serial = damagedClusters();
  Interval vp = FOREVER, vs = FOREVER;
  ASSERT_TRUE(Api::Modify(parallel, 0, vp));
  {
    SerialLoops one;
    ASSERT_TRUE(Api::Modify(serial, 0, vs));
  }
  const VertexNeighbours& p = EngineStateAccess::vertexNeighbours(*parallel);
  const VertexNeighbours& s = EngineStateAccess::vertexNeighbours(*serial);
  EXPECT_EQ(p.numVerts, parallel->clusterState().clusterMesh.getNumVerts());
  EXPECT_EQ(p.numVerts, s.numVerts);
  EXPECT_EQ(p.numFaces, s.numFaces);
  EXPECT_EQ(p.slot, s.slot);
  EXPECT_EQ(p.count, s.count);
  EXPECT_EQ(p.list, s.list);
  EXPECT_EQ(p.visible, s.visible);
  EXPECT_EQ(p.selected, s.selected);
}

// A value the finishing would have to ask the handler for keeps it on the
// calling thread: the handler is never called from another one.
TEST(ClusterStage, DamageMeshWithALapsingValueIsFinishedOnTheCallingThread) {
  Api::Handle lapsing = damagedClusters(), plain = damagedClusters();
  LapsingWeld weld;
  weld.engine = &*lapsing;
  Interval v = FOREVER;
  weld.weld = lapsing->getParamValue<float>(Id::glue_weld_threshold, 0, v, 0);
  lapsing->setParam<float>(Id::glue_weld_threshold, weld.weld, Interval(100, 100), 0);
  lapsing->setExternalHandler(&LapsingWeld::handle, &weld);
  Interval v1 = FOREVER, v2 = FOREVER;
  ASSERT_TRUE(Api::Modify(lapsing, 0, v1));
  ASSERT_TRUE(Api::Modify(plain, 0, v2));
  ASSERT_FALSE(weld.callers.empty());
  for (const std::thread::id& id : weld.callers) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_TRUE(sameMesh(lapsing->damageState().damageMesh, plain->damageState().damageMesh, true));
  EXPECT_TRUE(sameMesh(lapsing->clusterState().clusterMesh, plain->clusterState().clusterMesh, true));
  lapsing->setExternalHandler(nullptr, nullptr);
}
