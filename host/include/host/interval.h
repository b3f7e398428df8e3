#pragma once
// Animation time and validity intervals of the host. Time is counted in
// ticks, 4800 per second. An interval holds every time t with
// Start() <= t <= End(); an interval whose start lies after its end, and
// NEVER itself, is empty: no time lies in it.
#include <climits>

using TimeValue = int;

inline constexpr TimeValue TIME_TICKSPERSEC = 4800;
inline constexpr TimeValue TIME_NegInfinity = INT_MIN;
inline constexpr TimeValue TIME_PosInfinity = INT_MAX;

inline constexpr TimeValue SecToTicks(double sec) { return static_cast<TimeValue>(sec * TIME_TICKSPERSEC); }
inline constexpr double TicksToSec(TimeValue t) { return static_cast<double>(t) / TIME_TICKSPERSEC; }

class Interval {
 public:
  // An empty interval, NEVER.
  constexpr Interval() = default;
  constexpr Interval(TimeValue s, TimeValue e) : start_(s), end_(e) {}

  constexpr TimeValue Start() const { return start_; }
  constexpr TimeValue End() const { return end_; }
  constexpr void Set(TimeValue s, TimeValue e) { start_ = s; end_ = e; }
  constexpr void SetStart(TimeValue s) { start_ = s; }
  constexpr void SetEnd(TimeValue e) { end_ = e; }
  constexpr void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
  constexpr void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
  constexpr void SetInstant(TimeValue t) { Set(t, t); }

  // NEVER's representation (both ends at negative infinity) is empty
  // explicitly, although an inclusive test would otherwise contain that time.
  constexpr bool Empty() const {
    return start_ > end_ || (start_ == TIME_NegInfinity && end_ == TIME_NegInfinity);
  }
  constexpr bool IsInfinite() const { return start_ == TIME_NegInfinity && end_ == TIME_PosInfinity; }
  constexpr bool InInterval(TimeValue t) const { return !Empty() && start_ <= t && t <= end_; }
  // True when every time of i lies in this interval; an empty i lies in any.
  constexpr bool InInterval(const Interval& i) const {
    return i.Empty() || (!Empty() && start_ <= i.start_ && i.end_ <= end_);
  }
  // Number of ticks in the interval (ends inclusive); 0 when empty.
  constexpr long long Duration() const {
    return Empty() ? 0 : static_cast<long long>(end_) - static_cast<long long>(start_) + 1;
  }

  // Intersection; an empty result is normalised to NEVER.
  constexpr Interval operator&(const Interval& o) const {
    if (Empty() || o.Empty()) return Interval();
    const TimeValue s = start_ > o.start_ ? start_ : o.start_;
    const TimeValue e = end_ < o.end_ ? end_ : o.end_;
    return s > e ? Interval() : Interval(s, e);
  }
  constexpr Interval& operator&=(const Interval& o) { return *this = *this & o; }
  // Smallest interval holding both (an empty side adds nothing).
  constexpr Interval operator|(const Interval& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    return Interval(start_ < o.start_ ? start_ : o.start_, end_ > o.end_ ? end_ : o.end_);
  }
  constexpr Interval& operator|=(const Interval& o) { return *this = *this | o; }
  // Grows the interval to hold t.
  constexpr Interval& operator+=(TimeValue t) { return *this |= Interval(t, t); }

  // All empty intervals are equal; others compare their ends.
  constexpr bool operator==(const Interval& o) const {
    if (Empty() || o.Empty()) return Empty() && o.Empty();
    return start_ == o.start_ && end_ == o.end_;
  }
  constexpr bool operator!=(const Interval& o) const { return !(*this == o); }

 private:
  TimeValue start_ = TIME_NegInfinity;
  TimeValue end_ = TIME_NegInfinity;
};

inline constexpr Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
inline constexpr Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
