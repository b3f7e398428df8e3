// The key table that the keyframe controller classes share (KeyframeControl,
// keyctrl.h): included by the source file of each class, which instantiates
// the template for its traits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "control_restore.h"
#include "key_clip.h"
#include "host/hold.h"
#include "host/keyctrl.h"
#include "host/main_thread.h"
#include "host/prs_control.h"
#include "host/scene_io.h"

namespace host {
namespace keyframe_detail {

// These IDs are part of the saved format: Load passes over chunks with other IDs, so changing one
// would drop that data from existing files.
inline constexpr USHORT kValueChunk = 0x0100;
inline constexpr USHORT kKeysChunk = 0x0110;

// The undo record of one key set by index: the key count stays as it was.
template <class Controller>
class KeySetRestore : public RestoreObj {
 public:
  using Key = typename Controller::Key;
  // The record can outlive other uses of the controller, so it holds it alive until the destructor
  // releases it; the two calls must stay paired.
  KeySetRestore(Controller* c, std::size_t i, Key before, Key after)
      : c_(c), i_(i), before_(std::move(before)), after_(std::move(after)) {
    c_->KeepAlive();
  }
  ~KeySetRestore() override { c_->ReleaseKeepAlive(); }
  // SetKeyState records no undo of its own, so undoing does not create new records.
  void Restore(int) override { c_->SetKeyState(i_, before_); }
  void Redo() override { c_->SetKeyState(i_, after_); }
  MSTR Description() override { return MSTR(L"Key Change"); }

 private:
  Controller* c_;
  std::size_t i_;
  Key before_, after_;
};

// Key times stay within 32 bits; differences are taken in 64.
inline float SegmentU(TimeValue t, TimeValue t0, TimeValue t1) {
  // Subtracting in double avoids integer overflow and keeps large tick counts exact. Tick 1200
  // between 0 and 4800 gives 0.25; a span of zero gives 1, the later key.
  const double span = static_cast<double>(t1) - static_cast<double>(t0);
  return span > 0.0 ? static_cast<float>((static_cast<double>(t) - static_cast<double>(t0)) / span) : 1.0f;
}

// The slope (value per tick) of key i's tangent on one side (keyctrl.h), of
// the values get gives.
template <class V, class Key, class Get>
V BezierSlope(const std::vector<Key>& keys, std::size_t i, bool out, Get get) {
  // Average slope between two keys; keys at the same time give zero instead of a division by zero.
  const auto chord = [&](std::size_t a, std::size_t b) {
    const double dt = static_cast<double>(keys[b].time) - static_cast<double>(keys[a].time);
    return (get(keys[b]) - get(keys[a])) * (dt > 0.0 ? static_cast<float>(1.0 / dt) : 0.0f);
  };
  // Tells whether the segment from a to a + 1 holds its value. Such a jump must not tilt the
  // tangents of its neighbours.
  const auto stepped = [&](std::size_t a) {
    return GetOutTanType(keys[a].flags) == BEZKEY_STEP || GetInTanType(keys[a + 1].flags) == BEZKEY_STEP;
  };
  const std::size_t n = keys.size();
  const int type = out ? GetOutTanType(keys[i].flags) : GetInTanType(keys[i].flags);
  // A linear tangent points straight at the neighbour on its own side. Without a neighbour there,
  // it falls through to the general case.
  if (type == BEZKEY_LINEAR && out && i + 1 < n) return chord(i, i + 1);
  if (type == BEZKEY_LINEAR && !out && i > 0) return chord(i - 1, i);
  // A key with usable segments on both sides takes the slope between its neighbours: values 0, 10
  // and 40 at ticks 0, 100 and 200 give the middle key 40 / 200 = 0.2 per tick. With one usable
  // side it takes that chord, with none a flat tangent.
  const bool before = i > 0 && !stepped(i - 1), after = i + 1 < n && !stepped(i);
  if (before && after) return chord(i - 1, i + 1);
  if (after) return chord(i, i + 1);
  if (before) return chord(i - 1, i);
  // Multiplying by zero gives a zero of type V without needing a constructor for it.
  return get(keys[i]) * 0.0f;
}

// The Bezier segment from key k0 to k0 + 1 at u (keyctrl.h), of the values
// get gives.
template <class V, class Key, class Get>
V BezierSegment(const std::vector<Key>& keys, std::size_t k0, float u, Get get) {
  const Key& a = keys[k0];
  const Key& b = keys[k0 + 1];
  // Either end can make the segment a step, which holds a until b's time is reached.
  if (GetOutTanType(a.flags) == BEZKEY_STEP || GetInTanType(b.flags) == BEZKEY_STEP) return get(a);
  const float dt = static_cast<float>(static_cast<double>(b.time) - static_cast<double>(a.time));
  // The slopes are per tick; times dt they become the change over the whole segment, as the cubic
  // in u needs.
  const V ma = BezierSlope<V>(keys, k0, true, get) * dt, mb = BezierSlope<V>(keys, k0 + 1, false, get) * dt;
  // With flat tangents between 0 and 10, u = 0.25 gives the weight 3 * 0.0625 - 2 * 0.015625 =
  // 0.15625, so the value is 1.5625.
  const float u2 = u * u, u3 = u2 * u;
  // From a's value, so that a flat segment stays exactly flat.
  return get(a) + (get(b) - get(a)) * (3 * u2 - 2 * u3) + ma * (u3 - 2 * u2 + u) + mb * (u3 - u2);
}

}  // namespace keyframe_detail

// Evaluates the TCB segment from k0 to k0 + 1, which must both exist, as a cubic with a tangent at
// each end. u has already been eased by the caller.
template <class V, class Key, class Get>
V KochanekBartels(const std::vector<Key>& keys, std::size_t k0, float u, Get get) {
  const std::size_t k1 = k0 + 1, n = keys.size();
  const V p0 = get(keys[k0]), p1 = get(keys[k1]);
  const double dt = static_cast<double>(keys[k1].time) - static_cast<double>(keys[k0].time);
  // Weighs the chord before a key (d0) and the one after it (d1). With tens, cont and bias at 0
  // both weights are 1/2, a plain average. cont enters with opposite signs on the two sides, so a
  // nonzero value makes a corner at the key.
  const auto shape = [](const Key& k, bool outgoing, const V& d0, const V& d1) {
    const float T = k.tens, C = k.cont, B = k.bias;
    const float c0 = outgoing ? (1 - T) * (1 + C) * (1 + B) / 2 : (1 - T) * (1 - C) * (1 + B) / 2;
    const float c1 = outgoing ? (1 - T) * (1 - C) * (1 - B) / 2 : (1 - T) * (1 + C) * (1 - B) / 2;
    return d0 * c0 + d1 * c1;
  };
  V m0, m1;
  // The first key has no earlier chord, so its tangent is the segment's own chord, scaled down by
  // tension.
  if (k0 == 0) {
    m0 = (p1 - p0) * (1 - keys[k0].tens);
  } else {
    const double before = static_cast<double>(keys[k0].time) - static_cast<double>(keys[k0 - 1].time);
    // Corrects for uneven key spacing: 100 ticks before and 300 in this segment give 600 / 400 =
    // 1.5, equal spacing gives 1. The test avoids dividing by zero when the times coincide.
    const float adjust = before + dt > 0.0 ? static_cast<float>(2.0 * dt / (before + dt)) : 1.0f;
    m0 = shape(keys[k0], true, p0 - get(keys[k0 - 1]), p1 - p0) * adjust;
  }
  // The last key mirrors the first: only the chord of this segment is available.
  if (k1 + 1 >= n) {
    m1 = (p1 - p0) * (1 - keys[k1].tens);
  } else {
    const double after = static_cast<double>(keys[k1 + 1].time) - static_cast<double>(keys[k1].time);
    const float adjust = after + dt > 0.0 ? static_cast<float>(2.0 * dt / (after + dt)) : 1.0f;
    m1 = shape(keys[k1], false, p1 - p0, get(keys[k1 + 1]) - p1) * adjust;
  }
  const float u2 = u * u, u3 = u2 * u;
  return p0 * (2 * u3 - 3 * u2 + 1) + m0 * (u3 - 2 * u2 + u) + p1 * (-2 * u3 + 3 * u2) + m1 * (u3 - u2);
}


using keyframe_detail::kKeysChunk;
using keyframe_detail::kValueChunk;
using keyframe_detail::KeySetRestore;
using keyframe_detail::SegmentU;

template <class Traits>
KeyframeControl<Traits>::KeyframeControl() = default;
template <class Traits>
KeyframeControl<Traits>::~KeyframeControl() = default;
template <class Traits>
Class_ID KeyframeControl<Traits>::ClassID() {
  return Traits::ClassID();
}
template <class Traits>
SClass_ID KeyframeControl<Traits>::SuperClassID() {
  return Traits::kSuperClass;
}
template <class Traits>
void KeyframeControl<Traits>::GetClassName(MSTR& s, bool) const {
  s = Traits::Name();
}

// Needs keys_ sorted by time. Without keys the value is constant and valid stays as wide as it
// was; with keys it shrinks to the instant t, even before the first key or after the last, where
// the end value is held.
template <class Traits>
typename Traits::Value KeyframeControl<Traits>::ValueAt(TimeValue t, Interval* valid) const {
  if (keys_.empty()) return value_;
  if (valid) *valid &= Interval(t, t);
  // The first key after t; keys of one time: the last of them counts from t on.
  const auto hi = std::upper_bound(keys_.begin(), keys_.end(), t, [](TimeValue v, const Key& k) { return v < k.time; });
  if (hi == keys_.begin()) return hi->val;
  const auto lo = std::prev(hi);
  // With keys at 0, 100, 100 and 200, t = 100 finds hi at 200 and lo at the second 100, whose
  // value is returned. Past this line t lies strictly between lo and hi, as Segment needs.
  if (hi == keys_.end() || lo->time == t) return lo->val;
  return Traits::Segment(keys_, static_cast<std::size_t>(lo - keys_.begin()), SegmentU(t, lo->time, hi->time));
}

template <class Traits>
void KeyframeControl<Traits>::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::GetValue");
  if (!val) return;
  Traits::Apply(ValueAt(t, &valid), val, method);
}

// Chooses between four edits: overwrite the key at t, add a key while animating, replace the
// resting value, or move the whole track. The snapshot and the current value are taken before any
// of them.
template <class Traits>
void KeyframeControl<Traits>::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::SetValue");
  if (!val) return;
  const State before = GetState();
  const Value current = ValueAt(t);
  const Value v = Traits::Combine(current, val, method);
  const auto at = std::find_if(keys_.begin(), keys_.end(), [t](const Key& k) { return k.time == t; });
  if (at != keys_.end()) {
    at->val = v;
  } else if (Animating()) {
    // The first key away from time 0 would otherwise change the value at all times. With value_ 5
    // and 8 set at tick 4800, a rest key keeps 5 and the new key holds 8.
    if (keys_.empty() && t != 0) {
      Key rest;
      rest.val = value_;
      keys_.push_back(rest);
    }
    Key key;
    key.time = t;
    key.val = v;
    keys_.push_back(key);
    SortKeys();
  } else if (keys_.empty()) {
    value_ = v;
  } else {
    // Outside animate mode the whole track moves, so that its value at t becomes v: for a float,
    // current 2 and v 5 add 3 to each key.
    for (Key& k : keys_) Traits::MoveBy(k.val, current, v);
  }
  Changed(before);
}

// Callers take GetState before they edit and call this afterwards. The undo record is made only
// while a hold is open; dependents are told either way.
template <class Traits>
void KeyframeControl<Traits>::Changed(const State& before) {
  if (theHold.Holding()) theHold.Put(new ControlStateRestore<KeyframeControl>(this, before, L"Key Change"));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

template <class Traits>
void KeyframeControl<Traits>::SetState(const State& s) {
  value_ = s.value;
  keys_ = s.keys;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// An index beyond the table is ignored. The keys are not sorted again.
template <class Traits>
void KeyframeControl<Traits>::SetKeyState(std::size_t i, const Key& k) {
  if (i < keys_.size()) keys_[i] = k;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

template <class Traits>
int KeyframeControl<Traits>::NumKeys() {
  return static_cast<int>(keys_.size());
}
// A bad index gives 0, which is also a possible key time, so callers have to check the index
// themselves.
template <class Traits>
TimeValue KeyframeControl<Traits>::GetKeyTime(int index) {
  return index >= 0 && index < NumKeys() ? keys_[static_cast<std::size_t>(index)].time : 0;
}
template <class Traits>
int KeyframeControl<Traits>::GetKeyIndex(TimeValue t) {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i].time == t) return static_cast<int>(i);
  return -1;
}
template <class Traits>
BOOL KeyframeControl<Traits>::IsKeyAtTime(TimeValue t, DWORD) {
  return GetKeyIndex(t) >= 0 ? TRUE : FALSE;
}
// Without a key at t the index is -1, which DeleteKey ignores. Of several keys at t only the first
// goes.
template <class Traits>
void KeyframeControl<Traits>::DeleteKeyAtTime(TimeValue t) {
  DeleteKey(GetKeyIndex(t));
}
template <class Traits>
void KeyframeControl<Traits>::DeleteKey(int index) {
  if (index < 0 || index >= NumKeys()) return;
  const State before = GetState();
  // The last key's value stays the controller's own.
  if (keys_.size() == 1) value_ = keys_.front().val;
  keys_.erase(keys_.begin() + index);
  Changed(before);
}
// Appends to times without clearing it.
template <class Traits>
void KeyframeControl<Traits>::GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD) {
  for (Key& k : keys_)
    if (range.InInterval(k.time)) times.Append(1, &k.time);
}
template <class Traits>
BOOL KeyframeControl<Traits>::IsKeyable() {
  return TRUE;
}
// Accepts only a controller of the same traits; any other kind, null or the controller itself
// changes nothing and sends no notice.
template <class Traits>
void KeyframeControl<Traits>::Copy(Control* from) {
  auto* c = dynamic_cast<KeyframeControl*>(from);
  if (!c || c == this) return;
  const State before = GetState();
  value_ = c->value_;
  keys_ = c->keys_;
  Changed(before);
}

template <class Traits>
TrackClipObject* KeyframeControl<Traits>::CopyTrack(Interval iv, DWORD flags) {
  return CopyKeys(keys_, iv, flags, ClassID());
}

template <class Traits>
void KeyframeControl<Traits>::PasteTrack(TrackClipObject* clip, Interval iv, DWORD flags) {
  // PasteKeys edits keys_ in place, so the snapshot must come first.
  const State before = GetState();
  if (PasteKeys(keys_, clip, iv, flags, ClassID())) Changed(before);
}

template <class Traits>
int KeyframeControl<Traits>::GetNumKeys() {
  return NumKeys();
}
// A negative count means zero. Shrinking cuts keys off the end; growing adds default keys for the
// caller to fill with SetKey and then sort.
template <class Traits>
void KeyframeControl<Traits>::SetNumKeys(int n) {
  const State before = GetState();
  keys_.resize(static_cast<std::size_t>(std::max(0, n)));
  Changed(before);
}
template <class Traits>
void KeyframeControl<Traits>::GetKey(int i, IKey* key) {
  if (!key || i < 0 || i >= NumKeys()) return;
  Traits::ToIKey(keys_, static_cast<std::size_t>(i), key);
}
// Keys are not sorted here, so indices stay steady while a caller fills the table. After changing
// times, SortKeys must run before the next evaluation.
template <class Traits>
void KeyframeControl<Traits>::SetKey(int i, IKey* key) {
  if (!key || i < 0 || i >= NumKeys()) return;
  const std::size_t at = static_cast<std::size_t>(i);
  Key k;
  if (!Traits::FromIKey(keys_, at, key, k)) return;
  // A dense bake sets many keys one by one: each records only its own key.
  if (theHold.Holding()) theHold.Put(new KeySetRestore<KeyframeControl>(this, at, keys_[at], k));
  keys_[at] = k;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}
// Returns the new key's index, or -1 for null or a record of the wrong type. The index holds only
// until SortKeys runs.
template <class Traits>
int KeyframeControl<Traits>::AppendKey(IKey* key) {
  Key k;
  if (!key || !Traits::FromIKey(keys_, keys_.size(), key, k)) return -1;
  const State before = GetState();
  keys_.push_back(k);
  Changed(before);
  return NumKeys() - 1;
}
// The sort must be stable: ValueAt lets the last of several keys at one time count, so their order
// carries meaning.
template <class Traits>
void KeyframeControl<Traits>::SortKeys() {
  std::stable_sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

template <class Traits>
RefTargetHandle KeyframeControl<Traits>::Clone(RemapDir& remap) {
  auto* c = new KeyframeControl;
  c->value_ = value_;
  c->keys_ = keys_;
  BaseClone(this, c, remap);
  return c;
}

template <class Traits>
IOResult KeyframeControl<Traits>::Save(ISave* isave) {
  isave->BeginChunk(kValueChunk);
  const bool value = Traits::Write(isave, value_);
  isave->EndChunk();
  if (!value) return IO_ERROR;
  isave->BeginChunk(kKeysChunk);
  bool ok = isave->WriteValue(static_cast<std::uint32_t>(keys_.size())) == IO_OK;
  for (const Key& k : keys_) {
    if (!ok) break;
    ok = Traits::WriteKey(isave, k);
  }
  // The chunk is closed after a failed write too, so that begin and end stay paired.
  isave->EndChunk();
  return ok ? IO_OK : IO_ERROR;
}

template <class Traits>
IOResult KeyframeControl<Traits>::Load(ILoad* iload) {
  // All reading goes into a local state, so a failed load leaves the controller unchanged. A file
  // without a value chunk keeps the present value_.
  State loaded;
  loaded.value = value_;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kValueChunk && !Traits::Read(iload, loaded.value)) return IO_ERROR;
    if (iload->CurChunkID() == kKeysChunk) {
      // The product is formed in 64 bits so that it cannot wrap, and compared before the table is
      // resized: with 12-byte keys, a count of 3 needs exactly 36 bytes left.
      std::uint32_t n = 0;
      // The count must be what the chunk holds, no more and no less.
      if (iload->ReadValue(n) != IO_OK ||
          static_cast<std::uint64_t>(n) * Traits::kKeyBytes != iload->BytesLeftInChunk())
        return IO_ERROR;
      loaded.keys.resize(n);
      for (Key& k : loaded.keys)
        if (!Traits::ReadKey(iload, k)) return IO_ERROR;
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
