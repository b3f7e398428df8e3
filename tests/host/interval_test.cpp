/*
 * Pins down the arithmetic of time intervals with both ends included: membership, intersection,
 * union, growth and equality. The cases centre on the empty interval, which has to behave as one
 * value however it was made, and on the infinite ends, where a plain comparison of ends could go
 * wrong.
 */
#include <gtest/gtest.h>

#include "host/interval.h"

TEST(Interval, NeverHoldsNoTimeAndForeverHoldsEvery) {
  const TimeValue times[] = {TIME_NegInfinity, -4800, 0, 1, 4800, TIME_PosInfinity};
  for (TimeValue t : times) {
    // NEVER starts and ends at TIME_NegInfinity, so comparing t with its ends would wrongly accept
    // that time; emptiness has to be tested as well.
    EXPECT_FALSE(NEVER.InInterval(t)) << t;
    EXPECT_TRUE(FOREVER.InInterval(t)) << t;
  }
  EXPECT_TRUE(NEVER.Empty());
  EXPECT_TRUE(Interval().Empty());
  EXPECT_FALSE(FOREVER.Empty());
  EXPECT_TRUE(FOREVER.IsInfinite());
  EXPECT_EQ(NEVER.Start(), TIME_NegInfinity);
  EXPECT_EQ(NEVER.End(), TIME_NegInfinity);
  EXPECT_EQ(NEVER.Duration(), 0);
  EXPECT_TRUE(Interval(5, 3).Empty());
  EXPECT_TRUE(Interval(7, 7).InInterval(7));
  // Both ends count, so a single instant lasts 1 tick, while NEVER, whose ends are also equal,
  // lasts 0.
  EXPECT_EQ(Interval(7, 7).Duration(), 1);
  EXPECT_EQ(TIME_TICKSPERSEC, 4800);
  EXPECT_EQ(SecToTicks(2.0), 9600);
}

TEST(Interval, Intersections) {
  struct Case {
    Interval a, b, expected;
  };
  const Case cases[] = {
      {FOREVER, FOREVER, FOREVER},
      {FOREVER, Interval(0, 100), Interval(0, 100)},
      {Interval(0, 100), Interval(50, 200), Interval(50, 100)},
      {Interval(0, 100), Interval(100, 200), Interval(100, 100)},
      {Interval(0, 100), Interval(101, 200), NEVER},
      {Interval(0, 100), NEVER, NEVER},
      {NEVER, FOREVER, NEVER},
      // An interval reaching negative infinity still meets NEVER in nothing.
      {Interval(TIME_NegInfinity, 0), NEVER, NEVER},
      {Interval(TIME_NegInfinity, 0), Interval(TIME_NegInfinity, 10), Interval(TIME_NegInfinity, 0)},
  };
  for (const Case& c : cases) {
    const Interval r = c.a & c.b;
    EXPECT_EQ(r, c.expected) << c.a.Start() << ".." << c.a.End() << " & " << c.b.Start() << ".." << c.b.End();
    Interval m = c.b;
    // Intersects with the operands swapped, so both operators must agree and the order must not
    // matter.
    m &= c.a;
    EXPECT_EQ(m, c.expected);
    if (c.expected.Empty()) {
      EXPECT_TRUE(r.Empty());
      EXPECT_EQ(r.Start(), TIME_NegInfinity);  // normalised to NEVER
    }
  }
}

TEST(Interval, SettersUnionAndEquality) {
  Interval i;
  i.SetInfinite();
  EXPECT_EQ(i, FOREVER);
  i.SetEmpty();
  EXPECT_EQ(i, NEVER);
  EXPECT_EQ(Interval(9, 2), NEVER);  // all empty intervals compare equal
  EXPECT_NE(Interval(0, 2), Interval(0, 3));
  i.SetInstant(10);
  // Adding a time stretches the interval just far enough to hold it, here from 10..10 to 10..20.
  i += 20;
  EXPECT_EQ(i, Interval(10, 20));
  EXPECT_EQ(NEVER | Interval(1, 2), Interval(1, 2));
  EXPECT_TRUE(Interval(0, 100).InInterval(Interval(10, 20)));
  EXPECT_FALSE(Interval(0, 100).InInterval(Interval(10, 200)));
  // An empty interval lies within any other, but NEVER contains no interval that holds a time.
  EXPECT_TRUE(Interval(0, 100).InInterval(NEVER));
  EXPECT_FALSE(NEVER.InInterval(Interval(0, 0)));
}
