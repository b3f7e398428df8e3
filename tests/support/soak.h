// A randomized robustness run: a fixed set of drawn cases, and more when the
// soak variable asks for them, each checked for a fault; every fault fails
// the test with its case, and the count closes the run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

// draw(seed, count) gives cases; fault(case) gives "" or what went wrong;
// describe(case) names it. `soakVar` adds that many cases from the seed in
// `seedVar` (7 when unset).
template <class Draw, class Fault, class Describe>
void ExpectSoakPasses(std::uint32_t seed, int count, const char* soakVar, const char* seedVar, Draw draw,
                      Fault fault, Describe describe) {
  auto cases = draw(seed, count);
  if (const char* soak = std::getenv(soakVar)) {
    const char* s = std::getenv(seedVar);
    const auto more = draw(s ? static_cast<std::uint32_t>(std::atoi(s)) : 7u, std::atoi(soak));
    cases.insert(cases.end(), more.begin(), more.end());
  }
  int failed = 0;
  for (const auto& c : cases) {
    const std::string found = fault(c);
    if (found.empty()) continue;
    ++failed;
    ADD_FAILURE() << describe(c) << ": " << found;
  }
  EXPECT_EQ(failed, 0) << "of " << cases.size() << " cases";
}

}  // namespace qvtest
