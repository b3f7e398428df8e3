/*
 * Gives Python scripts their hold on the scene: nodes and objects become handles, and calls on
 * them turn into calls on the host's SDK classes. A parameter access first finds the definition by
 * name or id, then converts the value by the definition's type, with errors put in the script's
 * terms. Parameter angles are degrees for scripts and radians in the blocks; times given in frames
 * become ticks. The current time, the selection, the undo hold and the auto key state belong to
 * the host and are shared by the bindings, so the order of a script's calls matters.
 */
#include "scene_bindings.h"

#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "host/classdesc.h"
#include "host/control.h"
#include "host/create_mode.h"
#include "host/fp_interface.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/mtl.h"
#include "host/mxs_error.h"
#include "host/node.h"
#include "host/object.h"
#include "host/parammap.h"
#include "host/paramblock.h"
#include "host/ref.h"
#include "host/scene_file.h"
#include "host/strings.h"
#include "host/units.h"
#include "host/win.h"
#include "script_handles.h"
#include "script_module.h"
#include "script_values.h"

namespace py = pybind11;

namespace qvhost {
namespace {

// Multiplying turns degrees into radians and dividing turns them back: 90 degrees are stored as
// about 1.5708.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// None passes as a null pointer, so the caller decides what no node means; another type throws,
// with what naming the argument.
INode* node_of(const py::handle& o, const char* what) {
  if (o.is_none()) return nullptr;
  if (!py::isinstance<ScriptNode>(o)) ThrowWrongType(what, "a node or None", o);
  return o.cast<const ScriptNode&>().Get();
}


py::object anim_object(ReferenceTarget* t) {
  if (!t) return py::none();
  return py::cast(ScriptAnim(t));
}

// A class whose internal name fits wins over an earlier one that only shares its class name,
// because the second loop starts after the first has tried all classes. Names may be null, hence
// the test before each comparison. The result is null when nothing fits.
ClassDesc* find_class(const std::wstring& name) {
  // Internal names first, then the class names; all without regard to case.
  for (ClassDesc* cd : host::ClassDescs())
    if (cd->InternalName() && host::ScriptNameEquals(cd->InternalName(), name)) return cd;
  for (ClassDesc* cd : host::ClassDescs())
    if ((cd->ClassName() && host::ScriptNameEquals(cd->ClassName(), name)) ||
        (cd->NonLocalizedClassName() && host::ScriptNameEquals(cd->NonLocalizedClassName(), name)))
      return cd;
  return nullptr;
}

py::object create(const std::wstring& name) {
  ClassDesc* cd = find_class(name);
  if (!cd) throw RuntimeError((L"No class named " + name).c_str());
  Animatable* a = host::CreateClassInstance(cd->SuperClassID(), cd->ClassID());
  // dynamic_cast on a null pointer gives null, so a failed creation and an instance that is no
  // ReferenceTarget end in the same error.
  auto* t = dynamic_cast<ReferenceTarget*>(a);
  if (!t) throw RuntimeError((L"Class " + name + L" cannot be created").c_str());
  return anim_object(t);
}

// A new object placed in the active viewport by scripted screen points: the
// first is the press, the last the release, those between moves; one point
// is a click. None when the creation did not finish.
py::object create_with_mouse(const std::wstring& name, const std::vector<std::pair<int, int>>& points) {
  ClassDesc* cd = find_class(name);
  if (!cd) throw RuntimeError((L"No class named " + name).c_str());
  if (points.empty()) throw RuntimeError(L"create_with_mouse needs at least one screen point");
  std::vector<host::MouseEvent> events;
  if (points.size() == 1) {
    events = host::ClickAt(IPoint2(points[0].first, points[0].second));
  } else {
    // Four points become press, move, move, release, where press and release are both MOUSE_POINT;
    // two points give a press and a release with no move between. A single point cannot take this
    // path: it would be first and last at once and yield just one event.
    for (size_t i = 0; i < points.size(); ++i)
      events.push_back({i == 0 || i + 1 == points.size() ? MOUSE_POINT : MOUSE_MOVE,
                        IPoint2(points[i].first, points[i].second), 0});
  }
  const host::CreationResult r = host::CreateWithMouse(cd, events, GetCOREInterface()->GetActiveViewExp());
  // Neither an object nor an abort is reported as a class that cannot be made this way. An aborted
  // creation is a normal outcome and falls through to the node result.
  if (!r.object && !r.aborted) throw RuntimeError((L"Class " + name + L" cannot be created with the mouse").c_str());
  return NodeObject(r.node);
}

// ---- parameters by name ----------------------------------------------------

struct ParamRef {
  // Both pointers are null when nothing was found and both are set otherwise. def points at a
  // definition reached through the block's descriptor, so the pair is meant for use within one
  // call and not for keeping.
  IParamBlock2* block = nullptr;
  const ParamDef* def = nullptr;
};

// A name with spaces can also be given with underscores, so "Fillet Segs" is found as fillet_segs,
// which a script can write more easily. The stored name itself stays unchanged; only a copy is
// altered.
bool param_name_matches(const MSTR& int_name, const std::wstring& name) {
  if (host::ScriptNameEquals(int_name.str(), name)) return true;
  std::wstring underscored = int_name.str();
  for (wchar_t& c : underscored)
    if (c == L' ') c = L'_';
  return host::ScriptNameEquals(underscored, name);
}

// The first parameter of that name over the object's blocks in order.
ParamRef find_param(Animatable* a, const std::wstring& name) {
  for (int b = 0; b < a->NumParamBlocks(); ++b) {
    IParamBlock2* pb = a->GetParamBlock(b);
    // A block may be null or have no descriptor. It is skipped, here and in the other walks over
    // the blocks, so that it does not end the search.
    if (!pb || !pb->GetDesc()) continue;
    for (int i = 0; i < pb->NumParams(); ++i) {
      const ParamDef& d = pb->GetDesc()->GetParamDefByIndex(i);
      if (param_name_matches(d.int_name, name)) return {pb, &d};
    }
  }
  return {};
}

// Names come in the order in which find_param searches. When one appears twice, access by name
// reaches the first, and the later ones need their id.
std::vector<std::wstring> param_names(Animatable* a) {
  std::vector<std::wstring> out;
  for (int b = 0; b < a->NumParamBlocks(); ++b) {
    IParamBlock2* pb = a->GetParamBlock(b);
    if (!pb || !pb->GetDesc()) continue;
    for (int i = 0; i < pb->NumParams(); ++i) out.push_back(pb->GetDesc()->GetParamDefByIndex(i).int_name.str());
  }
  return out;
}

// The definition's base type picks both the getter and the Python type of the result. index is the
// item of a table parameter and 0 for a plain one.
py::object read_one(IParamBlock2* pb, const ParamDef& d, TimeValue t, int index) {
  const ParamID id = d.ID;
  switch (d.BaseType()) {
    case TYPE_INT:
    case TYPE_INDEX:
    case TYPE_RADIOBTN_INDEX:
    case TYPE_TIMEVALUE:
      return py::int_(pb->GetInt(id, t, index));
    case TYPE_BOOL:
    case TYPE_bool:
      return py::bool_(pb->GetInt(id, t, index) != 0);
    case TYPE_FLOAT:
    case TYPE_WORLD:
    case TYPE_PCNT_FRAC:
    case TYPE_COLOR_CHANNEL:
      return py::float_(pb->GetFloat(id, t, index));
    case TYPE_ANGLE:
      // Blocks keep radians; scripts see degrees, as function calls do.
      return py::float_(pb->GetFloat(id, t, index) / kDegToRad);
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_COLOR: {
      host::ValueScope scope;
      Point3Value v(pb->GetPoint3(id, t, index));
      return FromValue(&v);
    }
    case TYPE_MATRIX3: {
      Matrix3Value v(pb->GetMatrix3(id, t, index));
      return FromValue(&v);
    }
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_BITMAP: {
      const MCHAR* s = pb->GetStr(id, t, index);
      // A null string reads as None, which write_one accepts back as the same null.
      return s ? py::cast(std::wstring(s)) : py::none();
    }
    case TYPE_INODE:
      return NodeObject(pb->GetINode(id, t, index));
    // Types without a case of their own are read as references. A new plain value type needs a
    // case both here and in write_one, or it would be treated as an object.
    default:
      return anim_object(pb->GetReferenceTarget(id, t, index));
  }
}

// ---- script values as parameter values ---------------------------------------

// The value a script gave, checked against the parameter's type; errors name
// the parameter (and the table item) and the kind wanted.
class ParamValue {
 public:
  // Holds references and a borrowed Python handle, so it must not outlive the call that made it.
  // Nothing is checked here; each accessor checks when it is asked and throws an error that names
  // the parameter.
  ParamValue(const ScriptAnim& owner, const ParamDef& def, int item, const py::handle& value)
      : owner_(owner), def_(def), item_(item), value_(value) {}

  // Reading through long long with an overflow flag gives a number too large for 64 bits the same
  // range message as 3000000000, which fits 64 bits but not an int.
  int Int() const {
    if (!py::isinstance<py::int_>(value_)) wrong("an integer");
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(value_.ptr(), &overflow);
    if (overflow || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
      wrong("an integer from -2147483648 to 2147483647");
    return static_cast<int>(v);
  }
  // Takes the integers 0 and 1 besides Python's booleans; 2 is refused and does not count as true.
  int Bool() const {
    if (py::isinstance<py::bool_>(value_)) return value_.cast<bool>() ? 1 : 0;
    if (py::isinstance<py::int_>(value_) && (Int() == 0 || Int() == 1)) return Int();
    wrong("True or False");
  }
  // The size is checked in double, before the narrowing cast: 1e39 is finite as a double but lies
  // beyond the largest float, about 3.4e38. NaN and infinity are refused too, so the range tests
  // in RangedValue get ordinary numbers.
  float Float() const {
    if (!py::isinstance<py::int_>(value_) && !py::isinstance<py::float_>(value_)) wrong("a number");
    const double v = value_.cast<double>();
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) wrong("a finite single-precision number");
    return static_cast<float>(v);
  }
  std::optional<std::wstring> String() const {
    if (value_.is_none()) return std::nullopt;
    if (!py::isinstance<py::str>(value_)) wrong("a string or None");
    return value_.cast<std::wstring>();
  }
  INode* Node() const {
    if (value_.is_none()) return nullptr;
    if (!py::isinstance<ScriptNode>(value_)) wrong("a node or None");
    return value_.cast<const ScriptNode&>().Get();
  }
  // Objects, modifiers and controllers all come as ScriptAnim, so they pass alike. Whether one
  // suits the parameter is left to the block's SetValue.
  ReferenceTarget* Target() const {
    if (value_.is_none()) return nullptr;
    if (!py::isinstance<ScriptAnim>(value_)) wrong("an object, a modifier or None");
    return value_.cast<const ScriptAnim&>().Get();
  }
  // Point3, Matrix3 and the rest: through the script values' own conversions.
  template <class T>
  T Converted(T (Value::*to)() const, const char* wanted) const {
    // The scope opens before ToValue makes the temporary script value and closes after the
    // conversion. The result is returned by value, so the temporary is no longer needed then.
    host::ValueScope scope;
    try {
      return (ToValue(value_)->*to)();
    } catch (const MAXScriptException&) {
      wrong(wanted);
    } catch (const py::type_error&) {
      wrong(wanted);
    }
  }

 private:
  // The item number appears only for tables and counts from 0 like the script's list, so a wrong
  // third item is reported as item 2.
  [[noreturn]] void wrong(const std::string& wanted) const {
    std::string what = "parameter " + host::wide_to_utf8(def_.int_name.str());
    if (def_.IsTab()) what += " (item " + std::to_string(item_) + ")";
    ThrowWrongType(what + " of " + host::wide_to_utf8(owner_.ClassName()), wanted, value_);
  }

  const ScriptAnim& owner_;
  const ParamDef& def_;
  int item_;
  py::handle value_;
};

// A number as scripts read it back: the shortest text that gives the same
// single-precision value, so a warning shows 0.1 and not 0.10000000149011612.
std::string number_text(float v) {
  // The shortest form of a float fits well within 32 characters, so the result of to_chars is used
  // without an error check.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
std::string number_text(int v) { return std::to_string(v); }

std::string param_label(const ScriptAnim& owner, const ParamDef& d) {
  return "parameter " + host::wide_to_utf8(d.int_name.str()) + " of " + host::wide_to_utf8(owner.ClassName());
}

// A value outside a parameter's range is kept at the nearest end, as the
// host keeps it; the script is told with a warning, which it may make an
// error. A parameter whose values name choices refuses it instead (its
// validator says no to the value), and the refusal names the choices' range.
// Scripts give angles in degrees; blocks keep radians.
template <class T>
class RangedValue {
 public:
  // given and the range are in the block's units. The scale affects only the messages: for an
  // angle it is kDegToRad, and dividing by it shows degrees. Like ParamValue, this keeps
  // references and serves a single call.
  RangedValue(const ScriptAnim& owner, IParamBlock2* pb, const ParamDef& d, int index, T given, float shown_scale = 1.0f)
      : owner_(owner), pb_(pb), d_(d), index_(index), given_(given), scale_(shown_scale) {}

  // The value to store: the given one, or the nearest end of the range.
  T Kept() const {
    // With a range of 0 to 10, a given 12 comes back as 10 and -3 as 0, while a value on either
    // end counts as inside.
    if (!d_.has_range) return given_;
    const T lo = low(), hi = high();
    if (!(given_ < lo) && !(given_ > hi)) return given_;
    // The validator is asked only about values outside the range. One that it accepts is moved to
    // the nearest end, as for a parameter without a validator.
    if (refused()) {
      throw RuntimeError(host::utf8_to_wide("Cannot set " + param_label(owner_, d_) + " to " + shown(given_) +
                                            ": it takes " + shown(lo) + " to " + shown(hi)).c_str());
    }
    return given_ < lo ? lo : hi;
  }

  // After the set: what the block holds now (its accessor may clamp further).
  void WarnIfHeldOtherwise(T held) const {
    // Compares with the given value and not with the one from Kept, so a clamp made there is
    // reported as well as a change made by the block. For 12 in a range of 0 to 10, the block
    // holds 10 and the warning names both numbers.
    if (held == given_) return;
    std::string text = param_label(owner_, d_) + ": " + shown(given_) + " is outside its range";
    if (d_.has_range) text += " " + shown(low()) + " to " + shown(high());
    text += "; it holds " + shown(held);
    // A result below 0 means that the script's filters turned the warning into an error. That
    // error is then pending in Python and is passed on; the value has already been stored by this
    // time.
    if (PyErr_WarnEx(PyExc_UserWarning, text.c_str(), 1) < 0) throw py::error_already_set();
  }

 private:
  // The ends may be stored in either order, so the smaller one is taken as low: a definition with
  // 10 and 0 gives 0 to 10.
  T low() const {
    if constexpr (std::is_same_v<T, int>) return std::min(d_.range_low_i, d_.range_high_i);
    else return std::min(d_.range_low_f, d_.range_high_f);
  }
  T high() const {
    if constexpr (std::is_same_v<T, int>) return std::max(d_.range_low_i, d_.range_high_i);
    else return std::max(d_.range_low_f, d_.range_high_f);
  }
  // The validator gets the given value in the block's units, in the PB2Value member that fits T.
  // Without a validator nothing is refused.
  bool refused() const {
    if (!d_.validator) return false;
    PB2Value v;
    if constexpr (std::is_same_v<T, int>) v.i = given_;
    else v.f = given_;
    return !d_.validator->Validate(v, pb_->GetOwner(), d_.ID, index_);
  }
  std::string shown(T v) const {
    if constexpr (std::is_same_v<T, int>) return number_text(v);
    else return number_text(v / scale_);
  }

  const ScriptAnim& owner_;
  IParamBlock2* pb_;
  const ParamDef& d_;
  int index_;
  T given_;
  float scale_;
};

// Converts the value by the parameter's type, stores it, and for numbers reads it back to warn
// about a change. The conversion throws before SetValue runs, so a value of the wrong type leaves
// the item as it was.
void write_one(const ScriptAnim& owner, IParamBlock2* pb, const ParamDef& d, TimeValue t, int index,
               const py::handle& v) {
  const ParamID id = d.ID;
  const ParamValue value(owner, d, index, v);
  BOOL ok = FALSE;
  std::string given_text;
  switch (d.BaseType()) {
    case TYPE_INT:
    case TYPE_INDEX:
    case TYPE_RADIOBTN_INDEX:
    case TYPE_TIMEVALUE: {
      // Kept runs before the store because it may refuse the value. The readback comes only after
      // a successful store, when it shows what the block made of it.
      const RangedValue<int> ranged(owner, pb, d, index, value.Int());
      const int kept = ranged.Kept();
      given_text = number_text(kept);
      ok = pb->SetValue(id, t, kept, index);
      if (ok) ranged.WarnIfHeldOtherwise(pb->GetInt(id, t, index));
      break;
    }
    case TYPE_BOOL:
    case TYPE_bool:
      ok = pb->SetValue(id, t, value.Bool(), index);
      break;
    case TYPE_FLOAT:
    case TYPE_WORLD:
    case TYPE_PCNT_FRAC:
    case TYPE_COLOR_CHANNEL:
    case TYPE_ANGLE: {
      // For an angle of 270 with a range of 0 to pi, the given value is about 4.712 radians and pi
      // is stored. The messages divide by the same scale, so the script reads about 270 and 180
      // degrees.
      const float scale = d.BaseType() == TYPE_ANGLE ? kDegToRad : 1.0f;
      const RangedValue<float> ranged(owner, pb, d, index, value.Float() * scale, scale);
      const float kept = ranged.Kept();
      given_text = number_text(kept / scale);
      ok = pb->SetValue(id, t, kept, index);
      if (ok) ranged.WarnIfHeldOtherwise(pb->GetFloat(id, t, index));
      break;
    }
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_COLOR:
      ok = pb->SetValue(id, t, value.Converted(&Value::to_point3, "a Point3"), index);
      break;
    case TYPE_MATRIX3:
      ok = pb->SetValue(id, t, value.Converted(&Value::to_matrix3, "a Matrix3"), index);
      break;
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_BITMAP: {
      // A bitmap parameter is set by its file name.
      const std::optional<std::wstring> text = value.String();
      ok = pb->SetValue(id, t, text ? text->c_str() : static_cast<const MCHAR*>(nullptr), index);
      break;
    }
    case TYPE_INODE:
      ok = pb->SetValue(id, t, value.Node(), index);
      break;
    default:
      ok = pb->SetValue(id, t, value.Target(), index);
      break;
  }
  // given_text is filled only for the integer and float kinds, so for the others the message names
  // just the parameter.
  if (!ok) {
    std::wstring text = L"Cannot set parameter " + d.int_name.str();
    if (!given_text.empty()) text += L" to " + host::utf8_to_wide(given_text);
    throw RuntimeError(text.c_str());
  }
}

// The parameter of that id in the first block that has one.
ParamRef find_param_by_id(Animatable* a, int id) {
  for (int b = 0; b < a->NumParamBlocks(); ++b) {
    IParamBlock2* pb = a->GetParamBlock(b);
    if (!pb || !pb->GetDesc()) continue;
    const int i = pb->IDtoIndex(static_cast<ParamID>(id));
    // The index is turned back into an id and compared, so a block counts only when the entry
    // found really carries the id asked for.
    if (i >= 0 && pb->IndextoID(i) == id) return {pb, &pb->GetDesc()->GetParamDefByIndex(i)};
  }
  return {};
}

// A parameter by internal name (the first in block order) or by id, since
// several parameters may share a name.
ParamRef param_or_throw(const ScriptAnim& a, const py::object& key) {
  // Python counts a bool as an int; excluding it keeps True from meaning parameter id 1.
  if (py::isinstance<py::int_>(key) && !py::isinstance<py::bool_>(key)) {
    const long long id = key.cast<long long>();
    // ParamID is a short, so a larger number would wrap in the cast: 65537 would become 1 and
    // reach the wrong parameter. Numbers outside the range are reported as unknown ids.
    ParamRef p = id >= SHRT_MIN && id <= SHRT_MAX ? find_param_by_id(a.Get(), static_cast<int>(id)) : ParamRef{};
    if (!p.def) throw UnknownPropertyError(L"parameter id " + std::to_wstring(id), a.ClassName());
    return p;
  }
  const std::wstring name = key.cast<std::wstring>();
  ParamRef p = find_param(a.Get(), name);
  if (!p.def) throw UnknownPropertyError(name, a.ClassName());
  return p;
}

py::object get_param(const ScriptAnim& a, const py::object& name, const py::object& frames) {
  ParamRef p = param_or_throw(a, name);
  const TimeValue t = AtTime(frames);
  // A table comes back as a list with one entry per item, empty for an empty table.
  if (!p.def->IsTab()) return read_one(p.block, *p.def, t, 0);
  py::list out;
  for (int i = 0; i < p.block->Count(p.def->ID); ++i) out.append(read_one(p.block, *p.def, t, i));
  return out;
}

void set_param(const ScriptAnim& a, const py::object& name, const py::object& value, const py::object& frames) {
  ParamRef p = param_or_throw(a, name);
  // Parameter and time are both resolved before anything is written, so an unknown name or a bad
  // time changes nothing.
  const TimeValue t = AtTime(frames);
  if (!p.def->IsTab()) return write_one(a, p.block, *p.def, t, 0, value);
  // A string is a sequence in Python too. Without this test a word would be spread over the table
  // letter by letter.
  if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value))
    throw py::type_error("parameter " + py::str(name).cast<std::string>() + " is a table: give a list");
  py::sequence items = value;
  // The length is set first so that each index written exists; the table grows or shrinks to the
  // list, and an empty list empties it. Items are then written in order, and the first one refused
  // ends the loop with its exception.
  p.block->SetCount(p.def->ID, static_cast<int>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) write_one(a, p.block, *p.def, t, static_cast<int>(i), items[i]);
}

// The gate for the controller members of an Anim handle: a modifier or a plain object throws here,
// so the callers can use the pointer without a check.
Control* controller_of(const ScriptAnim& a) {
  auto* c = dynamic_cast<Control*>(a.Get());
  if (!c) throw RuntimeError((L"A " + a.ClassName() + L" is not a controller").c_str());
  return c;
}

// ---- mixin interfaces on objects ------------------------------------------

py::object mixin(const ScriptAnim& a, const std::wstring& name) {
  ReferenceTarget* t = a.Get();
  for (FPInterfaceDesc* d : host::RegisteredInterfaces()) {
    if (!d->IsMixin() || !host::ScriptNameEquals(d->internal_name, name)) continue;
    // A registered descriptor does not mean that this object implements it, so the object itself
    // is asked; if it does not, the search goes on with the next descriptor.
    if (!dynamic_cast<FPInterface*>(t->GetInterface(d->ID))) continue;
    std::shared_ptr<AnimWatch> watch = a.Watch();
    const Interface_ID id = d->ID;
    // The lambda keeps the watch and the id, not the interface pointer, and asks the target anew
    // each time it runs. Once the target is gone it gives null, where a stored pointer would
    // dangle.
    return MixinInterfaceObject(
        [watch, id]() -> FPInterface* {
          ReferenceTarget* target = watch->Target();
          return target ? dynamic_cast<FPInterface*>(target->GetInterface(id)) : nullptr;
        },
        a.ClassName());
  }
  throw UnknownPropertyError(name, a.ClassName());
}

std::vector<std::wstring> mixin_names(const ScriptAnim& a) {
  std::vector<std::wstring> out;
  // Applies the same two tests as mixin, so a name listed here is one that mixin can resolve on
  // this object.
  ReferenceTarget* t = a.Get();
  for (FPInterfaceDesc* d : host::RegisteredInterfaces())
    if (d->IsMixin() && dynamic_cast<FPInterface*>(t->GetInterface(d->ID))) out.push_back(d->internal_name);
  return out;
}

// ---- the modifier stack ------------------------------------------------------

IDerivedObject* derived_of(INode* n) {
  // The superclass id is what makes the static_cast valid. A node without modifiers refers to its
  // object directly, and the result is then null.
  Object* o = n->GetObjectRef();
  return o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID ? static_cast<IDerivedObject*>(o) : nullptr;
}

py::list modifiers_of(INode* n) {
  py::list out;
  if (IDerivedObject* d = derived_of(n))
    for (int i = 0; i < d->NumModifiers(); ++i) out.append(anim_object(d->GetModifier(i)));
  return out;
}

void add_modifier(INode* n, const ScriptAnim& mod, int before) {
  auto* m = dynamic_cast<Modifier*>(mod.Get());
  if (!m) throw RuntimeError((L"A " + mod.ClassName() + L" is not a modifier").c_str());
  IDerivedObject* d = derived_of(n);
  // The first modifier needs a derived object between the node and its object. It is made around
  // the current object and takes its place in the node before the modifier goes in; later
  // modifiers join the same one.
  if (!d) {
    d = CreateDerivedObject(n->GetObjectRef());
    n->SetObjectRef(d);
  }
  // before is a position in the order that modifiers_of lists, so 0 puts the modifier on top of
  // the stack.
  d->AddModifier(m, nullptr, before);
}

}  // namespace

// The result keeps the script's order and its duplicates. With none_allowed, None gives an empty
// vector, the same as an empty list. An item of the wrong type throws before the caller has acted
// on a single node, and the error shows the whole argument.
std::vector<INode*> NodesArgument(py::handle o, const std::string& what, bool none_allowed) {
  const char* wanted = none_allowed ? "a node, a list of nodes or None" : "a node or a list of nodes";
  if (none_allowed && o.is_none()) return {};
  if (py::isinstance<ScriptNode>(o)) return {o.cast<const ScriptNode&>().Get()};
  if (!py::isinstance<py::list>(o) && !py::isinstance<py::tuple>(o)) ThrowWrongType(what, wanted, o);
  std::vector<INode*> nodes;
  for (py::handle h : o) {
    if (!py::isinstance<ScriptNode>(h)) ThrowWrongType(what, wanted, o);
    nodes.push_back(h.cast<const ScriptNode&>().Get());
  }
  return nodes;
}

TimeValue AtTime(const py::object& frames) {
  if (frames.is_none()) return CurrentTime();
  if (py::isinstance<py::bool_>(frames) || (!py::isinstance<py::int_>(frames) && !py::isinstance<py::float_>(frames)))
    ThrowWrongType("time", "a number of frames or None", frames);
  // At 160 ticks per frame, 1.5 frames become 240 ticks. The product stays a double until its size
  // has been checked.
  const double ticks = frames.cast<double>() * GetTicksPerFrame();
  // Written as a negated less-than so that NaN, for which the comparison is false, is refused
  // along with infinity and numbers that are too large. The rounding below then stays within
  // TimeValue.
  if (!(std::fabs(ticks) < static_cast<double>(std::numeric_limits<TimeValue>::max())))
    ThrowWrongType("time", "a number of frames that a scene time holds", frames);
  return static_cast<TimeValue>(std::lround(ticks));
}

namespace {

// Nodes: name, transform, hierarchy, object, modifier stack, deletion.
void bind_nodes(py::module_& m) {
  py::class_<ScriptNode>(m, "Node")
      .def_property("name", [](const ScriptNode& s) { return std::wstring(s.Get()->GetName()); },
                    [](const ScriptNode& s, const std::wstring& n) { s.Get()->SetName(n.c_str()); })
      .def_property_readonly("handle", &ScriptNode::Handle)
      .def_property_readonly("wire_color",
                             [](const ScriptNode& s) {
                               const DWORD c = s.Get()->GetWireColor();
                               return py::make_tuple(GetRValue(c), GetGValue(c), GetBValue(c));
                             })
      .def_property("transform",
                    [](const ScriptNode& s) {
                      // Reading and setting both use the time slider's current time, so a script
                      // that wants another frame moves the slider with set_time first.
                      Matrix3Value v(s.Get()->GetNodeTM(CurrentTime()));
                      return FromValue(&v);
                    },
                    [](const ScriptNode& s, const py::object& tm) {
                      // The scope has to cover the script value made by ToValue until the matrix
                      // has been taken from it.
                      host::ValueScope scope;
                      s.Get()->SetNodeTM(CurrentTime(), ToValue(tm)->to_matrix3());
                    })
      .def_property("parent",
                    [](const ScriptNode& s) {
                      INode* p = s.Get()->GetParentNode();
                      // The scene's root is not shown to scripts: a top-level node has the parent
                      // None, and the setter turns None back into the root.
                      return p && !p->IsRootNode() ? NodeObject(p) : py::none();
                    },
                    [](const ScriptNode& s, const py::object& p) {
                      INode* parent = p.is_none() ? GetCOREInterface()->GetRootNode() : node_of(p, "parent");
                      // The 1 asks for the child's world transform to be kept, so a change of
                      // parent does not move it.
                      parent->AttachChild(s.Get(), 1);
                    })
      .def_property_readonly("children",
                             [](const ScriptNode& s) {
                               py::list out;
                               INode* n = s.Get();
                               for (int i = 0; i < n->NumberOfChildren(); ++i) out.append(NodeObject(n->GetChildNode(i)));
                               return out;
                             })
      .def_property_readonly("object",
                             [](const ScriptNode& s) {
                               Object* o = s.Get()->GetObjectRef();
                               // FindBaseObject goes below the modifiers, so scripts reach the
                               // object's own parameters whatever is stacked on it.
                               return anim_object(o ? o->FindBaseObject() : nullptr);
                             })
      .def_property_readonly("material",
                             [](const ScriptNode& s) -> py::object {
                               Mtl* m = s.Get()->GetMtl();
                               if (!m) return py::none();
                               return py::cast(std::wstring(m->GetName().data()));
                             },
                             "The name of the node's material, or None.")
      .def_property_readonly("controller", [](const ScriptNode& s) { return anim_object(s.Get()->GetTMController()); },
                             "The transform controller.")
      .def_property_readonly("modifiers", [](const ScriptNode& s) { return modifiers_of(s.Get()); },
                             "The modifier stack, top first.")
      .def("add_modifier", [](const ScriptNode& s, const ScriptAnim& mod, int before) { add_modifier(s.Get(), mod, before); },
           py::arg("modifier"), py::arg("before") = 0)
      .def("delete", [](const ScriptNode& s) { GetCOREInterface()->DeleteNode(s.Get()); })
      .def("visibility", [](const ScriptNode& s, double frame) {
        return s.Get()->GetVisibility(static_cast<TimeValue>(std::lround(frame * GetTicksPerFrame())));
      }, py::arg("frame"), "The node's visibility at a frame: its visibility track's value, 1 when fully shown.")
      .def("__eq__", [](const ScriptNode& a, const py::object& b) {
        // Two handles are equal when they carry the same node handle number. The hash below uses
        // that number too, because Python requires equal objects to hash alike; the two must
        // change together.
        return py::isinstance<ScriptNode>(b) && b.cast<const ScriptNode&>().Handle() == a.Handle();
      })
      .def("__hash__", [](const ScriptNode& s) { return s.Handle(); })
      .def("__repr__", [](const ScriptNode& s) { return L"$" + std::wstring(s.Get()->GetName()); });
}

// Objects and modifiers: parameters by name, mixin interfaces; creating
// them and their nodes, finding nodes.
void bind_objects(py::module_& m) {
  py::class_<ScriptAnim>(m, "Anim")
      .def_property_readonly("class_name", &ScriptAnim::ClassName)
      .def("params", [](const ScriptAnim& a) { return param_names(a.Get()); })
      .def("get", &get_param, py::arg("name"), py::arg("time") = py::none())
      .def("set", &set_param, py::arg("name"), py::arg("value"), py::arg("time") = py::none())
      .def("__getitem__", [](const ScriptAnim& a, const py::object& n) { return get_param(a, n, py::none()); })
      .def("__setitem__", [](const ScriptAnim& a, const py::object& n, const py::object& v) { set_param(a, n, v, py::none()); })
      .def_property_readonly("interfaces", &mixin_names)
      .def("key_times", [](const ScriptAnim& a) {
        Control* c = controller_of(a);
        std::vector<double> frames;
        // Dividing as double keeps the fraction of a key that lies between frames: at 160 ticks
        // per frame, tick 240 is frame 1.5.
        for (int i = 0; i < c->NumKeys(); ++i)
          frames.push_back(static_cast<double>(c->GetKeyTime(i)) / GetTicksPerFrame());
        return frames;
      }, "A controller's key times in frames, in order.")
      .def_property_readonly("position_controller", [](const ScriptAnim& a) {
        return anim_object(controller_of(a)->GetPositionController());
      }, "A transform controller's position controller (None without one).")
      .def_property_readonly("rotation_controller", [](const ScriptAnim& a) {
        return anim_object(controller_of(a)->GetRotationController());
      }, "A transform controller's rotation controller (None without one).")
      .def_property_readonly("scale_controller", [](const ScriptAnim& a) {
        return anim_object(controller_of(a)->GetScaleController());
      }, "A transform controller's scale controller (None without one).")
      .def("__getattr__", &mixin)
      .def("__eq__", [](const ScriptAnim& a, const py::object& b) {
        // Compares the watched targets and not the handles, so two handles made separately for one
        // object are equal.
        return py::isinstance<ScriptAnim>(b) && b.cast<const ScriptAnim&>().Watch()->Target() == a.Watch()->Target();
      })
      .def("__repr__", [](const ScriptAnim& a) { return L"<" + a.ClassName() + L">"; });

  m.def("create", &create, py::arg("class_name"),
        "An object or modifier by its class's internal name (or class name), without regard to case.");
  m.def("create_with_mouse", &create_with_mouse, py::arg("class_name"), py::arg("points"),
        "A new object and node made in the active viewport from screen points (press, moves, release).");
  m.def("create_node", [](const ScriptAnim& obj, const py::object& name) {
    if (!name.is_none() && !py::isinstance<py::str>(name))
      ThrowWrongType("argument 'name' of create_node", "a string or None", name);
    // Modifiers and controllers are Anim handles too but cannot be a node's object; the cast sorts
    // them out.
    auto* o = dynamic_cast<Object*>(obj.Get());
    if (!o) throw RuntimeError((L"A " + obj.ClassName() + L" is not an object").c_str());
    INode* n = name.is_none() ? GetCOREInterface()->CreateObjectNode(o)
                              : GetCOREInterface()->CreateObjectNode(o, name.cast<std::wstring>().c_str());
    return NodeObject(n);
  }, py::arg("object"), py::arg("name") = py::none());
  m.def("find_node", [](const std::wstring& name) -> py::object {
    // The exact name first, then without regard to case, as scripts look nodes up.
    if (INode* n = GetCOREInterface()->GetINodeByName(name.c_str())) return NodeObject(n);
    for (INode* n : host::SceneNodes())
      if (host::ScriptNameEquals(n->GetName(), name)) return NodeObject(n);
    return py::none();
  }, py::arg("name"));
  m.def("nodes", [] {
    py::list out;
    for (INode* n : host::SceneNodes()) out.append(NodeObject(n));
    return out;
  });
}

// The time slider, the animation range and the message loop.
void bind_time(py::module_& m) {
  m.def("time", [] { return TimeObject(CurrentTime()); }, "The time slider, in frames.");
  m.def("set_time", [](double frames) {
    GetCOREInterface()->SetTime(static_cast<TimeValue>(std::lround(frames * GetTicksPerFrame())));
  }, py::arg("frame"));
  m.def("animation_range", [] {
    const Interval r = GetCOREInterface()->GetAnimRange();
    // The Interval class is fetched from the Python module when a script calls this, not while the
    // bindings are being set up.
    return py::module_::import("qvhost").attr("Interval")(TimeObject(r.Start()), TimeObject(r.End()));
  });
  m.def("set_animation_range", [](double start, double end) {
    GetCOREInterface()->SetAnimRange(Interval(static_cast<TimeValue>(std::lround(start * GetTicksPerFrame())),
                                              static_cast<TimeValue>(std::lround(end * GetTicksPerFrame()))));
  }, py::arg("start"), py::arg("end"));
  m.def("frame_rate", [] { return GetFrameRate(); });
  m.def("set_frame_rate", [](int fps) { SetFrameRate(fps); }, py::arg("fps"));
  m.def("ticks_per_frame", [] { return GetTicksPerFrame(); });
  m.def("system_units", [] {
    int type = 0;
    float scale = 0.0f;
    GetSystemUnitInfo(&type, &scale);
    return py::make_tuple(type, scale);
  }, "The system unit type (0 inches, 1 feet, 2 miles, 3 mm, 4 cm, 5 m, 6 km) and scale.");
  m.def("set_system_units", [](int type, float scale) {
    if (!SetSystemUnitInfo(type, scale)) throw py::value_error("system units: unknown type or a scale that is not positive");
  }, py::arg("type"), py::arg("scale") = 1.0f);
  m.def("system_unit_scale", [](int type) { return GetSystemUnitScale(type); }, py::arg("type"),
        "How many units of type one system unit is.");
  m.def("pump", [](long long ms) {
    // The parameter is a long long so that negative and oversized numbers arrive intact and can be
    // refused here. Narrowed first, -1 would become a wait of 4294967295 milliseconds.
    if (ms < 0 || ms > std::numeric_limits<DWORD>::max())
      ThrowWrongType("argument 'ms' of pump", "a number of milliseconds from 0 to 4294967295", py::int_(ms));
    return host::PumpMessages(static_cast<DWORD>(ms));
  }, py::arg("ms") = 0,
        "Runs the message loop: the host clock advances by ms and due timers fire.");
  m.def("set_animate", [](bool on) { on ? AnimateOn() : AnimateOff(); }, py::arg("on"),
        "Auto key: while on, setting an animatable parameter makes a key at the time given.");
  m.def("animating", [] { return Animating() != FALSE; });
}

// In hold, begin_hold stands before the try, so a failure there cancels nothing. BaseException
// also covers a keyboard interrupt, and accept_hold runs only when the body ends normally. animate
// puts back the state it found and does not simply switch off, so one use may be nested in
// another.
constexpr const char* kHoldContext = R"PY(
import contextlib as _contextlib

@_contextlib.contextmanager
def hold(name):
    """Makes the changes inside one undo step; an exception cancels them."""
    begin_hold()
    try:
        yield
    except BaseException:
        cancel_hold()
        raise
    accept_hold(name)

@_contextlib.contextmanager
def animate():
    """Sets inside it make keys, as with animate on."""
    was = animating()
    set_animate(True)
    try:
        yield
    finally:
        set_animate(was)
)PY";

// Undo, and `with hold(name):` on top of the hold calls.
void bind_undo(py::module_& m) {
  m.def("begin_hold", [] { theHold.Begin(); });
  m.def("accept_hold", [](const std::wstring& name) { theHold.Accept(name.c_str()); }, py::arg("name"));
  m.def("cancel_hold", [] { theHold.Cancel(); });
  m.def("undo", [] { return host::Undo(); });
  m.def("redo", [] { return host::Redo(); });
  // Running the source in the module's own dictionary makes hold and animate members of the
  // module. They look up begin_hold, animating and the rest there when they run, so renaming one
  // of those bindings breaks them at call time and not here.
  py::exec(kHoldContext, m.attr("__dict__"));
}

// What the user sees and picks: views, the prompt line, the command panel, the selection.
void bind_interface(py::module_& m) {
  m.def("redraw", [] { GetCOREInterface()->RedrawViews(CurrentTime()); });
  m.def("prompt", [] { return host::CurrentPrompt(); }, "What the prompt line shows now.");
  m.def("edit", [](const py::object& what) {
    if (!what.is_none() && !py::isinstance<ScriptAnim>(what))
      ThrowWrongType("argument 'object' of edit", "an object, a modifier or None", what);
    host::SetEditedObject(what.is_none() ? nullptr : what.cast<const ScriptAnim&>().Get());
  }, py::arg("object"), "Opens an object or modifier in the command panel (None closes it), as editing it by hand does.");
  m.def("rollouts", [] {
    py::list out;
    const IRollupWindow& panel = host::CommandPanel();
    for (int i = 0; i < panel.GetNumPanels(); ++i)
      out.append(py::make_tuple(std::wstring(panel.GetPanelTitle(i)), panel.GetPageDlgHeight(i),
                                panel.IsPanelOpen(i) != FALSE));
    return out;
  }, "The command panel's rollouts: (title, height, open) in order.");
  m.def("select", [](const py::object& what) {
    // Checked before the old selection is cleared, so a bad argument leaves the selection alone.
    const std::vector<INode*> nodes = NodesArgument(what, "argument 'nodes' of select", true);
    GetCOREInterface()->ClearNodeSelection(FALSE);
    // The 0 adds the node to the selection; clearing on each call would leave only the last node
    // selected.
    for (INode* n : nodes) GetCOREInterface()->SelectNode(n, 0);
  }, py::arg("nodes"), "Selects a node or a list of nodes (None clears the selection).");
  m.def("selection", [] {
    py::list out;
    for (int i = 0; i < GetCOREInterface()->GetSelNodeCount(); ++i) out.append(NodeObject(GetCOREInterface()->GetSelNode(i)));
    return out;
  });
}

// Scene files: reset, save, load.
void bind_scene_files(py::module_& m) {
  m.def("reset_scene", [] { host::ResetScene(); });
  m.def("save_scene", [](const std::string& path) {
    // Python text arrives in a std::string as UTF-8 and is widened for the host. A failure comes
    // back in the result, so it has to be turned into an exception for the script to notice it.
    const host::SceneIOResult r = host::SaveScene(host::utf8_to_wide(path));
    if (!r.ok) throw RuntimeError((L"Cannot save the scene: " + r.error.str()).c_str());
  }, py::arg("path"));
  m.def("load_scene", [](const std::string& path) {
    const host::SceneIOResult r = host::LoadScene(host::utf8_to_wide(path));
    if (!r.ok) throw RuntimeError((L"Cannot load the scene: " + r.error.str()).c_str());
  }, py::arg("path"), "Replaces the scene by the file's; a file that cannot be read leaves the scene as it was.");
}

}  // namespace

// The groups share one module. pybind11 makes a second function under a name already taken an
// overload of the first and does not replace it, so a new name has to differ from those in the
// other groups.
void BindScene(py::module_& m) {
  bind_nodes(m);
  bind_objects(m);
  bind_time(m);
  bind_undo(m);
  bind_interface(m);
  bind_scene_files(m);
  BindMeshes(m);
  BindRollouts(m);
  BindDisplay(m);
  BindDesktop(m);
}

// Null tells the caller that o is no scene handle, so it can be tried as something else. An object
// or modifier handle throws instead, because it is one but has no script value.
Value* SceneObjectToValue(py::handle o) {
  if (py::isinstance<ScriptNode>(o)) return new MAXNode(o.cast<const ScriptNode&>().Get());
  if (py::isinstance<ScriptAnim>(o)) {
    const ScriptAnim& a = o.cast<const ScriptAnim&>();
    if (auto* c = dynamic_cast<Control*>(a.Get())) return new MAXControl(c);
    throw py::type_error("<" + py::cast(a.ClassName()).cast<std::string>() +
                         "> has no script value; only nodes and controllers are passed by handle");
  }
  return nullptr;
}

py::object ControllerObject(Control* c) { return anim_object(c); }

py::object NodeObject(INode* node) {
  if (!node) return py::none();
  return py::cast(ScriptNode(node));
}

// In ticks, not frames; TimeObject and AtTime convert between the two for scripts.
TimeValue CurrentTime() { return GetCOREInterface()->GetTime(); }

}  // namespace qvhost
