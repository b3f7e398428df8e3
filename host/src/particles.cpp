/*
 * Supplies fallback answers for particle objects, and a simple particle object that keeps its data
 * in parallel arrays and reads them by index.
 */
#include "host/particles.h"

ParticleObject::ParticleObject() = default;
ParticleObject::~ParticleObject() = default;
BOOL ParticleObject::IsParticleSystem() { return TRUE; }
int ParticleObject::NumParticles() { return 0; }
Point3 ParticleObject::ParticlePosition(TimeValue, int) { return Point3(); }
TimeValue ParticleObject::ParticleAge(TimeValue, int) { return -1; }

// Resizes the arrays together, so that one index names the same particle in each.
void ParticleSys::SetCount(int n) {
  points.SetCount(n);
  vels.SetCount(n);
  ages.SetCount(n);
}

SimpleParticle::SimpleParticle() = default;
SimpleParticle::~SimpleParticle() = default;
void SimpleParticle::UpdateParticles(TimeValue t, INode*) { tvalid.SetInstant(t); }
int SimpleParticle::NumParticles() { return parts.Count(); }
Point3 SimpleParticle::ParticlePosition(TimeValue, int i) {
  return i >= 0 && i < parts.Count() ? parts.points[i] : Point3();
}
// A bad index gives -1, the same answer as the base class.
TimeValue SimpleParticle::ParticleAge(TimeValue, int i) {
  return i >= 0 && i < parts.ages.Count() ? parts.ages[i] : -1;
}
