/*
 * Supplies the float-specific parts of KeyframeControl through BezierFloatTraits and instantiates
 * the controller from them. The traits interpolate between keys, convert keys to and from the IKey
 * interface, combine values and store keys.
 */
#include "host/keyctrl.h"

#include <cstdint>

#include "keyframe_control_impl.h"
#include "host/ids.h"

// Gives null when the control is null or has no key interface. The result is the same object seen
// through another base, so it lives only as long as the control.
IKeyControl* GetKeyControlInterface(Control* control) { return dynamic_cast<IKeyControl*>(control); }

namespace host {

template <>
Class_ID BezierFloatTraits::ClassID() { return HYBRIDINTERP_FLOAT_CLASS_ID; }
template <>
const wchar_t* BezierFloatTraits::Name() { return L"Bezier Float"; }

template <>
float BezierFloatTraits::Segment(const std::vector<Key>& keys, std::size_t k0, float u) {
  return keyframe_detail::BezierSegment<float>(keys, k0, u, [](const Key& k) { return k.val; });
}

template <>
bool BezierFloatTraits::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  // A key of another type is refused before any field is written.
  auto* k = dynamic_cast<IBezFloatKey*>(out);
  if (!k) return false;
  k->time = keys[i].time;
  k->flags = keys[i].flags;
  k->val = keys[i].val;
  k->intan = keys[i].intan;
  k->outtan = keys[i].outtan;
  return true;
}

template <>
bool BezierFloatTraits::FromIKey(const std::vector<Key>&, std::size_t, IKey* in, Key& out) {
  auto* k = dynamic_cast<IBezFloatKey*>(in);
  if (!k) return false;
  out.time = k->time;
  out.flags = k->flags;
  out.val = k->val;
  out.intan = k->intan;
  out.outtan = k->outtan;
  return true;
}

template <>
void BezierFloatTraits::Apply(const Value& v, void* val, GetSetMethod method) {
  float& out = *static_cast<float*>(val);
  // Relative adds to what val already holds: 10 with v = 2.5 gives 12.5, where absolute gives 2.5.
  out = method == CTRL_RELATIVE ? out + v : v;
}

template <>
float BezierFloatTraits::Combine(const Value& current, const void* given, GetSetMethod method) {
  const float f = *static_cast<const float*>(given);
  // The given float is a change under CTRL_RELATIVE and the new value otherwise: current 4 and
  // given 3 yield 7 or 3.
  return method == CTRL_RELATIVE ? current + f : f;
}

// Shifts v by the difference, keeping its offset: v = 5 moved from 2 to 6 becomes 9.
template <>
void BezierFloatTraits::MoveBy(Value& v, const Value& from, const Value& to) { v += to - from; }
template <>
bool BezierFloatTraits::Write(ISave* s, const Value& v) { return s->WriteValue(v) == IO_OK; }
template <>
bool BezierFloatTraits::Read(ILoad* l, Value& v) { return l->ReadValue(v) == IO_OK; }

template <>
bool BezierFloatTraits::WriteKey(ISave* s, const Key& k) {
  // The casts fix the stored width of time and flags. ReadKey has to read the same types in the
  // same order, so change the two together.
  return s->WriteValue(static_cast<std::int32_t>(k.time)) == IO_OK &&
         s->WriteValue(static_cast<std::uint32_t>(k.flags)) == IO_OK && s->WriteValue(k.val) == IO_OK &&
         s->WriteValue(k.intan) == IO_OK && s->WriteValue(k.outtan) == IO_OK;
}

template <>
bool BezierFloatTraits::ReadKey(ILoad* l, Key& k) {
  std::int32_t time = 0;
  std::uint32_t flags = 0;
  // On a failed read k may be partly filled, as the value and tangents are read straight into it.
  if (l->ReadValue(time) != IO_OK || l->ReadValue(flags) != IO_OK || l->ReadValue(k.val) != IO_OK ||
      l->ReadValue(k.intan) != IO_OK || l->ReadValue(k.outtan) != IO_OK)
    return false;
  k.time = time;
  k.flags = flags;
  return true;
}

// Placed after the specialisations above, which must be declared before anything instantiates
// them.
template class KeyframeControl<BezierFloatTraits>;

}  // namespace host
