#include "simulation/body.h"

#include <random>

#include <LinearMath/btDefaultMotionState.h>

#include "simulation/transform_utils.h"

namespace Quarvex {

int bodyCounter = 0;

namespace {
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

btRigidBody::btRigidBodyConstructionInfo ConstructionInfo(QV_BT_CompoundShape* shape, const glm::mat4& start) {
  const float mass = shape ? shape->volume : 0.0f;
  auto* motionState = new btDefaultMotionState(ToBtTransform(start));
  return btRigidBody::btRigidBodyConstructionInfo(mass, motionState, shape, Inertia(shape, mass));
}

}  // namespace

QV_BT_Body::QV_BT_Body(QV_BT_CompoundShape* shape, const glm::mat4& startTransform, QV_BT_MeshController* owner)
    : btRigidBody(ConstructionInfo(shape, startTransform)), serial(constructedBodies++) {
  controller = owner;
  variation = DrawBodyVariation(bodyCounter);
  ++bodyCounter;
}

QV_BT_Body::~QV_BT_Body() = default;

void QV_BT_Body::setRigidType(int type) {
  rigidType = static_cast<QV_BT_RigidType>(type);
  switch (type) {
    case 0:
      setMassProps(0.0f, btVector3(0.0f, 0.0f, 0.0f));
      break;
    case 1:
    case 3: {
      btCollisionShape* shape = getCollisionShape();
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
  if (getActivationState() == DISABLE_DEACTIVATION) forceActivationState(ACTIVE_TAG);
}

std::vector<int> QV_BT_Body::getShapeFaceIds() const {
  std::vector<int> ids;
  const auto* compound = dynamic_cast<const btCompoundShape*>(getCollisionShape());
  if (!compound) return ids;
  for (int i = 0; i < compound->getNumChildShapes(); ++i) {
    if (const QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound->getChildShape(i)))
      ids.insert(ids.end(), child->faceIds.begin(), child->faceIds.end());
  }
  return ids;
}

}  // namespace Quarvex
