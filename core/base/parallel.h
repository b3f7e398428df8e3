// The library's one task scheduler and the loop launchers every bulk loop of
// the core goes through.
//
// A loop runs in parallel only when the scheduler is active and no other loop
// of the library is running; otherwise it runs serially on the calling thread.
// Loops never nest: a loop started inside a parallel body runs serially on the
// worker that started it.
//
// Every loop names its grain: the smallest chunk the parallel path hands a
// worker. Cheap bodies (a few operations per vertex or face) take large chunks
// so that scheduling does not cost more than the work; bodies that cut or
// classify a whole element take one item at a time so that workers balance.
//
// Bodies receive a QVRange. Its grain tells the path: 0 on the serial path
// (the whole range at once), the loop's grain (at least 1) on the parallel
// path. A body that writes a
// container shared by all chunks takes the loop's QVLoopLock only on
// the parallel path (QVLoopLock::Scoped does exactly that).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/partitioner.h>
#include <tbb/spin_mutex.h>
#include <tbb/task_arena.h>

namespace Quarvex {

// Grains for the loops of the library, by the cost of one item.
inline constexpr int kGrainCheap = 1024;   // a few arithmetic operations or copies per item
inline constexpr int kGrainModerate = 64;  // a small search or inner loop per item
inline constexpr int kGrainElement = 4;   // one lattice element's faces or its cell (tens to hundreds of items)
inline constexpr int kGrainCostly = 1;     // a cut, a cell build or a classification per item

// Half-open index range [begin, end) with the grain of the path that made it.
// Unlike tbb::blocked_range it accepts grain 0, the serial path's mark.
class QVRange {
public:
  QVRange(int begin, int end, int grain) : begin_(begin), end_(end), grain_(grain) {}
  // Splitting constructor for TBB: this takes the upper half, r keeps the lower.
  QVRange(QVRange& r, tbb::split)
      : begin_(r.begin_ + (r.end_ - r.begin_) / 2), end_(r.end_), grain_(r.grain_) {
    r.end_ = begin_;
  }

  int begin() const { return begin_; }
  int end() const { return end_; }
  int grain() const { return grain_; }
  int size() const { return end_ - begin_; }
  bool empty() const { return begin_ >= end_; }
  // Only the parallel path splits; a serial range (grain 0) never does.
  bool is_divisible() const { return grain_ > 0 && end_ - begin_ > grain_; }
  bool isParallel() const { return grain_ != 0; }

private:
  int begin_;
  int end_;
  int grain_;
};

// The process-wide scheduler. Active from library load with TBB's automatic
// number of threads; terminate() and initialize() exist so the engine can
// bring it back and so tests can run the serial path.
class QVScheduler {
public:
  QVScheduler();
  ~QVScheduler();
  QVScheduler(const QVScheduler&) = delete;
  QVScheduler& operator=(const QVScheduler&) = delete;

  // Starts the scheduler with the automatic thread count when it is not active.
  void initialize();
  // Stops it; loops then run serially until the next initialize().
  void terminate();
  bool isActive() const { return arena_ != nullptr; }
  // Number of threads a parallel loop may use (0 when inactive).
  int maxConcurrency() const;

  // Runs f inside the scheduler's arena. Only valid while active.
  template <class F>
  void execute(F&& f) {
    arena_->execute(std::forward<F>(f));
  }

private:
  std::unique_ptr<tbb::task_arena> arena_;
};

// The library's scheduler, constructed when the library is loaded.
QVScheduler& schedulerInit();

// True while a parallel loop of the library runs; shared by every engine
// object and thread of the process.
extern std::atomic<bool> parallelSectionActive;

namespace detail {

// Claims the in-parallel flag for a top-level loop. Fails (and leaves the flag
// alone) when the scheduler is inactive or another loop holds the flag.
bool claimParallelSection();

// Clears the flag when the launcher leaves, also when a body throws, so one
// failed loop does not leave every later loop of the process serial.
class ParallelSectionGuard {
public:
  ParallelSectionGuard() = default;
  ~ParallelSectionGuard() { parallelSectionActive.store(false, std::memory_order_release); }
  ParallelSectionGuard(const ParallelSectionGuard&) = delete;
  ParallelSectionGuard& operator=(const ParallelSectionGuard&) = delete;
};

inline void checkRange(int begin, int end) {
  if (begin > end) throw std::invalid_argument("parallel loop range with begin > end");
}

inline void checkGrain(int grain) {
  if (grain < 1) throw std::invalid_argument("parallel loop grain below 1");
}

}  // namespace detail

// Runs body(const QVRange&) over [begin, end), in chunks of about grain items
// or more on the parallel path. The body must be correct for any split into
// chunks and any order of chunks.
template <class Body>
void parallelFor(int begin, int end, int grain, const Body& body) {
  detail::checkRange(begin, end);
  detail::checkGrain(grain);
  if (!detail::claimParallelSection()) {
    body(QVRange(begin, end, 0));
    return;
  }
  detail::ParallelSectionGuard guard;
  if (begin == end) return;
  schedulerInit().execute([&] {
    tbb::parallel_for(QVRange(begin, end, grain), body, tbb::auto_partitioner());
  });
}

// Runs body(int i) for every i of [begin, end), one item per task, so workers
// take the next item as they finish: for items of very unequal cost (put the
// costly ones first). The order of the calls is unspecified.
template <class Body>
void parallelForEach(int begin, int end, const Body& body) {
  detail::checkRange(begin, end);
  if (!detail::claimParallelSection()) {
    for (int i = begin; i < end; ++i) body(i);
    return;
  }
  detail::ParallelSectionGuard guard;
  if (begin == end) return;
  schedulerInit().execute([&] {
    tbb::parallel_for(
        QVRange(begin, end, 1),
        [&](const QVRange& r) {
          for (int i = r.begin(); i < r.end(); ++i) body(i);
        },
        tbb::simple_partitioner());
  });
}

// Runs a reduction body over [begin, end) with the given grain; the result is
// read from body.
// Body needs operator()(const QVRange&), Body(Body&, tbb::split) giving an
// empty accumulator over the same inputs, and join(Body&) merging the right
// accumulator into the left. On the serial path the caller's body does all the
// work: no split, no join.
template <class Body>
void parallelReduce(int begin, int end, int grain, Body& body) {
  detail::checkRange(begin, end);
  detail::checkGrain(grain);
  if (!detail::claimParallelSection()) {
    body(QVRange(begin, end, 0));
    return;
  }
  detail::ParallelSectionGuard guard;
  if (begin == end) return;
  schedulerInit().execute([&] {
    tbb::parallel_reduce(QVRange(begin, end, grain), body, tbb::auto_partitioner());
  });
}

// Ranges shorter than this are sorted serially: below it the parallel sort's
// tasks cost more than they save.
inline constexpr std::ptrdiff_t kParallelSortMin = 500;

// Sorts [first, last) by cmp: tbb::parallel_sort when the scheduler is active,
// no other loop of the library runs and the range holds kParallelSortMin items
// or more; std::sort on the calling thread otherwise. The flag is held around
// either sort, so the comparator never starts a parallel loop of its own.
// Returns whether the parallel sort ran. Neither sort keeps the order of
// equal items: callers that need one order break ties in cmp.
template <class RandomIt, class Compare>
bool parallelSort(RandomIt first, RandomIt last, const Compare& cmp) {
  if (!detail::claimParallelSection()) {
    std::sort(first, last, cmp);
    return false;
  }
  detail::ParallelSectionGuard guard;
  if (last - first < kParallelSortMin) {
    std::sort(first, last, cmp);
    return false;
  }
  schedulerInit().execute([&] { tbb::parallel_sort(first, last, cmp); });
  return true;
}

template <class RandomIt>
bool parallelSort(RandomIt first, RandomIt last) {
  return parallelSort(first, last, std::less<>());
}

// The lock a loop body takes around writes to containers shared by all chunks.
// The launcher creates it on its stack before the loop.
class QVLoopLock {
public:
  using Mutex = tbb::spin_mutex;

  // Holds the lock for its scope, but only on the parallel path: a serial
  // range (grain 0) writes without taking it.
  class Scoped {
  public:
    Scoped(QVLoopLock& lock, const QVRange& range)
        : mutex_(range.isParallel() ? &lock.mutex_ : nullptr) {
      if (mutex_) mutex_->lock();
    }
    ~Scoped() {
      if (mutex_) mutex_->unlock();
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

  private:
    Mutex* mutex_;
  };

  Mutex& mutex() { return mutex_; }

private:
  Mutex mutex_;
};

}  // namespace Quarvex
