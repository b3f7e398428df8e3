// Activation of the kinematic and inactive bodies of a mesh controller.
#include <climits>
#include <cstddef>
#include <map>
#include <set>

#include <glm/geometric.hpp>

#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"

namespace Quarvex {

namespace Key = ControllerKey;

namespace {

// The fourth component stays 0 in both corners, so their difference is a pure direction.
struct Bounds {
  glm::vec4 min{0.0f};
  glm::vec4 max{0.0f};
};

Bounds BodyBounds(const btRigidBody& body) {
  btVector3 min, max;
  body.getAabb(min, max);
  return {glm::vec4(min.x(), min.y(), min.z(), 0.0f), glm::vec4(max.x(), max.y(), max.z(), 0.0f)};
}

// The length of the box's diagonal: a box of 3 by 4 by 12 has size 13. The rules measured by size
// divide by it, and so test it for 0 first.
float Size(const Bounds& box) { return glm::length(glm::vec3(box.max - box.min)); }

}  // namespace

// A gap along one axis is enough to separate the boxes. Limits are inclusive: a box that ends at 5
// touches one that starts at 5.
bool BoxesTouch(const glm::vec4& aMin, const glm::vec4& aMax, const glm::vec4& bMin, const glm::vec4& bMax) {
  for (int axis = 0; axis < 3; ++axis)
    if (aMax[axis] < bMin[axis] || bMax[axis] < aMin[axis]) return false;
  return true;
}

// Checks the rules for the body's type, of which a single one that holds is enough, and then hands
// the body to demolish. The result is demolish's own, so a rule that holds does not by itself mean
// true. Rules with a threshold are off while it is 0.
bool QV_BT_MeshController::testActivation(btRigidBody* rigid, const std::vector<QV_BT_Box>& activatorBoxes, float t,
                                          bool fromStartKeys, float scale) {
  auto* body = dynamic_cast<QV_BT_Body*>(rigid);
  if (!body) return false;
  const Bounds bounds = BodyBounds(*body);
  const float size = Size(bounds);
  // Kept as a lambda so that the boxes are walked only when a geometry rule is on and no earlier
  // rule has already decided.
  auto touchesActivator = [&] {
    for (const QV_BT_Box& box : activatorBoxes)
      if (BoxesTouch(bounds.min, bounds.max, box.min, box.max)) return true;
    return false;
  };
  auto isOn = [this](int key) { return intSettings[key].value != 0; };
  auto value = [this](int key) { return floatSettings[key].value; };

  bool activate = false;
  if (body->rigidType == QV_BT_RigidType::Inactive && isOn(Key::InactiveActivation)) {
    const btVector3& v = body->getLinearVelocity();
    const float offset = glm::length(glm::vec3(body->track.sample(t).transform[3]));
    // The speed is compared as it is, the offset with the setting times scale. The rule by size is
    // a percentage: an offset of 3 on a body of size 12 gives 0.25 and meets a setting of 20,
    // which is 0.2. The continuity rule activates a body whose flag is clear, so updateContinuity
    // has to have run before it.
    activate = (value(Key::InactiveSpeed) > 0.0f && v.length() > value(Key::InactiveSpeed)) ||
               (value(Key::InactiveOffset) > 0.0f && offset > scale * value(Key::InactiveOffset)) ||
               (size > 0.0f && value(Key::InactiveOffsetBySize) > 0.0f &&
                offset / size >= value(Key::InactiveOffsetBySize) * 0.01f) ||
               (intSettings[Key::InactiveByGeometry].value == 1 && touchesActivator()) ||
               (intSettings[Key::Continuity].value == 1 && !body->continuityFlag);
  } else if (body->rigidType == QV_BT_RigidType::Kinematic && isOn(Key::KinematicActivation)) {
    // The frame counts from the animation start: frame 30 with a start of 10 activates from t = 20
    // on. Frame 0 turns the rule off.
    const int frame = intSettings[Key::KinematicFrame].value;
    const auto* compound = dynamic_cast<const QV_BT_CompoundShape*>(body->compound());
    // A body without a compound shape of this kind gets volume 0, which turns off the impulse rule
    // below and keeps it from dividing by 0.
    const float volume = compound ? compound->volume : 0.0f;
    // Measures how far the node has moved since time 0, not the body itself. Without an api the
    // travel is 0, which no positive threshold accepts.
    auto travel = [&] {
      if (!api) return 0.0f;
      return glm::length(glm::vec3(api->getNodeTransform(t, scale)[3]) - glm::vec3(api->getNodeTransform(0.0f, scale)[3]));
    };
    // The impulse rule works per volume: a total of 60 on a volume of 12 at scale 1 gives 5, which
    // passes a setting of 4. The contact rule takes any impulse above 0.
    activate = (intSettings[Key::KinematicByGeometry].value == 1 && touchesActivator()) ||
               (intSettings[Key::KinematicByContact].value == 1 && body->impulseTotal > 0.0f) ||
               (frame != 0 && t >= static_cast<float>(frame - intSettings[Key::AnimationStart].value)) ||
               (value(Key::KinematicImpulse) > 0.0f && volume > 0.0f &&
                body->impulseTotal / (scale * volume) > value(Key::KinematicImpulse)) ||
               (value(Key::KinematicTravel) > 0.0f && travel() > scale * value(Key::KinematicTravel)) ||
               (size > 0.0f && value(Key::KinematicTravelBySize) > 0.0f &&
                travel() / size >= value(Key::KinematicTravelBySize) * 0.01f);
  }
  if (!activate) return false;
  return demolish(kDemolishToPieces, body, t, fromStartKeys, scale, INT_MAX, INT_MAX, true);
}

// Finds which inactive bodies still hang together with the node, by walking from those that touch
// its bounds to their neighbours. If A touches the node, B touches only A and C touches neither, A
// and B are flagged and C is not. When the feature is off, the flags keep their last values.
void QV_BT_MeshController::updateContinuity(std::vector<btRigidBody*> list, float t, float scale) {
  if (!api || intSettings[Key::RigidType].value != 3 || intSettings[Key::InactiveActivation].value == 0 ||
      intSettings[Key::Continuity].value == 0)
    return;
  std::vector<QV_BT_Body*> inactive;
  std::vector<Bounds> bounds;
  for (btRigidBody* rigid : list) {
    auto* body = dynamic_cast<QV_BT_Body*>(rigid);
    if (!body || body->rigidType != QV_BT_RigidType::Inactive) continue;
    // Every flag is cleared first and set again only when the walk reaches the body, so one cut
    // off since the last call loses it.
    body->continuityFlag = false;
    inactive.push_back(body);
    bounds.push_back(BodyBounds(*body));
  }
  list.clear();
  list.shrink_to_fit();

  // Every inactive body is a node, also one without neighbours: a body that
  // rests on the anchor alone is still connected.
  const std::size_t count = inactive.size();
  // Each pair is tested once and linked both ways, so the walk can cross it from either end. The
  // work grows with the square of the count: 1000 bodies take 499500 tests.
  std::vector<std::vector<std::size_t>> neighbours(count);
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (BoxesTouch(bounds[i].min, bounds[i].max, bounds[j].min, bounds[j].max)) {
        neighbours[i].push_back(j);
        neighbours[j].push_back(i);
      }
  glm::vec4 anchorMin(0.0f), anchorMax(0.0f);
  api->getNodeBounds(t, scale, anchorMin, anchorMax);
  std::vector<char> reached(count, 0);
  std::vector<std::size_t> pending;
  for (std::size_t i = 0; i < count; ++i)
    if (BoxesTouch(bounds[i].min, bounds[i].max, anchorMin, anchorMax)) {
      reached[i] = 1;
      pending.push_back(i);
    }
  while (!pending.empty()) {
    const std::size_t i = pending.back();
    pending.pop_back();
    inactive[i]->continuityFlag = true;
    for (std::size_t j : neighbours[i])
      if (!reached[j]) {
        // A body is marked when it is queued, not when it is taken out, so it is queued at most
        // once and the walk ends even where neighbours form a ring.
        reached[j] = 1;
        pending.push_back(j);
      }
  }
}

}  // namespace Quarvex
