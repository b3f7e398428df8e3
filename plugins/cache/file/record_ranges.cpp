/*
 * Tests and clamps ticks against the range of a recorded entry, and turns frames into ticks by an
 * integer and a single-precision route.
 */
#include "file/record_ranges.h"

#include <algorithm>
#include <cmath>

#include "host/interface.h"

namespace QuarvexTools {

namespace {
bool hasRange(int entry, const qvCacheRecordRanges& r) {
  return entry >= 0 && entry < r.count() && entry < static_cast<int>(r.lastTicks.size());
}
}  // namespace

bool isNodeActiveAt(TimeValue tick, int entry, const qvCacheRecordRanges& ranges) {
  if (!hasRange(entry, ranges)) return false;
  const auto k = static_cast<std::size_t>(entry);
  return ranges.firstTicks[k] <= tick && tick <= ranges.lastTicks[k];
}

TimeValue clampTickToRange(TimeValue tick, int entry, const qvCacheRecordRanges& ranges) {
  if (!hasRange(entry, ranges)) return tick;
  const auto k = static_cast<std::size_t>(entry);
  // The inner max covers a reversed range: with first 10 and last 5, any tick gives 10.
  return std::max(ranges.firstTicks[k], std::min(tick, std::max(ranges.firstTicks[k], ranges.lastTicks[k])));
}

TimeValue writerFrameToTicks(int frame) { return frame * GetTicksPerFrame(); }

TimeValue recordFrameToTicks(float frame) {
  const float rate = static_cast<float>(GetFrameRate());
  // At 30 frames per second, frame 2.5 gives 400 ticks. At 24 the divisor is 0.8, so frame 1 gives
  // about 200.
  const float ticks = frame * 160.0f / (rate / 30.0f);
  // Out-of-range values would make the conversion undefined.
  if (!(std::fabs(ticks) < 2147483520.0f)) return ticks < 0 ? TIME_NegInfinity : TIME_PosInfinity;
  return static_cast<TimeValue>(ticks);
}

}  // namespace QuarvexTools
