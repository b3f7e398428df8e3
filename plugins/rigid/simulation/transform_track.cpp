/*
 * Evaluates a body's keyed motion between its stored times and cuts it off at a given time.
 * Sampling finds the keys on both sides and blends them by the fraction of time passed; cutting
 * samples first, so that the motion still ends at the same pose.
 */
#include "simulation/transform_track.h"

#include <glm/gtc/quaternion.hpp>

namespace Quarvex {

namespace {

glm::vec3 Blend(const glm::vec3& a, const glm::vec3& b, float f) { return (1.0f - f) * a + f * b; }

bool SameRotation(const glm::mat4& a, const glm::mat4& b) {
  for (int c = 0; c < 3; ++c)
    if (glm::vec3(a[c]) != glm::vec3(b[c])) return false;
  return true;
}

}  // namespace

QV_BT_TrackKey QV_BT_TrackKey::lerp(const QV_BT_TrackKey& a, const QV_BT_TrackKey& b, float f) {
  QV_BT_TrackKey key;
  // A round trip through quaternions could alter the last bits of the matrix, so the cases that
  // must reproduce a key exactly stay out of it.
  if (f <= 0.0f || f >= 1.0f || SameRotation(a.transform, b.transform)) {
    for (int c = 0; c < 3; ++c) key.transform[c] = glm::vec4(Blend(a.transform[c], b.transform[c], f), 0.0f);
  } else {
    const glm::quat qa = glm::quat_cast(glm::mat3(a.transform));
    const glm::quat qb = glm::quat_cast(glm::mat3(b.transform));
    key.transform = glm::mat4_cast(glm::normalize(glm::slerp(qa, qb, f)));
  }
  // Written after the rotation, since mat4_cast replaces the whole matrix.
  key.transform[3] = glm::vec4(Blend(a.transform[3], b.transform[3], f), 1.0f);
  key.linearVelocity = Blend(a.linearVelocity, b.linearVelocity, f);
  key.angularVelocity = Blend(a.angularVelocity, b.angularVelocity, f);
  key.age = a.age;
  return key;
}

QV_BT_TrackKey QV_BT_TransformTrack::sample(float t) const {
  if (empty()) return QV_BT_TrackKey{};
  if (size() == 1) return begin()->second;
  const auto upper = upper_bound(t);
  if (upper == begin()) return upper->second;
  if (upper == end()) return rbegin()->second;
  const auto lower = std::prev(upper);
  // With keys at 10 and 20, t = 12.5 gives 0.25. A t exactly on a key makes it the lower one, with
  // f = 0.
  const float f = (t - lower->first) / (upper->first - lower->first);
  return QV_BT_TrackKey::lerp(lower->second, upper->second, f);
}

bool QV_BT_TransformTrack::truncate(float t) {
  if (empty() || !(rbegin()->first > t)) return false;
  if (begin()->first > t) {
    clear();
    return true;
  }
  // Sampled before the erase, because the blend needs the first key after t.
  const QV_BT_TrackKey atT = sample(t);
  erase(upper_bound(t), end());
  setKey(t, atT);
  return true;
}

}  // namespace Quarvex
