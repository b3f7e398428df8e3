// The noise that roughens the surfaces the clustering cuts with: a point is
// displaced along each axis by value noise sampled in the plane of the other
// two axes, at a third coordinate w taken from the seed.
#pragma once

#include "host/geom.h"
#include "lattice/fast_noise.h"

namespace Quarvex::Shatter {

class ClusterNoise {
public:
  // size is the feature size (its inverse the frequency; 0 gives 1e-5).
  ClusterNoise(int seed, float size, const Point3& amplitude, bool fractal, float gain, int octaves);

  Point3 displace(const Point3& p) const;

  // The generator keeps the settings of the construction; the methods may
  // change the plain fields below between uses without reseeding it.
  FastNoise generator;
  int seed;
  float w;
  float frequency;
  Point3 amplitude;
  bool fractal;
  float gain;
  int octaves;
};

}  // namespace Quarvex::Shatter
