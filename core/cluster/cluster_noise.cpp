#include "cluster/cluster_noise.h"

#include <cmath>

namespace Quarvex::Shatter {

ClusterNoise::ClusterNoise(int s, float size, const Point3& amp, bool fr, float g, int oct)
    : generator(s),
      seed(s),
      w(static_cast<float>(s & 511)),
      frequency(size == 0.0f ? 1e-5f : 1.0f / size),
      amplitude(amp),
      fractal(fr),
      gain(g),
      octaves(oct) {
  generator.frequency = frequency;
  generator.noiseType = fractal ? 1 : 5;  // value noise, with or without octaves
  generator.fractalType = 0;
  generator.lacunarity = 2.0f;
  generator.gain = gain;
  generator.setFractalOctaves(octaves > 0 ? static_cast<unsigned>(octaves) : 0u);
}

Point3 ClusterNoise::displace(const Point3& p) const {
  const Point3 q = p * frequency + Point3(0.5f, 0.5f, 0.5f);
  // An axis of no amplitude adds a zero: its noise (six octaves) is not
  // sampled. Only a coordinate of -0 would show the sign of that zero.
  const auto along = [&](float amplitudeOf, float coordinate, float a, float b) {
    if (amplitudeOf == 0.0f && !(coordinate == 0.0f && std::signbit(coordinate))) return 0.0f;
    return generator.getNoise(a, b, w) * amplitudeOf;
  };
  return p + Point3(along(amplitude.x, p.x, q.y, q.z), along(amplitude.y, p.y, q.x, q.z), along(amplitude.z, p.z, q.x, q.y));
}

}  // namespace Quarvex::Shatter
