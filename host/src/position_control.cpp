/*
 * Defines the default position controller as a set of traits for KeyframeControl: how to
 * interpolate, edit, convert and store its keys. A stored key matters only by its time and value,
 * so motion between keys is a straight line.
 */
#include "host/position_control.h"

#include <cstdint>

#include "keyframe_control_impl.h"
#include "host/ids.h"

Control* NewDefaultPositionController() { return new host::BezierPositionControl; }

namespace host {

template <>
Class_ID BezierPositionTraits::ClassID() { return IPOS_CONTROL_CLASS_ID; }
template <>
const wchar_t* BezierPositionTraits::Name() { return L"Position XYZ"; }

// Needs a key after k0. Going from 10 to 20, u = 0.25 gives 12.5.
template <>
Point3 BezierPositionTraits::Segment(const std::vector<Key>& keys, std::size_t k0, float u) {
  return keys[k0].val + (keys[k0 + 1].val - keys[k0].val) * u;
}

template <>
bool BezierPositionTraits::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  auto* k = dynamic_cast<IBezPoint3Key*>(out);
  if (!k) return false;
  k->time = keys[i].time;
  k->flags = 0;
  k->val = keys[i].val;
  // Stored keys have no tangents, so the caller sees zeros, and FromIKey drops any it is given.
  k->intan = k->outtan = Point3(0.0f, 0.0f, 0.0f);
  return true;
}

template <>
bool BezierPositionTraits::FromIKey(const std::vector<Key>&, std::size_t, IKey* in, Key& out) {
  auto* k = dynamic_cast<IBezPoint3Key*>(in);
  if (!k) return false;
  out.time = k->time;
  out.flags = 0;
  out.val = k->val;
  return true;
}

// The method decides what val points to: a Matrix3 for CTRL_RELATIVE, otherwise a Point3.
template <>
void BezierPositionTraits::Apply(const Value& v, void* val, GetSetMethod method) {
  if (method == CTRL_RELATIVE) static_cast<Matrix3*>(val)->PreTranslate(v);
  else *static_cast<Point3*>(val) = v;
}

template <>
Point3 BezierPositionTraits::Combine(const Value& current, const void* given, GetSetMethod method) {
  const Point3& p = *static_cast<const Point3*>(given);
  return method == CTRL_RELATIVE ? current + p : p;
}

template <>
void BezierPositionTraits::MoveBy(Value& v, const Value& from, const Value& to) { v += to - from; }
template <>
bool BezierPositionTraits::Write(ISave* s, const Value& v) { return s->WriteValue(v) == IO_OK; }
template <>
bool BezierPositionTraits::Read(ILoad* l, Value& v) { return l->ReadValue(v) == IO_OK; }

// ReadKey must take the same fields in the same order. Flags are not saved.
template <>
bool BezierPositionTraits::WriteKey(ISave* s, const Key& k) {
  return s->WriteValue(static_cast<std::int32_t>(k.time)) == IO_OK && s->WriteValue(k.val) == IO_OK;
}

template <>
bool BezierPositionTraits::ReadKey(ILoad* l, Key& k) {
  std::int32_t time = 0;
  if (l->ReadValue(time) != IO_OK || l->ReadValue(k.val) != IO_OK) return false;
  k.time = time;
  return true;
}

// Instantiated after the specialisations above, which must be declared before anything uses them.
template class KeyframeControl<BezierPositionTraits>;

}  // namespace host
