// The connectivity object's unyielding volumes and "Show Connections", which
// rebuilds the connections through one connectivity-only step of the worlds.
#include <set>

#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "common/object_node.h"
#include "qv_bullet_obj.h"
#include "qv_connectivity_obj.h"
#include "qv_rigid_mod.h"
#include "rigid_param_ids.h"
#include "simulation/world_settings.h"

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
  std::set<QV_BULLET_OBJ*> worlds;
  if (pblock) {
    for (int i = 0; i < pblock->Count(kConnNodesList); ++i) {
      INode* listed = pblock->GetINode(kConnNodesList, 0, i);
      if (listed && FindRigidModifier(listed->GetObjectRef())) CollectWorldObjects(worlds);
    }
  }
  for (QV_BULLET_OBJ* world : worlds) {
    world->SyncWorldSettings(0);
    world->SyncControllers(0);
    const int startFrame = world->world.intSettings[Quarvex::WorldKey::StartFrame].value;
    const std::vector<Quarvex::QV_BT_MeshController*> controllers = world->CollectControllers(startFrame);
    world->world.needsRestart(controllers);
    // From the world's own start frame: the search rebuilds only at the
    // first step of a run, whatever frame that is.
    const float from = static_cast<float>(startFrame);
    world->world.simulate(true, controllers, from, from + 1.0f, 1.0f, false);
  }
}
