#include "host/keyctrl.h"

#include <algorithm>
#include <cstdint>

#include "control_restore.h"
#include "key_clip.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/main_thread.h"
#include "host/scene_io.h"

IKeyControl* GetKeyControlInterface(Control* control) { return dynamic_cast<IKeyControl*>(control); }

namespace host {
namespace {

constexpr USHORT kValueChunk = 0x0100;
constexpr USHORT kKeysChunk = 0x0110;
// time, flags, value, in and out tangent
constexpr ULONG kKeyBytes = 20;

}  // namespace

BezierFloatControl::BezierFloatControl() = default;
BezierFloatControl::~BezierFloatControl() = default;
Class_ID BezierFloatControl::ClassID() { return HYBRIDINTERP_FLOAT_CLASS_ID; }
SClass_ID BezierFloatControl::SuperClassID() { return CTRL_FLOAT_CLASS_ID; }
void BezierFloatControl::GetClassName(MSTR& s, bool) const { s = L"Bezier Float"; }

float BezierFloatControl::ValueAt(TimeValue t, Interval* valid) const {
  if (keys_.empty()) return value_;
  const auto hi = std::upper_bound(keys_.begin(), keys_.end(), t,
                                   [](TimeValue v, const IBezFloatKey& k) { return v < k.time; });
  if (valid) *valid &= Interval(t, t);
  if (hi == keys_.begin()) return hi->val;
  const auto lo = std::prev(hi);
  if (hi == keys_.end() || lo->time == t) return lo->val;
  if (GetOutTanType(lo->flags) == BEZKEY_STEP || GetInTanType(hi->flags) == BEZKEY_STEP) return lo->val;
  const float u = static_cast<float>(t - lo->time) / static_cast<float>(hi->time - lo->time);
  return lo->val + (hi->val - lo->val) * u;
}

void BezierFloatControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::GetValue");
  if (!val) return;
  float& out = *static_cast<float*>(val);
  const float v = ValueAt(t, &valid);
  out = method == CTRL_RELATIVE ? out + v : v;
}

void BezierFloatControl::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::SetValue");
  if (!val) return;
  const State before = GetState();
  const float current = ValueAt(t);
  const float v = method == CTRL_RELATIVE ? current + *static_cast<const float*>(val) : *static_cast<const float*>(val);
  auto at = std::find_if(keys_.begin(), keys_.end(), [t](const IBezFloatKey& k) { return k.time == t; });
  if (at != keys_.end()) {
    at->val = v;
  } else if (Animating()) {
    IBezFloatKey key;
    key.time = t;
    key.val = v;
    if (keys_.empty() && t != 0) {
      IBezFloatKey rest;
      rest.val = value_;
      keys_.push_back(rest);
    }
    keys_.push_back(key);
    SortKeys();
  } else if (keys_.empty()) {
    value_ = v;
  } else {
    for (IBezFloatKey& k : keys_) k.val += v - current;
  }
  Changed(before);
}

void BezierFloatControl::Changed(const State& before) {
  if (theHold.Holding()) theHold.Put(new ControlStateRestore<BezierFloatControl>(this, before, L"Float Change"));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void BezierFloatControl::SetState(const State& s) {
  value_ = s.value;
  keys_ = s.keys;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int BezierFloatControl::NumKeys() { return static_cast<int>(keys_.size()); }
TimeValue BezierFloatControl::GetKeyTime(int index) {
  return index >= 0 && index < NumKeys() ? keys_[static_cast<std::size_t>(index)].time : 0;
}
int BezierFloatControl::GetKeyIndex(TimeValue t) {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].time == t) return static_cast<int>(i);
  return -1;
}
BOOL BezierFloatControl::IsKeyAtTime(TimeValue t, DWORD) { return GetKeyIndex(t) >= 0 ? TRUE : FALSE; }
void BezierFloatControl::DeleteKeyAtTime(TimeValue t) {
  const int i = GetKeyIndex(t);
  if (i < 0) return;
  const State before = GetState();
  if (keys_.size() == 1) value_ = keys_.front().val;
  keys_.erase(keys_.begin() + i);
  Changed(before);
}
void BezierFloatControl::GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD) {
  for (IBezFloatKey& k : keys_)
    if (range.InInterval(k.time)) times.Append(1, &k.time);
}
BOOL BezierFloatControl::IsKeyable() { return TRUE; }
void BezierFloatControl::Copy(Control* from) {
  auto* c = dynamic_cast<BezierFloatControl*>(from);
  if (!c || c == this) return;
  const State before = GetState();
  value_ = c->value_;
  keys_ = c->keys_;
  Changed(before);
}

TrackClipObject* BezierFloatControl::CopyTrack(Interval iv, DWORD flags) {
  return CopyKeys(keys_, iv, flags, ClassID());
}
void BezierFloatControl::PasteTrack(TrackClipObject* clip, Interval iv, DWORD flags) {
  const State before = GetState();
  if (PasteKeys(keys_, clip, iv, flags, ClassID())) Changed(before);
}

int BezierFloatControl::GetNumKeys() { return NumKeys(); }
void BezierFloatControl::SetNumKeys(int n) {
  const State before = GetState();
  keys_.resize(static_cast<std::size_t>(std::max(0, n)));
  Changed(before);
}
void BezierFloatControl::GetKey(int i, IKey* key) {
  auto* out = dynamic_cast<IBezFloatKey*>(key);
  if (!out || i < 0 || i >= NumKeys()) return;
  *out = keys_[static_cast<std::size_t>(i)];
}
void BezierFloatControl::SetKey(int i, IKey* key) {
  auto* in = dynamic_cast<IBezFloatKey*>(key);
  if (!in || i < 0 || i >= NumKeys()) return;
  const State before = GetState();
  keys_[static_cast<std::size_t>(i)] = *in;
  Changed(before);
}
int BezierFloatControl::AppendKey(IKey* key) {
  auto* in = dynamic_cast<IBezFloatKey*>(key);
  if (!in) return -1;
  const State before = GetState();
  keys_.push_back(*in);
  Changed(before);
  return NumKeys() - 1;
}
void BezierFloatControl::SortKeys() {
  std::stable_sort(keys_.begin(), keys_.end(),
                   [](const IBezFloatKey& a, const IBezFloatKey& b) { return a.time < b.time; });
}

RefTargetHandle BezierFloatControl::Clone(RemapDir& remap) {
  auto* c = new BezierFloatControl;
  c->value_ = value_;
  c->keys_ = keys_;
  BaseClone(this, c, remap);
  return c;
}

IOResult BezierFloatControl::Save(ISave* isave) {
  isave->BeginChunk(kValueChunk);
  isave->WriteValue(value_);
  isave->EndChunk();
  isave->BeginChunk(kKeysChunk);
  isave->WriteValue(static_cast<std::uint32_t>(keys_.size()));
  for (const IBezFloatKey& k : keys_) {
    isave->WriteValue(static_cast<std::int32_t>(k.time));
    isave->WriteValue(static_cast<std::uint32_t>(k.flags));
    isave->WriteValue(k.val);
    isave->WriteValue(k.intan);
    isave->WriteValue(k.outtan);
  }
  isave->EndChunk();
  return IO_OK;
}

IOResult BezierFloatControl::Load(ILoad* iload) {
  State loaded;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kValueChunk && iload->ReadValue(loaded.value) != IO_OK) return IO_ERROR;
    if (iload->CurChunkID() == kKeysChunk) {
      std::uint32_t n = 0;
      if (iload->ReadValue(n) != IO_OK || static_cast<std::uint64_t>(n) * kKeyBytes > iload->BytesLeftInChunk())
        return IO_ERROR;
      loaded.keys.resize(n);
      for (IBezFloatKey& k : loaded.keys) {
        std::int32_t time = 0;
        std::uint32_t flags = 0;
        if (iload->ReadValue(time) != IO_OK || iload->ReadValue(flags) != IO_OK || iload->ReadValue(k.val) != IO_OK ||
            iload->ReadValue(k.intan) != IO_OK || iload->ReadValue(k.outtan) != IO_OK)
          return IO_ERROR;
        k.time = time;
        k.flags = flags;
      }
    }
    iload->CloseChunk();
  }
  if (res != IO_END) return IO_ERROR;
  value_ = loaded.value;
  keys_ = std::move(loaded.keys);
  // Appended keys may have been saved before they were sorted.
  SortKeys();
  return IO_OK;
}

}  // namespace host
