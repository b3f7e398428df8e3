#pragma once
// The keyed history of a body: every frame of a simulation is replayed from it.
#include <map>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Quarvex {

struct QV_BT_TrackKey {
  glm::mat4 transform{1.0f};  // rigid world transform, column-major
  glm::vec3 linearVelocity{0.0f};
  glm::vec3 angularVelocity{0.0f};
  int age = 0;

  // The key a fraction f of the way from a to b, with a's age: rotation by
  // quaternion slerp so that blended pieces keep their shape, translation and
  // velocities linearly. At f = 0 and f = 1, and between keys of one
  // rotation, every element is blended linearly, which gives a and b exactly.
  static QV_BT_TrackKey lerp(const QV_BT_TrackKey& a, const QV_BT_TrackKey& b, float f);
};

// Keys by time in frames, one per time.
class QV_BT_TransformTrack : public std::map<float, QV_BT_TrackKey> {
 public:
  // The default key for an empty track, the only key for one key, the first
  // or last key outside the keyed range, else the blend of the keys around t.
  QV_BT_TrackKey sample(float t) const;
  // Inserts the key at t or overwrites the one there.
  void setKey(float t, const QV_BT_TrackKey& key) { insert_or_assign(t, key); }
  // Drops what lies after t: nothing when the last key is at or before t;
  // everything when the first key is after t; else the keys after t, with
  // the track's value at t kept as a key at t. True when the track changed.
  bool truncate(float t);
};

}  // namespace Quarvex
