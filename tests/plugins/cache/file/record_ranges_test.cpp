// Recording ranges and the two frame-to-tick conversions.
#include <gtest/gtest.h>

#include "file/record_ranges.h"
#include "host/interface.h"

using namespace QuarvexTools;

TEST(RecordTicks, BothConversionsAtTheCommonFrameRates) {
  const struct {
    int fps;
    float frame;
    TimeValue record;  // trunc(f * 160 / (fps / 30))
    int wholeFrame;
    TimeValue writer;  // frame * ticks per frame
  } table[] = {
      {30, 12.0f, 1920, 12, 1920}, {30, 12.5f, 2000, 10, 1600}, {30, -3.0f, -480, -3, -480},
      {25, 12.0f, 2304, 12, 2304}, {25, 1.0f, 192, 1, 192},     {25, 0.5f, 96, 100, 19200},
      {24, 12.0f, 2400, 12, 2400}, {24, 0.001f, 0, 1, 200},
  };
  for (const auto& row : table) {
    // The rate is global and both conversions read it, so it is set before either call.
    SetFrameRate(row.fps);
    EXPECT_EQ(recordFrameToTicks(row.frame), row.record) << row.fps << " fps, frame " << row.frame;
    EXPECT_EQ(writerFrameToTicks(row.wholeFrame), row.writer) << row.fps << " fps, frame " << row.wholeFrame;
  }
  // Puts 30 fps back for the tests that run later in the same process.
  SetFrameRate(30);
}

TEST(RecordRanges, EndsAreIncludedAndTicksClampInside) {
  qvCacheRecordRanges r;
  // Entries are numbered in the order they are added: this one is 0, the single-tick range below
  // is 1.
  r.add(100, 200);
  r.add(50, 50);
  const struct {
    TimeValue tick;
    int entry;
    bool active;
    TimeValue clamped;
  } table[] = {
      {99, 0, false, 100}, {100, 0, true, 100}, {150, 0, true, 150}, {200, 0, true, 200}, {201, 0, false, 200},
      {49, 1, false, 50},  {50, 1, true, 50},   {51, 1, false, 50},
      // An entry without a range is never active and leaves ticks alone.
      {50, 2, false, 50},  {50, -1, false, 50},
  };
  for (const auto& row : table) {
    EXPECT_EQ(isNodeActiveAt(row.tick, row.entry, r), row.active) << row.tick << " entry " << row.entry;
    EXPECT_EQ(clampTickToRange(row.tick, row.entry, r), row.clamped) << row.tick << " entry " << row.entry;
  }
}
