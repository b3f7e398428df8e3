#pragma once
// Keys of a keyframe controller as records (IKeyControl), and the Bezier
// float controller that node visibility tracks use. A key's flags carry its
// in and out tangent types; the stand-in interpolates step tangents as steps
// and every other tangent linearly.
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

class BezierFloatControl : public Control, public IKeyControl {
 public:
  BezierFloatControl();
  ~BezierFloatControl() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  // val is a float*: the value at t (relative adds it to *val).
  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
  // val is a float*: keys it at t while animating; otherwise sets the value,
  // the key at t, or moves every key by the change.
  void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
  int NumKeys() override;
  TimeValue GetKeyTime(int index) override;
  int GetKeyIndex(TimeValue t) override;
  BOOL IsKeyAtTime(TimeValue t, DWORD flags) override;
  void DeleteKeyAtTime(TimeValue t) override;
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
  IOResult Load(ILoad* iload) override;

  float ValueAt(TimeValue t, Interval* valid = nullptr) const;

  struct State {
    float value = 0.0f;
    std::vector<IBezFloatKey> keys;
  };
  State GetState() const { return State{value_, keys_}; }
  void SetState(const State& s);

 private:
  // Records the change for undo and tells the dependents.
  void Changed(const State& before);
  float value_ = 0.0f;
  std::vector<IBezFloatKey> keys_;
};

}  // namespace host
