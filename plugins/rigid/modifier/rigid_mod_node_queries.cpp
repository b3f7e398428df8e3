// What the simulation asks the Rigid modifier about its node. Transforms go
// to the simulation as column-vector 4x4 matrices in its scaled space.
#include <cfloat>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/object_node.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "host/node.h"
#include "modifier/qv_rigid_mod.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"

namespace {

// Columns 0 to 2 are rows 0 to 2 of tm (w 0), column 3 its translation (w 1),
// all multiplied by scale.
glm::mat4 ToColumnMatrix(const Matrix3& tm, float scale) {
  glm::mat4 m(1.0f);
  for (int i = 0; i < 4; ++i) {
    const Point3 row = tm.GetRow(i);
    m[i] = glm::vec4(scale * row.x, scale * row.y, scale * row.z, i == 3 ? 1.0f : 0.0f);
  }
  return m;
}

// The host time of a frame offset from Animation Start.
TimeValue OffsetTime(IParamBlock2* pblock, float frameOffset) {
  const int start = pblock ? pblock->GetInt(kRigidAnimationStart, GetCOREInterface()->GetTime()) : 0;
  return static_cast<TimeValue>(static_cast<float>(GetTicksPerFrame()) * (static_cast<float>(start) + frameOffset));
}

}  // namespace

glm::mat4 QV_RIGID_MOD::getNodeTransform(float frameOffset, float scale) {
  INode* node = FindObjectNode(this);
  if (!node) return glm::mat4(1.0f);
  return ToColumnMatrix(node->GetObjectTM(OffsetTime(pblock, frameOffset)), scale);
}

void QV_RIGID_MOD::getNodeBounds(float frameOffset, float scale, glm::vec4& min, glm::vec4& max) {
  glm::mat4 gizmo(1.0f);
  // The gizmo is taken at the frame asked for, as the node transform is.
  if (FindObjectNode(this) && gizmoControl) {
    Matrix3 value;
    Interval valid = FOREVER;
    gizmoControl->GetValue(OffsetTime(pblock, frameOffset), &value, valid, CTRL_RELATIVE);
    gizmo = ToColumnMatrix(value, 1.0f);
  }
  const glm::mat4 placed = getNodeTransform(frameOffset, scale) * gizmo;
  TransformBoxCorners(placed, glm::vec4(-10.0f, -10.0f, -10.0f, 0.0f), glm::vec4(10.0f, 10.0f, 10.0f, 0.0f), min,
                      max);
}

bool QV_RIGID_MOD::hasNodeMoved(float scale) { return hasNodeMovedSince(controller->nodeTransform, scale); }

bool QV_RIGID_MOD::hasNodeMovedSince(const glm::mat4& stored, float scale) {
  const glm::mat4 now = getNodeTransform(0.0f, scale);
  for (int c = 0; c < 4; ++c)
    if (glm::length(now[c] - stored[c]) > FLT_EPSILON) return true;
  return false;
}

QV_CONNECTIVITY_OBJ* QV_RIGID_MOD::findConnectivity() {
  // In scene order: when two objects list the node, the same one answers in every run.
  for (Object* object : SceneObjectsOfClass(QV_CONNECTIVITY_OBJ_CLASS_ID)) {
    auto* conn = dynamic_cast<QV_CONNECTIVITY_OBJ*>(object);
    // An object without a node (one held only by undo) hides no other.
    if (!conn || !FindObjectNode(conn) || !conn->pblock) continue;
    const int count = conn->pblock->Count(kConnNodesList);
    for (int i = 0; i < count; ++i) {
      INode* listed = conn->pblock->GetINode(kConnNodesList, 0, i);
      if (listed && FindRigidModifier(listed->GetObjectRef()) == this) return conn;
    }
  }
  return nullptr;
}

void TransformBoxCorners(const glm::mat4& transform, const glm::vec4& boxMin, const glm::vec4& boxMax,
                         glm::vec4& outMin, glm::vec4& outMax) {
  outMin = glm::vec4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
  outMax = glm::vec4(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
  for (int i = 0; i < 8; ++i) {
    const glm::vec4 corner(i & 1 ? boxMax.x : boxMin.x, i & 2 ? boxMax.y : boxMin.y, i & 4 ? boxMax.z : boxMin.z,
                           1.0f);
    const glm::vec4 p = transform * corner;
    for (int k = 0; k < 3; ++k) {
      outMin[k] = std::fmin(outMin[k], p[k]);
      outMax[k] = std::fmax(outMax[k], p[k]);
    }
  }
}
