#pragma once
// A simulated body: a Bullet rigid body over one compound shape, with the
// record the simulation keeps beyond Bullet (life window, start state, marks
// of demolition and activation, impulses of the step, transform track).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "simulation/shapes.h"
#include "simulation/transform_track.h"

namespace Quarvex {

class QV_BT_MeshController;
class QV_BT_Body;

// What keeps bodies in a Bullet world between calls: a body that goes while
// it is in one leaves it first, so the world never holds a dangling body.
class QV_BT_BodyResidence {
 public:
  virtual void leave(QV_BT_Body& body) = 0;

 protected:
  ~QV_BT_BodyResidence() = default;
};

enum class QV_BT_RigidType : int { Static = 0, Dynamic = 1, Kinematic = 2, Inactive = 3 };

struct QV_BT_LifeWindow {
  float lifeStart = -FLT_MAX;
  float lifeEnd = FLT_MAX;
  int stateBefore = 0;
  int stateAfter = 0;
};

struct QV_BT_Body_Data {
  float lifeStart = -FLT_MAX;  // the body exists from here
  float lifeEnd = FLT_MAX;     // and no longer from here
  int stateBefore = 0;         // presence code before lifeStart
  int stateAfter = 0;          // presence code from lifeEnd on
  bool noStartKey = true;
  QV_BT_TrackKey startKey;
  QV_BT_LifeWindow savedLife;  // the life fields when the start key was captured
  int demolitionDepth = 0;
  float variation = 0.0f;      // 0.00 to 1.00 in steps of 0.01
  bool isNew = false;          // made by a demolition, no key recorded yet
  int age = 0;                 // frame steps in a world
  int fragmented = -1;         // 1 demolished into fragments, 0 other kinds, -1 not demolished
  glm::vec3 forceVelocity{0.0f};
  bool continuityFlag = false;
  QV_BT_MeshController* controller = nullptr;  // the owner
  int parentIndex = -1;        // filled when the blob is written
  int shapeIndex = -1;
  QV_BT_TransformTrack track;
  glm::vec4 previousPosition{0.0f};
  QV_BT_RigidType rigidType = QV_BT_RigidType::Dynamic;
  float impulseTotal = 0.0f;
  glm::vec4 impactPoint{0.0f};

  // Adds a contact of the step: impactPoint stays the impulse-weighted mean
  // of the contact points. An impulse of 0 or NaN is ignored.
  void accumulateImpact(float impulse, const glm::vec4& p) {
    if (impulse == 0.0f || std::isnan(impulse)) return;
    const float a = std::fabs(impulse);
    const float newTotal = impulseTotal + a;
    impactPoint = impactPoint * (impulseTotal / newTotal) + p * (a / newTotal);
    impactPoint.w = 0.0f;
    impulseTotal = newTotal;
  }

  // stateBefore before lifeStart, stateAfter from lifeEnd on, else 0 (present).
  int presenceAt(float t) const { return t < lifeStart ? stateBefore : t >= lifeEnd ? stateAfter : 0; }
};

// Bodies constructed since the plug-in was loaded; each body's variation is
// drawn from the count before it. Main thread only.
extern int bodyCounter;

// (r mod 101) x 0.01 for the first 32-bit output r of the generator with
// r / 101 < 42524428: the rejected top of the range would favour small
// remainders.
template <typename Generator>
float DrawVariation(Generator& generator) {
  std::uint32_t r = static_cast<std::uint32_t>(generator());
  while (r / 101u >= 42524428u) r = static_cast<std::uint32_t>(generator());
  return static_cast<float>((r % 101u) * 0.01);
}

// The variation of the body constructed as number counter, drawn from a
// Mersenne Twister seeded with counter.
float DrawBodyVariation(int counter);

// The compound is not the body's: the controller's tables own it and its
// pieces; the body owns its motion state. The compound is the body's record
// of its pieces; Bullet collides a compound of one convex piece as that
// piece's hull (the compound places it at its own origin), which saves the
// compound's per-child pass on every contact.
class QV_BT_Body : public btRigidBody, public QV_BT_Body_Data {
 public:
  // Mass and inertia from the compound's volume (0 without a shape), a new
  // motion state at the start transform, the next variation; its contacts
  // hold their friction anchors.
  QV_BT_Body(QV_BT_CompoundShape* shape, const glm::mat4& startTransform, QV_BT_MeshController* owner);
  // The same with a motion state of the caller's, which the body takes.
  QV_BT_Body(QV_BT_CompoundShape* shape, std::unique_ptr<btMotionState> motionState, QV_BT_MeshController* owner);
  // Leaves its world first.
  ~QV_BT_Body() override;
  QV_BT_Body(const QV_BT_Body&) = delete;
  QV_BT_Body& operator=(const QV_BT_Body&) = delete;

  // The shape the body was made of (null without one).
  QV_BT_CompoundShape* compound() const { return compound_; }
  // The motion state made with the body, which it deletes.
  btMotionState* ownMotionState() const { return motionState_.get(); }

  // 0 static, 1 dynamic, 2 kinematic, 3 inactive; another value is stored
  // and changes nothing else. Any type but kinematic clears what an earlier
  // kinematic setting left (the kinematic flag, the no-deactivation state).
  void setRigidType(int type);

  // The faceIds of every child of the compound, child after child.
  std::vector<int> getShapeFaceIds() const;

  QV_BT_Body* parent = nullptr;  // the body this one was demolished or split from
  // Construction number in the process: an order of bodies that repeats from
  // run to run, which their addresses do not.
  const std::uint64_t serial;
  // The world the body is in between calls, or null.
  QV_BT_BodyResidence* residence = nullptr;

 private:
  QV_BT_CompoundShape* compound_ = nullptr;
  std::unique_ptr<btMotionState> motionState_;
};

// Bodies by construction, for ordered containers whose order must repeat.
struct QV_BT_BodyOrder {
  bool operator()(const QV_BT_Body* a, const QV_BT_Body* b) const { return a->serial < b->serial; }
};

}  // namespace Quarvex
