// FastNoise: the engine's 3D noise field (value, gradient, simplex, cellular
// and white noise, with fractal sums). A plain value object: configure the
// public members, then sample with getNoise from any number of threads.
//
// Noise types (noiseType): 0 none, 1 value fractal, 2 gradient fractal,
// 3 simplex fractal, 4 cellular, 5 value, 6 gradient, 7 simplex, 8 white;
// any other value samples 0.
#pragma once

#include <cstdint>

namespace Quarvex::Shatter {

class FastNoise {
public:
  // Octave i takes its offset from perm[i], so more octaves than entries would
  // read past the table; sampling never uses more than this many.
  static constexpr unsigned kMaxOctaves = 512;

  explicit FastNoise(int seed = 1337);

  // Stores the seed and rebuilds perm and perm12 from it.
  void setSeed(int seed);
  // Store the value and recompute fractalBounding. Octaves are clamped to
  // [0, kMaxOctaves].
  void setFractalGain(float gain);
  void setFractalOctaves(unsigned int octaves);

  // The noise of the current settings at (x, y, z); never fails.
  float getNoise(float x, float y, float z) const;

  std::uint8_t perm[512];
  std::uint8_t perm12[512];
  int seed = 1337;
  float frequency = 0.01f;
  int interp = 2;  // 0 linear, 1 Hermite, 2 quintic
  int noiseType = 7;
  unsigned int octaves = 3;
  float lacunarity = 2.0f;
  float gain = 0.5f;
  int fractalType = 0;  // 0 FBM, 1 billow, 2 rigid multi
  float fractalBounding = 1.0f / 1.75f;
  int cellularDistanceFunction = 0;  // 0 Euclidean (squared), 1 Manhattan, 2 natural
  int cellularReturnType = 0;
  const FastNoise* cellularNoiseLookup = nullptr;  // not owned

  // Single-octave kernels with a perm offset, on already scaled coordinates.
  float singleValue(std::uint8_t offset, float x, float y, float z) const;
  float singleGradient(std::uint8_t offset, float x, float y, float z) const;
  float singleSimplex(std::uint8_t offset, float x, float y, float z) const;
  float singleCellular(float x, float y, float z) const;
  float whiteNoise(float x, float y, float z) const;

  // The constant tables every generator shares (read-only).
  static const float* valueTable();   // 256 entries
  static const float* cellOffsetX();  // 256 entries each, vectors of length 0.45
  static const float* cellOffsetY();
  static const float* cellOffsetZ();

  // The value hash of an integer lattice point, in about [-1, 1].
  static float valueHash(int x, int y, int z, int seed);

private:
  void computeBounding();
  float fractal(int kind, float x, float y, float z) const;
  std::uint8_t index(std::uint8_t offset, int x, int y, int z) const {
    return perm[(x & 255) + perm[(y & 255) + perm[(z & 255) + offset]]];
  }
  std::uint8_t index12(std::uint8_t offset, int x, int y, int z) const {
    return perm12[(x & 255) + perm[(y & 255) + perm[(z & 255) + offset]]];
  }
};

}  // namespace Quarvex::Shatter
