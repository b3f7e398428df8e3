#include "base/side_run.h"

#include <atomic>
#include <thread>

#include <tbb/task.h>

namespace Quarvex {

namespace {

// Side runs under way in the process, and whether this thread started one.
std::atomic<int> sideRuns{0};
thread_local int startedHere = 0;

}  // namespace

SideRun::SideRun() {
  ++startedHere;
  sideRuns.fetch_add(1, std::memory_order_acq_rel);
}

SideRun::~SideRun() {
  sideRuns.fetch_sub(1, std::memory_order_acq_rel);
  --startedHere;
}

void awaitWorkers(std::chrono::microseconds patience) {
  if (startedHere == 0 || sideRuns.load(std::memory_order_acquire) == 0) return;
  // Inside a loop's body the flag is this loop's own.
  if (tbb::task::current_context() != nullptr) return;
  if (!parallelSectionActive.load(std::memory_order_acquire)) return;
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (parallelSectionActive.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
}

}  // namespace Quarvex
