/*
 * Thins out controller keys while keeping the animation within a threshold. reduceControllerKeys
 * goes through a set of controllers under one undo hold, and reduceControllerKeysOf picks the
 * value type for each from its superclass. The template ReduceKeys does the work: it samples the
 * controller, removes keys one at a time from a clone, and puts a key back when a sample moves too
 * far. The result is copied into the original controller at the end.
 */
#include "object/key_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/quat.h"
#include "host/ref.h"
#include "object/cache_object.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

namespace {

// The intervals used with this are a single tick long, so both ends have to count for the key on
// that tick to be taken.
constexpr DWORD kWholeTick = TIME_INCLEFT | TIME_INCRIGHT;
constexpr float kTwoPi = 6.28318530717958648f;

float SquaredDistance(float a, float b) { return (a - b) * (a - b); }
float SquaredDistance(const Point2& a, const Point2& b) { return (a - b).LengthSquared(); }
float SquaredDistance(const Point3& a, const Point3& b) { return LengthSquared(a - b); }
float SquaredDistance(const Point4& a, const Point4& b) { return (a - b).LengthSquared(); }
// The distance is an angle in radians, squared, so the threshold for rotations is in radians too.
// If the quaternions differ in sign, a turn of 10 degrees can come out as 350, and the smaller of
// 350 and 360 - 350 is used.
float SquaredDistance(const Quat& v, const Quat& r) {
  float angle = 0.0f;
  Point3 axis;
  AngAxisFromQ(Normalize(r / v), &angle, axis);
  // q and -q are one rotation: the angle between them is the shorter one.
  angle = std::min(angle, kTwoPi - angle);
  return angle * angle;
}
float SquaredDistance(const ScaleValue& a, const ScaleValue& b) { return LengthSquared(a.s - b.s); }

// The reference ticks of [s, e]: s, s + step, ... below e, then e itself,
// so that the last key and a single-tick interval are checked too.
std::vector<TimeValue> ReferenceTicks(Interval range, int step) {
  std::vector<TimeValue> ticks;
  const std::int64_t s = range.Start(), e = range.End();
  for (std::int64_t t = s; t < e; t += step) ticks.push_back(static_cast<TimeValue>(t));
  if (e >= s) ticks.push_back(static_cast<TimeValue>(e));
  return ticks;
}

template <class V>
V ValueOf(Control* c, TimeValue t) {
  V v{};
  Interval valid = FOREVER;
  c->GetValue(t, &v, valid, CTRL_ABSOLUTE);
  return v;
}

template <class V>
bool ReduceKeys(Control* c, Interval range, float threshold, int step) {
  if (step < kMinReduceStep) return false;
  if (!c) return true;
  Tab<TimeValue> times;
  c->GetKeyTimes(times, range, 0);
  if (times.Count() == 0) return true;
  const std::vector<TimeValue> ticks = ReferenceTicks(range, step);
  std::vector<V> reference;
  reference.reserve(ticks.size());
  // Sampled before any key goes, so each trial is measured against the original curve and errors
  // do not add up from key to key.
  for (TimeValue t : ticks) reference.push_back(ValueOf<V>(c, t));
  // Both sides are compared as squares: a threshold of 0.5 gives a limit of 0.25.
  const float limit = threshold * threshold;

  // The trial deletions and pastes on the clone are kept out of the undo record.
  theHold.Suspend();
  RemapDir* remap = NewRemapDir();
  auto* work = static_cast<Control*>(c->Clone(*remap));
  remap->DeleteThis();
  // Goes from the last key to the first, over tick values taken beforehand, so deletions do not
  // disturb the index. On a constant track with keys at 0, 160 and 320, the keys at 320 and 160 go
  // and the one at 0 stays.
  for (int i = times.Count() - 1; i >= 0; --i) {
    // A track keeps its last key: without keys it is no longer baked.
    if (work->NumKeys() <= 1) break;
    const TimeValue k = times[i];
    const Interval at(k, k);
    TrackClipObject* clip = work->CopyTrack(at, kWholeTick);
    // Without a clip the key could not be put back, so it is not tried.
    if (!clip) continue;
    work->DeleteKeyAtTime(k);
    for (std::size_t j = 0; j < ticks.size(); ++j)
      if (SquaredDistance(ValueOf<V>(work, ticks[j]), reference[j]) > limit) {
        work->PasteTrack(clip, at, kWholeTick);
        break;
      }
    clip->DeleteThis();
  }
  // Resumed before Copy, so that the one change to c itself can be undone. Copying into c also
  // keeps the pointer its owner holds.
  theHold.Resume();
  c->Copy(work);
  work->DeleteThis();
  return true;
}

}  // namespace

bool reduceFloatKeys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<float>(c, range, threshold, step);
}
bool reducePoint2Keys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<Point2>(c, range, threshold, step);
}
bool reducePoint3Keys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<Point3>(c, range, threshold, step);
}
bool reducePoint4Keys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<Point4>(c, range, threshold, step);
}
bool reduceQuatKeys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<Quat>(c, range, threshold, step);
}
bool reduceScaleKeys(Control* c, Interval range, float threshold, int step) {
  return ReduceKeys<ScaleValue>(c, range, threshold, step);
}

bool reduceControllerKeysOf(Control* c, Interval range, float threshold, int step) {
  if (step < kMinReduceStep) return false;
  if (!c) return true;
  const int keys = c->NumKeys();
  if (keys == 0 || keys == NOT_KEYFRAMEABLE) return true;
  // GetValue writes through an untyped pointer, so the type chosen here has to be the one the
  // controller delivers; positions are Point3 values.
  switch (c->SuperClassID()) {
    case CTRL_FLOAT_CLASS_ID: return reduceFloatKeys(c, range, threshold, step);
    case CTRL_POINT2_CLASS_ID: return reducePoint2Keys(c, range, threshold, step);
    case CTRL_POINT3_CLASS_ID:
    case CTRL_POSITION_CLASS_ID: return reducePoint3Keys(c, range, threshold, step);
    case CTRL_POINT4_CLASS_ID: return reducePoint4Keys(c, range, threshold, step);
    case CTRL_ROTATION_CLASS_ID: return reduceQuatKeys(c, range, threshold, step);
    case CTRL_SCALE_CLASS_ID: return reduceScaleKeys(c, range, threshold, step);
    // Other kinds of controller are left as they are and count as done.
    default: return true;
  }
}

// Empties the set on every path. False means a step that is too small or a cancel.
bool qvCache_obj::reduceControllerKeys(ControllerSet& controllers, Interval range, int step, float threshold) {
  if (controllers.empty()) return true;
  if (step < kMinReduceStep) {
    controllers.clear();
    return false;
  }
  Interface* ip = GetCOREInterface();
  progressFormat = L"Reducing Keys (%i %%) ...";
  ip->DisplayTempPrompt(loadString(113));
  updateStatusText();
  escapeCheck.begin();
  theHold.Begin();
  const int total = static_cast<int>(controllers.size());
  int done = 0;
  bool cancelled = false;
  for (Control* c : controllers) {
    // The result can be ignored: it is false only for a step below the minimum, which was refused
    // above.
    reduceControllerKeysOf(c, range, threshold, step);
    // Esc is looked at every 100 controllers only.
    if (++done % 100 == 0 && !setProgress(done, total)) {
      cancelled = true;
      break;
    }
  }
  escapeCheck.end();
  progressDone = progressTotal = -1;
  ip->RemoveTempPrompt();
  updateStatusText();
  // Takes back the controllers already reduced as well, so a cancel leaves none of them half done.
  if (cancelled) theHold.Cancel();
  else theHold.Accept(loadString(147));
  controllers.clear();
  return !cancelled;
}

}  // namespace QuarvexTools
