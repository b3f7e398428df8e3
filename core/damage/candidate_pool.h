// CandidatePool: the candidates a damage method draws from, each draw taking
// the k-th remaining one (in the candidates' own order) out of the pool. The
// same picks as erasing from a copy of the list, in O(log n) per pick instead
// of O(n), so large surfaces do not make picking quadratic.
#pragma once

#include <vector>

namespace Quarvex::Shatter {

class CandidatePool {
public:
  explicit CandidatePool(const std::vector<int>& candidates);

  int size() const { return remaining_; }
  bool empty() const { return remaining_ == 0; }
  // Removes and returns the k-th remaining candidate; 0 <= k < size().
  int take(int k);

private:
  std::vector<int> items_;
  std::vector<int> counts_;  // Fenwick tree of the remaining flags, 1-based
  int remaining_;
  int topBit_ = 0;  // largest power of two not above items_.size()
};

}  // namespace Quarvex::Shatter
