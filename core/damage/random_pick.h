// The random damage method: a share of the surface elements picked by the
// damage's own linear congruential sequence, so that a seed always names the
// same damage.
#pragma once

#include <cstdint>
#include <vector>

namespace Quarvex::Shatter {

// s = s * 214013 + 2531011 (mod 2^32); a draw is bits 16..30 of the new state.
class DamagePickGenerator {
public:
  explicit DamagePickGenerator(std::uint32_t seed) : state_(seed) {}
  // A value in [0, 32767].
  std::uint32_t draw() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFFu;
  }
  // Two draws as one value in [0, 2^30): reaches every candidate of pools
  // larger than one draw can.
  std::uint32_t wideDraw() {
    const std::uint32_t high = draw();
    return (high << 15) | draw();
  }

private:
  std::uint32_t state_;
};

// Pools up to this size take single draws, the sequence every seed has always
// named; larger pools take wide draws.
inline constexpr int kSingleDrawPool = 32768;

// Picks trunc(n * percent / 100) of the n candidates (all of them at exactly
// 100), in pick order. percent is clamped to [0, 100] (NaN picks nothing).
std::vector<int> randomPick(float percent, int seed, const std::vector<int>& candidates);

}  // namespace Quarvex::Shatter
