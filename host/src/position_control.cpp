#include "host/position_control.h"

#include <cstdint>
#include <iterator>

#include "control_restore.h"
#include "key_clip.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/main_thread.h"
#include "host/scene_io.h"

Control* NewDefaultPositionController() { return new host::BezierPositionControl; }

namespace host {
namespace {

constexpr USHORT kValueChunk = 0x0100;
constexpr USHORT kKeysChunk = 0x0110;
// time and x, y, z
constexpr ULONG kKeyBytes = 16;

struct TimedPoint {
  TimeValue time = 0;
  Point3 val;
};

}  // namespace

BezierPositionControl::BezierPositionControl() = default;
BezierPositionControl::~BezierPositionControl() = default;
Class_ID BezierPositionControl::ClassID() { return IPOS_CONTROL_CLASS_ID; }
SClass_ID BezierPositionControl::SuperClassID() { return CTRL_POSITION_CLASS_ID; }
void BezierPositionControl::GetClassName(MSTR& s, bool) const { s = L"Position XYZ"; }

Point3 BezierPositionControl::ValueAt(TimeValue t, Interval* valid) const {
  if (keys_.empty()) return value_;
  if (valid) *valid &= Interval(t, t);
  const auto hi = keys_.upper_bound(t);
  if (hi == keys_.begin()) return hi->second;
  const auto lo = std::prev(hi);
  if (hi == keys_.end() || lo->first == t) return lo->second;
  const float u = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
  return lo->second + (hi->second - lo->second) * u;
}

void BezierPositionControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::GetValue");
  if (!val) return;
  const Point3 p = ValueAt(t, &valid);
  if (method == CTRL_RELATIVE) static_cast<Matrix3*>(val)->PreTranslate(p);
  else *static_cast<Point3*>(val) = p;
}

void BezierPositionControl::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::SetValue");
  if (!val) return;
  const State before = GetState();
  const Point3 current = ValueAt(t);
  const Point3 given = *static_cast<const Point3*>(val);
  const Point3 v = method == CTRL_RELATIVE ? current + given : given;
  if (auto at = keys_.find(t); at != keys_.end()) {
    at->second = v;
  } else if (Animating()) {
    if (keys_.empty() && t != 0) keys_[0] = value_;
    keys_[t] = v;
  } else if (keys_.empty()) {
    value_ = v;
  } else {
    for (auto& [time, p] : keys_) p += v - current;
  }
  Changed(before);
}

void BezierPositionControl::Changed(const State& before) {
  if (theHold.Holding()) theHold.Put(new ControlStateRestore<BezierPositionControl>(this, before, L"Position Change"));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void BezierPositionControl::SetState(const State& s) {
  value_ = s.value;
  keys_ = s.keys;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int BezierPositionControl::NumKeys() { return static_cast<int>(keys_.size()); }
TimeValue BezierPositionControl::GetKeyTime(int index) {
  if (index < 0 || index >= NumKeys()) return 0;
  return std::next(keys_.begin(), index)->first;
}
int BezierPositionControl::GetKeyIndex(TimeValue t) {
  const auto it = keys_.find(t);
  return it == keys_.end() ? -1 : static_cast<int>(std::distance(keys_.begin(), it));
}
BOOL BezierPositionControl::IsKeyAtTime(TimeValue t, DWORD) { return keys_.count(t) ? TRUE : FALSE; }
void BezierPositionControl::DeleteKeyAtTime(TimeValue t) {
  const auto it = keys_.find(t);
  if (it == keys_.end()) return;
  const State before = GetState();
  if (keys_.size() == 1) value_ = it->second;
  keys_.erase(it);
  Changed(before);
}
void BezierPositionControl::GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD) {
  for (auto& [time, p] : keys_)
    if (range.InInterval(time)) {
      TimeValue k = time;
      times.Append(1, &k);
    }
}
BOOL BezierPositionControl::IsKeyable() { return TRUE; }
void BezierPositionControl::Copy(Control* from) {
  auto* c = dynamic_cast<BezierPositionControl*>(from);
  if (!c || c == this) return;
  const State before = GetState();
  value_ = c->value_;
  keys_ = c->keys_;
  Changed(before);
}

TrackClipObject* BezierPositionControl::CopyTrack(Interval iv, DWORD flags) {
  std::vector<TimedPoint> keys;
  for (const auto& [time, p] : keys_) keys.push_back(TimedPoint{time, p});
  return CopyKeys(keys, iv, flags, ClassID());
}
void BezierPositionControl::PasteTrack(TrackClipObject* clip, Interval iv, DWORD flags) {
  std::vector<TimedPoint> keys;
  for (const auto& [time, p] : keys_) keys.push_back(TimedPoint{time, p});
  const State before = GetState();
  if (!PasteKeys(keys, clip, iv, flags, ClassID())) return;
  keys_.clear();
  for (const TimedPoint& k : keys) keys_[k.time] = k.val;
  Changed(before);
}

RefTargetHandle BezierPositionControl::Clone(RemapDir& remap) {
  auto* c = new BezierPositionControl;
  c->value_ = value_;
  c->keys_ = keys_;
  BaseClone(this, c, remap);
  return c;
}

IOResult BezierPositionControl::Save(ISave* isave) {
  isave->BeginChunk(kValueChunk);
  isave->WriteValue(value_);
  isave->EndChunk();
  isave->BeginChunk(kKeysChunk);
  isave->WriteValue(static_cast<std::uint32_t>(keys_.size()));
  for (const auto& [time, p] : keys_) {
    isave->WriteValue(static_cast<std::int32_t>(time));
    isave->WriteValue(p);
  }
  isave->EndChunk();
  return IO_OK;
}

IOResult BezierPositionControl::Load(ILoad* iload) {
  State loaded;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kValueChunk && iload->ReadValue(loaded.value) != IO_OK) return IO_ERROR;
    if (iload->CurChunkID() == kKeysChunk) {
      std::uint32_t n = 0;
      if (iload->ReadValue(n) != IO_OK || static_cast<std::uint64_t>(n) * kKeyBytes > iload->BytesLeftInChunk())
        return IO_ERROR;
      for (std::uint32_t k = 0; k < n; ++k) {
        std::int32_t time = 0;
        Point3 p;
        if (iload->ReadValue(time) != IO_OK || iload->ReadValue(p) != IO_OK) return IO_ERROR;
        loaded.keys[time] = p;
      }
    }
    iload->CloseChunk();
  }
  if (res != IO_END) return IO_ERROR;
  value_ = loaded.value;
  keys_ = std::move(loaded.keys);
  return IO_OK;
}

}  // namespace host
