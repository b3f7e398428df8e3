#pragma once
// What the parameter block's sources share: the storage kind of each parameter
// type, values of keyed entries, the guard that keeps replaced references alive
// and the fix-up that runs once a loaded scene's references are patched.
#include <cmath>
#include <iterator>
#include <vector>

#include "host/control.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/scene_io.h"

namespace host::pb {

enum Kind { kNone, kInt, kFloat, kP3, kP4, kM3, kStr, kRef };

inline Kind kind_of(ParamType2 t) {
  switch (fp_base_type(t)) {
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_TIMEVALUE:
    case TYPE_RADIOBTN_INDEX:
    case TYPE_INDEX:
    case TYPE_bool:
    case TYPE_DWORD:
    case TYPE_ENUM:
      return kInt;
    case TYPE_FLOAT:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
    case TYPE_COLOR_CHANNEL:
      return kFloat;
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_HSV:
    case TYPE_COLOR:
      return kP3;
    case TYPE_POINT4:
    case TYPE_FRGBA:
      return kP4;
    case TYPE_MATRIX3:
      return kM3;
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_TSTR:
    case TYPE_NAME:
    case TYPE_BITMAP:
      return kStr;
    case TYPE_INODE:
    case TYPE_TEXMAP:
    case TYPE_MTL:
    case TYPE_REFTARG:
    case TYPE_PBLOCK2:
    case TYPE_CONTROL:
    case TYPE_OBJECT:
      return kRef;
    default:
      return kNone;
  }
}

// Whether target fits a reference parameter of type t.
inline bool ref_fits(ParamType2 t, ReferenceTarget* r) {
  if (!r) return true;
  switch (fp_base_type(t)) {
    case TYPE_INODE: return dynamic_cast<INode*>(r) != nullptr;
    case TYPE_TEXMAP: return dynamic_cast<Texmap*>(r) != nullptr;
    case TYPE_MTL: return dynamic_cast<Mtl*>(r) != nullptr;
    case TYPE_PBLOCK2: return dynamic_cast<IParamBlock2*>(r) != nullptr;
    case TYPE_CONTROL: return dynamic_cast<Control*>(r) != nullptr;
    case TYPE_OBJECT: return dynamic_cast<Object*>(r) != nullptr;
    default: return true;
  }
}

inline bool keyable(Kind k) { return k == kInt || k == kFloat || k == kP3; }

inline IParamBlock2::Key key_of(const IParamBlock2::Entry& e) {
  IParamBlock2::Key k;
  k.i = e.i;
  k.f = e.f;
  k.p = e.p;
  return k;
}

// The value of a keyed entry at t, narrowing valid.
inline IParamBlock2::Key key_value(const IParamBlock2::Entry& e, Kind kind, TimeValue t, Interval& valid) {
  const auto& keys = e.keys;
  auto hi = keys.lower_bound(t);
  if (hi == keys.end()) {
    const auto last = std::prev(keys.end());
    valid &= Interval(last->first, TIME_PosInfinity);
    return last->second;
  }
  if (hi->first == t) {
    valid &= Interval(t, t);
    return hi->second;
  }
  if (hi == keys.begin()) {
    valid &= Interval(TIME_NegInfinity, hi->first);
    return hi->second;
  }
  const auto lo = std::prev(hi);
  valid &= Interval(t, t);
  const float u = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
  IParamBlock2::Key k;
  k.f = lo->second.f + (hi->second.f - lo->second.f) * u;
  k.p = lo->second.p + (hi->second.p - lo->second.p) * u;
  k.i = kind == kInt ? static_cast<int>(std::lround(lo->second.i + (hi->second.i - lo->second.i) * u)) : lo->second.i;
  return k;
}

// Keeps the targets of some entries alive while they are replaced, until an
// undo record has taken them over.
class KeepRefs {
 public:
  explicit KeepRefs(const std::vector<IParamBlock2::Entry>& e) {
    for (auto& x : e)
      if (x.r) {
        x.r->KeepAlive();
        held_.push_back(x.r);
      }
  }
  ~KeepRefs() {
    for (ReferenceTarget* r : held_) r->ReleaseKeepAlive();
  }
  KeepRefs(const KeepRefs&) = delete;
  KeepRefs& operator=(const KeepRefs&) = delete;

 private:
  std::vector<ReferenceTarget*> held_;
};

}  // namespace host::pb

struct IParamBlock2::PostLoad : public PostLoadCallback {
  explicit PostLoad(IParamBlock2* b) : pb(b) {}
  void proc(ILoad*) override;
  IParamBlock2* pb;
};
