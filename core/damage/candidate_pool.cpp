#include "damage/candidate_pool.h"

#include <stdexcept>

namespace Quarvex::Shatter {

CandidatePool::CandidatePool(const std::vector<int>& candidates)
    : items_(candidates), counts_(candidates.size() + 1, 0), remaining_(static_cast<int>(candidates.size())) {
  const std::size_t n = items_.size();
  // Every slot starts present: a node counts the slots of its range.
  for (std::size_t i = 1; i <= n; ++i) {
    counts_[i] += 1;
    const std::size_t up = i + (i & (~i + 1));
    if (up <= n) counts_[up] += counts_[i];
  }
  if (n == 0) return;
  topBit_ = 1;
  while (static_cast<std::size_t>(topBit_) * 2 <= n) topBit_ *= 2;
}

int CandidatePool::take(int k) {
  if (k < 0 || k >= remaining_) throw std::out_of_range("candidate pick outside the pool");
  // Descends to the slot with exactly k present slots before it.
  int pos = 0;
  int rest = k;
  const int n = static_cast<int>(items_.size());
  for (int step = topBit_; step > 0; step /= 2) {
    const int next = pos + step;
    if (next <= n && counts_[static_cast<std::size_t>(next)] <= rest) {
      pos = next;
      rest -= counts_[static_cast<std::size_t>(next)];
    }
  }
  const int slot = pos + 1;
  for (int i = slot; i <= n; i += i & -i) counts_[static_cast<std::size_t>(i)] -= 1;
  --remaining_;
  return items_[static_cast<std::size_t>(slot - 1)];
}

}  // namespace Quarvex::Shatter
