// The connectivity object's unyielding volumes and "Show Connections", which
// rebuilds the connections through one connectivity-only step of the worlds.
#include "common/object_node.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"

namespace {

Quarvex::QV_BT_Box ToBtBox(const Box3& box) {
  return {glm::vec4(box.pmin.x, box.pmin.y, box.pmin.z, 0.0f), glm::vec4(box.pmax.x, box.pmax.y, box.pmax.z, 0.0f)};
}

}  // namespace

std::vector<Quarvex::QV_BT_Box> QV_CONNECTIVITY_OBJ::GetUnyieldingBoxes() {
  BuildGizmoMesh();
  std::vector<Quarvex::QV_BT_Box> boxes;
  const TimeValue t = GetCOREInterface()->GetTime();
  if (INode* node = FindObjectNode(this)) {
    const Matrix3 tm = node->GetObjectTM(t);
    boxes.push_back(ToBtBox(gizmoMesh.getBoundingBox(&tm)));
  }
  if (!pblock) return boxes;
  for (int i = 0; i < pblock->Count(kConnUnyNodesList); ++i) {
    INode* listed = pblock->GetINode(kConnUnyNodesList, 0, i);
    Object* object = listed ? listed->GetObjectRef() : nullptr;
    if (!object) continue;
    Box3 box;
    object->GetWorldBoundBox(t, listed, nullptr, box);
    boxes.push_back(ToBtBox(box));
  }
  return boxes;
}

void QV_CONNECTIVITY_OBJ::RecomputeConnections() {
  bool listsRigidNode = false;
  if (pblock) {
    for (int i = 0; i < pblock->Count(kConnNodesList); ++i) {
      INode* listed = pblock->GetINode(kConnNodesList, 0, i);
      if (listed && FindRigidModifierLink(listed->GetObjectRef())) listsRigidNode = true;
    }
  }
  if (!listsRigidNode) return;
  // In scene order, so that worlds sharing a node step the same way in every run.
  for (RigidWorldLink* world : SceneWorldLinks()) world->StepConnectionsOnly();
}
