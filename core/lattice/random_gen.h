// RandomGen: the engine's seeded generator, a 32-bit Mersenne Twister
// (MT19937 with the reference seeding and tempering) behind every seeded draw
// of the lattice. Each mapping takes exactly one draw, so a sequence of calls
// is reproducible from the seed alone.
#pragma once

#include <cstdint>

#include <boost/random/mersenne_twister.hpp>

namespace Quarvex::Shatter {

class RandomGen {
public:
  explicit RandomGen(std::uint32_t seed = 5489u) : engine_(seed) {}

  void seed(std::uint32_t s) { engine_.seed(s); }

  // The next tempered 32-bit output.
  std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

  // lo + draw mod (hi - lo), in signed 64-bit arithmetic; hi may be 2^31.
  // An empty range (hi <= lo) still takes its draw and answers lo, so callers
  // that guard nothing can never divide by zero.
  std::int32_t nextInt(std::int64_t hi, std::int64_t lo) {
    const std::int64_t d = next();
    if (hi <= lo) return static_cast<std::int32_t>(lo);
    return static_cast<std::int32_t>(lo + d % (hi - lo));
  }

  // (float)draw / 2^32 x (hi - lo) + lo in single precision; the largest draws
  // round to exactly hi.
  float nextFloat(float hi, float lo) {
    return static_cast<float>(next()) / 4294967296.0f * (hi - lo) + lo;
  }

  // The symmetric unit value (float)draw / 2^32 x 2 - 1, in [-1, 1].
  float nextUnit() { return static_cast<float>(next()) / 4294967296.0f * 2.0f - 1.0f; }

  // Throws away n draws.
  void discard(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) next();
  }

private:
  boost::random::mt19937 engine_;
};

}  // namespace Quarvex::Shatter
