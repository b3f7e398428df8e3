// One step of the world and what it leaves: the nodes' new placements and
// the contact points.
#include "world/script_world.h"

namespace Quarvex {

// Only the motion states are written here; Bullet picks the targets up during stepSimulation, so
// this has to run before the step they are meant for.
void ScriptWorld::driveKinematic(const KinematicTargets& targets) {
  for (const auto& [h, rows] : targets) {
    BodyRecord* r = find(h);
    // An "original" body listed as kinematic is static: moving its motion
    // state would only make its read-back lie about where it is.
    if (!r || r->type != BodyType::Kinematic) continue;
    // The targets hold axes as rows while Bullet's matrix holds them as columns, so the values are
    // transposed: a first axis row (0, 1, 0) becomes the first column. The read-back in step does
    // the reverse with getColumn.
    const btMatrix3x3 basis(rows[0].x(), rows[1].x(), rows[2].x(), rows[0].y(), rows[1].y(), rows[2].y(), rows[0].z(),
                            rows[1].z(), rows[2].z());
    r->motionState->setWorldTransform(btTransform(basis, rows[3]));
  }
}

// The divisor sets the fixed sub-step: val 0.04 with divisor 4 integrates in steps of 0.01, and
// maxSubSteps caps how many run in one call. Afterwards out has an entry for each record, static
// bodies included.
void ScriptWorld::step(SteppedRows& out, float val) {
  out.clear();
  // Phases: integrate, wake what was touched, read the placements back.
  world_->stepSimulation(val, settings_.maxSubSteps, val / settings_.subStepDivisor);

  const int manifolds = dispatcher_->getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
    // A manifold can exist for bodies whose boxes merely overlap; without contact points nothing
    // was touched.
    if (manifold->getNumContacts() == 0) continue;
    for (const btCollisionObject* o : {manifold->getBody0(), manifold->getBody1()}) {
      // The cast relies on the user pointer being either null or a BodyRecord.
      auto* r = static_cast<BodyRecord*>(o->getUserPointer());
      if (!r || r->type != BodyType::Sleeping) continue;
      // The type changes first, since applyOwnGravity would give a body still marked Sleeping zero
      // gravity.
      r->type = BodyType::Dynamic;
      applyOwnGravity(*r);
      // Touched bodies may have gone to sleep in Bullet's islands meanwhile.
      r->body->activate(true);
    }
  }

  const btScalar scale = settings_.scaleFactor;
  for (const auto& [h, r] : records_) {
    btTransform tm;
    r.motionState->getWorldTransform(tm);
    const btMatrix3x3& B = tm.getBasis();
    ObjectRows rows;
    // A rigid transform carries no scale, so the length of each creation row is put back: a unit
    // axis (0, 1, 0) with creation length 2 becomes (0, 2, 0).
    for (int i = 0; i < 3; ++i) rows[i] = B.getColumn(i) * r.creationRows[i].length();
    rows[3] = (tm.getOrigin() - B * r.offset) / scale;
    out[h] = rows;
  }
}

// Counts i down over the passing points of all manifolds in turn. With i = 2 and manifolds holding
// 1 and 3 passing points, the result is the second passing point of the second manifold. When null
// is returned, *point is left untouched.
const btPersistentManifold* ScriptWorld::filteredPoint(int i, int* point) const {
  if (i < 0) return nullptr;
  const btScalar filter = settings_.contactFilter;
  const int manifolds = dispatcher_->getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
    for (int c = 0; c < manifold->getNumContacts(); ++c) {
      if (manifold->getContactPoint(c).getAppliedImpulse() < filter) continue;
      if (i-- == 0) {
        *point = c;
        return manifold;
      }
    }
  }
  return nullptr;
}

// The walk and the filter test must match filteredPoint, so that indices 0 to count - 1 each find
// a point.
int ScriptWorld::contactCount() const {
  int count = 0;
  const btScalar filter = settings_.contactFilter;
  const int manifolds = dispatcher_->getNumManifolds();
  for (int m = 0; m < manifolds; ++m) {
    const btPersistentManifold* manifold = dispatcher_->getManifoldByIndexInternal(m);
    for (int c = 0; c < manifold->getNumContacts(); ++c)
      if (manifold->getContactPoint(c).getAppliedImpulse() >= filter) ++count;
  }
  return count;
}

float ScriptWorld::contactImpulse(int i) const {
  int c = 0;
  const btPersistentManifold* m = filteredPoint(i, &c);
  return m ? m->getContactPoint(c).getAppliedImpulse() : 0.0f;
}

btVector3 ScriptWorld::contactPoint(int i) const {
  int c = 0;
  const btPersistentManifold* m = filteredPoint(i, &c);
  if (!m) return {0, 0, 0};
  const btManifoldPoint& p = m->getContactPoint(c);
  // The two bodies' surface points differ when they overlap or are slightly apart, so the midpoint
  // is reported.
  return (p.getPositionWorldOnA() + p.getPositionWorldOnB()) / 2;
}

namespace {

NodeHandle handleOf(const btCollisionObject* o) {
  const auto* r = o ? static_cast<const BodyRecord*>(o->getUserPointer()) : nullptr;
  return r ? r->handle : 0;
}

}  // namespace

NodeHandle ScriptWorld::contactHandle0(int i) const {
  int c = 0;
  const btPersistentManifold* m = filteredPoint(i, &c);
  return m ? handleOf(m->getBody0()) : 0;
}

NodeHandle ScriptWorld::contactHandle1(int i) const {
  int c = 0;
  const btPersistentManifold* m = filteredPoint(i, &c);
  return m ? handleOf(m->getBody1()) : 0;
}

}  // namespace Quarvex
