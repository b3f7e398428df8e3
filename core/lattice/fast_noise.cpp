/*
 * Samples repeatable 3D noise from constant tables shared by all generators and from a permutation
 * that each generator shuffles from its seed. getNoise scales the point by frequency and hands it
 * to the kernel that noiseType picks, or to fractal, which sums octaves of one kernel. The lattice
 * kernels look up the integer points around the sample through the permutation and blend or
 * compare what they find. Sampling writes no member, so settings must be in place before several
 * threads sample. Gain and octaves belong in their setters, which also refresh the scale that
 * fractal applies.
 */
#include "lattice/fast_noise.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace Quarvex::Shatter {
namespace {

// The value table holds multiples of 1/255 in [-1, 1] and the cell offsets are
// directions scaled to 0.45. Their first entries are fixed; the rest come from
// a fixed integer sequence so every build of the library has the same tables.
struct NoiseTables {
  float value[256];
  float cellX[256];
  float cellY[256];
  float cellZ[256];

  // The draws form one sequence, values first and then cell directions, so a draw added, dropped
  // or moved changes the entries after it.
  NoiseTables() {
    static constexpr float kValueHead[8] = {0.3490196f, 0.4352941f, -0.4509804f, 0.6392157f,
                                            0.5843138f, -0.1215686f, 0.7176471f, -0.1058824f};
    static constexpr float kCellHead[3][3] = {{0.1453787f, -0.4149782f, -0.0956982f},
                                              {-0.0124283f, -0.1457918f, -0.425547f},
                                              {0.287798f, -0.0260648f, -0.3449536f}};
    std::uint32_t s = 0x9E3779B9u;
    auto next = [&s]() {
      // The multiplication is meant to wrap modulo 2^32. The low bits of such a sequence have
      // short periods, so the shift drops eight of them.
      s = s * 1664525u + 1013904223u;
      return s >> 8;  // 24 well-mixed bits
    };
    for (int i = 0; i < 256; ++i) {
      if (i < 8) {
        value[i] = kValueHead[i];
      } else {
        const int n = static_cast<int>(next() % 511u) - 255;
        value[i] = static_cast<float>(n) / 255.0f;
      }
    }
    for (int i = 0; i < 256; ++i) {
      if (i < 3) {
        cellX[i] = kCellHead[i][0];
        cellY[i] = kCellHead[i][1];
        cellZ[i] = kCellHead[i][2];
        continue;
      }
      double x, y, z, len2;
      do {  // uniform direction by rejection from the cube
        x = static_cast<double>(next()) / 8388608.0 - 1.0;
        y = static_cast<double>(next()) / 8388608.0 - 1.0;
        z = static_cast<double>(next()) / 8388608.0 - 1.0;
        // Points outside the unit ball are drawn again, as they would crowd the directions towards
        // the cube's corners. Points near the centre are too, because scaling up a tiny length
        // loses precision.
        len2 = x * x + y * y + z * z;
      } while (len2 > 1.0 || len2 < 1e-4);
      const double k = 0.45 / std::sqrt(len2);
      cellX[i] = static_cast<float>(x * k);
      cellY[i] = static_cast<float>(y * k);
      cellZ[i] = static_cast<float>(z * k);
    }
  }
};

const NoiseTables& tables() {
  static const NoiseTables t;
  return t;
}

constexpr float kGrad[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

// Truncation goes towards zero, so negatives step down by one: -1.25 gives -2. A whole negative
// steps down too, -2.0 to -3, but its fraction is then 1 and the value and gradient blends land on
// the same lattice point.
inline int fastFloor(float v) { return v >= 0 ? static_cast<int>(v) : static_cast<int>(v) - 1; }
inline int fastRound(float v) {
  return v >= 0 ? static_cast<int>(v + 0.5f) : static_cast<int>(v - 0.5f);
}
inline float lerp(float a, float b, float t) { return a + t * (b - a); }

// Cases 1 and 2 have zero slope at both ends, which hides the joins between lattice cells. At t =
// 0.25 the three curves give 0.25, 0.156 and 0.104. Another interp gives 0, so the blend keeps the
// lower corner alone.
inline float weight(int interp, float t) {
  switch (interp) {
    case 0: return t;
    case 1: return t * t * (3 - 2 * t);
    case 2: return t * t * t * (t * (t * 6 - 15) + 10);
    default: return 0.0f;
  }
}

inline float gradDot(std::uint8_t g, float x, float y, float z) {
  return kGrad[g][0] * x + kGrad[g][1] * y + kGrad[g][2] * z;
}

}  // namespace

const float* FastNoise::valueTable() { return tables().value; }
const float* FastNoise::cellOffsetX() { return tables().cellX; }
const float* FastNoise::cellOffsetY() { return tables().cellY; }
const float* FastNoise::cellOffsetZ() { return tables().cellZ; }

float FastNoise::valueHash(int x, int y, int z, int seed) {
  std::uint32_t n = 1619u * static_cast<std::uint32_t>(x) + 31337u * static_cast<std::uint32_t>(y) +
                    6971u * static_cast<std::uint32_t>(z) + static_cast<std::uint32_t>(seed);
  n &= 0x7fffffffu;
  n ^= n >> 13;
  const std::uint32_t v = (n * (n * n * 60493u + 19990303u) - 771171059u) & 0x7fffffffu;
  // v spans 0 to 2^31 - 1, so the result runs from about -1 to 0.9997. The subtraction needs a
  // signed type because v may lie below the constant.
  return static_cast<float>(static_cast<std::int64_t>(v) - 1073891824) * 9.311925e-10f;
}

FastNoise::FastNoise(int s) {
  tables();  // build the shared tables before any sampling thread needs them
  setSeed(s);
  computeBounding();
}

void FastNoise::setSeed(int s) {
  seed = s;
  std::mt19937 gen(static_cast<std::uint32_t>(s));
  for (int i = 0; i < 256; ++i) perm[i] = static_cast<std::uint8_t>(i);
  for (int j = 0; j < 256; ++j) {
    std::uniform_int_distribution<int> dist(j, 255);
    const int k = dist(gen);
    std::swap(perm[j], perm[k]);
    // Later steps swap only entries above j, so perm[j] is final and can be mirrored now. The
    // upper half lets index add an entry of 255 to a masked coordinate of 255, reaching 510,
    // without wrapping again.
    perm[j + 256] = perm[j];
    perm12[j] = perm12[j + 256] = static_cast<std::uint8_t>(perm[j] % 12);
  }
}

// Sums the octave amplitudes: gain 0.5 with 3 octaves gives 1 + 0.5 + 0.25 = 1.75, so the scale is
// 1 / 1.75. The first octave counts even when octaves is 0, matching fractal, which samples it
// regardless.
void FastNoise::computeBounding() {
  float amp = gain;
  float sum = 1.0f;
  const unsigned n = std::min(octaves, kMaxOctaves);
  for (unsigned i = 1; i < n; ++i) {
    sum += amp;
    amp *= gain;
  }
  fractalBounding = 1.0f / sum;
}

void FastNoise::setFractalGain(float g) {
  gain = g;
  computeBounding();
}

void FastNoise::setFractalOctaves(unsigned int n) {
  octaves = std::min(n, kMaxOctaves);
  computeBounding();
}

// Blends the table values at the eight surrounding corners along x, then y, then z. index masks
// coordinates with 255, so the field repeats every 256 lattice steps and -1 becomes 255.
float FastNoise::singleValue(std::uint8_t o, float x, float y, float z) const {
  const int x0 = fastFloor(x), y0 = fastFloor(y), z0 = fastFloor(z);
  const int x1 = x0 + 1, y1 = y0 + 1, z1 = z0 + 1;
  const float xs = weight(interp, x - static_cast<float>(x0));
  const float ys = weight(interp, y - static_cast<float>(y0));
  const float zs = weight(interp, z - static_cast<float>(z0));
  const float* v = tables().value;
  const float xf00 = lerp(v[index(o, x0, y0, z0)], v[index(o, x1, y0, z0)], xs);
  const float xf10 = lerp(v[index(o, x0, y1, z0)], v[index(o, x1, y1, z0)], xs);
  const float xf01 = lerp(v[index(o, x0, y0, z1)], v[index(o, x1, y0, z1)], xs);
  const float xf11 = lerp(v[index(o, x0, y1, z1)], v[index(o, x1, y1, z1)], xs);
  return lerp(lerp(xf00, xf10, ys), lerp(xf01, xf11, ys), zs);
}

// Each corner contributes the dot product of its gradient with the offset from that corner to the
// point. On a lattice point that offset is zero, so the noise there is 0.
float FastNoise::singleGradient(std::uint8_t o, float x, float y, float z) const {
  const int x0 = fastFloor(x), y0 = fastFloor(y), z0 = fastFloor(z);
  const int x1 = x0 + 1, y1 = y0 + 1, z1 = z0 + 1;
  const float xd0 = x - static_cast<float>(x0), yd0 = y - static_cast<float>(y0),
              zd0 = z - static_cast<float>(z0);
  const float xd1 = xd0 - 1, yd1 = yd0 - 1, zd1 = zd0 - 1;
  const float xs = weight(interp, xd0), ys = weight(interp, yd0), zs = weight(interp, zd0);
  const float xf00 = lerp(gradDot(index12(o, x0, y0, z0), xd0, yd0, zd0),
                          gradDot(index12(o, x1, y0, z0), xd1, yd0, zd0), xs);
  const float xf10 = lerp(gradDot(index12(o, x0, y1, z0), xd0, yd1, zd0),
                          gradDot(index12(o, x1, y1, z0), xd1, yd1, zd0), xs);
  const float xf01 = lerp(gradDot(index12(o, x0, y0, z1), xd0, yd0, zd1),
                          gradDot(index12(o, x1, y0, z1), xd1, yd0, zd1), xs);
  const float xf11 = lerp(gradDot(index12(o, x0, y1, z1), xd0, yd1, zd1),
                          gradDot(index12(o, x1, y1, z1), xd1, yd1, zd1), xs);
  return lerp(lerp(xf00, xf10, ys), lerp(xf01, xf11, ys), zs);
}

float FastNoise::singleSimplex(std::uint8_t o, float x, float y, float z) const {
  constexpr float F3 = 1.0f / 3.0f;
  constexpr float G3 = 1.0f / 6.0f;
  // Skewing by a third of the coordinate sum turns the simplex grid into unit cubes, so a floor
  // finds the cube. Subtracting a sixth of the index sum maps its corner back.
  float t = (x + y + z) * F3;
  const int i = fastFloor(x + t), j = fastFloor(y + t), k = fastFloor(z + t);
  t = static_cast<float>(i + j + k) * G3;
  const float x0 = x - (static_cast<float>(i) - t);
  const float y0 = y - (static_cast<float>(j) - t);
  const float z0 = z - (static_cast<float>(k) - t);

  // The order of the offsets picks one of the cube's six tetrahedra: step along the largest offset
  // first, then the second largest. Offsets 0.5, 0.3 and 0.1 give (1, 0, 0), then (1, 1, 0).
  int i1, j1, k1, i2, j2, k2;
  if (x0 >= y0) {
    if (y0 >= z0) {
      i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 1; k2 = 0;
    } else if (x0 >= z0) {
      i1 = 1; j1 = 0; k1 = 0; i2 = 1; j2 = 0; k2 = 1;
    } else {
      i1 = 0; j1 = 0; k1 = 1; i2 = 1; j2 = 0; k2 = 1;
    }
  } else {
    if (y0 < z0) {
      i1 = 0; j1 = 0; k1 = 1; i2 = 0; j2 = 1; k2 = 1;
    } else if (x0 < z0) {
      i1 = 0; j1 = 1; k1 = 0; i2 = 0; j2 = 1; k2 = 1;
    } else {
      i1 = 0; j1 = 1; k1 = 0; i2 = 1; j2 = 1; k2 = 0;
    }
  }
  const float x1 = x0 - static_cast<float>(i1) + G3, y1 = y0 - static_cast<float>(j1) + G3,
              z1 = z0 - static_cast<float>(k1) + G3;
  const float x2 = x0 - static_cast<float>(i2) + 2 * G3, y2 = y0 - static_cast<float>(j2) + 2 * G3,
              z2 = z0 - static_cast<float>(k2) + 2 * G3;
  const float x3 = x0 - 1 + 3 * G3, y3 = y0 - 1 + 3 * G3, z3 = z0 - 1 + 3 * G3;

  auto corner = [&](int ci, int cj, int ck, float dx, float dy, float dz) {
    float a = 0.6f - dx * dx - dy * dy - dz * dz;
    // Influence ends at squared distance 0.6. Without this return, squaring a negative a would
    // bring distant corners back in.
    if (a < 0) return 0.0f;
    a *= a;
    return a * a * gradDot(index12(o, ci, cj, ck), dx, dy, dz);
  };
  const float n = corner(i, j, k, x0, y0, z0) + corner(i + i1, j + j1, k + k1, x1, y1, z1) +
                  corner(i + i2, j + j2, k + k2, x2, y2, z2) +
                  corner(i + 1, j + 1, k + 1, x3, y3, z3);
  return 32 * n;
}

float FastNoise::singleCellular(float x, float y, float z) const {
  const int xr = fastRound(x), yr = fastRound(y), zr = fastRound(z);
  const NoiseTables& tb = tables();
  float distance = 999999.0f;
  float distance2 = 999999.0f;
  int xc = 0, yc = 0, zc = 0;
  const bool two = cellularReturnType >= 3 && cellularReturnType <= 7;
  if (cellularDistanceFunction >= 0 && cellularDistanceFunction <= 2) {
    for (int xi = xr - 1; xi <= xr + 1; ++xi) {
      for (int yi = yr - 1; yi <= yr + 1; ++yi) {
        for (int zi = zr - 1; zi <= zr + 1; ++zi) {
          const std::uint8_t l = index(0, xi, yi, zi);
          const float dx = static_cast<float>(xi) - x + tb.cellX[l];
          const float dy = static_cast<float>(yi) - y + tb.cellY[l];
          const float dz = static_cast<float>(zi) - z + tb.cellZ[l];
          float d;
          switch (cellularDistanceFunction) {
            case 0: d = dx * dx + dy * dy + dz * dz; break;
            case 1: d = std::fabs(dx) + std::fabs(dy) + std::fabs(dz); break;
            default:
              d = (std::fabs(dx) + std::fabs(dy) + std::fabs(dz)) + (dx * dx + dy * dy + dz * dz);
              break;
          }
          if (two) {
            // distance2 must be updated while distance still holds the old nearest. With 4 and 9
            // stored, a d of 2 gives max(min(9, 2), 4) = 4, and then distance becomes 2; the
            // reverse order would leave 2 in both.
            distance2 = std::max(std::min(distance2, d), distance);
            distance = std::min(distance, d);
          } else if (d < distance) {
            distance = d;
            xc = xi;
            yc = yi;
            zc = zi;
          }
        }
      }
    }
  }
  switch (cellularReturnType) {
    case 0: return valueHash(xc, yc, zc, 0);
    case 1: {
      // Without a lookup generator there is nothing to sample.
      if (cellularNoiseLookup == nullptr) return 0.0f;
      const std::uint8_t l = index(0, xc, yc, zc);
      // The lookup is sampled at the cell's own point, so the whole cell gets one value. It
      // applies its own frequency, and it must not lead back to this same lookup, or the calls
      // never end.
      return cellularNoiseLookup->getNoise(static_cast<float>(xc) + tb.cellX[l],
                                           static_cast<float>(yc) + tb.cellY[l],
                                           static_cast<float>(zc) + tb.cellZ[l]);
    }
    case 2: return distance - 1;
    case 3: return distance2 - 1;
    case 4: return distance2 + distance - 1;
    case 5: return distance2 - distance - 1;
    case 6: return distance2 * distance - 1;
    case 7: return distance / distance2 - 1;
    default: return 0.0f;
  }
}

float FastNoise::whiteNoise(float x, float y, float z) const {
  auto mix = [](float v) {
    const std::int32_t b = std::bit_cast<std::int32_t>(v);
    return b ^ (b >> 16);
  };
  return valueHash(mix(x), mix(y), mix(z), seed);
}

float FastNoise::fractal(int kind, float x, float y, float z) const {
  // Coordinates are captured by reference, so the same call samples the rescaled point in each
  // later octave.
  auto single = [&](std::uint8_t o) {
    switch (kind) {
      case 1: return singleValue(o, x, y, z);
      case 2: return singleGradient(o, x, y, z);
      default: return singleSimplex(o, x, y, z);
    }
  };
  // Clamped again because octaves is public and may not have come through the setter.
  const unsigned n = std::min(octaves, kMaxOctaves);
  float sum;
  switch (fractalType) {
    case 0: sum = single(perm[0]); break;
    case 1: sum = std::fabs(single(perm[0])) * 2 - 1; break;
    case 2: sum = 1 - std::fabs(single(perm[0])); break;
    default: return 0.0f;
  }
  float amp = 1.0f;
  for (unsigned i = 1; i < n; ++i) {
    x *= lacunarity;
    y *= lacunarity;
    z *= lacunarity;
    amp *= gain;
    const float v = single(perm[i]);
    switch (fractalType) {
      case 0: sum += v * amp; break;
      case 1: sum += (std::fabs(v) * 2 - 1) * amp; break;
      default: sum -= (1 - std::fabs(v)) * amp; break;
    }
  }
  // With the default gain and octaves, FBM octaves that are all 1 add up to 1.75 and scale back to
  // 1. Rigid noise subtracts its later octaves, so that sum is not its range and it stays
  // unscaled.
  return fractalType == 2 ? sum : sum * fractalBounding;
}

float FastNoise::getNoise(float x, float y, float z) const {
  x *= frequency;
  y *= frequency;
  z *= frequency;
  switch (noiseType) {
    case 1: case 2: case 3: return fractal(noiseType, x, y, z);
    case 4: return singleCellular(x, y, z);
    // The plain kernels use offset 0, while fractal starts from perm[0], so one octave of type 1
    // generally samples a different field from type 5.
    case 5: return singleValue(0, x, y, z);
    case 6: return singleGradient(0, x, y, z);
    case 7: return singleSimplex(0, x, y, z);
    case 8: return whiteNoise(x, y, z);
    default: return 0.0f;
  }
}

}  // namespace Quarvex::Shatter
