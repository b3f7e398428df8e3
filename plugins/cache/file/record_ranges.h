#pragma once
// Recording ranges: the first and last tick at which each recorded entry
// belongs to the recording, and the two frame-to-tick conversions of the
// recording code, which are not interchangeable.
#include <cstdint>
#include <vector>

#include "host/interval.h"

namespace QuarvexTools {

// Two parallel lists: entry k has the range [firstTicks[k], lastTicks[k]].
// Whoever reorders the entries reorders both lists with them.
struct qvCacheRecordRanges {
  std::vector<std::int32_t> firstTicks;
  std::vector<std::int32_t> lastTicks;

  int count() const { return static_cast<int>(firstTicks.size()); }
  void add(std::int32_t first, std::int32_t last) {
    firstTicks.push_back(first);
    lastTicks.push_back(last);
  }
};

// first <= tick <= last, both ends included. An entry without a range is
// never active.
bool isNodeActiveAt(TimeValue tick, int entry, const qvCacheRecordRanges& ranges);
// The tick clamped into the entry's range (the tick itself for an entry
// without a range).
TimeValue clampTickToRange(TimeValue tick, int entry, const qvCacheRecordRanges& ranges);

// Writer range: whole frames times GetTicksPerFrame(), in integers.
TimeValue writerFrameToTicks(int frame);
// Entry ranges and the sampling passes: trunc(f * 160 / (frameRate / 30))
// in single precision, frameRate being GetFrameRate().
TimeValue recordFrameToTicks(float frame);

}  // namespace QuarvexTools
