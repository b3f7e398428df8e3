#pragma once
// Particle systems. A simple particle system keeps a position and an age for
// every particle; particles are emitted at their birth time from an origin and
// move with a constant velocity, in world space. A particle not yet born has a
// negative age.
#include <vector>

#include "host/geom.h"
#include "host/object.h"

class ParticleObject : public GeomObject {
 public:
  ParticleObject();
  ~ParticleObject() override;
  BOOL IsParticleSystem() override;
  BOOL IsWorldSpaceObject() override;
};

class SimpleParticle : public ParticleObject {
 public:
  struct Emission {
    Point3 origin;
    Point3 velocity;  // units per tick
    TimeValue birth = 0;
  };

  SimpleParticle();
  ~SimpleParticle() override;

  // The particles this system emits, in index order.
  std::vector<Emission> emissions;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  // Brings positions and ages to time t.
  virtual void UpdateParticles(TimeValue t, INode* node);
  int NumParticles() const { return static_cast<int>(points_.size()); }
  Point3 ParticlePosition(TimeValue t, int i);
  TimeValue ParticleAge(TimeValue t, int i);
  RefTargetHandle Clone(RemapDir& remap) override;

 private:
  std::vector<Point3> points_;
  std::vector<TimeValue> ages_;
  TimeValue updated_ = 0;
};

inline const Class_ID SIMPLE_PARTICLE_CLASS_ID(0x4f2a1e77, 0x2bc3d5e1);
