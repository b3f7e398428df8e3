/*
 * Draws a share of the candidates without repeats, using a seeded generator to choose positions in
 * a shrinking pool.
 */
#include "damage/random_pick.h"

#include <algorithm>

#include "damage/candidate_pool.h"

namespace Quarvex::Shatter {

// Seven candidates at 50 percent give trunc(3.5) = 3 picks.
std::vector<int> randomPick(float percent, int seed, const std::vector<int>& candidates) {
  std::vector<int> picked;
  // The negated test also catches NaN.
  if (!(percent > 0.0f)) return picked;
  percent = std::min(percent, 100.0f);
  const int n = static_cast<int>(candidates.size());
  // Multiplied first and divided second, in single precision.
  int m = percent == 100.0f ? n : static_cast<int>(static_cast<float>(n) * percent / 100.0f);
  // Rounding a large n to float can push m above n, which would overdraw the pool.
  m = std::min(m, n);
  picked.reserve(static_cast<std::size_t>(m));
  DamagePickGenerator gen(static_cast<std::uint32_t>(seed));
  CandidatePool pool(candidates);
  for (int i = 0; i < m; ++i) {
    const std::uint32_t size = static_cast<std::uint32_t>(pool.size());
    const std::uint32_t d = pool.size() > kSingleDrawPool ? gen.wideDraw() : gen.draw();
    picked.push_back(pool.take(static_cast<int>(d % size)));
  }
  return picked;
}

}  // namespace Quarvex::Shatter
