#include "cluster/cluster_noise.h"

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
  const Point3 n(generator.getNoise(q.y, q.z, w), generator.getNoise(q.x, q.z, w), generator.getNoise(q.x, q.y, w));
  return p + Point3(n.x * amplitude.x, n.y * amplitude.y, n.z * amplitude.z);
}

}  // namespace Quarvex::Shatter
