#pragma once
// The default position controller (Bezier position): a Point3 that answers
// GetValue on a Matrix3 (relative: pre-translates it; absolute: val is a
// Point3*) and takes Point3 sets, absolute or relative. Sets while the host
// is animating make keys, which interpolate linearly and narrow validity.
#include <map>

#include "host/control.h"

inline constexpr Class_ID IPOS_CONTROL_CLASS_ID(0x2008, 0);

// A new default position controller at the origin.
Control* NewDefaultPositionController();

namespace host {

class BezierPositionControl : public Control {
 public:
  BezierPositionControl();
  ~BezierPositionControl() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
  // val is a Point3*: relative adds it to the value at t.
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

  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  Point3 ValueAt(TimeValue t, Interval* valid = nullptr) const;

  struct State {
    Point3 value;
    std::map<TimeValue, Point3> keys;
  };
  State GetState() const { return State{value_, keys_}; }
  void SetState(const State& s);

 private:
  void Changed(const State& before);
  Point3 value_;
  std::map<TimeValue, Point3> keys_;
};

}  // namespace host
