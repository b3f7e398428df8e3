// Track clips of keyed controllers: the keys of an interval with times
// relative to its start, pasted back shifted to another interval's start.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/control.h"

namespace host {

template <class Key>
class KeyClip : public TrackClipObject {
 public:
  KeyClip(Interval iv, Class_ID cid) : TrackClipObject(iv), cid_(cid) {}
  Class_ID ClassID() override { return cid_; }
  std::vector<Key> keys;

 private:
  Class_ID cid_;
};

// Whether t lies in iv, its ends counted as flags say.
inline bool InClip(TimeValue t, Interval iv, DWORD flags) {
  if (t < iv.Start() || t > iv.End()) return false;
  if (t == iv.Start() && !(flags & TIME_INCLEFT)) return false;
  if (t == iv.End() && !(flags & TIME_INCRIGHT)) return false;
  return true;
}

inline TimeValue ShiftTime(TimeValue t, std::int64_t by) {
  return static_cast<TimeValue>(std::clamp<std::int64_t>(static_cast<std::int64_t>(t) + by, TIME_NegInfinity,
                                                         TIME_PosInfinity));
}

template <class Key>
KeyClip<Key>* CopyKeys(const std::vector<Key>& keys, Interval iv, DWORD flags, Class_ID cid) {
  auto* clip = new KeyClip<Key>(iv, cid);
  for (const Key& k : keys)
    if (InClip(k.time, iv, flags)) {
      clip->keys.push_back(k);
      clip->keys.back().time = ShiftTime(k.time, -static_cast<std::int64_t>(iv.Start()));
    }
  return clip;
}

// False (keys unchanged) when the clip is not of class cid. The keys come
// back in time order.
template <class Key>
bool PasteKeys(std::vector<Key>& keys, TrackClipObject* clip, Interval iv, DWORD flags, Class_ID cid) {
  auto* from = dynamic_cast<KeyClip<Key>*>(clip);
  if (!from || from->ClassID() != cid) return false;
  std::erase_if(keys, [&](const Key& k) { return InClip(k.time, iv, flags); });
  for (Key k : from->keys) {
    k.time = ShiftTime(k.time, iv.Start());
    keys.push_back(k);
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
  return true;
}

}  // namespace host
