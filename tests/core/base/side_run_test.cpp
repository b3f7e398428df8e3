#include "base/side_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace Quarvex {
namespace {

using Clock = std::chrono::steady_clock;

// Another thread's loop that holds the workers until it is released, or
// for a set time once it holds them.
class HeldLoop {
 public:
  explicit HeldLoop(std::chrono::milliseconds hold = std::chrono::milliseconds::max()) : hold_(hold) {
    thread_ = std::thread([this] {
      parallelFor(0, 1, 1, [this](const QVRange&) {
        holding_ = true;
        const auto until = hold_ == std::chrono::milliseconds::max() ? Clock::time_point::max() : Clock::now() + hold_;
        while (!released_ && Clock::now() < until) std::this_thread::yield();
        finished_ = true;
      });
    });
    while (!holding_) std::this_thread::yield();
  }
  ~HeldLoop() {
    released_ = true;
    thread_.join();
  }
  bool finished() const { return finished_; }

 private:
  std::chrono::milliseconds hold_;
  std::atomic<bool> holding_{false}, released_{false}, finished_{false};
  std::thread thread_;
};

constexpr std::chrono::seconds kLong{10};

TEST(SideRun, TheStartingThreadWaitsForAnotherThreadsLoopToEnd) {
  ASSERT_TRUE(schedulerInit().isActive());
  SideRun run;
  HeldLoop other(std::chrono::milliseconds(30));
  awaitWorkers(kLong);
  EXPECT_TRUE(other.finished());
  // The workers are free again: the next loop gets them.
  bool parallel = false;
  parallelFor(0, 1, 1, [&](const QVRange& r) { parallel = r.isParallel(); });
  EXPECT_TRUE(parallel);
}

TEST(SideRun, NothingWaitsOutsideARunOnAnotherThreadOrInsideALoop) {
  ASSERT_TRUE(schedulerInit().isActive());
  {
    HeldLoop other;
    awaitWorkers(kLong);  // no run
    EXPECT_FALSE(other.finished());
  }
  SideRun run;
  {
    HeldLoop other;
    std::thread elsewhere([] { awaitWorkers(kLong); });
    elsewhere.join();
    EXPECT_FALSE(other.finished());
  }
  // Inside its own loop the flag is that loop's: a wait would last its whole patience.
  const auto start = Clock::now();
  parallelFor(0, 64, 1, [&](const QVRange&) { awaitWorkers(kLong); });
  EXPECT_LT(Clock::now() - start, kLong / 2);
}

TEST(SideRun, APatientLoopRunsSeriallyOnceItsPatienceIsOver) {
  ASSERT_TRUE(schedulerInit().isActive());
  SideRun run;
  HeldLoop other;
  const int n = kPatientGrains * kGrainCheap;
  std::vector<int> seen(static_cast<std::size_t>(n), 0);
  int grain = -1;
  patientFor(0, n, kGrainCheap, [&](const QVRange& r) {
    grain = r.grain();
    for (int i = r.begin(); i < r.end(); ++i) ++seen[static_cast<std::size_t>(i)];
  });
  EXPECT_FALSE(other.finished());
  EXPECT_EQ(grain, 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), n);
}

}  // namespace
}  // namespace Quarvex
