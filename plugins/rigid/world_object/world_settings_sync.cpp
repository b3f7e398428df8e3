// The world object's settings: its parameters copied into the world's
// settings keys before every tick, the frame rules of its parameter
// notifications, and the global advanced values it hands to the modifiers.
#include <cmath>

#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/units.h"
#include "panel/rigid_links.h"
#include "panel/rigid_param_ids.h"
#include "simulation/world_settings.h"
#include "world_object/qv_bullet_obj.h"

namespace {

glm::vec3 ToGlm(const Point3& p) { return {p.x, p.y, p.z}; }

// Rejects a zero vector as well as one with a NaN or infinite part, so that Normalised never
// divides by zero.
bool IsUsableDirection(const Point3& d) {
  const float length = Length(d);
  return std::isfinite(length) && length > 0.0f;
}

Point3 Normalised(const Point3& d) { return d / Length(d); }

// The node's rotation at t: its transform without translation, and without
// scale when asked.
Matrix3 NodeRotation(INode* node, TimeValue t, bool removeScale) {
  // Without a node the rotation is the identity, so directions stay in world axes.
  if (!node) return Matrix3(1);
  Matrix3 m = node->GetNodeTM(t);
  if (removeScale) m.NoScale();
  m.NoTrans();
  return m;
}

}  // namespace

// The factor that turns the Gravity parameter into the world's own units. At 30 frames per second
// it is -(33.33 * 44.1) = -1470; with a system unit of 2.54 centimetres it becomes about -579. The
// minus sign goes with a default direction of +Z. A unit scale of zero or less skips the division.
float WorldGravityFactor() {
  const float rate = static_cast<float>(GetFrameRate());
  float g = -((1000.0f / rate) * (0.45f * 98.0f));
  const double centimetres = GetSystemUnitScale(UNITS_CENTIMETERS);
  if (centimetres > 0.0) g = static_cast<float>(static_cast<double>(g) / centimetres);
  return g;
}

glm::vec3 WorldGravityDirection(const Matrix3& gizmo, const Matrix3& nodeRotation) {
  const Point3 up(0.0f, 0.0f, 1.0f);
  // The gizmo's translation takes part: moving it tilts gravity towards the
  // moved point. Moved onto the origin it points nowhere, and the node's Z
  // axis stays the direction rather than a NaN.
  const Point3 d = nodeRotation.PointTransform(gizmo.PointTransform(up));
  if (IsUsableDirection(d)) return ToGlm(Normalised(d));
  const Point3 axis = nodeRotation.PointTransform(up);
  return IsUsableDirection(axis) ? ToGlm(Normalised(axis)) : glm::vec3(0.0f, 0.0f, 1.0f);
}

// The ground plane's point: the node's position at the host's current time, or the origin when
// there is no node. The fourth component is 0.
glm::vec4 QV_BULLET_OBJ::GetNodePosition() {
  INode* node = GetOwnNode();
  if (!node) return glm::vec4(0.0f);
  const Point3 p = node->GetNodeTM(GetCOREInterface()->GetTime()).GetTrans();
  return {p.x, p.y, p.z, 0.0f};
}

// Parameters are read at t, but the gizmo and the node's position at the host's current time.
// StartFrameOf and EndFrameOf read the keys written here, so this must run before them. Without a
// parameter block the old keys stay.
void QV_BULLET_OBJ::SyncWorldSettings(TimeValue t) {
  if (!pblock) return;
  using namespace Quarvex;
  auto& ints = world.intSettings;
  auto& floats = world.floatSettings;
  auto& vectors = world.vectorSettings;
  const TimeValue now = GetCOREInterface()->GetTime();
  INode* node = GetOwnNode();

  floats.set(WorldKey::TimeScale, pblock->GetFloat(kWorldTimeScale, t));
  floats.set(WorldKey::ScaleFactor, pblock->GetFloat(kWorldScaleFactor, t));
  ints.set(WorldKey::SubSteps, pblock->GetInt(kWorldSubSteps, t));
  floats.set(WorldKey::Gravity, pblock->GetFloat(kWorldGravity, t) * WorldGravityFactor());

  Matrix3 gizmo(1);
  if (gizmoController) {
    Interval valid;
    valid.SetEmpty();
    gizmoController->GetValue(now, &gizmo, valid, CTRL_RELATIVE);
  }
  // The node's rotation is taken at time 0 and without scale, so animating the node's rotation
  // does not turn gravity, whereas the ground normal below follows the node at the current time.
  vectors.set(WorldKey::GravityDirection, glm::vec4(WorldGravityDirection(gizmo, NodeRotation(node, 0, true)), 0.0f));

  ints.set(WorldKey::GroundPlane, pblock->GetInt(kWorldGround, t));
  vectors.set(WorldKey::GroundPoint, GetNodePosition());
  // The translation has been removed, so transforming the point (0, 0, 1) gives a pure direction.
  // Scale is still in it, hence the normalising; an axis scaled to zero falls back to world Z.
  Point3 normal = NodeRotation(node, now, false).PointTransform(Point3(0.0f, 0.0f, 1.0f));
  normal = IsUsableDirection(normal) ? Normalised(normal) : Point3(0.0f, 0.0f, 1.0f);
  vectors.set(WorldKey::GroundNormal, glm::vec4(ToGlm(normal), 0.0f));

  ints.set(WorldKey::StartFrame, pblock->GetInt(kWorldStartFrame, t));
  ints.set(WorldKey::EndFrame, pblock->GetInt(kWorldEndFrame, t));
  floats.set(WorldKey::GlobalSolidity, pblock->GetFloat(kWorldGlobalSolidity, t));
  floats.set(WorldKey::Margin, pblock->GetFloat(kWorldMargin, t));
  floats.set(WorldKey::SeparateImpulse, pblock->GetFloat(kWorldSeparateImpulse, t));
  ints.set(WorldKey::HideCorrupted, pblock->GetInt(kWorldHideCorrupted, t));
  floats.set(WorldKey::DampingLinear, pblock->GetFloat(kWorldDampingLinear, t));
  floats.set(WorldKey::DampingAngular, pblock->GetFloat(kWorldDampingAngular, t));
  ints.set(WorldKey::DeactivationTime, pblock->GetInt(kWorldDeactivationTime, t));
  floats.set(WorldKey::SleepingLinear, pblock->GetFloat(kWorldSleepingLinear, t));
  floats.set(WorldKey::SleepingAngular, pblock->GetFloat(kWorldSleepingAngular, t));
  floats.set(WorldKey::ForcesStrength, pblock->GetFloat(kWorldForcesStrength, t));
}

void QV_BULLET_OBJ::PushWorldDefaults() {
  if (!pblock) return;
  const RigidAdvancedValues values = RigidAdvancedValues::Read(
      pblock, {kWorldMargin, kWorldSeparateImpulse, kWorldHideCorrupted, kWorldDampingLinear,
               kWorldDampingAngular, kWorldDeactivationTime, kWorldSleepingLinear, kWorldSleepingAngular});
  // Listed nodes without a Rigid modifier are skipped.
  for (INode* node : ListedNodes(kWorldNodesList))
    if (RigidModifierLink* mod = FindRigidModifierLink(node->GetObjectRef())) mod->TakeWorldValues(values);
}

RefResult QV_BULLET_OBJ::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                          RefMessage message, BOOL propagate) {
  // The base class handles the message first; the rules below then see the block as it is after
  // the change.
  SimpleObject2::NotifyRefChanged(changeInt, hTarget, partID, message, propagate);
  if (!pblock) return REF_SUCCEED;
  // Every write below notifies again and re-enters here; the rules settle on
  // EndFrame > StartFrame and FramesRange = EndFrame - StartFrame.
  auto keepEndAfterStart = [this] {
    const int start = pblock->GetInt(kWorldStartFrame, 0);
    // With Start 50 and End 40, End becomes 51 and FramesRange 1. Each write is made only when the
    // value differs, which is what stops the nested notifications from recursing for ever.
    if (pblock->GetInt(kWorldEndFrame, 0) <= start) pblock->SetValue(kWorldEndFrame, 0, start + 1);
    const int range = pblock->GetInt(kWorldEndFrame, 0) - pblock->GetInt(kWorldStartFrame, 0);
    if (pblock->GetInt(kWorldFramesRange, 0) != range) pblock->SetValue(kWorldFramesRange, 0, range);
  };
  if (pblock->LastNotifyParamID() == kWorldStartFrame) keepEndAfterStart();
  if (pblock->LastNotifyParamID() == kWorldEndFrame) keepEndAfterStart();
  if (pblock->LastNotifyParamID() == kWorldFramesRange) {
    // A range below 1 is corrected through the nested notification: Start 10 and range 0 write End
    // 10, whose own rule raises it to 11 and sets the range to 1.
    const int end = pblock->GetInt(kWorldStartFrame, 0) + pblock->GetInt(kWorldFramesRange, 0);
    if (pblock->GetInt(kWorldEndFrame, 0) != end) pblock->SetValue(kWorldEndFrame, 0, end);
  }
  // Runs for every notification that gets here, whichever parameter changed, nested ones included.
  PushWorldDefaults();
  return REF_SUCCEED;
}
