// Export of the current clusters to scene objects, one node per cluster,
// through the element detacher.
#include <cmath>
#include <vector>

#include "QVClusterMod.h"
#include "clusters_mod_data.h"
#include "clusters_param_ids.h"
#include "common/element_detacher.h"
#include "host/crt.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/node.h"

namespace Kzt::Max {

using P = ClustersParam;

namespace {

// The clusterer of this modifier on node, when it has clusters to export.
MeshClusterer* ExportableClusters(QVClusterMod* mod, INode* node) {
  if (!node) return nullptr;
  Object* obj = node->GetObjectRef();
  // A node without modifiers refers straight to its base object; only a derived object has a
  // modifier list to search.
  if (!obj || obj->SuperClassID() != GEN_DERIVOB_CLASS_ID) return nullptr;
  auto* derived = static_cast<IDerivedObject*>(obj);
  for (int i = 0; i < derived->NumModifiers(); ++i) {
    // The position in the stack also selects the mod context, which holds the caches for this
    // node.
    if (derived->GetModifier(i) != mod) continue;
    QVClusterData* data = ClusterData(derived->GetModContext(i));
    // Nothing is evaluated here: the clusters are those the last modify pass left, and a context
    // whose mesh copy was thrown away has none.
    if (!data || !data->clusterer.mesh || data->clusterer.clusters.empty()) return nullptr;
    return &data->clusterer;
  }
  return nullptr;
}

// Successive exports continue one sequence of colours.
Random& ExportRandom() {
  static Random random;
  return random;
}

}  // namespace

// Gathers faces and scale per cluster, has detachToNodes make the nodes, then colours and selects
// them and deletes the source if asked. The table is empty when there was nothing to export or no
// node was made.
INodeTab QVClusterMod::exportClustersToObjects(INode* node, TimeValue t, const MCHAR* nameBase, bool deleteNode,
                                               bool randomColors, bool selectNew) {
  INodeTab none;
  MeshClusterer* clusterer = ExportableClusters(this, node);
  if (!clusterer || !pblock) return none;

  const float percent = pblock->GetFloat(P::cluster_scale, t);
  const bool scaling = std::abs(percent - 100.0f) > 1e-5f;
  // Outside mode 0 scales the outside clusters whatever the check box says.
  const bool scaleOutside =
      pblock->GetInt(P::cluster_scale_outside, t) == 1 || pblock->GetInt(P::cluster_outside, t) == 0;
  const float factor = percent * 0.01f;

  std::vector<Core2::DetacherData> items;
  items.reserve(clusterer->clusters.size());
  for (const auto& [id, cluster] : clusterer->clusters) {
    (void)id;
    Core2::DetacherData& item = items.emplace_back();
    for (DWORD f : cluster.faces) item.faces.insert(static_cast<int>(f));
    item.count = static_cast<int>(item.faces.size());
    // The first element speaks for the whole cluster, as in ScaleAndColour.
    const bool outside = !cluster.elements.empty() && cluster.elements.front()->outside;
    if (scaling && (scaleOutside || !outside)) {
      item.scale = factor;
      // The mesh copy was taken before the modify pass scaled its output, so the scaling is
      // applied anew, about the centre of the cluster's box.
      item.centre = (cluster.boxMin + cluster.boxMax) * 0.5f;
      item.tm = TransMatrix(item.centre);
      item.useScale = true;
    }
  }

  // A node "Rock" with the base "Cluster_" gives "Rock_Cluster_".
  MSTR name(node->GetName());
  name += L"_";
  name += nameBase ? nameBase : L"";
  Random& random = ExportRandom();

  Interface* ip = GetCOREInterface();
  ip->PushPrompt(L"Exporting ...");
  // A hold that a script opened stays the script's: only ours is closed here.
  const bool ownHold = !theHold.Holding();
  if (ownHold) theHold.Begin();
  bool cancelled = false;
  INodeTab made = Core2::detachToNodes(*clusterer->mesh, items, node->GetObjTMAfterWSM(t), name.data(), node,
                                       cancelled);
  // With nothing made, our own hold is cancelled and leaves no undo entry. The prompt must be
  // popped on this path too.
  if (made.Count() == 0) {
    if (ownHold) theHold.Cancel();
    ip->PopPrompt();
    return none;
  }
  for (int i = 0; i < made.Count(); ++i) {
    made[i]->SetCVertMode(0);
    if (randomColors) {
      // Separate initializers fix the order of the draws; as arguments of one call their order
      // would be unspecified.
      const int r = random.rand() % 255, g = random.rand() % 255, b = random.rand() % 255;
      made[i]->SetWireColor(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
    }
  }
  if (selectNew) {
    // FALSE puts off the redraw to the selection that follows.
    ip->ClearNodeSelection(FALSE);
    ip->SelectNodeTab(made, TRUE, TRUE);
  }
  // Done last, because the clusters and the mesh used above live in this node's mod context.
  if (deleteNode) {
    if (node->Selected()) ip->DeSelectNode(node);
    ip->DeleteNode(node);
  }
  if (ownHold) theHold.Accept(L"Export to Objects");
  ip->PopPrompt();
  return made;
}

}  // namespace Kzt::Max
