/*
 * Checks that the parallel for, reduce and sort helpers give the same results whether workers
 * share the range or the calling thread does it all. The path depends on shared state: the
 * scheduler, which SerialScheduler stops for a scope, and parallelSectionActive, which is set
 * during a parallel loop and makes loops nested in it serial. A chunk's grain tells the paths
 * apart: 0 on the serial one, the loop's own grain on the parallel one. Each test has to leave the
 * scheduler running and the flag clear for the next.
 */
#include "base/parallel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quarvex {
namespace {

// Runs the serial path for the lifetime of the object.
class SerialScheduler {
public:
  // Not meant to be nested: the inner object's destructor would start the scheduler while the
  // outer one still expects it stopped.
  SerialScheduler() { schedulerInit().terminate(); }
  ~SerialScheduler() { schedulerInit().initialize(); }
};

// A reduction body whose results start at neutral values, so joining a part that saw no element
// changes nothing. The two counters belong to the test and are shared by all split bodies, hence
// the atomic increments.
struct MinMaxSum {
  const std::vector<int>* values;
  long long sum = 0;
  int lo = INT32_MAX;
  int hi = INT32_MIN;
  int* splits;
  int* joins;

  MinMaxSum(const std::vector<int>& v, int& s, int& j) : values(&v), splits(&s), joins(&j) {}
  // Takes over the pointers but not the results: copying sum here would count the elements seen so
  // far twice at the join.
  MinMaxSum(MinMaxSum& o, tbb::split) : values(o.values), splits(o.splits), joins(o.joins) {
    __atomic_add_fetch(splits, 1, __ATOMIC_RELAXED);
  }
  // Adds to the current results instead of starting over, since one body may be given several
  // ranges before it is joined.
  void operator()(const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      sum += (*values)[i];
      lo = std::min(lo, (*values)[i]);
      hi = std::max(hi, (*values)[i]);
    }
  }
  void join(const MinMaxSum& o) {
    __atomic_add_fetch(joins, 1, __ATOMIC_RELAXED);
    sum += o.sum;
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
  }
};

// The fixed start value gives the same sequence on each call, and unsigned arithmetic wraps
// without undefined behaviour. The values lie between -50000 and 49999.
std::vector<int> scrambled(int n) {
  std::vector<int> v(n);
  unsigned x = 12345;
  for (int& e : v) {
    x = x * 1103515245u + 12345u;
    e = static_cast<int>((x >> 8) % 100000) - 50000;
  }
  return v;
}

// The filler -1 can't be a result, as the smallest is 0.5, so a skipped index shows. Converting i
// first avoids int overflow: 99999 squared is about 10^10.
std::vector<double> fillSquares(int n) {
  std::vector<double> out(n, -1.0);
  parallelFor(0, n, 1, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) out[i] = double(i) * i + 0.5;
  });
  return out;
}

TEST(ParallelLoops, SerialAndParallelGiveTheSameResults) {
  ASSERT_TRUE(schedulerInit().isActive());
  const int n = 100000;
  const std::vector<int> values = scrambled(n);
  int splits = 0, joins = 0;

  const std::vector<double> parallelFill = fillSquares(n);
  MinMaxSum parallel(values, splits, joins);
  parallelReduce(0, n, 1, parallel);
  std::vector<int> parallelSorted = values;
  parallelSort(parallelSorted.begin(), parallelSorted.end());
  EXPECT_FALSE(parallelSectionActive.load());

  std::vector<double> serialFill;
  int serialSplits = 0, serialJoins = 0;
  MinMaxSum serial(values, serialSplits, serialJoins);
  std::vector<int> serialSorted = values;
  {
    // The inner scope limits the stop to these three calls; the scheduler is running again before
    // the results are compared.
    SerialScheduler off;
    serialFill = fillSquares(n);
    parallelReduce(0, n, 1, serial);
    parallelSort(serialSorted.begin(), serialSorted.end(), std::less<int>());
  }
  EXPECT_EQ(parallelFill, serialFill);
  EXPECT_EQ(parallel.sum, serial.sum);
  EXPECT_EQ(parallel.sum, std::accumulate(values.begin(), values.end(), 0LL));
  EXPECT_EQ(parallel.lo, serial.lo);
  EXPECT_EQ(parallel.hi, serial.hi);
  EXPECT_EQ(parallelSorted, serialSorted);
  EXPECT_TRUE(std::is_sorted(serialSorted.begin(), serialSorted.end()));
  // The serial path works in the caller's own body object.
  EXPECT_EQ(serialSplits, 0);
  EXPECT_EQ(serialJoins, 0);
  // The number of splits varies from run to run, but each split body must be joined exactly once.
  EXPECT_EQ(splits, joins);
}

TEST(ParallelLoops, InactiveSchedulerCallsTheBodyOnceWithTheWholeRange) {
  SerialScheduler off;
  std::vector<std::tuple<int, int, int, std::thread::id>> calls;
  parallelFor(3, 17, 1, [&](const QVRange& r) {
    calls.emplace_back(r.begin(), r.end(), r.grain(), std::this_thread::get_id());
  });
  ASSERT_EQ(calls.size(), 1u);
  // The 0 is the grain reported on the serial path, in place of the 1 that was asked for. The
  // thread id shows that the body ran on the calling thread.
  EXPECT_EQ(calls[0], std::make_tuple(3, 17, 0, std::this_thread::get_id()));
  EXPECT_FALSE(parallelSectionActive.load());

  // An empty range still hands the body its (empty) range once.
  int emptyCalls = 0;
  parallelFor(5, 5, 1, [&](const QVRange& r) {
    ++emptyCalls;
    EXPECT_TRUE(r.empty());
  });
  EXPECT_EQ(emptyCalls, 1);
}

TEST(ParallelLoops, ParallelChunksHaveGrainOneAndCoverTheRangeOnce) {
  const int n = 5000;
  std::vector<int> hits(n, 0);
  std::vector<int> grains;
  QVLoopLock lock;
  std::vector<int> shared;
  parallelFor(0, n, 1, [&](const QVRange& r) {
    EXPECT_TRUE(parallelSectionActive.load());
    // Needs no lock, because each index belongs to one chunk. The push_back calls below change
    // vectors that all chunks share, so they come after the guard.
    for (int i = r.begin(); i < r.end(); ++i) ++hits[i];
    QVLoopLock::Scoped guard(lock, r);
    grains.push_back(r.grain());
    for (int i = r.begin(); i < r.end(); ++i) shared.push_back(i);
  });
  EXPECT_FALSE(parallelSectionActive.load());
  EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), n);
  EXPECT_EQ(std::set<int>(grains.begin(), grains.end()), std::set<int>{1});
  std::sort(shared.begin(), shared.end());
  std::vector<int> expected(n);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(shared, expected);
}

TEST(ParallelLoops, NestedLoopRunsSeriallyOnItsWorker) {
  const int n = 256;
  std::vector<int> innerGrain(n, -1);
  std::vector<int> innerCalls(n, 0);
  // Holds char because vector<bool> packs its elements into shared words, where workers writing
  // neighbouring entries would race.
  std::vector<char> sameThread(n, 0);
  std::vector<int> innerSum(n, 0);
  parallelFor(0, n, 1, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const std::thread::id outer = std::this_thread::get_id();
      parallelFor(0, 100, 1, [&](const QVRange& inner) {
        ++innerCalls[i];
        innerGrain[i] = inner.grain();
        sameThread[i] = std::this_thread::get_id() == outer;
        for (int k = inner.begin(); k < inner.end(); ++k) innerSum[i] += k;
      });
      int reduceSplits = 0, reduceJoins = 0;
      std::vector<int> small{4, 1, 3};
      MinMaxSum body(small, reduceSplits, reduceJoins);
      parallelReduce(0, 3, 1, body);
      EXPECT_EQ(reduceSplits + reduceJoins, 0);
      EXPECT_EQ(body.sum, 8);
      // The nested loops must leave the flag set, as the outer loop still owns it.
      EXPECT_TRUE(parallelSectionActive.load());
    }
  });
  EXPECT_FALSE(parallelSectionActive.load());
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(innerCalls[i], 1) << i;
    EXPECT_EQ(innerGrain[i], 0) << i;
    EXPECT_TRUE(sameThread[i]) << i;
    // 4950 is the sum of 0 to 99, so the inner loop covered its whole range exactly once.
    EXPECT_EQ(innerSum[i], 4950) << i;
  }
}

// Unlike the serial path, which hands the body an empty range once, the parallel path must not
// call it at all.
TEST(ParallelLoops, EmptyRangeOnTheParallelPathCallsNoBody) {
  int calls = 0;
  parallelFor(7, 7, 1, [&](const QVRange&) { ++calls; });
  int splits = 0, joins = 0;
  std::vector<int> none;
  MinMaxSum body(none, splits, joins);
  parallelReduce(0, 0, 1, body);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(body.sum, 0);
  EXPECT_FALSE(parallelSectionActive.load());
}

TEST(ParallelLoops, ThrowingBodyPropagatesAndClearsTheFlag) {
  EXPECT_THROW(parallelFor(0, 1000, 1, [](const QVRange& r) {
                             for (int i = r.begin(); i < r.end(); ++i)
                               if (i == 500) throw std::runtime_error("body failed");
                           }),
               std::runtime_error);
  EXPECT_FALSE(parallelSectionActive.load());

  int splits = 0, joins = 0;
  std::vector<int> values = scrambled(1000);
  struct Throwing : MinMaxSum {
    using MinMaxSum::MinMaxSum;
    Throwing(Throwing& o, tbb::split s) : MinMaxSum(o, s) {}
    void operator()(const QVRange& r) {
      // Index 900 lies in exactly one chunk however the range is split, so the body throws once in
      // every run.
      if (r.begin() <= 900 && 900 < r.end()) throw std::length_error("reduce failed");
      MinMaxSum::operator()(r);
    }
  } thrower(values, splits, joins);
  EXPECT_THROW(parallelReduce(0, 1000, 1, thrower), std::length_error);
  EXPECT_FALSE(parallelSectionActive.load());

  // Later loops still run in parallel.
  int grain = -1;
  // Several chunks may write grain at the same time, so the mutex is needed even though they
  // should all store the same value.
  std::mutex m;
  parallelFor(0, 10, 1, [&](const QVRange& r) {
    std::lock_guard<std::mutex> g(m);
    grain = r.grain();
  });
  EXPECT_EQ(grain, 1);
}

TEST(ParallelLoops, SchedulerCanBeBroughtBack) {
  QVScheduler& s = schedulerInit();
  s.terminate();
  EXPECT_FALSE(s.isActive());
  // A stopped scheduler reports 0, so callers can't use this number as a divisor without checking.
  EXPECT_EQ(s.maxConcurrency(), 0);
  s.initialize();
  s.initialize();  // a second start is a no-op
  EXPECT_TRUE(s.isActive());
  EXPECT_GE(s.maxConcurrency(), 1);
}

// Only a reversed range is an error; an equal begin and end, as in 5 to 5, is accepted elsewhere
// in these tests.
TEST(ParallelLoops, ReversedRangeIsRejected) {
  EXPECT_THROW(parallelFor(5, 4, 1, [](const QVRange&) {}), std::invalid_argument);
}

TEST(ParallelLoops, ChunksCarryTheLoopsGrainAndAreNeverSplitBelowIt) {
  const int n = 20000;
  for (int grain : {7, 256, kGrainCheap}) {
    std::mutex m;
    std::vector<QVRange> chunks;
    parallelFor(0, n, grain, [&](const QVRange& r) {
      std::lock_guard<std::mutex> g(m);
      chunks.push_back(r);
    });
    int covered = 0;
    // The lower bound follows from halving: with grain 7 the smallest range that still splits has
    // 8 elements and gives two of 4, which is (7 + 1) / 2.
    for (const QVRange& r : chunks) {
      EXPECT_EQ(r.grain(), grain);
      // A range splits in halves only while it is larger than the grain.
      EXPECT_GE(r.size(), (grain + 1) / 2) << grain;
      covered += r.size();
    }
    EXPECT_EQ(covered, n) << grain;
  }
  // A grain larger than the range leaves it whole.
  int calls = 0;
  parallelFor(0, 100, 1000, [&](const QVRange& r) {
    ++calls;
    EXPECT_EQ(r.size(), 100);
  });
  EXPECT_EQ(calls, 1);
}

TEST(ParallelLoops, GrainBelowOneIsRejected) {
  EXPECT_THROW(parallelFor(0, 4, 0, [](const QVRange&) {}), std::invalid_argument);
  int splits = 0, joins = 0;
  std::vector<int> values{1, 2};
  MinMaxSum body(values, splits, joins);
  // The grain is checked before the flag is set or the flag is cleared again; either way it must
  // be clear after the throw.
  EXPECT_THROW(parallelReduce(0, 2, -3, body), std::invalid_argument);
  EXPECT_FALSE(parallelSectionActive.load());
}

}  // namespace
}  // namespace Quarvex
