// The damage methods that look at each candidate element or grow from seed
// elements, as parallel reductions over their input lists. Each returns its
// picks in input order, the same on one thread as on many; the lists may
// repeat an element (the stage unites them). Element indices are positions
// in elements and must lie inside it.
#pragma once

#include <vector>

#include "damage/element_growth.h"
#include "lattice/fast_noise.h"
#include "lattice/lattice_cell.h"
#include "lattice/tetrahedron.h"

namespace Quarvex::Shatter {

// percent * largestVolume / 100 + tolerance, in that order in single
// precision; percent is clamped to at most 100.
float bySizeThreshold(float percent, float largestVolume, float tolerance);

// The candidates whose box volume is at most threshold.
template <class T>
std::vector<int> damageBySize(std::vector<T>& elements, const std::vector<int>& candidates, float threshold);

// For each seed i, the ball of radius radii[i] around it (radii has one
// entry per seed).
template <class T>
std::vector<int> damageChunks(std::vector<T>& elements, const std::vector<int>& seeds, const std::vector<float>& radii,
                              bool onlySurface);

// For each seed i, the walk of scratches[i] and the balls of its width
// around the seed and every element walked.
template <class T>
std::vector<int> damageScratches(std::vector<T>& elements, const std::vector<int>& seeds,
                                 const std::vector<DamageScratch>& scratches, bool onlySurface);

// The noise method's settings as the parameters give them: frequency in
// hundredths of the generator's, thresholds already lowered by 1.
struct DamageNoiseSettings {
  int noiseType = 0;  // 1 value, 2 gradient, 3 simplex fractal, 4 cellular
  int seed = 1;
  float frequency = 5.0f;
  float gain = 0.15f;
  float lacunarity = 5.0f;
  int octaves = 3;  // below 1 counts as 1
  int fractalType = 0;
  int interpolation = 0;
  int distanceFunction = 2;
  int returnType = 2;
  float low = -0.2f;
  float high = 0.2f;
};

// The generator the settings describe, its cellular lookup pointed at lookup
// (a generator left at its defaults).
FastNoise configureDamageNoise(const DamageNoiseSettings& s, const FastNoise& lookup);

// The candidates whose noise at their centre lies below low or above high
// (a value equal to a threshold does not count).
template <class T>
std::vector<int> damageNoise(std::vector<T>& elements, const std::vector<int>& candidates,
                             const DamageNoiseSettings& s);

#define QV_DAMAGE_PROCEDURES(T, EXTERN)                                                                           \
  EXTERN template std::vector<int> damageBySize(std::vector<T>&, const std::vector<int>&, float);               \
  EXTERN template std::vector<int> damageChunks(std::vector<T>&, const std::vector<int>&,                       \
                                                const std::vector<float>&, bool);                                 \
  EXTERN template std::vector<int> damageScratches(std::vector<T>&, const std::vector<int>&,                    \
                                                   const std::vector<DamageScratch>&, bool);                      \
  EXTERN template std::vector<int> damageNoise(std::vector<T>&, const std::vector<int>&,                        \
                                               const DamageNoiseSettings&);
QV_DAMAGE_PROCEDURES(Tetrahedron, extern)
QV_DAMAGE_PROCEDURES(VoroCell, extern)

}  // namespace Quarvex::Shatter
