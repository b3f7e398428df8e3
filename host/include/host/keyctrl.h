#pragma once
// Keys of a keyframe controller as records (IKeyControl), the key table that
// every keyframe controller class shares (KeyframeControl), and the Bezier
// float controller that node visibility tracks use.
//
// Bezier keys: a key's flags carry its in and out tangent types. A segment
// whose first key steps out or whose second key steps in holds the first
// key's value up to the second key. Otherwise it is a cubic Hermite curve
// whose end slopes follow the tangent types: a linear tangent takes the
// slope of its own segment; a smooth tangent (and every other type) takes
// the slope of the chord from the previous to the next key, or the one
// segment's slope at an end key or next to a step, so that keys on a line
// interpolate on that line.
#include <cstddef>
#include <vector>

#include "host/control.h"

inline constexpr int BEZKEY_SMOOTH = 0;
inline constexpr int BEZKEY_LINEAR = 1;
inline constexpr int BEZKEY_STEP = 2;
inline constexpr int TANGS_IN_SHIFT = 7;
inline constexpr int TANGS_OUT_SHIFT = 10;
inline constexpr DWORD TANGS_TYPEMASK = 7;

inline int GetInTanType(DWORD flags) { return static_cast<int>((flags >> TANGS_IN_SHIFT) & TANGS_TYPEMASK); }
inline int GetOutTanType(DWORD flags) { return static_cast<int>((flags >> TANGS_OUT_SHIFT) & TANGS_TYPEMASK); }
inline void SetInTanType(DWORD& flags, int type) {
  flags = (flags & ~(TANGS_TYPEMASK << TANGS_IN_SHIFT)) | (static_cast<DWORD>(type) << TANGS_IN_SHIFT);
}
inline void SetOutTanType(DWORD& flags, int type) {
  flags = (flags & ~(TANGS_TYPEMASK << TANGS_OUT_SHIFT)) | (static_cast<DWORD>(type) << TANGS_OUT_SHIFT);
}

class IKey {
 public:
  virtual ~IKey() = default;
  TimeValue time = 0;
  DWORD flags = 0;
};

class IBezFloatKey : public IKey {
 public:
  float intan = 0.0f;
  float outtan = 0.0f;
  float val = 0.0f;
};

class IBezPoint3Key : public IKey {
 public:
  Point3 intan, outtan, val;
};

class IKeyControl {
 public:
  virtual ~IKeyControl() = default;
  virtual int GetNumKeys() = 0;
  // Keeps the first n keys, or adds keys at time 0 of value 0.
  virtual void SetNumKeys(int n) = 0;
  // Index outside the keys: key is left as it is.
  virtual void GetKey(int i, IKey* key) = 0;
  virtual void SetKey(int i, IKey* key) = 0;
  // Appends without sorting; returns the new key's index.
  virtual int AppendKey(IKey* key) = 0;
  // Orders the keys by time, keys of one time in the order they were added.
  virtual void SortKeys() = 0;
};

// The key interface of a controller, or null when it has none.
IKeyControl* GetKeyControlInterface(Control* control);

namespace host {

// What a keyframe controller class adds to the shared key table: its ids,
// its value type, how values combine and how a key is saved (its traits,
// KeyframeTraits below). The key table (KeyframeControl) does the rest:
// search, undo, clone, save and load, track clips. Segment gives the value
// between key k0 and k0 + 1 at u in 0 .. 1; ToIKey and FromIKey turn a key
// into its key record and back; Apply gives a value to GetValue's val;
// Combine makes the value SetValue sets; MoveBy moves a key by a change.
template <class Traits>
class KeyframeControl : public Control, public IKeyControl {
 public:
  using Value = typename Traits::Value;
  using Key = typename Traits::Key;
  using KeyTraits = Traits;

  KeyframeControl();
  ~KeyframeControl() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  // Relative GetValue applies the value to *val, absolute writes it (see the
  // class's Apply); SetValue keys the value at t while the host animates,
  // sets the key at t when there is one, else the plain value when there are
  // no keys, else moves every key by the change.
  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
  void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;

  int NumKeys() override;
  TimeValue GetKeyTime(int index) override;
  int GetKeyIndex(TimeValue t) override;
  BOOL IsKeyAtTime(TimeValue t, DWORD flags) override;
  void DeleteKeyAtTime(TimeValue t) override;
  void DeleteKey(int index) override;
  void GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD flags) override;
  BOOL IsKeyable() override;
  void Copy(Control* from) override;
  TrackClipObject* CopyTrack(Interval iv, DWORD flags) override;
  void PasteTrack(TrackClipObject* clip, Interval iv, DWORD flags) override;

  int GetNumKeys() override;
  void SetNumKeys(int n) override;
  void GetKey(int i, IKey* key) override;
  void SetKey(int i, IKey* key) override;
  int AppendKey(IKey* key) override;
  void SortKeys() override;

  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  // Refuses a key count its chunk does not hold exactly.
  IOResult Load(ILoad* iload) override;

  Value ValueAt(TimeValue t, Interval* valid = nullptr) const;

  struct State {
    Value value{};
    std::vector<Key> keys;
  };
  State GetState() const { return State{value_, keys_}; }
  void SetState(const State& s);
  // One key put back by undo (the key count is as it was then).
  void SetKeyState(std::size_t i, const Key& k);

 private:
  void Changed(const State& before);
  Value value_{};
  std::vector<Key> keys_;
};

// The traits of one keyframe class: the members named above, given per
// class by explicit specialisation in its source file. Kind tells classes
// of one value, key and super class apart.
enum class KeyframeKind { kBezier, kTCB };
template <class V, class K, SClass_ID SC, ULONG KeyBytes, KeyframeKind Kind>
struct KeyframeTraits {
  using Value = V;
  using Key = K;
  static constexpr SClass_ID kSuperClass = SC;
  static constexpr ULONG kKeyBytes = KeyBytes;
  static Class_ID ClassID();
  static const wchar_t* Name();
  static Value Segment(const std::vector<Key>& keys, std::size_t k0, float u);
  static bool ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out);
  static bool FromIKey(const std::vector<Key>& keys, std::size_t i, IKey* in, Key& out);
  static void Apply(const Value& v, void* val, GetSetMethod method);
  static Value Combine(const Value& current, const void* given, GetSetMethod method);
  static void MoveBy(Value& v, const Value& from, const Value& to);
  static bool Write(ISave* s, const Value& v);
  static bool Read(ILoad* l, Value& v);
  static bool WriteKey(ISave* s, const Key& k);
  static bool ReadKey(ILoad* l, Key& k);
};

// A Bezier key as a controller keeps it.
template <class V>
struct StoredBezierKey {
  TimeValue time = 0;
  DWORD flags = 0;
  V intan{}, outtan{};
  V val{};
};

// Saved keys: time, flags, value, in and out tangent.
using BezierFloatTraits =
    KeyframeTraits<float, StoredBezierKey<float>, CTRL_FLOAT_CLASS_ID, 20, KeyframeKind::kBezier>;
using BezierFloatControl = KeyframeControl<BezierFloatTraits>;
extern template class KeyframeControl<BezierFloatTraits>;

}  // namespace host
