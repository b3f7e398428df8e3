#pragma once
// The host's other keyframe controller classes, each on the shared key table
// (KeyframeControl, keyctrl.h) with its key record, made by CreateInstance,
// saved with the scene and undone like the others:
//
//   class (Class_ID)                               super class  key record
//   Linear Float (0x2001)                          float        ILinFloatKey
//   TCB Float (0x442311)                           float        ITCBFloatKey
//   Float List Keys (0x5ED56FC5, 0x6AF0E521)       float        ILinFloatKey
//   Bezier Point3 (0x200A), Bezier Color (0x2011)  Point3       IBezPoint3Key
//   TCB Point3 (0x442314)                          Point3       ITCBPoint3Key
//   Linear Position (0x2002)                       position     ILinPoint3Key
//   Smooth Rotation (0x2009)                       rotation     IBezQuatKey
//   Linear Rotation (0x2003)                       rotation     ILinRotKey
//   Linear Scale (0x2004)                          scale        ILinScaleKey
//   Bezier Scale (0x2010)                          scale        IBezScaleKey
//   Bezier Point4 (0x2012), Bezier RGBA (0x2013)   Point4       IBezPoint4Key
//   TCB Point4 (0x442316)                          Point4       ITCBPoint4Key
//   Bezier Point2 (0x200B)                         Point2       IBezPoint2Key
//
// Interpolation: linear keys run straight between neighbours; Bezier keys
// as the Bezier float's (keyctrl.h), a Bezier scale's factors so and its
// axis along the short arc; TCB keys as the TCB position's
// (prs_control.h); every rotation between two keys goes along the short
// arc. The float list keys are linear keys of their own class. Rotation
// records of the linear and smooth rotations hold absolute rotations (the
// TCB rotation's relative ones are its own). GetValue and SetValue take the
// value type of the super class: float, Point2, Point3, Point4 (relative:
// added), position (relative GetValue pre-translates a Matrix3), rotation
// (Quat; relative GetValue pre-rotates a Matrix3) and scale (ScaleValue;
// relative GetValue pre-scales a Matrix3).
#include <type_traits>

#include "host/geom.h"
#include "host/keyctrl.h"
#include "host/prs_control.h"

class ClassDesc;

class ILinFloatKey : public IKey {
 public:
  float val = 0.0f;
};
class ITCBFloatKey : public ITCBKey {
 public:
  float val = 0.0f;
};
class ILinPoint3Key : public IKey {
 public:
  Point3 val;
};
class IBezQuatKey : public IKey {
 public:
  Quat val;
};
class ILinRotKey : public IKey {
 public:
  Quat val;
};
class ILinScaleKey : public IKey {
 public:
  ScaleValue val;
};
class IBezScaleKey : public IKey {
 public:
  Point3 intan, outtan;
  ScaleValue val;
};
class IBezPoint4Key : public IKey {
 public:
  Point4 intan, outtan, val;
};
class ITCBPoint4Key : public ITCBKey {
 public:
  Point4 val;
};
class IBezPoint2Key : public IKey {
 public:
  Point2 intan, outtan, val;
};

inline constexpr Class_ID LININTERP_FLOAT_CLASS_ID(0x2001, 0);
inline constexpr Class_ID LININTERP_POSITION_CLASS_ID(0x2002, 0);
inline constexpr Class_ID LININTERP_ROTATION_CLASS_ID(0x2003, 0);
inline constexpr Class_ID LININTERP_SCALE_CLASS_ID(0x2004, 0);
inline constexpr Class_ID HYBRIDINTERP_ROTATION_CLASS_ID(0x2009, 0);
inline constexpr Class_ID HYBRIDINTERP_POINT3_CLASS_ID(0x200A, 0);
inline constexpr Class_ID HYBRIDINTERP_POINT2_CLASS_ID(0x200B, 0);
inline constexpr Class_ID HYBRIDINTERP_SCALE_CLASS_ID(0x2010, 0);
inline constexpr Class_ID HYBRIDINTERP_COLOR_CLASS_ID(0x2011, 0);
inline constexpr Class_ID HYBRIDINTERP_POINT4_CLASS_ID(0x2012, 0);
inline constexpr Class_ID HYBRIDINTERP_FRGBA_CLASS_ID(0x2013, 0);
inline constexpr Class_ID TCBINTERP_FLOAT_CLASS_ID(0x442311, 0);
inline constexpr Class_ID TCBINTERP_POINT3_CLASS_ID(0x442314, 0);
inline constexpr Class_ID TCBINTERP_POINT4_CLASS_ID(0x442316, 0);
inline constexpr Class_ID FLOAT_LIST_KEYS_CLASS_ID(0x5ED56FC5, 0x6AF0E521);

namespace host {

enum class KeyInterp { kLinear, kBezier, kTCB };

// The traits of a class whose keys are kept as their key records. Saved
// keys: time, flags, then the record's floats (TCB: the five shape
// parameters, then the value; Bezier: the value, the in and the out
// tangent; linear: the value), KeyBytes in all.
template <class Record, SClass_ID SC, KeyInterp I, ULONG KeyBytes, ULONG IdA, ULONG IdB = 0>
struct RecordTraits {
  using Value = std::remove_cv_t<decltype(Record::val)>;
  using Key = Record;
  static constexpr SClass_ID kSuperClass = SC;
  static constexpr ULONG kKeyBytes = KeyBytes;
  static Class_ID ClassID() { return Class_ID(IdA, IdB); }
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

using LinearFloatControl = KeyframeControl<RecordTraits<ILinFloatKey, CTRL_FLOAT_CLASS_ID, KeyInterp::kLinear, 12, 0x2001>>;
using TCBFloatControl = KeyframeControl<RecordTraits<ITCBFloatKey, CTRL_FLOAT_CLASS_ID, KeyInterp::kTCB, 32, 0x442311>>;
using FloatListKeysControl = KeyframeControl<
    RecordTraits<ILinFloatKey, CTRL_FLOAT_CLASS_ID, KeyInterp::kLinear, 12, 0x5ED56FC5, 0x6AF0E521>>;
using BezierPoint3Control =
    KeyframeControl<RecordTraits<IBezPoint3Key, CTRL_POINT3_CLASS_ID, KeyInterp::kBezier, 44, 0x200A>>;
using BezierColorControl =
    KeyframeControl<RecordTraits<IBezPoint3Key, CTRL_POINT3_CLASS_ID, KeyInterp::kBezier, 44, 0x2011>>;
using TCBPoint3Control = KeyframeControl<RecordTraits<ITCBPoint3Key, CTRL_POINT3_CLASS_ID, KeyInterp::kTCB, 40, 0x442314>>;
using LinearPositionControl =
    KeyframeControl<RecordTraits<ILinPoint3Key, CTRL_POSITION_CLASS_ID, KeyInterp::kLinear, 20, 0x2002>>;
using SmoothRotationControl =
    KeyframeControl<RecordTraits<IBezQuatKey, CTRL_ROTATION_CLASS_ID, KeyInterp::kBezier, 24, 0x2009>>;
using LinearRotationControl =
    KeyframeControl<RecordTraits<ILinRotKey, CTRL_ROTATION_CLASS_ID, KeyInterp::kLinear, 24, 0x2003>>;
using LinearScaleControl =
    KeyframeControl<RecordTraits<ILinScaleKey, CTRL_SCALE_CLASS_ID, KeyInterp::kLinear, 36, 0x2004>>;
using BezierScaleControl =
    KeyframeControl<RecordTraits<IBezScaleKey, CTRL_SCALE_CLASS_ID, KeyInterp::kBezier, 60, 0x2010>>;
using BezierPoint4Control =
    KeyframeControl<RecordTraits<IBezPoint4Key, CTRL_POINT4_CLASS_ID, KeyInterp::kBezier, 56, 0x2012>>;
using BezierRGBAControl =
    KeyframeControl<RecordTraits<IBezPoint4Key, CTRL_POINT4_CLASS_ID, KeyInterp::kBezier, 56, 0x2013>>;
using TCBPoint4Control = KeyframeControl<RecordTraits<ITCBPoint4Key, CTRL_POINT4_CLASS_ID, KeyInterp::kTCB, 44, 0x442316>>;
using BezierPoint2Control =
    KeyframeControl<RecordTraits<IBezPoint2Key, CTRL_POINT2_CLASS_ID, KeyInterp::kBezier, 32, 0x200B>>;

// The class descriptors of the classes above, for the class directory.
void AddKeyframeClasses(std::vector<ClassDesc*>& out);

}  // namespace host
