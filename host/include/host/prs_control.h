#pragma once
// Keyframe controllers with TCB keys (position, rotation, scale) and the PRS
// transform controller that composes a position, a rotation and a scale
// controller into a node's transform.
//
// A TCB key holds its time, its value and five shape parameters: tension,
// continuity and bias (each in -1 .. 1; 0, 0, 0 gives a Catmull-Rom curve)
// and ease in and ease out (0 .. 50: how much the curve slows into and out of
// the key).
//
// Interpolation between key k0 at t0 and the next key k1 at t1 (keys in
// index order, which SortKeys makes time order):
// - The segment parameter u = (t - t0) / (t1 - t0) is first reshaped by the
//   ease out of k0 (a = easeOut / 50) and the ease in of k1 (b = easeIn /
//   50), both clamped to 0 .. 1 and scaled down together when a + b > 1: the
//   value accelerates evenly over [0, a], moves at constant speed, and slows
//   evenly to rest over [1 - b, 1].
// - Positions (and any other vector value) and scale factors follow the
//   Kochanek-Bartels Hermite segment from p0 to p1 with tangents from the
//   neighbouring keys. At key k, with d0 = p[k] - p[k-1], d1 = p[k+1] - p[k]
//   and its tension T, continuity C and bias B:
//     outgoing  (1-T)(1+C)(1+B)/2 d0 + (1-T)(1-C)(1-B)/2 d1
//     incoming  (1-T)(1-C)(1+B)/2 d0 + (1-T)(1+C)(1-B)/2 d1
//   each scaled by 2 dt / (dt_before + dt_after) for uneven key spacing (dt
//   the duration of the segment it serves). A first or last key takes
//   (1 - T) times the chord to its only neighbour. Evenly spaced keys on a
//   line interpolate linearly.
// - Rotations go along the shorter arc between the absolute rotations of k0
//   and k1 (spherical linear interpolation of the eased u); so do scale
//   orientations. Tension, continuity and bias do not bend rotations.
// - Before the first key the value is the first key's, after the last key
//   the last key's; at a key's time exactly, its value. A controller without
//   keys holds a plain value.
//
// Rotation keys keep absolute rotations. The key interface (IKeyControl)
// speaks in rotations relative to the previous key by index, as the host
// does: GetKey(i) gives key i's rotation / key (i-1)'s (the first key's
// relative to the identity); SetKey(i) and AppendKey take such a value and
// leave every other key's absolute rotation as it was, as does deleting a
// key. Quaternion products follow quat.h (a * b: a first, then b), so key
// i's absolute rotation is its value times key (i-1)'s.
//
// GetValue and SetValue: relative GetValue takes a Matrix3* and applies the
// value before it (position: PreTranslate; rotation: PreRotate; scale:
// scaling along the scale orientation's axes); absolute GetValue writes the
// value (Point3*, Quat*, ScaleValue*). SetValue takes the same value types
// (absolute, or relative: added, rotated after, multiplied by factors); a
// key at t takes the value; otherwise while the host animates a key is made
// (with a key at 0 holding the old value when there were none); otherwise
// the plain value is set, or every key moves by the change.
//
// The PRS controller (a Matrix3 controller) references its position (0),
// rotation (1) and scale (2) controllers; its value is
// scale x rotation x translation, before the parent transform.
//
// Track clips: CopyTrack and PasteTrack (control.h) copy the keys of an
// interval, times relative to its start, and paste them into an interval
// (its keys removed first), both ends included or not by TIME_INCLEFT and
// TIME_INCRIGHT.
#include <cstdint>
#include <vector>

#include "host/control.h"
#include "host/keyctrl.h"
#include "host/quat.h"

inline constexpr Class_ID TCBINTERP_POSITION_CLASS_ID(0x442312, 0);
inline constexpr Class_ID TCBINTERP_ROTATION_CLASS_ID(0x442313, 0);
inline constexpr Class_ID TCBINTERP_SCALE_CLASS_ID(0x442315, 0);
// (0x2005, 0) is the stand-in's default transform controller.
inline constexpr Class_ID PRS_CONTROL_CLASS_ID(0x2005, 1);

class ITCBKey : public IKey {
 public:
  float tens = 0.0f;
  float cont = 0.0f;
  float bias = 0.0f;
  float easeIn = 0.0f;
  float easeOut = 0.0f;
};

class ITCBPoint3Key : public ITCBKey {
 public:
  Point3 val;
};

class ITCBRotKey : public ITCBKey {
 public:
  AngAxis val;  // relative to the previous key
};

class ITCBScaleKey : public ITCBKey {
 public:
  ScaleValue val;
};

// A new PRS controller with a Bezier position, a TCB rotation and a TCB scale
// controller, at the identity.
Control* CreatePRSControl();

namespace host {

// A key as a controller keeps it: TCB shape and an absolute value.
template <class V>
struct StoredTCBKey {
  TimeValue time = 0;
  DWORD flags = 0;
  float tens = 0.0f, cont = 0.0f, bias = 0.0f, easeIn = 0.0f, easeOut = 0.0f;
  V val{};
};

// The TCB classes. Saved keys: time, flags, the five shape parameters and
// the value's floats.
template <class V, SClass_ID SC>
using TCBTraits = KeyframeTraits<V, StoredTCBKey<V>, SC, 28 + sizeof(V), KeyframeKind::kTCB>;

using TCBPositionTraits = TCBTraits<Point3, CTRL_POSITION_CLASS_ID>;
using TCBRotationTraits = TCBTraits<Quat, CTRL_ROTATION_CLASS_ID>;
using TCBScaleTraits = TCBTraits<ScaleValue, CTRL_SCALE_CLASS_ID>;
using TCBPositionControl = KeyframeControl<TCBPositionTraits>;
using TCBRotationControl = KeyframeControl<TCBRotationTraits>;
using TCBScaleControl = KeyframeControl<TCBScaleTraits>;

// Kochanek-Bartels value of the segment from key k0 to k0 + 1 at eased u,
// for any value type with +, - and * float (Point3, float, Point2, ...).
template <class V, class Key, class Get>
V KochanekBartels(const std::vector<Key>& keys, std::size_t k0, float u, Get get);
// The eased segment parameter (see above).
float EaseParameter(float u, float easeOut, float easeIn);

extern template class KeyframeControl<TCBPositionTraits>;
extern template class KeyframeControl<TCBRotationTraits>;
extern template class KeyframeControl<TCBScaleTraits>;

// The position, rotation and scale controller of a transform.
class PRSControl : public Control {
 public:
  PRSControl();
  ~PRSControl() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  // val is a Matrix3*: relative applies the value before it (value * *val),
  // absolute replaces it.
  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
  // val is a SetXFormPacket*: the new local transform is taken apart into
  // the three controllers' values at t.
  void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
  BOOL IsLeaf() override;

  Control* GetPositionController() override { return pos_; }
  Control* GetRotationController() override { return rot_; }
  Control* GetScaleController() override { return scl_; }
  BOOL SetPositionController(Control* c) override;
  BOOL SetRotationController(Control* c) override;
  BOOL SetScaleController(Control* c) override;

  int NumSubs() override;
  Animatable* SubAnim(int i) override;
  MSTR SubAnimName(int i, bool localized = true) override;
  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID, RefMessage message,
                             BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  Control* pos_ = nullptr;
  Control* rot_ = nullptr;
  Control* scl_ = nullptr;
};

}  // namespace host
