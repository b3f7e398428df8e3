#pragma once
// Particle systems as objects of the scene. A simple particle system keeps
// the position, velocity and age of each particle; UpdateParticles brings
// them to a time (a negative age marks a particle not born yet or dead).
#include "host/object.h"
#include "host/tab.h"

class ParticleObject : public GeomObject {
 public:
  ParticleObject();
  ~ParticleObject() override;
  BOOL IsParticleSystem() override;
  virtual int NumParticles();
  virtual Point3 ParticlePosition(TimeValue t, int i);
  virtual TimeValue ParticleAge(TimeValue t, int i);
};

class ParticleSys {
 public:
  Tab<Point3> points;
  Tab<Point3> vels;
  Tab<TimeValue> ages;
  int Count() const { return points.Count(); }
  void SetCount(int n);
};

class SimpleParticle : public ParticleObject {
 public:
  SimpleParticle();
  ~SimpleParticle() override;
  ParticleSys parts;
  Interval tvalid;
  // Brings the particles to time t for node; the base keeps them as they are.
  virtual void UpdateParticles(TimeValue t, INode* node);
  int NumParticles() override;
  Point3 ParticlePosition(TimeValue t, int i) override;
  TimeValue ParticleAge(TimeValue t, int i) override;
};
