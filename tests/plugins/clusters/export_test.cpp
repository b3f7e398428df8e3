// Export of clusters to objects and the IClusters functions: one node per
// cluster with the cluster's faces, scaled as the block says, in one undo
// step, and nothing at all when the export cannot run.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "clusters_scene.h"
#include "host/hold.h"
#include "host/mxs_value.h"
#include "host/triobj.h"
#include "host/win.h"
#include "modifier/clusters_param_ids.h"
#include "support/host_fixtures.h"

namespace {

using namespace Kzt::Max;
using clusterstest::ClustersScene;
using clusterstest::MakePiecedCube;
using P = ClustersParam;

// Runs exportClustersToObjects, explode and setPoints on a cube of separate pieces and compares
// the new nodes with the clusters of the last evaluation. CubeNode builds the scene and evaluates
// it, which fills the clusters that Data(mod) returns; a test that then changes the block or the
// gizmo must evaluate again before it reads them. Exported nodes are matched with clusters by
// position, so the tests rely on both having the same order. The undo count of theHold and the Esc
// key belong to the host, not to the fixture, so tests read the count before the call and release
// the key after it.
class ClustersExport : public ClustersScene {
 protected:
  void TearDown() override {
    // The key state is set through the host and not held by the fixture, so a key left down would
    // cancel exports in the tests that follow.
    host::SetKeyDown(VK_ESCAPE, false);
    ClustersScene::TearDown();
  }
  // The pieced cube, moved, under a modifier with 4 seeds, evaluated.
  QVClusterMod* CubeNode(INode** out, int n = 3) {
    // The evaluation must come last: it fits the gizmo and builds the clusters with the 4 seeds
    // already in the block. The shift by 20 in x makes object space and world space differ, so a
    // result in the wrong space shows up.
    INode* node = AddMeshNode(MakePiecedCube(n), L"Box001");
    node->SetNodeTM(0, TransMatrix(Point3(20, 0, 0)));
    *out = node;
    QVClusterMod* mod = Apply(node);
    mod->pblock->SetValue(P::pc_numpoints, 0, 4);
    Evaluate(node);
    return mod;
  }
  // The cast is unchecked, so pass only nodes whose object reference is the TriObject itself, as
  // with exported nodes. A node under a modifier holds a derived object there.
  static const Mesh& MeshOf(INode* n) { return static_cast<TriObject*>(n->GetObjectRef())->GetMesh(); }
  // The braces pick the vector's iterator-pair constructor, since a pointer to INode* does not
  // convert to INode*; the result is a copy of the table and not a list of two items.
  static std::vector<INode*> Nodes(const INodeTab& t) { return {t.Addr(0), t.Addr(0) + t.Count()}; }
};

// The world positions of a node's vertices.
std::vector<Point3> WorldVerts(INode* n, const Mesh& m) {
  std::vector<Point3> out;
  const Matrix3 tm = n->GetNodeTM(0);
  // Points are row vectors, so the point stands left of the matrix and the node's translation is
  // added last.
  for (const Point3& v : m.verts) out.push_back(v * tm);
  return out;
}

TEST_F(ClustersExport, EveryClusterBecomesAClosedNodeWhereItWas) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  const auto& clusters = Data(mod)->clusterer.clusters;
  // Read after CubeNode, so steps made while building the scene do not count towards the one
  // expected entry.
  const int undoBefore = theHold.UndoCount();
  const auto made = Nodes(mod->exportClustersToObjects(node, 0, L"Cluster_", false, false, true));
  // Has to stop the test on a mismatch, because the loop below advances the cluster iterator once
  // per node and would run past the end.
  ASSERT_EQ(made.size(), clusters.size());
  EXPECT_EQ(theHold.UndoCount(), undoBefore + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Export to Objects");
  std::size_t faces = 0;
  double volume = 0;
  std::set<std::wstring> names;
  auto cluster = clusters.begin();
  for (INode* n : made) {
    const Mesh& m = MeshOf(n);
    EXPECT_EQ(static_cast<std::size_t>(m.getNumFaces()), cluster->second.faces.size());
    EXPECT_TRUE(qvtest::HostMeshIsClosed(m));
    faces += static_cast<std::size_t>(m.getNumFaces());
    volume += qvtest::HostSignedVolume(m);
    const std::wstring name = n->GetName();
    EXPECT_EQ(name.rfind(L"Box001_Cluster_", 0), 0u) << "named after the source";
    names.insert(name);
    EXPECT_TRUE(n->Selected()) << "the Export button's call selects the new nodes";
    // Unscaled pieces sit where the cluster is: inside the moved cube.
    for (const Point3& w : WorldVerts(n, m)) EXPECT_GE(w.x, 19.99f);
    ++cluster;
  }
  // The set drops duplicates, so equal sizes mean that no two nodes share a name although one base
  // name was passed for all of them.
  EXPECT_EQ(names.size(), made.size()) << "the host makes each name unique";
  EXPECT_EQ(faces, static_cast<std::size_t>(MakePiecedCube(3).getNumFaces()));
  // There are 3 x 3 x 3 pieces with sides of 0.9, so the sum is 27 x 0.729 = 19.683. A piece lost,
  // doubled or turned inside out would change it.
  EXPECT_NEAR(volume, 27 * 0.9 * 0.9 * 0.9, 1e-3);
  EXPECT_FALSE(node->Selected());
  EXPECT_NE(GetCOREInterface()->GetINodeByHandle(node->GetHandle()), nullptr) << "the source stays";
}

TEST_F(ClustersExport, HalfScaleShrinksInsideClustersAboutTheirBoxCentre) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  mod->pblock->SetValue(P::cluster_scale, 0, 50.0f);
  // The second evaluation applies the new scale, and the clusters are read after it so that they
  // belong to the same state as the export.
  Evaluate(node);
  const auto& clusters = Data(mod)->clusterer.clusters;
  const auto made = Nodes(mod->exportClustersToObjects(node, 0, L"Cluster_", false, false, false));
  ASSERT_EQ(made.size(), clusters.size());
  auto cluster = clusters.begin();
  for (INode* n : made) {
    // The cluster's box is in object space, hence the node's shift of 20 is added before comparing
    // with the pivot in world space.
    const Point3 centre = (cluster->second.boxMin + cluster->second.boxMax) * 0.5f;
    EXPECT_LT(Length(n->GetNodeTM(0).GetTrans() - (centre + Point3(20, 0, 0))), 1e-4f) << "pivot at the box centre";
    // Half the length on three axes leaves an eighth of the volume: a cluster of two pieces goes
    // from 1.458 to 0.18225.
    EXPECT_NEAR(qvtest::HostSignedVolume(MeshOf(n)), cluster->second.elements.size() * 0.729 / 8, 1e-4);
    EXPECT_FALSE(n->Selected()) << "the script's call leaves the selection alone";
    ++cluster;
  }
}

TEST_F(ClustersExport, OutsideClustersKeepTheirSizeUnlessScaledToo) {
  struct Case {
    int scaleOutside, outsideMode;
    bool outsideScaled;
  };
  // Under mode 1 the checkbox decides whether outside clusters shrink; under mode 0 they shrink
  // even with the checkbox off.
  for (const Case c : {Case{0, 1, false}, Case{1, 1, true}, Case{0, 0, true}}) {
    // Packs both settings into one number for the failure message: the cases show as 1, 11 and 0.
    SCOPED_TRACE(c.scaleOutside * 10 + c.outsideMode);
    // Each case starts from an empty scene, so pointers from the previous round must not be used
    // after this.
    host::ResetScene();
    INode* node = nullptr;
    // CubeNode has already evaluated once, so the one-time fit is over and will not replace the
    // gizmo set below. The 0.45 there is half a piece's side.
    QVClusterMod* mod = CubeNode(&node);
    // A gizmo over one corner piece only leaves the rest outside.
    SetGizmo(mod, ScaleMatrix(Point3(0.5f, 0.5f, 0.5f)) * TransMatrix(Point3(0.45f, 0.45f, 0.45f)));
    mod->pblock->SetValue(P::cluster_scale, 0, 50.0f);
    mod->pblock->SetValue(P::cluster_outside, 0, c.outsideMode);
    mod->pblock->SetValue(P::cluster_scale_outside, 0, c.scaleOutside);
    Evaluate(node);
    const auto& clusters = Data(mod)->clusterer.clusters;
    const auto made = Nodes(mod->exportClustersToObjects(node, 0, L"C", false, false, false));
    ASSERT_EQ(made.size(), clusters.size());
    bool sawOutside = false;
    auto cluster = clusters.begin();
    for (INode* n : made) {
      // The first element speaks for the whole cluster, so this needs clusters that are not empty
      // and do not mix inside with outside elements.
      const bool outside = cluster->second.elements.front()->outside;
      sawOutside |= outside;
      const double full = cluster->second.elements.size() * 0.729;
      const bool scaled = !outside || c.outsideScaled;
      EXPECT_NEAR(qvtest::HostSignedVolume(MeshOf(n)), scaled ? full / 8 : full, 1e-4);
      ++cluster;
    }
    // Without an outside cluster the loop would pass while testing nothing about outside scaling.
    EXPECT_TRUE(sawOutside);
  }
}

TEST_F(ClustersExport, ColoursContinueBetweenExportsAndDeleteRemovesTheSource) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  // The handle is kept because the node pointer may not be used once the second export has deleted
  // the source.
  const ULONG handle = node->GetHandle();
  // The first export must keep the source, as the second one still needs it; only the second
  // passes true for deletion.
  const auto first = Nodes(mod->exportClustersToObjects(node, 0, L"A", false, true, false));
  const auto second = Nodes(mod->exportClustersToObjects(node, 0, L"B", true, true, false));
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.size(), second.size());
  std::set<DWORD> colours;
  for (INode* n : first) colours.insert(n->GetWireColor());
  for (INode* n : second) colours.insert(n->GetWireColor());
  // Had the second export started the colours over, the set would be no larger than the first
  // export's node count.
  EXPECT_GT(colours.size(), first.size()) << "the second export does not repeat the first's colours";
  EXPECT_EQ(std::wstring(second[0]->GetName()).rfind(L"Box001_B", 0), 0u);
  // Mode 0 means that the viewport does not show vertex colours, so the wire colour stays visible.
  for (INode* n : first) EXPECT_EQ(n->GetCVertMode(), 0);
  EXPECT_EQ(GetCOREInterface()->GetINodeByHandle(handle), nullptr) << "deleteNode removes the source";
}

TEST_F(ClustersExport, NothingToExportMakesNoNodeAndNoUndoEntry) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  INode* plain = AddMeshNode(MakePiecedCube(2), L"Plain");
  QVClusterMod* unapplied = NewMod();
  const int undoBefore = theHold.UndoCount();
  // Three ways to have nothing to export: no node, a node without this modifier, and a modifier
  // that is not on the given node.
  EXPECT_EQ(mod->exportClustersToObjects(nullptr, 0, L"C", false, false, false).Count(), 0);
  EXPECT_EQ(mod->exportClustersToObjects(plain, 0, L"C", false, false, false).Count(), 0);
  EXPECT_EQ(unapplied->exportClustersToObjects(node, 0, L"C", false, false, false).Count(), 0);
  // Esc with the host in front cancels: no node, the source stays.
  host::SetKeyDown(VK_ESCAPE, true);
  // Deletion is asked for here, so the check on the source's handle below proves that a cancelled
  // export does not go on to delete it.
  EXPECT_EQ(mod->exportClustersToObjects(node, 0, L"C", true, false, false).Count(), 0);
  host::SetKeyDown(VK_ESCAPE, false);
  EXPECT_EQ(theHold.UndoCount(), undoBefore);
  EXPECT_NE(GetCOREInterface()->GetINodeByHandle(node->GetHandle()), nullptr);
  // The modifier that is on no node explodes to nothing and stores no points.
  auto* empty = static_cast<Array*>(unapplied->explode(L"C", true, true, nullptr));
  // The cast above expects an Array even when nothing was made, so a script can loop over the
  // result without a special case.
  EXPECT_EQ(empty->size(), 0);
  Tab<Point3> points;
  points.Append(1, &Point3::Origin);
  EXPECT_FALSE(unapplied->setPoints(&points, nullptr, 0));
  EXPECT_FALSE(mod->setPoints(nullptr, nullptr, 0));
  EXPECT_EQ(theHold.UndoCount(), undoBefore);
  // No node holds this modifier, so the test has to delete it itself.
  unapplied->DeleteThis();
}

// The Export button stands "Cluster_" in for an empty name; a script's
// explode does not: its nodes are named after the source alone, and it
// leaves the selection as it was.
TEST_F(ClustersExport, AnEmptyNameFromExplodeStaysEmpty) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  // The count is copied before the call, so the comparison does not depend on the clusters staying
  // as they are during explode.
  const std::size_t clusters = Data(mod)->clusterer.clusters.size();
  auto* made = static_cast<Array*>(mod->explode(L"", false, false, nullptr));
  ASSERT_EQ(static_cast<std::size_t>(made->size()), clusters);
  for (int i = 0; i < made->size(); ++i) {
    INode* n = (*made)[i]->to_node();
    ASSERT_NE(n, nullptr);
    const std::wstring name = n->GetName();
    EXPECT_EQ(name.rfind(L"Box001_", 0), 0u) << std::string(name.begin(), name.end());
    EXPECT_EQ(name.find(L"Cluster"), std::wstring::npos) << std::string(name.begin(), name.end());
    EXPECT_FALSE(n->Selected());
  }
}

TEST_F(ClustersExport, AScriptsOpenHoldStaysOpen) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  const int undoBefore = theHold.UndoCount();
  // Stands for a script that has opened its own undo step; the calls below must add to it and
  // neither accept nor cancel it.
  theHold.Begin();
  host::SetKeyDown(VK_ESCAPE, true);
  EXPECT_EQ(mod->exportClustersToObjects(node, 0, L"C", false, false, false).Count(), 0);
  host::SetKeyDown(VK_ESCAPE, false);
  EXPECT_TRUE(theHold.Holding()) << "a cancelled export leaves the script's hold open";
  EXPECT_GT(mod->exportClustersToObjects(node, 0, L"C", false, false, false).Count(), 0);
  Tab<Point3> points;
  points.Append(1, &Point3::Origin);
  EXPECT_TRUE(mod->setPoints(&points, node, 0));
  EXPECT_TRUE(theHold.Holding()) << "neither closes the script's hold";
  theHold.Accept(L"Script");
  // The successful export and setPoints share the script's single entry, under the script's name
  // and not their own.
  EXPECT_EQ(theHold.UndoCount(), undoBefore + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Script");
}

TEST_F(ClustersExport, SetPointsStoresObjectSpacePointsInOneUndoStep) {
  INode* node = nullptr;
  QVClusterMod* mod = CubeNode(&node);
  // Replaces CubeNode's shift of 20, so the world point (13, 1, 5) must be stored as (3, 1, 5).
  node->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
  const int before = mod->pblock->Count(P::pc_custom_points);
  Tab<Point3> points;
  for (const Point3& p : {Point3(11, 0, 0), Point3(10, 2, 0), Point3(13, 1, 5)}) points.Append(1, &p);
  // A null node is accepted here because the modifier is applied to one; the same call on an
  // unapplied modifier returns false.
  EXPECT_TRUE(mod->setPoints(&points, nullptr, 0));
  ASSERT_EQ(mod->pblock->Count(P::pc_custom_points), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_LT(Length(mod->pblock->GetPoint3(P::pc_custom_points, 0, i) - (points[i] - Point3(10, 0, 0))), 1e-5f);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Set Points");
  ASSERT_TRUE(host::Undo());
  // Undo has to bring back the table's size as well as its values.
  EXPECT_EQ(mod->pblock->Count(P::pc_custom_points), before);
}

}  // namespace
