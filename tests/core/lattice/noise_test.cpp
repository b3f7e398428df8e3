/*
 * Checks a noise generator against results worked out from its own permutation and value tables,
 * so the expectations hold for any seed. Settings are mostly written straight into public fields,
 * while seed, octaves and gain also have setters that refresh derived state. The tests go from
 * defaults and tables to single samples, octave sums and out-of-range settings.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "lattice/fast_noise.h"

using Quarvex::Shatter::FastNoise;

namespace {

// Tests that 256 entries without a repeat fill 0 to 255 exactly once. The second half must copy
// the first because lookups add a coordinate of up to 255 to an entry of up to 255, reaching index
// 510.
bool isPermutation(const FastNoise& n) {
  bool seen[256] = {};
  for (int i = 0; i < 256; ++i) {
    if (seen[n.perm[i]]) return false;
    seen[n.perm[i]] = true;
    if (n.perm[256 + i] != n.perm[i]) return false;
    if (n.perm12[i] != n.perm[i] % 12 || n.perm12[256 + i] != n.perm[i] % 12) return false;
  }
  return true;
}

}  // namespace

TEST(FastNoise, DefaultsOfTheConstructor) {
  FastNoise n(1337);
  EXPECT_EQ(n.seed, 1337);
  EXPECT_FLOAT_EQ(n.frequency, 0.01f);
  EXPECT_EQ(n.interp, 2);
  EXPECT_EQ(n.noiseType, 7);
  EXPECT_EQ(n.octaves, 3u);
  EXPECT_FLOAT_EQ(n.lacunarity, 2.0f);
  EXPECT_FLOAT_EQ(n.gain, 0.5f);
  EXPECT_EQ(n.fractalType, 0);
  // Three octaves at gain 0.5 have amplitudes 1 + 0.5 + 0.25 = 1.75, and the bounding factor is
  // the inverse of that sum.
  EXPECT_FLOAT_EQ(n.fractalBounding, 1.0f / 1.75f);
  EXPECT_EQ(n.cellularDistanceFunction, 0);
  EXPECT_EQ(n.cellularReturnType, 0);
  EXPECT_EQ(n.cellularNoiseLookup, nullptr);
  // Default sampling is single-octave simplex at frequency 0.01.
  EXPECT_FLOAT_EQ(n.getNoise(37.5f, -12.25f, 80.0f), n.singleSimplex(0, 0.375f, -0.1225f, 0.8f));
}

TEST(FastNoise, TablesHaveTheirStatedForm) {
  const float* v = FastNoise::valueTable();
  EXPECT_FLOAT_EQ(v[0], 0.3490196f);
  EXPECT_FLOAT_EQ(v[7], -0.1058824f);
  EXPECT_FLOAT_EQ(FastNoise::cellOffsetX()[2], 0.287798f);
  for (int i = 0; i < 256; ++i) {
    EXPECT_LE(std::fabs(v[i]), 1.0f);
    const float x = FastNoise::cellOffsetX()[i], y = FastNoise::cellOffsetY()[i],
                z = FastNoise::cellOffsetZ()[i];
    // Every offset has length 0.45, so a feature point stays less than half a cell from its
    // lattice point.
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 0.45f, 1e-5f) << i;
  }
}

TEST(FastNoise, SeedingGivesADoubledPermutationAndIsDeterministic) {
  for (int seed : {0, 1, 1337, -7, 123456789}) {
    // b starts from another seed, so equality shows that setSeed leaves nothing behind from the
    // earlier one.
    FastNoise a(seed), b(1337);
    b.setSeed(seed);
    EXPECT_TRUE(isPermutation(a)) << seed;
    EXPECT_EQ(std::memcmp(a.perm, b.perm, sizeof a.perm), 0);
    for (int type = 0; type <= 8; ++type) {
      a.noiseType = b.noiseType = type;
      for (float x = -40.f; x < 40.f; x += 7.3f)
        EXPECT_EQ(a.getNoise(x, x * 0.5f + 3, -x), b.getNoise(x, x * 0.5f + 3, -x)) << type;
    }
  }
  FastNoise a(1), b(2);
  EXPECT_NE(std::memcmp(a.perm, b.perm, sizeof a.perm), 0);
}

TEST(FastNoise, TypeZeroAndUnknownTypesAreSilent) {
  FastNoise n(99);
  for (int type : {0, 9, -1, 1000}) {
    n.noiseType = type;
    for (float x = -5.f; x < 5.f; x += 0.77f) EXPECT_EQ(n.getNoise(x * 100, 17, -x * 50), 0.0f);
  }
}

TEST(FastNoise, IntegerLatticePoints) {
  FastNoise n(4242);
  n.frequency = 1.0f;
  for (int x : {0, 3, -1, -4}) {
    for (int y : {0, -2, 5}) {
      const int z = 7;
      // Hashes z first, then y, then x. The mask wraps negative coordinates into the table: -1
      // becomes 255 and -4 becomes 252.
      const int l = n.perm[(x & 255) + n.perm[(y & 255) + n.perm[(z & 255)]]];
      // With no fractional part, interpolation gives back the corner's own value.
      n.noiseType = 5;
      EXPECT_FLOAT_EQ(n.getNoise(float(x), float(y), float(z)), FastNoise::valueTable()[l])
          << x << "," << y;
      // Type 6 gives 0 here, as the offset from the corner is zero.
      n.noiseType = 6;
      EXPECT_FLOAT_EQ(n.getNoise(float(x), float(y), float(z)), 0.0f);
    }
  }
}

// With one octave the fractal formulas can be checked by hand. For v = -0.3, types 0, 1 and 2 give
// -0.3, -0.4 and 0.7, and the unknown type 3 gives 0.
TEST(FastNoise, OneOctaveFractals) {
  FastNoise n(5);
  n.setFractalOctaves(1);
  EXPECT_FLOAT_EQ(n.fractalBounding, 1.0f);
  const float x = 13.7f, y = -2.2f, z = 44.1f;
  // getNoise applies the frequency itself, but singleValue expects coordinates already scaled.
  const float sx = x * n.frequency, sy = y * n.frequency, sz = z * n.frequency;
  n.noiseType = 1;
  const float v = n.singleValue(n.perm[0], sx, sy, sz);
  n.fractalType = 0;
  EXPECT_FLOAT_EQ(n.getNoise(x, y, z), v);
  n.fractalType = 1;
  EXPECT_FLOAT_EQ(n.getNoise(x, y, z), std::fabs(v) * 2 - 1);
  n.fractalType = 2;
  EXPECT_FLOAT_EQ(n.getNoise(x, y, z), 1 - std::fabs(v));
  n.fractalType = 3;
  EXPECT_EQ(n.getNoise(x, y, z), 0.0f);
}

TEST(FastNoise, FractalBoundingFollowsGainAndOctaves) {
  FastNoise n(1);
  n.setFractalGain(0.5f);
  n.setFractalOctaves(3);
  EXPECT_FLOAT_EQ(n.fractalBounding, 1.0f / 1.75f);
  // Octaves are still 3, so the sum is 1 + 2 + 4 = 7; the gain setter has to recompute the factor
  // by itself.
  n.setFractalGain(2.0f);
  EXPECT_FLOAT_EQ(n.fractalBounding, 1.0f / 7.0f);
  n.setFractalOctaves(0);
  EXPECT_FLOAT_EQ(n.fractalBounding, 1.0f);
}

TEST(FastNoise, CellularDistanceIsMinusOneAtAFeaturePoint) {
  FastNoise n(77);
  n.frequency = 1.0f;
  n.noiseType = 4;
  n.cellularDistanceFunction = 0;
  n.cellularReturnType = 2;
  for (int c : {0, 5, -3}) {
    const int l = n.perm[(c & 255) + n.perm[(2 & 255) + n.perm[(-1 & 255)]]];
    // Samples exactly on the cell's feature point, where the distance is 0 and return type 2
    // yields distance minus 1.
    const float x = c + FastNoise::cellOffsetX()[l], y = 2 + FastNoise::cellOffsetY()[l],
                z = -1 + FastNoise::cellOffsetZ()[l];
    EXPECT_FLOAT_EQ(n.getNoise(x, y, z), -1.0f);
  }
}

// Out-of-range settings must never read past the tables nor dereference a
// missing lookup generator.
TEST(FastNoise, HostileSettingsStayInsideTheTables) {
  FastNoise n(3);
  n.noiseType = 4;
  n.cellularReturnType = 1;  // noise lookup, but no lookup generator
  EXPECT_EQ(n.getNoise(10, 20, 30), 0.0f);
  FastNoise lookup(9);
  n.cellularNoiseLookup = &lookup;
  EXPECT_NE(n.getNoise(1000, 2000, 3000), 0.0f);

  n.noiseType = 2;
  n.octaves = 100000;  // written directly, more octaves than perm offsets
  // Keeps coordinates constant over the octaves; doubling them 100000 times would overflow to
  // infinity. The gain of 0.5 keeps the amplitude sum below 2.
  n.lacunarity = 1.0f;
  n.gain = 0.5f;
  EXPECT_TRUE(std::isfinite(n.getNoise(1.5f, 2.5f, 3.5f)));
  n.setFractalOctaves(100000);
  EXPECT_EQ(n.octaves, FastNoise::kMaxOctaves);

  n.noiseType = 1;
  n.interp = 9;  // unknown interpolation weighs 0: the lower corner's value
  n.setFractalOctaves(1);
  n.frequency = 1.0f;
  // The innermost perm[0] is the offset of the first octave; the zeros are the floors of the three
  // coordinates.
  const int l = n.perm[0 + n.perm[0 + n.perm[0 + n.perm[0]]]];
  EXPECT_FLOAT_EQ(n.getNoise(0.3f, 0.6f, 0.9f), FastNoise::valueTable()[l]);

  n.noiseType = 4;
  n.cellularDistanceFunction = 7;  // visits no cell
  n.cellularReturnType = 2;
  // The search distance keeps its starting value of 999999, less the 1 of return type 2.
  EXPECT_FLOAT_EQ(n.getNoise(1, 2, 3), 999999.0f - 1);
}

TEST(FastNoise, ValuesStayInTheirRange) {
  FastNoise n(11);
  for (int type = 1; type <= 8; ++type) {
    n.noiseType = type;
    for (int i = 0; i < 2000; ++i) {
      const float x = float(i * 37 % 1001) - 500.f, y = float(i * 91 % 977), z = float(i) * -0.37f;
      const float v = n.getNoise(x, y, z);
      ASSERT_TRUE(std::isfinite(v));
      // Type 4 only has to be finite; the other types must also stay within 1.5.
      if (type != 4) {
        ASSERT_LE(std::fabs(v), 1.5f) << type;
      }
    }
  }
}
