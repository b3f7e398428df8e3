#include "host/particles.h"

ParticleObject::ParticleObject() = default;
ParticleObject::~ParticleObject() = default;
BOOL ParticleObject::IsParticleSystem() { return TRUE; }
BOOL ParticleObject::IsWorldSpaceObject() { return TRUE; }

SimpleParticle::SimpleParticle() = default;
SimpleParticle::~SimpleParticle() = default;

Class_ID SimpleParticle::ClassID() { return SIMPLE_PARTICLE_CLASS_ID; }
void SimpleParticle::GetClassName(MSTR& s, bool) const { s = MSTR(L"Simple Particles"); }

void SimpleParticle::UpdateParticles(TimeValue t, INode*) {
  points_.resize(emissions.size());
  ages_.resize(emissions.size());
  for (std::size_t i = 0; i < emissions.size(); ++i) {
    const Emission& e = emissions[i];
    const TimeValue age = t - e.birth;
    ages_[i] = age;
    points_[i] = age < 0 ? e.origin : e.origin + e.velocity * static_cast<float>(age);
  }
  updated_ = t;
}

Point3 SimpleParticle::ParticlePosition(TimeValue, int i) { return points_[static_cast<std::size_t>(i)]; }
TimeValue SimpleParticle::ParticleAge(TimeValue, int i) { return ages_[static_cast<std::size_t>(i)]; }

RefTargetHandle SimpleParticle::Clone(RemapDir& remap) {
  auto* copy = new SimpleParticle();
  copy->emissions = emissions;
  BaseClone(this, copy, remap);
  return copy;
}
