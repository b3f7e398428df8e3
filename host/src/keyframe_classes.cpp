/*
 * Supplies the type-dependent half of the keyframe controllers: how two keys blend, how a value is
 * applied, edited and saved. KeyframeControl owns the key table and calls RecordTraits for these
 * steps. Evaluation runs from ValueAt through Segment to Apply; an edit goes through Combine, and
 * through MoveBy when a whole track shifts. Saving and loading both walk a record through Fields,
 * so the two directions share one layout. A class defined here needs its entry in the name table,
 * the descriptor list and the explicit instantiations alike.
 */
#include "host/keyframe_classes.h"

#include <cstdint>

#include "keyframe_control_impl.h"
#include "host/classdesc.h"
#include "host/ids.h"

namespace host {
namespace {

// A value as its floats, in the order they are saved.
void Floats(const float& v, float* out) { out[0] = v; }
void Floats(const Point2& v, float* out) { out[0] = v.x, out[1] = v.y; }
void Floats(const Point3& v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }
void Floats(const Point4& v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w; }
void Floats(const Quat& v, float* out) { out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w; }
// The factors take floats 0 to 2 and the quaternion floats 3 to 6; FromFloats must split at the
// same offset.
void Floats(const ScaleValue& v, float* out) {
  Floats(v.s, out);
  Floats(v.q, out + 3);
}
void FromFloats(float& v, const float* in) { v = in[0]; }
void FromFloats(Point2& v, const float* in) { v = Point2(in[0], in[1]); }
void FromFloats(Point3& v, const float* in) { v = Point3(in[0], in[1], in[2]); }
void FromFloats(Point4& v, const float* in) { v = Point4(in[0], in[1], in[2], in[3]); }
// Four separately stored floats need not have unit length, so the rotation is normalized on the
// way in.
void FromFloats(Quat& v, const float* in) { v = Quat(in[0], in[1], in[2], in[3]).Normalize(); }
void FromFloats(ScaleValue& v, const float* in) {
  FromFloats(v.s, in);
  FromFloats(v.q, in + 3);
}
// Holds only while T consists of floats without padding: a Point3 of 12 bytes gives 3.
template <class T>
constexpr int kFloats = sizeof(T) / sizeof(float);

template <class T>
bool WriteFloats(ISave* s, const T& v) {
  float f[kFloats<T>];
  Floats(v, f);
  for (float x : f)
    if (s->WriteValue(x) != IO_OK) return false;
  return true;
}
// v is assigned only after all its floats have arrived, so a failed read leaves it as it was.
template <class T>
bool ReadFloats(ILoad* l, T& v) {
  float f[kFloats<T>];
  for (float& x : f)
    if (l->ReadValue(x) != IO_OK) return false;
  FromFloats(v, f);
  return true;
}

// A quaternion and its negative are the same rotation. MakeClosest gives b the sign nearer to a,
// or Slerp could turn the long way round. b is a copy, so the key keeps its own sign.
Quat ShortArc(const Quat& a, Quat b, float u) {
  b.MakeClosest(a);
  return Slerp(a, b, u).Normalize();
}

// From 10 to 20 at u = 0.25 this gives 10 + 10 * 0.25 = 12.5. For rotations the non-template Quat
// overload below wins over this one.
template <class V>
V Straight(const V& a, const V& b, float u) {
  return a + (b - a) * u;
}
Quat Straight(const Quat& a, const Quat& b, float u) { return ShortArc(a, b, u); }
ScaleValue Straight(const ScaleValue& a, const ScaleValue& b, float u) {
  return ScaleValue(Straight(a.s, b.s, u), ShortArc(a.q, b.q, u));
}

// The fields of a record after time and flags, in the order they are saved.
template <class F>
void Fields(ILinFloatKey& k, F&& f) { f(k.val); }
template <class F>
void Fields(ILinPoint3Key& k, F&& f) { f(k.val); }
template <class F>
void Fields(IBezQuatKey& k, F&& f) { f(k.val); }
template <class F>
void Fields(ILinRotKey& k, F&& f) { f(k.val); }
template <class F>
void Fields(ILinScaleKey& k, F&& f) { f(k.val); }
template <class F>
void Fields(IBezPoint3Key& k, F&& f) { f(k.val), f(k.intan), f(k.outtan); }
template <class F>
void Fields(IBezScaleKey& k, F&& f) { f(k.val), f(k.intan), f(k.outtan); }
template <class F>
void Fields(IBezPoint4Key& k, F&& f) { f(k.val), f(k.intan), f(k.outtan); }
template <class F>
void Fields(IBezPoint2Key& k, F&& f) { f(k.val), f(k.intan), f(k.outtan); }
template <class F>
void Fields(ITCBKey& k, F&& f) { f(k.tens), f(k.cont), f(k.bias), f(k.easeIn), f(k.easeOut); }
// The cast selects the ITCBKey overload; passing k itself would call this same function without
// end.
template <class F>
void Fields(ITCBFloatKey& k, F&& f) { Fields(static_cast<ITCBKey&>(k), f), f(k.val); }
template <class F>
void Fields(ITCBPoint3Key& k, F&& f) { Fields(static_cast<ITCBKey&>(k), f), f(k.val); }
template <class F>
void Fields(ITCBPoint4Key& k, F&& f) { Fields(static_cast<ITCBKey&>(k), f), f(k.val); }

struct ClassName {
  Class_ID id;
  const wchar_t* name;
};
constexpr ClassName kNames[] = {
    {LININTERP_FLOAT_CLASS_ID, L"Linear Float"},       {TCBINTERP_FLOAT_CLASS_ID, L"TCB Float"},
    {FLOAT_LIST_KEYS_CLASS_ID, L"Float List Keys"},    {HYBRIDINTERP_POINT3_CLASS_ID, L"Bezier Point3"},
    {HYBRIDINTERP_COLOR_CLASS_ID, L"Bezier Color"},    {TCBINTERP_POINT3_CLASS_ID, L"TCB Point3"},
    {LININTERP_POSITION_CLASS_ID, L"Linear Position"}, {HYBRIDINTERP_ROTATION_CLASS_ID, L"Smooth Rotation"},
    {LININTERP_ROTATION_CLASS_ID, L"Linear Rotation"}, {LININTERP_SCALE_CLASS_ID, L"Linear Scale"},
    {HYBRIDINTERP_SCALE_CLASS_ID, L"Bezier Scale"},    {HYBRIDINTERP_POINT4_CLASS_ID, L"Bezier Point4"},
    {HYBRIDINTERP_FRGBA_CLASS_ID, L"Bezier RGBA"},     {TCBINTERP_POINT4_CLASS_ID, L"TCB Point4"},
    {HYBRIDINTERP_POINT2_CLASS_ID, L"Bezier Point2"},
};

}  // namespace

// Searches kNames by class ID; an ID without an entry yields an empty name, not an error.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
const wchar_t* RecordTraits<R, SC, I, B, A, A2>::Name() {
  for (const ClassName& n : kNames)
    if (n.id == ClassID()) return n.name;
  return L"";
}

template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
auto RecordTraits<R, SC, I, B, A, A2>::Segment(const std::vector<Key>& keys, std::size_t k0, float u) -> Value {
  const Key& a = keys[k0];
  const Key& b = keys[k0 + 1];
  if constexpr (I == KeyInterp::kLinear || std::is_same_v<Value, Quat>) {
    return Straight(a.val, b.val, u);
  } else if constexpr (I == KeyInterp::kTCB) {
    // The ease settings that face each other, a's easeOut and b's easeIn, reshape u before the
    // curve uses it.
    return KochanekBartels<Value>(keys, k0, EaseParameter(u, a.easeOut, b.easeIn), [](const Key& k) { return k.val; });
  } else if constexpr (std::is_same_v<Value, ScaleValue>) {
    // Only the three factors follow the curve; the quaternion takes the short arc at the same u.
    const Point3 s = keyframe_detail::BezierSegment<Point3>(keys, k0, u, [](const Key& k) { return k.val.s; });
    return ScaleValue(s, ShortArc(a.val.q, b.val.q, u));
  } else {
    return keyframe_detail::BezierSegment<Value>(keys, k0, u, [](const Key& k) { return k.val; });
  }
}

// The cast checks that the caller's record is of the type this class keeps; on a mismatch out
// stays untouched. GetKey has already checked i.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::ToIKey(const std::vector<Key>& keys, std::size_t i, IKey* out) {
  auto* k = dynamic_cast<Key*>(out);
  if (!k) return false;
  *k = keys[i];
  return true;
}

template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::FromIKey(const std::vector<Key>&, std::size_t, IKey* in, Key& out) {
  auto* k = dynamic_cast<Key*>(in);
  if (!k) return false;
  out = *k;
  // Callers may pass a quaternion of any length, while the stored keys are kept at unit length.
  if constexpr (std::is_same_v<Value, Quat>) out.val.Normalize();
  if constexpr (std::is_same_v<Value, ScaleValue>) out.val.q.Normalize();
  return true;
}

// What val points at depends on class and method. For position, rotation and scale a relative call
// passes a Matrix3 and an absolute call the plain value. Other classes pass a Value both times,
// and relative adds: 2 already there and a result of 3 give 5.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
void RecordTraits<R, SC, I, B, A, A2>::Apply(const Value& v, void* val, GetSetMethod method) {
  if constexpr (SC == CTRL_POSITION_CLASS_ID) {
    if (method == CTRL_RELATIVE) static_cast<Matrix3*>(val)->PreTranslate(v);
    else *static_cast<Point3*>(val) = v;
  } else if constexpr (SC == CTRL_ROTATION_CLASS_ID) {
    Matrix3* m = static_cast<Matrix3*>(val);
    if (method == CTRL_RELATIVE) *m = v.ToMatrix() * *m;
    else *static_cast<Quat*>(val) = v;
  } else if constexpr (SC == CTRL_SCALE_CLASS_ID) {
    if (method == CTRL_RELATIVE) {
      Matrix3& m = *static_cast<Matrix3*>(val);
      const Matrix3 axes = v.q.ToMatrix();
      // Read from left to right: turn into the scale's own axes, stretch there, turn back, then go
      // on with m.
      m = Inverse(axes) * ScaleMatrix(v.s) * axes * m;
    } else {
      *static_cast<ScaleValue*>(val) = v;
    }
  } else {
    Value& out = *static_cast<Value*>(val);
    out = method == CTRL_RELATIVE ? out + v : v;
  }
}

// Unlike in Apply, given is a Value for both methods. A relative scale multiplies the factors, 2
// by 1.5 giving 3, and keeps the axes of current.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
auto RecordTraits<R, SC, I, B, A, A2>::Combine(const Value& current, const void* given, GetSetMethod method) -> Value {
  const Value& g = *static_cast<const Value*>(given);
  if (method != CTRL_RELATIVE) return g;
  if constexpr (std::is_same_v<Value, Quat>) return Quat(current * g).Normalize();
  else if constexpr (std::is_same_v<Value, ScaleValue>) return ScaleValue(current.s * g.s, current.q);
  else return current + g;
}

// Shifts one key by the change that leads from one value to the other, so that a track keeps its
// shape: with from 2 and to 5, a key of 10 becomes 13.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
void RecordTraits<R, SC, I, B, A, A2>::MoveBy(Value& v, const Value& from, const Value& to) {
  if constexpr (std::is_same_v<Value, Quat>) {
    v = Quat(v * (to / from)).Normalize();
  } else if constexpr (std::is_same_v<Value, ScaleValue>) {
    // Scale moves by ratio: from 2 to 4 turns a key's 3 into 6. A zero in from has no ratio, so
    // that component stays.
    for (int i = 0; i < 3; ++i)
      if (from.s[i] != 0.0f) v.s[i] *= to.s[i] / from.s[i];
  } else {
    v += to - from;
  }
}

template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::Write(ISave* s, const Value& v) {
  return WriteFloats(s, v);
}

template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::Read(ILoad* l, Value& v) {
  return ReadFloats(l, v);
}

// Time and flags go out at fixed 32-bit widths, then the fields. The total must equal kKeyBytes,
// by which Load checks the chunk size.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::WriteKey(ISave* s, const Key& k) {
  bool ok = s->WriteValue(static_cast<std::int32_t>(k.time)) == IO_OK &&
            s->WriteValue(static_cast<std::uint32_t>(k.flags)) == IO_OK;
  Key copy = k;
  // After one failure the && keeps the remaining fields from being written.
  Fields(copy, [&](const auto& v) { ok = ok && WriteFloats(s, v); });
  return ok;
}

// A failure can leave k half filled; Load reads into a temporary table and drops it.
template <class R, SClass_ID SC, KeyInterp I, ULONG B, ULONG A, ULONG A2>
bool RecordTraits<R, SC, I, B, A, A2>::ReadKey(ILoad* l, Key& k) {
  std::int32_t time = 0;
  std::uint32_t flags = 0;
  if (l->ReadValue(time) != IO_OK || l->ReadValue(flags) != IO_OK) return false;
  k.time = time;
  k.flags = flags;
  bool ok = true;
  Fields(k, [&](auto& v) { ok = ok && ReadFloats(l, v); });
  return ok;
}

namespace {

template <class Control>
class KeyframeDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 0; }
  // The caller gets a void*, so the pointer has to become an Animatable* first: with several bases
  // that address can differ from the Control's own.
  void* Create(BOOL) override { return static_cast<Animatable*>(new Control); }
  const MCHAR* ClassName() override { return Control::KeyTraits::Name(); }
  SClass_ID SuperClassID() override { return Control::KeyTraits::kSuperClass; }
  Class_ID ClassID() override { return Control::KeyTraits::ClassID(); }
  const MCHAR* Category() override { return L""; }
};

template <class... Controls>
void AddDescs(std::vector<ClassDesc*>& out) {
  (out.push_back(new KeyframeDesc<Controls>), ...);
}

}  // namespace

void AddKeyframeClasses(std::vector<ClassDesc*>& out) {
  AddDescs<LinearFloatControl, TCBFloatControl, FloatListKeysControl, BezierPoint3Control, BezierColorControl,
           TCBPoint3Control, LinearPositionControl, SmoothRotationControl, LinearRotationControl, LinearScaleControl,
           BezierScaleControl, BezierPoint4Control, BezierRGBAControl, TCBPoint4Control, BezierPoint2Control>(out);
}

// Each line generates the members defined in keyframe_control_impl.h for one traits type, so that
// other sources can link to them.
template class KeyframeControl<LinearFloatControl::KeyTraits>;
template class KeyframeControl<TCBFloatControl::KeyTraits>;
template class KeyframeControl<FloatListKeysControl::KeyTraits>;
template class KeyframeControl<BezierPoint3Control::KeyTraits>;
template class KeyframeControl<BezierColorControl::KeyTraits>;
template class KeyframeControl<TCBPoint3Control::KeyTraits>;
template class KeyframeControl<LinearPositionControl::KeyTraits>;
template class KeyframeControl<SmoothRotationControl::KeyTraits>;
template class KeyframeControl<LinearRotationControl::KeyTraits>;
template class KeyframeControl<LinearScaleControl::KeyTraits>;
template class KeyframeControl<BezierScaleControl::KeyTraits>;
template class KeyframeControl<BezierPoint4Control::KeyTraits>;
template class KeyframeControl<BezierRGBAControl::KeyTraits>;
template class KeyframeControl<TCBPoint4Control::KeyTraits>;
template class KeyframeControl<BezierPoint2Control::KeyTraits>;

}  // namespace host
