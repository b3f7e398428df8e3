#pragma once
// The plug-ins' one parallel loop, on TBB's workers as the core's loops are.
// A body writes only its own slot, or merges into shared containers inside
// a LoopMerge whose result does not depend on the order of the merges; then
// one worker and many give the same result.
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

// Runs body(i) for every i in [0, count), in chunks of at least grain items.
template <class Body>
void ParallelLoop(int count, int grain, const Body& body) {
  if (count <= 0) return;
  tbb::parallel_for(tbb::blocked_range<int>(0, count, grain > 0 ? grain : 1),
                    [&body](const tbb::blocked_range<int>& r) {
                      for (int i = r.begin(); i < r.end(); ++i) body(i);
                    });
}

// The lock that a loop's merges into shared containers take, one at a time.
class LoopMerge {
 public:
  template <class Merge>
  void operator()(const Merge& merge) {
    std::lock_guard<std::mutex> hold(mutex_);
    merge();
  }

 private:
  std::mutex mutex_;
};
