// Utils.reduceKeys.
#include "interfaces/key_reduction.h"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/keyframe_classes.h"
#include "host/mxs_error.h"
#include "host/node.h"
#include "host/position_control.h"
#include "host/prs_control.h"
#include "host/quat.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"

namespace Kzt::Max {

namespace {

// Walks down the sub-animation tree and gathers leaves only, so keys held by a controller that has
// children are not considered. The set keeps a controller shared by several nodes from being
// reduced twice. A leaf answering NOT_KEYFRAMEABLE passes the non-zero test here and is turned
// away later by reduceControllerKeys.
void AddController(Control* c, std::set<Control*>& out) {
  if (!c) return;
  if (c->IsLeaf()) {
    if (c->IsKeyable() && c->NumKeys() != 0) out.insert(c);
    return;
  }
  for (int i = 0; i < c->NumSubs(); ++i) {
    Animatable* sub = c->SubAnim(i);
    if (!sub) continue;
    // A sub-animation that is no controller, such as a parameter block, gives null here and is
    // skipped with whatever lies below it.
    if (auto* sc = static_cast<Control*>(sub->GetInterface(I_CONTROL))) AddController(sc, out);
  }
}

// Arrays may be nested. The first item of a wrong type throws and so rejects the whole argument,
// while a node value whose node is gone is passed over quietly.
void Collect(Value* v, std::set<Control*>& out) {
  if (auto* a = dynamic_cast<Array*>(v)) {
    for (Value* item : a->data) Collect(item, out);
    return;
  }
  if (auto* c = dynamic_cast<MAXControl*>(v)) {
    AddController(c->controller, out);
    return;
  }
  if (auto* n = dynamic_cast<MAXNode*>(v)) {
    if (!n->node) return;
    if (Control* tm = n->node->GetTMController()) {
      AddController(tm->GetPositionController(), out);
      AddController(tm->GetRotationController(), out);
      AddController(tm->GetScaleController(), out);
    }
    return;
  }
  throw RuntimeError(GetString(IDS_CONTROLLER_PARAMETER), v ? v : &undefined);
}

// The sample times: start, start + step, ... below end, then every key time
// in the interval and the end itself, so that a short interval still judges
// the keys that shape it.
std::vector<TimeValue> SampleTimes(Interval range, TimeValue step, const Tab<TimeValue>& keys) {
  std::vector<TimeValue> times;
  // The counter is wider than TimeValue, so adding step near the top of the range cannot overflow.
  // With range 0 to 1000, step 300 and keys at 0 and 450, the result is 0, 300, 450, 600, 900,
  // 1000; the doubled 0 is dropped by unique.
  for (long long t = range.Start(); t < range.End(); t += step) times.push_back(static_cast<TimeValue>(t));
  for (int i = 0; i < keys.Count(); ++i) times.push_back(keys[i]);
  times.push_back(range.End());
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

// CTRL_ABSOLUTE asks for the value itself instead of having it applied on top of v. The validity
// interval is required by GetValue but not used.
template <class T>
T Sample(Control* c, TimeValue t) {
  T v{};
  Interval valid = FOREVER;
  c->GetValue(t, &v, valid, CTRL_ABSOLUTE);
  return v;
}

float Distance2(float v, float o) { return (v - o) * (v - o); }
float Distance2(const Point2& v, const Point2& o) { return (v - o).LengthSquared(); }
float Distance2(const Point3& v, const Point3& o) { return (v - o).LengthSquared(); }
float Distance2(const Point4& v, const Point4& o) { return (v - o).LengthSquared(); }
// The squared angle, in radians, of the rotation that leads from one value to the other. The
// threshold is therefore an angle for rotations, but a length in the value's own units for the
// other types.
float Distance2(const Quat& v, const Quat& o) {
  float angle = 0.0f;
  Point3 axis;
  AngAxisFromQ(o / v, &angle, axis);
  return angle * angle;
}
// The scale axis is not compared.
float Distance2(const ScaleValue& v, const ScaleValue& o) { return (v.s - o.s).LengthSquared(); }

// Tries each key in turn: delete it, sample the whole curve again, and put it back if any sample
// strays too far. The cost grows with keys times samples. Keys outside range are never candidates,
// because keyTimes comes from range alone.
template <class T>
bool ReduceKeys(Control* ctl, Interval range, TimeValue step, float thresh) {
  Tab<TimeValue> keyTimes;
  ctl->GetKeyTimes(keyTimes, range, 0);
  if (keyTimes.Count() == 0) return false;
  // Every removal is judged against the curve as it was before the call.
  const std::vector<TimeValue> times = SampleTimes(range, step, keyTimes);
  std::vector<T> samples;
  samples.reserve(times.size());
  for (TimeValue t : times) samples.push_back(Sample<T>(ctl, t));

  IKeyControl* keys = GetKeyControlInterface(ctl);
  const std::unique_ptr<IKey> record = keyRecordFor(ctl->SuperClassID(), ctl->ClassID());
  // Leaves before the first deletion, since without a matching record a deleted key could not be
  // put back.
  if (!keys || !record) return false;
  // Both sides are squared to spare a root. With thresh 0.5 the limit is 0.25: a drift of 0.4
  // gives 0.16 and the key goes, a drift of 0.6 gives 0.36 and it returns. A drift equal to the
  // threshold is accepted.
  const float limit = thresh * thresh;
  bool removed = false;
  for (int k = keyTimes.Count() - 1; k >= 0; --k) {
    // Looked up by time on every pass, because deletions and re-appended keys shift the indices.
    const int index = ctl->GetKeyIndex(keyTimes[k]);
    if (index < 0) continue;
    // The key must be copied before DeleteKey, as the record is what restores it.
    keys->GetKey(index, record.get());
    ctl->DeleteKey(index);
    bool restore = false;
    for (std::size_t i = 0; i < times.size() && !restore; ++i)
      restore = limit < Distance2(Sample<T>(ctl, times[i]), samples[i]);
    if (restore) {
      // AppendKey adds at the end whatever the key's time, so the sort is needed before the curve
      // is sampled again.
      keys->AppendKey(record.get());
      keys->SortKeys();
    } else {
      removed = true;
    }
  }
  return removed;
}

}  // namespace

std::set<Control*> collectControllers(Value* value) {
  std::set<Control*> out;
  Collect(value, out);
  return out;
}

// The record has to match the controller's own key layout, because GetKey writes through the plain
// IKey pointer. Position controllers share the Point3 records, and both super class and Class_ID
// must match.
std::unique_ptr<IKey> keyRecordFor(SClass_ID sc, Class_ID id) {
  const auto is = [&](SClass_ID s, std::initializer_list<Class_ID> ids) {
    return sc == s && std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  if (is(CTRL_FLOAT_CLASS_ID, {HYBRIDINTERP_FLOAT_CLASS_ID})) return std::make_unique<IBezFloatKey>();
  if (is(CTRL_FLOAT_CLASS_ID, {LININTERP_FLOAT_CLASS_ID})) return std::make_unique<ILinFloatKey>();
  if (is(CTRL_FLOAT_CLASS_ID, {TCBINTERP_FLOAT_CLASS_ID})) return std::make_unique<ITCBFloatKey>();
  // The float list keys class keeps linear float keys.
  if (is(CTRL_FLOAT_CLASS_ID, {FLOAT_LIST_KEYS_CLASS_ID})) return std::make_unique<ILinFloatKey>();
  if (is(CTRL_POINT3_CLASS_ID, {HYBRIDINTERP_POINT3_CLASS_ID, HYBRIDINTERP_COLOR_CLASS_ID}))
    return std::make_unique<IBezPoint3Key>();
  if (is(CTRL_POINT3_CLASS_ID, {TCBINTERP_POINT3_CLASS_ID})) return std::make_unique<ITCBPoint3Key>();
  if (is(CTRL_POSITION_CLASS_ID, {LININTERP_POSITION_CLASS_ID})) return std::make_unique<ILinPoint3Key>();
  if (is(CTRL_POSITION_CLASS_ID, {IPOS_CONTROL_CLASS_ID})) return std::make_unique<IBezPoint3Key>();
  if (is(CTRL_POSITION_CLASS_ID, {TCBINTERP_POSITION_CLASS_ID})) return std::make_unique<ITCBPoint3Key>();
  if (is(CTRL_ROTATION_CLASS_ID, {HYBRIDINTERP_ROTATION_CLASS_ID})) return std::make_unique<IBezQuatKey>();
  if (is(CTRL_ROTATION_CLASS_ID, {LININTERP_ROTATION_CLASS_ID})) return std::make_unique<ILinRotKey>();
  if (is(CTRL_ROTATION_CLASS_ID, {TCBINTERP_ROTATION_CLASS_ID})) return std::make_unique<ITCBRotKey>();
  if (is(CTRL_SCALE_CLASS_ID, {LININTERP_SCALE_CLASS_ID})) return std::make_unique<ILinScaleKey>();
  if (is(CTRL_SCALE_CLASS_ID, {HYBRIDINTERP_SCALE_CLASS_ID})) return std::make_unique<IBezScaleKey>();
  if (is(CTRL_SCALE_CLASS_ID, {TCBINTERP_SCALE_CLASS_ID})) return std::make_unique<ITCBScaleKey>();
  if (is(CTRL_POINT4_CLASS_ID, {HYBRIDINTERP_POINT4_CLASS_ID, HYBRIDINTERP_FRGBA_CLASS_ID}))
    return std::make_unique<IBezPoint4Key>();
  if (is(CTRL_POINT4_CLASS_ID, {TCBINTERP_POINT4_CLASS_ID})) return std::make_unique<ITCBPoint4Key>();
  return nullptr;
}

// The super class picks the value type that GetValue writes into, so a wrong pairing here would
// let it write past or misread the sample.
bool reduceControllerKeys(Control* ctl, Interval range, TimeValue step, float thresh) {
  const int n = ctl->NumKeys();
  if (n == NOT_KEYFRAMEABLE || n == 0) return false;
  switch (ctl->SuperClassID()) {
    case CTRL_FLOAT_CLASS_ID: return ReduceKeys<float>(ctl, range, step, thresh);
    // Ends as false inside ReduceKeys, since keyRecordFor has no record for this super class.
    case CTRL_POINT2_CLASS_ID: return ReduceKeys<Point2>(ctl, range, step, thresh);
    case CTRL_POINT3_CLASS_ID:
    case CTRL_POSITION_CLASS_ID: return ReduceKeys<Point3>(ctl, range, step, thresh);
    case CTRL_POINT4_CLASS_ID: return ReduceKeys<Point4>(ctl, range, step, thresh);
    case CTRL_ROTATION_CLASS_ID: return ReduceKeys<Quat>(ctl, range, step, thresh);
    case CTRL_SCALE_CLASS_ID: return ReduceKeys<ScaleValue>(ctl, range, step, thresh);
    default: return false;
  }
}

void QVMxs_Utils::reduceKeys(Value* controller, Interval interval, TimeValue stepSize, float thresh) {
  // A step that does not move would sample for ever.
  if (stepSize <= 0) throw RuntimeError(L"reduceKeys: stepSize must be at least one tick, got: ", new MSTime(stepSize));
  // Done before the prompt and the hold are opened, so an error for a bad argument leaves neither
  // behind.
  const std::set<Control*> controllers = collectControllers(controller);
  if (controllers.empty()) return;
  Interface* ip = GetCOREInterface();
  ip->PushPrompt(L"Reducing Keys ...");
  // A hold a script opened stays the script's; ours is kept only when a key went.
  const bool ownHold = !theHold.Holding();
  if (ownHold) theHold.Begin();
  bool changed = false;
  try {
    // The call stands left of the || so that it still runs once changed is true.
    for (Control* c : controllers) changed = reduceControllerKeys(c, interval, stepSize, thresh) || changed;
  } catch (...) {
    // Cancelling our own hold brings back the keys already removed; under a script's hold they
    // stay recorded there for the script to settle.
    if (ownHold) theHold.Cancel();
    ip->PopPrompt();
    throw;
  }
  if (ownHold) {
    if (changed) theHold.Accept(L"Reduce Keys");
    else theHold.Cancel();
  }
  ip->PopPrompt();
}

}  // namespace Kzt::Max
