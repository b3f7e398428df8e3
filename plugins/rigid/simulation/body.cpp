/*
 * Builds Bullet rigid bodies from compound shapes and switches them between static, dynamic,
 * kinematic and inactive. Mass is the compound's volume and inertia is computed from that same
 * compound, at construction and again when a type restores them, even where Bullet collides with
 * the single child alone. Both constructors meet in the one that takes a motion state, where the
 * two process-wide counters advance, so construction order decides a body's serial and variation.
 */
#include "simulation/body.h"

#include <random>

#include <LinearMath/btDefaultMotionState.h>

#include "simulation/transform_utils.h"

namespace Quarvex {

int bodyCounter = 0;

namespace {
// Has internal linkage, unlike bodyCounter, so no other file can reset it and serials stay
// distinct.
std::uint64_t constructedBodies = 0;
}  // namespace

float DrawBodyVariation(int counter) {
  std::mt19937 generator(static_cast<std::uint32_t>(counter));
  return DrawVariation(generator);
}

namespace {

float CompoundVolume(const btCollisionShape* shape) {
  const auto* compound = dynamic_cast<const QV_BT_CompoundShape*>(shape);
  return compound ? compound->volume : 0.0f;
}

btVector3 Inertia(btCollisionShape* shape, float mass) {
  btVector3 inertia(0.0f, 0.0f, 0.0f);
  if (shape) shape->calculateLocalInertia(mass, inertia);
  return inertia;
}

// The one convex piece of a compound that stands at the compound's origin,
// else the compound itself.
btCollisionShape* CollisionShapeOf(QV_BT_CompoundShape* compound) {
  if (!compound || compound->getNumChildShapes() != 1) return compound;
  btCollisionShape* child = compound->getChildShape(0);
  const btTransform& offset = compound->getChildTransform(0);
  // Both comparisons are exact: handing Bullet the bare child drops the child's transform, so even
  // a tiny offset or turn must keep the compound.
  const bool atOrigin = offset.getOrigin().isZero() && offset.getBasis() == btMatrix3x3::getIdentity();
  const QV_BT_Shape_Extension_Interface* extension = ShapeExtension(child);
  return atOrigin && extension && extension->getShapeKind() == QV_BT_ShapeKind::Convex ? child : compound;
}

btRigidBody::btRigidBodyConstructionInfo ConstructionInfo(QV_BT_CompoundShape* shape, btMotionState* motionState) {
  const float mass = shape ? shape->volume : 0.0f;
  return btRigidBody::btRigidBodyConstructionInfo(mass, motionState, CollisionShapeOf(shape), Inertia(shape, mass));
}

}  // namespace

QV_BT_Body::QV_BT_Body(QV_BT_CompoundShape* shape, const glm::mat4& startTransform, QV_BT_MeshController* owner)
    : QV_BT_Body(shape, std::make_unique<btDefaultMotionState>(ToBtTransform(startTransform)), owner) {}

// The base reads the raw pointer before the member takes ownership: bases are initialised first,
// and moving the unique_ptr leaves the motion state at the same address, so Bullet's pointer stays
// valid.
QV_BT_Body::QV_BT_Body(QV_BT_CompoundShape* shape, std::unique_ptr<btMotionState> motionState,
                       QV_BT_MeshController* owner)
    : btRigidBody(ConstructionInfo(shape, motionState.get())),
      serial(constructedBodies++),
      compound_(shape),
      motionState_(std::move(motionState)) {
  // A resting contact keeps the points where it was made while friction
  // holds it: without this the solver's position correction, which knows no
  // friction, lets pieces on sloping faces creep down them until a stack
  // falls apart.
  setCollisionFlags(getCollisionFlags() | CF_HAS_FRICTION_ANCHOR);
  controller = owner;
  variation = DrawBodyVariation(bodyCounter);
  ++bodyCounter;
}

QV_BT_Body::~QV_BT_Body() {
  if (residence) residence->leave(*this);
}

void QV_BT_Body::setRigidType(int type) {
  rigidType = static_cast<QV_BT_RigidType>(type);
  switch (type) {
    case 0:
      setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
      break;
    case 1:
    case 3: {
      // Taken from compound_ because getCollisionShape may return the single child, which carries
      // no compound volume.
      btCollisionShape* shape = compound_;
      const float mass = CompoundVolume(shape);
      setMassProps(mass, Inertia(shape, mass));
      break;
    }
    case 2:
      setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
      setCollisionFlags(getCollisionFlags() | CF_KINEMATIC_OBJECT);
      setActivationState(DISABLE_DEACTIVATION);
      return;
    default:
      return;
  }
  setCollisionFlags(getCollisionFlags() & ~CF_KINEMATIC_OBJECT);
  // Bullet's setActivationState refuses to leave DISABLE_DEACTIVATION, so only the forced call
  // lets the body sleep again.
  if (getActivationState() == DISABLE_DEACTIVATION) forceActivationState(ACTIVE_TAG);
}

std::vector<int> QV_BT_Body::getShapeFaceIds() const {
  std::vector<int> ids;
  const btCompoundShape* compound = compound_;
  if (!compound) return ids;
  for (int i = 0; i < compound->getNumChildShapes(); ++i) {
    if (const QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound->getChildShape(i)))
      ids.insert(ids.end(), child->faceIds.begin(), child->faceIds.end());
  }
  return ids;
}

}  // namespace Quarvex
