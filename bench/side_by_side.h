#pragma once
// Timing a case beside its peer or bound in one run. Every iteration times each
// variant once, in turn, so that a slower spell of a shared machine falls on
// all of them; each variant reports its fastest time.
#include <algorithm>
#include <chrono>
#include <limits>

namespace qvbench {

class Fastest {
public:
  // Runs f once and keeps its time when it is the fastest so far; returns it.
  template <class F>
  double time(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    keep(s);
    return s;
  }
  // Counts a time measured elsewhere.
  void keep(double s) { best_ = std::min(best_, s); }
  double seconds() const { return best_ == std::numeric_limits<double>::infinity() ? 0.0 : best_; }
  double ms() const { return 1e3 * seconds(); }
  double us() const { return 1e6 * seconds(); }

private:
  double best_ = std::numeric_limits<double>::infinity();
};

// a / b, or 0 when b took no time.
inline double ratio(double a, double b) { return b > 0.0 ? a / b : 0.0; }

}  // namespace qvbench
