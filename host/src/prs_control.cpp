/*
 * Builds a transform from separate position, rotation and scale controllers, and splits an edited
 * transform back into them. The TCB traits define how keys are eased, interpolated, converted,
 * applied and saved for KeyframeControl. PRSControl::GetValue passes one matrix through its three
 * parts, while SetValue reads that matrix, edits it, decomposes it and writes each part. Slots 0,
 * 1 and 2 mean position, rotation and scale throughout the reference, sub-animation and clone
 * code.
 */
#include "host/prs_control.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "keyframe_control_impl.h"
#include "host/decomp.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/main_thread.h"
#include "host/position_control.h"
#include "host/scene_io.h"

// Position gets the default linear controller, while rotation and scale get TCB ones. The caller
// receives a new object with all three slots set through the checked setters.
Control* CreatePRSControl() {
  auto* prs = new host::PRSControl;
  prs->SetPositionController(NewDefaultPositionController());
  prs->SetRotationController(new host::TCBRotationControl);
  prs->SetScaleController(new host::TCBScaleControl);
  return prs;
}

namespace host {
namespace {

// time, flags and the five shape parameters, before the value
constexpr ULONG kKeyHeadBytes = 28;

// Copies all of a key except its value, which each key type converts in its own way.
template <class Key>
void CopyShape(const Key& from, ITCBKey& to) {
  to.time = from.time;
  to.flags = from.flags;
  to.tens = from.tens;
  to.cont = from.cont;
  to.bias = from.bias;
  to.easeIn = from.easeIn;
  to.easeOut = from.easeOut;
}

template <class Key>
void CopyShape(const ITCBKey& from, Key& to) {
  to.time = from.time;
  to.flags = from.flags;
  to.tens = from.tens;
  to.cont = from.cont;
  to.bias = from.bias;
  to.easeIn = from.easeIn;
  to.easeOut = from.easeOut;
}

Quat Unit(Quat q) { return q.Normalize(); }

// Keys whose value is stored as the key interface gives it.
template <class IK, class Key>
bool PlainToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  // The caller's key may be of another type; the cast then gives null and nothing is written.
  auto* k = dynamic_cast<IK*>(out);
  if (!k) return false;
  CopyShape(keys[i], *k);
  k->val = keys[i].val;
  return true;
}

template <class IK, class Key>
bool PlainFromIKey(IKey* in, Key& out) {
  auto* k = dynamic_cast<IK*>(in);
  if (!k) return false;
  CopyShape(*k, out);
  out.val = k->val;
  return true;
}

// The rotation of key i, or the identity before the first.
Quat AbsoluteBefore(const std::vector<StoredTCBKey<Quat>>& keys, std::size_t i) {
  // An index equal to the key count is valid and gives the last key, as needed for a key placed
  // after the others. Larger indices give the identity rather than reading past the end.
  return i == 0 || i > keys.size() ? Quat() : keys[i - 1].val;
}

Quat SlerpShort(const Quat& a, Quat b, float u) {
  // q and -q are the same rotation. Choosing the sign nearer to a makes the slerp take the short
  // way round.
  b.MakeClosest(a);
  return Unit(Slerp(a, b, u));
}

bool WritePoint(ISave* s, const Point3& p) { return s->WriteValue(p) == IO_OK; }
bool ReadPoint(ILoad* l, Point3& p) { return l->ReadValue(p) == IO_OK; }
bool WriteQuat(ISave* s, const Quat& q) {
  const float f[4] = {q.x, q.y, q.z, q.w};
  return s->WriteValue(f) == IO_OK;
}
bool ReadQuat(ILoad* l, Quat& q) {
  float f[4] = {};
  if (l->ReadValue(f) != IO_OK) return false;
  q = Quat(f[0], f[1], f[2], f[3]);
  return true;
}

// The head is 4 bytes of time, 4 of flags and five 4-byte floats, which makes the 28 of
// kKeyHeadBytes. ReadTCBKey must follow the same order, and the value comes last through the
// function passed in.
template <class Key>
bool WriteTCBKey(ISave* s, const Key& k, bool (*value)(ISave*, const decltype(k.val)&)) {
  const float shape[5] = {k.tens, k.cont, k.bias, k.easeIn, k.easeOut};
  return s->WriteValue(static_cast<std::int32_t>(k.time)) == IO_OK &&
         s->WriteValue(static_cast<std::uint32_t>(k.flags)) == IO_OK && s->WriteValue(shape) == IO_OK &&
         value(s, k.val);
}

template <class Key>
bool ReadTCBKey(ILoad* l, Key& k, bool (*value)(ILoad*, decltype(k.val)&)) {
  std::int32_t time = 0;
  std::uint32_t flags = 0;
  float shape[5] = {};
  // The head fields of k are set only after all reads succeed, though the value is read straight
  // into k.
  if (l->ReadValue(time) != IO_OK || l->ReadValue(flags) != IO_OK || l->ReadValue(shape) != IO_OK ||
      !value(l, k.val))
    return false;
  k.time = time;
  k.flags = flags;
  k.tens = shape[0];
  k.cont = shape[1];
  k.bias = shape[2];
  k.easeIn = shape[3];
  k.easeOut = shape[4];
  return true;
}

// The segment parameter eased by the ends' ease out and ease in.
template <class Key>
float Eased(const std::vector<Key>& keys, std::size_t k0, float u) {
  return EaseParameter(u, keys[k0].easeOut, keys[k0 + 1].easeIn);
}

}  // namespace

float EaseParameter(float u, float easeOut, float easeIn) {
  float a = std::clamp(easeOut / 50.0f, 0.0f, 1.0f), b = std::clamp(easeIn / 50.0f, 0.0f, 1.0f);
  if (!(a + b > 0.0f)) return u;  // also NaN shapes
  // Overlapping ramps are scaled to fill the segment exactly. 50 and 50 become 0.5 and 0.5, with
  // no constant stretch between them.
  if (a + b > 1.0f) {
    const float s = a + b;
    a /= s;
    b /= s;
  }
  // The constant speed in the middle, chosen so that the area under the speed curve is 1 and the
  // result ends at 1.
  const float v = 1.0f / (1.0f - 0.5f * (a + b));
  // With a = 0 this branch is not reached for u from 0 up, and with b = 0 the next one returns for
  // u up to 1, so neither division meets a zero.
  if (u < a) return v * u * u / (2.0f * a);
  if (u <= 1.0f - b) return v * (0.5f * a + (u - a));
  const float d = 1.0f - u;
  return 1.0f - v * d * d / (2.0f * b);
}

// ------------------------------------------------------------------ position

static_assert(TCBPositionTraits::kKeyBytes == kKeyHeadBytes + 12 &&
                  TCBRotationTraits::kKeyBytes == kKeyHeadBytes + 16 &&
                  TCBScaleTraits::kKeyBytes == kKeyHeadBytes + 28,
              "the saved values are packed floats");

template <>
Class_ID TCBPositionTraits::ClassID() {
  return TCBINTERP_POSITION_CLASS_ID;
}
template <>
const wchar_t* TCBPositionTraits::Name() {
  return L"TCB Position";
}
template <>
Class_ID TCBRotationTraits::ClassID() {
  return TCBINTERP_ROTATION_CLASS_ID;
}
template <>
const wchar_t* TCBRotationTraits::Name() {
  return L"TCB Rotation";
}
template <>
Class_ID TCBScaleTraits::ClassID() {
  return TCBINTERP_SCALE_CLASS_ID;
}
template <>
const wchar_t* TCBScaleTraits::Name() {
  return L"TCB Scale";
}

// Easing changes the pace along the curve; tension, continuity and bias shape the curve itself
// inside KochanekBartels.
template <>
Point3 TCBPositionTraits::Segment(const std::vector<Key>& keys, std::size_t k0, float u) {
  return KochanekBartels<Point3>(keys, k0, Eased(keys, k0, u), [](const Key& k) { return k.val; });
}
template <>
bool TCBPositionTraits::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  return PlainToIKey<ITCBPoint3Key>(keys, i, out);
}
template <>
bool TCBPositionTraits::FromIKey(const std::vector<Key>&, std::size_t, IKey* in, Key& out) {
  return PlainFromIKey<ITCBPoint3Key>(in, out);
}
template <>
void TCBPositionTraits::Apply(const Value& v, void* val, GetSetMethod method) {
  if (method == CTRL_RELATIVE) static_cast<Matrix3*>(val)->PreTranslate(v);
  else *static_cast<Point3*>(val) = v;
}
template <>
Point3 TCBPositionTraits::Combine(const Value& current, const void* given, GetSetMethod method) {
  const Point3& p = *static_cast<const Point3*>(given);
  return method == CTRL_RELATIVE ? current + p : p;
}
template <>
void TCBPositionTraits::MoveBy(Value& v, const Value& from, const Value& to) { v += to - from; }
template <>
bool TCBPositionTraits::Write(ISave* s, const Value& v) { return WritePoint(s, v); }
template <>
bool TCBPositionTraits::Read(ILoad* l, Value& v) { return ReadPoint(l, v); }
template <>
bool TCBPositionTraits::WriteKey(ISave* s, const Key& k) { return WriteTCBKey(s, k, Write); }
template <>
bool TCBPositionTraits::ReadKey(ILoad* l, Key& k) { return ReadTCBKey(l, k, Read); }

// ------------------------------------------------------------------ rotation

template <>
Quat TCBRotationTraits::Segment(const std::vector<Key>& keys, std::size_t k0, float u) {
  return SlerpShort(keys[k0].val, keys[k0 + 1].val, Eased(keys, k0, u));
}
template <>
bool TCBRotationTraits::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  auto* k = dynamic_cast<ITCBRotKey*>(out);
  if (!k) return false;
  CopyShape(keys[i], *k);
  // Stored rotations are absolute, but the key interface shows the turn since the previous key.
  // Key 0 is measured from the identity, so it shows its full rotation.
  k->val = AngAxis(keys[i].val / AbsoluteBefore(keys, i));
  return true;
}
template <>
bool TCBRotationTraits::FromIKey(const std::vector<Key>& keys, std::size_t i, IKey* in, Key& out) {
  auto* k = dynamic_cast<ITCBRotKey*>(in);
  if (!k) return false;
  CopyShape(*k, out);
  out.val = Unit(Quat(k->val) * AbsoluteBefore(keys, i));
  return true;
}
template <>
void TCBRotationTraits::Apply(const Value& v, void* val, GetSetMethod method) {
  if (method == CTRL_RELATIVE) {
    Matrix3& m = *static_cast<Matrix3*>(val);
    // Multiplying on the left makes the rotation act before what the matrix already holds, as
    // PreTranslate does for position.
    m = v.ToMatrix() * m;
  } else {
    *static_cast<Quat*>(val) = v;
  }
}
template <>
Quat TCBRotationTraits::Combine(const Value& current, const void* given, GetSetMethod method) {
  const Quat& q = *static_cast<const Quat*>(given);
  return Unit(method == CTRL_RELATIVE ? current * q : q);
}
template <>
void TCBRotationTraits::MoveBy(Value& v, const Value& from, const Value& to) { v = Unit(v * (to / from)); }
template <>
bool TCBRotationTraits::Write(ISave* s, const Value& v) { return WriteQuat(s, v); }
template <>
bool TCBRotationTraits::Read(ILoad* l, Value& v) {
  if (!ReadQuat(l, v)) return false;
  // Stored floats may be slightly off unit length, and the quaternion code here works with unit
  // values. Keys pass through this too, since ReadKey uses Read.
  v = Unit(v);
  return true;
}
template <>
bool TCBRotationTraits::WriteKey(ISave* s, const Key& k) { return WriteTCBKey(s, k, Write); }
template <>
bool TCBRotationTraits::ReadKey(ILoad* l, Key& k) { return ReadTCBKey(l, k, Read); }

// ------------------------------------------------------------------ scale

template <>
ScaleValue TCBScaleTraits::Segment(const std::vector<Key>& keys, std::size_t k0, float u) {
  u = Eased(keys, k0, u);
  // Scale factors follow the TCB curve, while the axis rotation takes a plain slerp. Both use the
  // same eased u, so they stay in step.
  const Point3 s = KochanekBartels<Point3>(keys, k0, u, [](const Key& k) { return k.val.s; });
  return ScaleValue(s, SlerpShort(keys[k0].val.q, keys[k0 + 1].val.q, u));
}
template <>
bool TCBScaleTraits::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  return PlainToIKey<ITCBScaleKey>(keys, i, out);
}
template <>
bool TCBScaleTraits::FromIKey(const std::vector<Key>&, std::size_t, IKey* in, Key& out) {
  if (!PlainFromIKey<ITCBScaleKey>(in, out)) return false;
  // A caller may hand in an axis rotation that is not of unit length, so it is normalised before
  // it is stored.
  out.val.q = Unit(out.val.q);
  return true;
}
template <>
void TCBScaleTraits::Apply(const Value& v, void* val, GetSetMethod method) {
  if (method == CTRL_RELATIVE) {
    Matrix3& m = *static_cast<Matrix3*>(val);
    const Matrix3 axes = v.q.ToMatrix();
    // Turns into the scale axes, scales there and turns back, so a stretch can run along a slanted
    // direction. With an identity q this is just the scale matrix times m.
    m = Inverse(axes) * ScaleMatrix(v.s) * axes * m;
  } else {
    *static_cast<ScaleValue*>(val) = v;
  }
}
template <>
ScaleValue TCBScaleTraits::Combine(const Value& current, const void* given, GetSetMethod method) {
  const ScaleValue& s = *static_cast<const ScaleValue*>(given);
  // A relative scale multiplies component by component and keeps the current axes; the axes in the
  // given value are ignored.
  return method == CTRL_RELATIVE ? ScaleValue(current.s * s.s, current.q) : s;
}
template <>
void TCBScaleTraits::MoveBy(Value& v, const Value& from, const Value& to) {
  // Scales shift by ratio, not difference: going from 2 to 3 turns a value of 4 into 6. A zero in
  // from has no ratio, so that component stays as it is. The axes are not changed.
  for (int i = 0; i < 3; ++i)
    if (from.s[i] != 0.0f) v.s[i] *= to.s[i] / from.s[i];
}
template <>
bool TCBScaleTraits::Write(ISave* s, const Value& v) { return WritePoint(s, v.s) && WriteQuat(s, v.q); }
template <>
bool TCBScaleTraits::Read(ILoad* l, Value& v) {
  if (!ReadPoint(l, v.s) || !ReadQuat(l, v.q)) return false;
  v.q = Unit(v.q);
  return true;
}
template <>
bool TCBScaleTraits::WriteKey(ISave* s, const Key& k) { return WriteTCBKey(s, k, Write); }
template <>
bool TCBScaleTraits::ReadKey(ILoad* l, Key& k) { return ReadTCBKey(l, k, Read); }

// These emit the three controllers' members here, and must follow the specialisations they use.
template class KeyframeControl<TCBPositionTraits>;
template class KeyframeControl<TCBRotationTraits>;
template class KeyframeControl<TCBScaleTraits>;

// ------------------------------------------------------------------ PRS

PRSControl::PRSControl() = default;
PRSControl::~PRSControl() = default;
Class_ID PRSControl::ClassID() { return PRS_CONTROL_CLASS_ID; }
SClass_ID PRSControl::SuperClassID() { return CTRL_MATRIX3_CLASS_ID; }
void PRSControl::GetClassName(MSTR& s, bool) const { s = L"Position/Rotation/Scale"; }
BOOL PRSControl::IsLeaf() { return FALSE; }

// val must point to a Matrix3. For CTRL_RELATIVE it holds the parent transform on entry; otherwise
// it is reset to the identity first. Empty slots are skipped and so add nothing, and the same
// validity interval passes through each part.
void PRSControl::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::GetValue");
  if (!val) return;
  Matrix3& out = *static_cast<Matrix3*>(val);
  if (method != CTRL_RELATIVE) out = Matrix3();
  // Each part applies itself before what is there: translation first, so
  // the result is scale x rotation x translation x parent.
  for (Control* c : {pos_, rot_, scl_})
    if (c) c->GetValue(t, &out, valid, CTRL_RELATIVE);
}

// val points to a SetXFormPacket here, not to the Matrix3 that GetValue fills.
void PRSControl::SetValue(TimeValue t, void* val, int, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::SetValue");
  if (!val) return;
  Matrix3 local;
  Interval iv = FOREVER;
  // Read as absolute, so local holds this controller's own transform without any parent.
  GetValue(t, &local, iv, CTRL_ABSOLUTE);
  const Matrix3 next = ApplyXFormPacket(local, *static_cast<const SetXFormPacket*>(val), method);
  AffineParts parts;
  // The edited matrix is split so that each part can take its new value as absolute. An empty slot
  // loses its share of the edit.
  decomp_affine(next, &parts);
  if (pos_) pos_->SetValue(t, &parts.t, 1, CTRL_ABSOLUTE);
  if (rot_) rot_->SetValue(t, &parts.q, 1, CTRL_ABSOLUTE);
  if (scl_) {
    // f is the sign of the determinant. A rotation cannot hold a mirror, so the sign goes into the
    // scale: k of (1, 2, 1) with f = -1 becomes (-1, -2, -1).
    ScaleValue s(parts.k * parts.f, parts.u);
    scl_->SetValue(t, &s, 1, CTRL_ABSOLUTE);
  }
}

// Null empties the slot, and a controller of another superclass is refused. The change goes
// through ReplaceReference rather than a direct assignment to pos_, so the reference system takes
// part in it.
BOOL PRSControl::SetPositionController(Control* c) {
  if (c && c->SuperClassID() != CTRL_POSITION_CLASS_ID) return FALSE;
  return ReplaceReference(0, c) == REF_SUCCEED ? TRUE : FALSE;
}
BOOL PRSControl::SetRotationController(Control* c) {
  if (c && c->SuperClassID() != CTRL_ROTATION_CLASS_ID) return FALSE;
  return ReplaceReference(1, c) == REF_SUCCEED ? TRUE : FALSE;
}
BOOL PRSControl::SetScaleController(Control* c) {
  if (c && c->SuperClassID() != CTRL_SCALE_CLASS_ID) return FALSE;
  return ReplaceReference(2, c) == REF_SUCCEED ? TRUE : FALSE;
}

int PRSControl::NumSubs() { return 3; }
// Sub-animation numbers equal reference numbers, so a new slot must be added to both sets of
// methods and to SubAnimName.
Animatable* PRSControl::SubAnim(int i) { return static_cast<Animatable*>(GetReference(i)); }
MSTR PRSControl::SubAnimName(int i, bool) {
  return MSTR(i == 0 ? L"Position" : i == 1 ? L"Rotation" : i == 2 ? L"Scale" : L"");
}
int PRSControl::NumRefs() { return 3; }
RefTargetHandle PRSControl::GetReference(int i) { return i == 0 ? pos_ : i == 1 ? rot_ : i == 2 ? scl_ : nullptr; }
BOOL PRSControl::CanReference(int i, RefTargetHandle rtarg) {
  if (!rtarg) return i >= 0 && i < 3 ? TRUE : FALSE;
  // An index out of range also picks the scale class here, but the range test in the return
  // rejects it.
  const SClass_ID want = i == 0 ? CTRL_POSITION_CLASS_ID : i == 1 ? CTRL_ROTATION_CLASS_ID : CTRL_SCALE_CLASS_ID;
  return i >= 0 && i < 3 && dynamic_cast<Control*>(rtarg) && rtarg->SuperClassID() == want ? TRUE : FALSE;
}
void PRSControl::SetReference(int i, RefTargetHandle rtarg) {
  // A target that is not a Control becomes null and empties the slot. An unknown index changes
  // nothing.
  auto* c = dynamic_cast<Control*>(rtarg);
  if (i == 0) pos_ = c;
  else if (i == 1) rot_ = c;
  else if (i == 2) scl_ = c;
}
// GetValue works out the matrix from its parts on each call, so a change in one of them needs no
// action here.
RefResult PRSControl::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}
RefTargetHandle PRSControl::Clone(RemapDir& remap) {
  auto* c = new PRSControl;
  // Parts are cloned through remap, which lets it track copies across the whole clone operation.
  // Empty slots stay empty in the copy.
  for (int i = 0; i < 3; ++i)
    if (RefTargetHandle r = GetReference(i)) c->ReplaceReference(i, remap.CloneRef(r));
  BaseClone(this, c, remap);
  return c;
}

}  // namespace host
