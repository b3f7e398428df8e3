// What the simulation asks the world object about the scene: the forces of
// its force nodes at a point and the boxes of its activator nodes.
#include "forces/bomb_impulse.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/wsm.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_ids.h"
#include "simulation/world_settings.h"
#include "world_object/qv_bullet_obj.h"

namespace {

// Space warps multiply their per-tick force into the simulation's units.
constexpr float kSpaceWarpForceScale = 10000000.0f;

// The node's force field, owned by the caller (DeleteThis), or null.
ForceField* NodeForceField(INode* node) {
  if (!node) return nullptr;
  Object* object = node->GetObjectRef();
  if (!object) return nullptr;
  auto* warp = static_cast<WSMObject*>(object->GetInterface(I_WSMOBJECT));
  if (!warp && object->SuperClassID() == WSM_OBJECT_CLASS_ID) warp = dynamic_cast<WSMObject*>(object);
  return warp ? warp->GetForceField(node) : nullptr;
}

}  // namespace

bool IsForceFieldNode(INode* node) {
  ForceField* field = NodeForceField(node);
  if (!field) return false;
  field->DeleteThis();
  return true;
}

bool IsActivatorNode(INode* node) {
  if (!node) return false;
  Object* object = node->GetObjectRef();
  if (!object) return false;
  const SClass_ID superClass = object->SuperClassID();
  if (superClass != GEOMOBJECT_CLASS_ID && superClass != GEN_DERIVOB_CLASS_ID) return false;
  if (IsForceFieldNode(node) || Quarvex::IsBombNode(node)) return false;
  return !(object->ClassID() == QV_BULLET_OBJ_CLASS_ID);
}

void QV_BULLET_OBJ::getForcesAt(float frame, const glm::vec3& position, int& forceCount, glm::vec3& spaceWarpForce,
                                glm::vec3& linearVelocity, glm::vec3& angularVelocity) {
  if (!pblock) return;
  // The caller counts from the start frame, the scene from 0.
  const float f = frame + static_cast<float>(world.intSettings[Quarvex::WorldKey::StartFrame].value);
  // Fields are sampled at the frame being simulated, which is the host's time
  // only while a Range or Loop run moves the slider along.
  const TimeValue fieldTime =
      stepTime != TIME_NegInfinity ? stepTime : static_cast<TimeValue>(f * static_cast<float>(GetTicksPerFrame()));
  const Point3 p(position.x, position.y, position.z);
  for (INode* node : ListedNodes(kWorldForcesList)) {
    if (ForceField* field = NodeForceField(node)) {
      const Point3 force = field->Force(fieldTime, p, Point3(0.0f, 0.0f, 0.0f), forceCount);
      spaceWarpForce += glm::vec3(force.x, force.y, force.z) * kSpaceWarpForceScale;
      ++forceCount;
      field->DeleteThis();
      continue;
    }
    if (!Quarvex::IsBombNode(node)) continue;
    glm::vec4 linear(0.0f), angular(0.0f);
    const int subSteps = pblock->GetInt(kWorldSubSteps, GetCOREInterface()->GetTime());
    Quarvex::ComputeBombImpulse(f, node, subSteps, p, linear, angular);
    linearVelocity += glm::vec3(linear);
    angularVelocity += glm::vec3(angular);
  }
}

std::vector<Quarvex::QV_BT_Box> QV_BULLET_OBJ::getActivatorBoxes(float scale) {
  std::vector<Quarvex::QV_BT_Box> boxes;
  const TimeValue t = stepTime != TIME_NegInfinity
                          ? stepTime
                          : world.intSettings[Quarvex::WorldKey::StartFrame].value * GetTicksPerFrame();
  for (INode* node : ListedNodes(kWorldForcesList)) {
    if (!IsActivatorNode(node)) continue;
    Object* object = node->EvalWorldState(t, TRUE).obj;
    if (!object) continue;
    // The box of the object's points in the world, so that a rotated or
    // scaled activator covers what it shows.
    Matrix3 objectTM = node->GetObjectTM(t);
    Box3 box;
    object->GetDeformBBox(t, box, &objectTM, FALSE);
    if (box.IsEmpty()) continue;
    boxes.push_back({glm::vec4(box.pmin.x * scale, box.pmin.y * scale, box.pmin.z * scale, 0.0f),
                     glm::vec4(box.pmax.x * scale, box.pmax.y * scale, box.pmax.z * scale, 0.0f)});
  }
  return boxes;
}
