/*
 * Holds the generator against std::mt19937 and the falloff against a formula written out locally.
 * The mapping tests run two generators from one seed side by side, one through the mappings and
 * one through raw draws, so a mapping that took more or fewer draws would put the pair out of
 * step.
 */
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "lattice/bias_falloff.h"
#include "lattice/random_gen.h"

using Quarvex::Shatter::biasFalloff;
using Quarvex::Shatter::RandomGen;

TEST(RandomGen, MatchesTheReferenceTwister) {
  RandomGen g(5489u);
  EXPECT_EQ(g.next(), 3499211612u);
  RandomGen h(5489u);
  h.discard(9999);
  EXPECT_EQ(h.next(), 4123659995u);  // the standard's 10000th output
  for (std::uint32_t seed : {0u, 1u, 42u, 1337u, 0xFFFFFFFFu}) {
    RandomGen r(seed);
    std::mt19937 ref(seed);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(r.next(), ref()) << seed << " @" << i;
  }
}

TEST(RandomGen, MappingsTakeOneDrawEach) {
  RandomGen a(7), b(7);
  for (int i = 0; i < 500; ++i) {
    const std::uint32_t d = b.next();
    switch (i % 3) {
      case 0:
        // The upper bound is the first argument and the lower the second. 2147483648 itself does
        // not fit a signed 32-bit value, but every remainder below it does.
        ASSERT_EQ(a.nextInt(2147483648LL, 0), static_cast<std::int32_t>(d % 2147483648u));
        break;
      case 1:
        // The width is 10 - (-5) = 15 and 10 itself is never given: a draw of 17 leaves 2 and maps
        // to -3.
        ASSERT_EQ(a.nextInt(10, -5), -5 + static_cast<std::int32_t>(d % 15));
        break;
      default:
        ASSERT_EQ(a.nextFloat(1, -1), float(d) / 4294967296.0f * 2.0f - 1.0f);
        break;
    }
  }
}

TEST(RandomGen, RangesOfTheMappings) {
  RandomGen g(99);
  for (int i = 0; i < 10000; ++i) {
    const auto v = g.nextInt(2147483648LL, 0);
    ASSERT_GE(v, 0);
    const float f = g.nextFloat(1, -1);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
    const float u = g.nextUnit();
    ASSERT_GE(u, -1.0f);
    ASSERT_LE(u, 1.0f);
  }
  // The largest draws round to exactly the upper end.
  EXPECT_EQ(float(0xFFFFFFFFu) / 4294967296.0f, 1.0f);
}

TEST(RandomGen, EmptyRangeAnswersLowAndStillDraws) {
  RandomGen a(3), b(3);
  EXPECT_EQ(a.nextInt(0, 0), 0);
  // With the upper bound 4 under the lower bound 9, the lower one is still the answer.
  EXPECT_EQ(a.nextInt(4, 9), 9);
  b.discard(2);
  EXPECT_EQ(a.next(), b.next());
}

TEST(BiasFalloff, EndsAndBand) {
  const auto band = [](float s) {
    return 1.0f / (1.0f + std::exp(-30.0f * (s + 0.2f))) -
           1.0f / (1.0f + std::exp(-300.0f * (s - 0.97f)));
  };
  for (float bias : {0.5f, -1.0f, 2.0f}) {
    for (float s : {0.0f, 0.5f, 0.9f}) {
      EXPECT_NEAR(biasFalloff(0.0f, s, bias), band(s), 1e-6f);
      EXPECT_EQ(biasFalloff(1.0f, s, bias), 0.0f);
    }
  }
  EXPECT_EQ(biasFalloff(0.0f, 0.5f, 0.0f), 0.0f);  // pow(0, 0) = 1
  // Near the wall the pull vanishes.
  EXPECT_LT(biasFalloff(0.2f, 1.0f, 0.5f), 1e-3f);
  EXPECT_GT(biasFalloff(0.2f, 0.5f, 0.5f), 0.5f);
}
