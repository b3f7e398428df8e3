/*
 * Sets up the Bullet world and edits its bodies through their records. An edit looks up the record
 * by handle; where it changes mass or collision flags it takes the body out of the world, changes
 * it and puts it back through readd, which also restores the body's own gravity. The record's
 * type, volume and density outlive these changes, so a body made static can later become dynamic
 * with its mass worked out again. World gravity and node positions are converted between scene
 * units and Bullet's scaled units with the scale factor.
 */
#include "world/script_world.h"

#include <cmath>

#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>

namespace Quarvex {

ScriptWorld::ScriptWorld()
    : broadphase_(std::make_unique<btDbvtBroadphase>()),
      configuration_(std::make_unique<btDefaultCollisionConfiguration>(btDefaultCollisionConstructionInfo())),
      dispatcher_(std::make_unique<btCollisionDispatcher>(configuration_.get())),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      world_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                       configuration_.get())) {
  // The member settings_ is already initialised when this body runs, so the default factor of 1
  // gives (0, 0, -98).
  world_->setGravity(btVector3(0, 0, -98.0f * settings_.scaleFactor));
  // Without this registration the dispatcher has no algorithm for GImpact shapes, and they would
  // not collide.
  btGImpactCollisionAlgorithm::registerAlgorithm(dispatcher_.get());
}

// The bodies leave while world_ still exists, because removeAll takes each one out of it. The
// world goes next, ahead of the solver, dispatcher and broadphase, to which it holds raw pointers.
ScriptWorld::~ScriptWorld() {
  removeAll();
  world_.reset();
  solver_.reset();
  configuration_.reset();
  dispatcher_.reset();
  broadphase_.reset();
}

// The world is built on the first call and destroyed at program exit.
ScriptWorld& ScriptWorld::instance() {
  static ScriptWorld world;
  return world;
}

BodyRecord* ScriptWorld::find(NodeHandle h) {
  const auto it = records_.find(h);
  return it == records_.end() ? nullptr : &it->second;
}

const BodyRecord* ScriptWorld::findRecord(NodeHandle h) const {
  const auto it = records_.find(h);
  return it == records_.end() ? nullptr : &it->second;
}

btVector3 ScriptWorld::getLinearVelocity(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getLinearVelocity() : btVector3(0, 0, 0);
}
void ScriptWorld::setLinearVelocity(NodeHandle h, const btVector3& v) {
  if (BodyRecord* r = find(h)) r->body->setLinearVelocity(v);
}
btVector3 ScriptWorld::getAngularVelocity(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getAngularVelocity() : btVector3(0, 0, 0);
}
void ScriptWorld::setAngularVelocity(NodeHandle h, const btVector3& v) {
  if (BodyRecord* r = find(h)) r->body->setAngularVelocity(v);
}

float ScriptWorld::getMass(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  if (!r) return 0.0f;
  const btScalar inv = r->body->getInvMass();
  // Bullet stores the inverse mass, so 0.25 reads back as 4; an inverse of 0 marks an immovable
  // body and is reported as mass 0 instead of being divided by.
  return inv == 0 ? 0.0f : 1.0f / inv;
}

namespace {

btVector3 inertiaFor(const btCollisionShape& shape, btScalar mass) {
  btVector3 inertia(0, 0, 0);
  if (mass != 0) shape.calculateLocalInertia(mass, inertia);
  return inertia;
}

bool movable(BodyType t) { return t != BodyType::TriangleMesh && t != BodyType::Static; }

}  // namespace

// A sleeping body gets zero gravity so that nothing pulls it, while nodeGravity keeps the value
// that step hands back when a contact wakes it.
void ScriptWorld::applyOwnGravity(BodyRecord& r) {
  // Bullet leaves the gravity of static bodies alone.
  if (!movable(r.type)) return;
  r.body->setGravity(r.type == BodyType::Sleeping ? btVector3(0, 0, 0) : r.nodeGravity);
}

// The gravity has to follow the add, which would otherwise overwrite it.
void ScriptWorld::readd(BodyRecord& r) {
  world_->addRigidBody(r.body.get());
  applyOwnGravity(r);
}

// The density is updated even for a body that cannot move, so a later makeDynamic arrives at the
// requested mass: volume 2 and m 10 store density 5, and 2 * 5 gives 10 again.
void ScriptWorld::setMass(NodeHandle h, float m) {
  BodyRecord* r = find(h);
  if (!r) return;
  // A body of volume 0 has no density that gives it m: it keeps the one it had.
  if (r->volume != 0.0f) r->density = m / r->volume;
  if (!movable(r->type)) return;
  // Whether the mass is 0 decides Bullet's static flag, and adding a body picks its collision
  // group from that flag, so the change is made while the body is out of the world.
  world_->removeRigidBody(r->body.get());
  r->body->setMassProps(m, inertiaFor(*r->shape, m));
  r->body->updateInertiaTensor();
  readd(*r);
}

float ScriptWorld::getDensity(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->density : 0.0f;
}

// The mass follows from the stored volume: 2 litres at density 3 weigh 6. For a static or
// triangle-mesh body only the record changes.
void ScriptWorld::setDensity(NodeHandle h, float d) {
  BodyRecord* r = find(h);
  if (!r) return;
  r->density = d;
  if (!movable(r->type)) return;
  world_->removeRigidBody(r->body.get());
  const btScalar mass = r->volume * d;
  r->body->setMassProps(mass, inertiaFor(*r->shape, mass));
  r->body->updateInertiaTensor();
  readd(*r);
}

float ScriptWorld::getVolume(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->volume : 0.0f;
}

float ScriptWorld::getFriction(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getFriction() : 0.0f;
}
void ScriptWorld::setFriction(NodeHandle h, float v) {
  if (BodyRecord* r = find(h)) r->body->setFriction(v);
}
float ScriptWorld::getRestitution(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getRestitution() : 0.0f;
}
void ScriptWorld::setRestitution(NodeHandle h, float v) {
  if (BodyRecord* r = find(h)) r->body->setRestitution(v);
}
float ScriptWorld::getRollingFriction(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getRollingFriction() : 0.0f;
}
void ScriptWorld::setRollingFriction(NodeHandle h, float v) {
  if (BodyRecord* r = find(h)) r->body->setRollingFriction(v);
}
float ScriptWorld::getHitFraction(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->body->getHitFraction() : 0.0f;
}
void ScriptWorld::setHitFraction(NodeHandle h, float v) {
  if (BodyRecord* r = find(h)) r->body->setHitFraction(v);
}

btVector3 ScriptWorld::getNodeGravity(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  if (!r) return {0, 0, 0};
  // Bullet holds zero gravity for a sleeping body, so its real value comes from the record.
  return r->type == BodyType::Sleeping ? r->nodeGravity : r->body->getGravity();
}

void ScriptWorld::setNodeGravity(NodeHandle h, const btVector3& g) {
  BodyRecord* r = find(h);
  if (!r) return;
  r->nodeGravity = g * settings_.scaleFactor;
  // For a sleeping body the value is only stored; step applies it on waking.
  if (r->type != BodyType::Sleeping) r->body->setGravity(r->nodeGravity);
}

btVector3 ScriptWorld::getGlobalPosition(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  if (!r) return {0, 0, 0};
  btTransform tm;
  r->motionState->getWorldTransform(tm);
  // The body's origin sits at offset from the pivot, so the offset is turned into world axes and
  // subtracted before unscaling. Unrotated, with origin (10, 0, 4), offset (0, 0, 2) and factor 2,
  // the pivot is (5, 0, 1).
  return (tm.getOrigin() - tm.getBasis() * r->offset) / settings_.scaleFactor;
}

btVector3 ScriptWorld::getOffset(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  return r ? r->offset : btVector3(0, 0, 0);
}

BodyType ScriptWorld::getType(NodeHandle h) const {
  const BodyRecord* r = findRecord(h);
  // An unknown handle also reads as Static; hasBody tells the two apart.
  return r ? r->type : BodyType::Static;
}

// The conversions force the activation state: Bullet's plain setter leaves a
// once-kinematic body (DISABLE_DEACTIVATION) unable to sleep ever again.
void ScriptWorld::makeDynamic(NodeHandle h) {
  BodyRecord* r = find(h);
  if (!r || r->type == BodyType::TriangleMesh || r->type == BodyType::Dynamic) return;
  btRigidBody& b = *r->body;
  world_->removeRigidBody(&b);
  // This assignment replaces the whole flag set, which drops a kinematic flag; setMassProps then
  // clears the static flag when the mass is not 0.
  b.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  b.forceActivationState(ACTIVE_TAG);
  const btScalar mass = r->volume * r->density;
  b.setMassProps(mass, inertiaFor(*r->shape, mass));
  b.updateInertiaTensor();
  // The type must change before readd, because applyOwnGravity reads it and would skip a body
  // still marked Static.
  r->type = BodyType::Dynamic;
  readd(*r);
}

void ScriptWorld::makeKinematic(NodeHandle h) {
  BodyRecord* r = find(h);
  if (!r || r->type == BodyType::TriangleMesh || r->type == BodyType::Kinematic) return;
  btRigidBody& b = *r->body;
  world_->removeRigidBody(&b);
  b.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  b.setMassProps(0, btVector3(0, 0, 0));
  b.updateInertiaTensor();
  b.setCollisionFlags(b.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  // Bullet reads a kinematic body's motion state only while the body is awake, so it must not be
  // deactivated or driveKinematic's targets would be ignored.
  b.forceActivationState(DISABLE_DEACTIVATION);
  r->type = BodyType::Kinematic;
  readd(*r);
}

// Only the Bullet mass becomes 0; volume and density stay in the record for makeDynamic.
void ScriptWorld::makeStatic(NodeHandle h) {
  BodyRecord* r = find(h);
  if (!r || r->type == BodyType::TriangleMesh || r->type == BodyType::Static) return;
  btRigidBody& b = *r->body;
  world_->removeRigidBody(&b);
  b.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  b.forceActivationState(ACTIVE_TAG);
  b.setMassProps(0, btVector3(0, 0, 0));
  b.updateInertiaTensor();
  r->type = BodyType::Static;
  readd(*r);
}

// The body stays in the world and can still be hit; a contact found by step turns it back into
// Dynamic.
void ScriptWorld::putToSleep(NodeHandle h) {
  BodyRecord* r = find(h);
  if (!r || r->type != BodyType::Dynamic) return;
  r->body->forceActivationState(WANTS_DEACTIVATION);
  r->type = BodyType::Sleeping;
  applyOwnGravity(*r);
}

void ScriptWorld::removeBody(NodeHandle h) {
  const auto it = records_.find(h);
  if (it == records_.end()) return;
  // The world holds a raw pointer to the body, so it must let go before erase destroys the record
  // and the body with it.
  world_->removeRigidBody(it->second.body.get());
  records_.erase(it);
}

void ScriptWorld::removeAll() {
  for (auto& [h, r] : records_) world_->removeRigidBody(r.body.get());
  records_.clear();
}

btVector3 ScriptWorld::getGravity() const { return world_->getGravity() / settings_.scaleFactor; }

void ScriptWorld::setGravity(const btVector3& g) {
  world_->setGravity(g * settings_.scaleFactor);
  for (auto& [h, r] : records_) applyOwnGravity(r);
}

void ScriptWorld::setScaleFactor(float s) {
  // Read-backs divide by the factor: 0, a negative or a non-finite one would
  // write NaN or mirrored transforms into the nodes.
  if (!(s > 0.0f) || !std::isfinite(s)) return;
  // The old factor is divided out before it is overwritten: going from 1 to 2 turns -98 into -196,
  // and getGravity still reports -98.
  world_->setGravity(world_->getGravity() / settings_.scaleFactor * s);
  settings_.scaleFactor = s;
  for (auto& [h, r] : records_) applyOwnGravity(r);
}

float ScriptWorld::effectiveMargin() const {
  const float m = settings_.margin * settings_.scaleFactor;
  if (m >= 0.0f) return m >= 0.04f ? m : 0.04f;
  return m <= -0.04f ? m : -0.04f;
}

ObjectRows rotationOnly(const ObjectRows& M) {
  ObjectRows R = M;
  for (int i = 0; i < 3; ++i) {
    const btScalar len = M[i].length();
    // Skipping rows of length 0 avoids a division that would fill them with NaN.
    if (len > 0) R[i] = M[i] / len;
  }
  return R;
}

}  // namespace Quarvex
