/*
 * Converts script values to typed FPValues and back, and uses that to call functions and
 * properties of an interface described by an FPInterfaceDesc. A call checks and converts its
 * arguments in BuildParams, goes through dispatch to the interface's _dispatch_fn, and has its
 * result turned into a script value by FPValueToValue. Properties take the same route through
 * their getter and setter ids. Both directions choose the conversion by a family that groups
 * parameter types, so the switches over it have to stay in step. Failures leave as exceptions,
 * with the argument, item or property added to conversion errors.
 */
#include "host/fp_call.h"

#include <numbers>

#include "host/mxs_error.h"

namespace host {
namespace {

// Types in one family share storage and conversion. Index, Angle and Percent are kept apart from
// Int and Float because scripts see them in other units, and CBool from Bool because it is loaded
// as a bool rather than an int.
enum class Family { Int, Index, Bool, CBool, Float, Angle, Percent, Time, Point3, Matrix3, Interval, Bits, String, Name, Node, Value, Unsupported };

// The tab flag is stripped first, so an array type has the family of its items. Types not listed,
// TYPE_VOID among them, come out as Unsupported.
Family family_of(ParamType2 type) {
  switch (fp_base_type(type)) {
    case TYPE_INT:
    case TYPE_RADIOBTN_INDEX:
    case TYPE_DWORD:
      return Family::Int;
    case TYPE_INDEX:
      return Family::Index;
    case TYPE_BOOL:
      return Family::Bool;
    case TYPE_bool:
      return Family::CBool;
    case TYPE_FLOAT:
    case TYPE_WORLD:
    case TYPE_COLOR_CHANNEL:
      return Family::Float;
    case TYPE_ANGLE:
      return Family::Angle;
    case TYPE_PCNT_FRAC:
      return Family::Percent;
    case TYPE_TIMEVALUE:
      return Family::Time;
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_COLOR:
      return Family::Point3;
    case TYPE_MATRIX3:
      return Family::Matrix3;
    case TYPE_INTERVAL:
      return Family::Interval;
    case TYPE_BITARRAY:
      return Family::Bits;
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_TSTR:
      return Family::String;
    case TYPE_NAME:
      return Family::Name;
    case TYPE_INODE:
      return Family::Node;
    case TYPE_VALUE:
      return Family::Value;
    default:
      return Family::Unsupported;
  }
}

// Radians per degree: angles are multiplied by it on the way in and divided by it on the way out.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// One item of the base kind into a tab of the matching element type.
void append_item(FPValue& tab, ParamType2 base, const Value* item) {
  // Converting through the base type gives items the same unit changes as single values, so an
  // index of 3 is stored in the tab as 2.
  FPValue one = ValueToFPValue(item, base);
  switch (family_of(base)) {
    case Family::Int:
    case Family::Index:
    case Family::Bool:
    case Family::CBool:
    case Family::Time: {
      int v = one.Int();
      tab.IntTab()->Append(1, &v);
      break;
    }
    case Family::Float:
    case Family::Angle:
    case Family::Percent: {
      float v = one.Float();
      tab.FloatTab()->Append(1, &v);
      break;
    }
    case Family::Point3: {
      Point3 v = one.P3();
      tab.P3Tab()->Append(1, &v);
      break;
    }
    case Family::Node: {
      INode* v = one.Node();
      tab.NodeTab()->Append(1, &v);
      break;
    }
    // ValueToFPValue calls empty_tab first, which refuses the same families, so a kind added there
    // needs a case here too.
    default:
      throw TypeError(L"Arrays of this kind are not supported", nullptr, ParamTypeName(base).c_str());
  }
}

// The element type chosen here must match the tab accessor that append_item and FPValueToValue use
// for the same family. An unsupported kind throws even when the script array is empty.
FPValue empty_tab(ParamType2 type) {
  FPValue v;
  switch (family_of(type)) {
    case Family::Int:
    case Family::Index:
    case Family::Bool:
    case Family::CBool:
    case Family::Time:
      v.Load(type, Tab<int>());
      break;
    case Family::Float:
    case Family::Angle:
    case Family::Percent:
      v.Load(type, Tab<float>());
      break;
    case Family::Point3:
      v.Load(type, Tab<Point3>());
      break;
    case Family::Node:
      v.Load(type, Tab<INode*>());
      break;
    default:
      throw TypeError(L"Arrays of this kind are not supported", nullptr, ParamTypeName(type).c_str());
  }
  return v;
}

Value* scalar_to_value(const FPValue& v, ParamType2 type) {
  switch (family_of(type)) {
    case Family::Int:
      return new Integer(v.Int());
    case Family::Index:
      return new Integer(v.Int() + 1);
    case Family::Bool:
    case Family::CBool:
      return bool_result(v.Bool());
    case Family::Float:
      return new Float(v.Float());
    case Family::Angle:
      return new Float(v.Float() / kDegToRad);
    case Family::Percent:
      return new Float(v.Float() * 100.0f);
    case Family::Time:
      return new MSTime(v.Int());
    case Family::Point3:
      return new Point3Value(v.P3());
    case Family::Matrix3:
      return new Matrix3Value(v.M3());
    case Family::Interval:
      return new IntervalValue(v.Intvl());
    case Family::Bits:
      // The cast is needed only because BitsPtr is not a const accessor.
      return new BitArrayValue(*const_cast<FPValue&>(v).BitsPtr());
    case Family::String:
      return new String(v.Str());
    case Family::Name:
      return new Name(v.Str());
    case Family::Node:
      return MAXNode::intern(v.Node());
    case Family::Value:
      return v.Val();
    case Family::Unsupported:
      break;
  }
  return &undefined;
}

std::wstring function_label(const FPInterfaceDesc& desc, const FPFunctionDef& fn) {
  return desc.internal_name + L"." + fn.internal_name;
}

// The exception is caught by reference and rethrown with a bare throw, so the caller gets the same
// object with its type kept and the parameter and function named in it.
FPValue convert_argument(const Value* v, const FPParamDef& p, const FPInterfaceDesc& desc, const FPFunctionDef& fn) {
  try {
    return ValueToFPValue(v, p.type);
  } catch (ConversionError& e) {
    e.SetContext(L"argument '" + p.internal_name + L"' of " + function_label(desc, fn));
    throw;
  }
}

}  // namespace

// Names the type as error messages show it, so several types share one name: a tab of TYPE_INDEX
// reads "Array of Integer". An unlisted type is shown by its number.
std::wstring ParamTypeName(ParamType2 type) {
  std::wstring base;
  switch (fp_base_type(type)) {
    case TYPE_INT: case TYPE_RADIOBTN_INDEX: case TYPE_DWORD: case TYPE_INDEX: base = L"Integer"; break;
    case TYPE_BOOL: case TYPE_bool: base = L"Boolean"; break;
    case TYPE_FLOAT: case TYPE_WORLD: case TYPE_COLOR_CHANNEL: case TYPE_ANGLE: case TYPE_PCNT_FRAC: base = L"Float"; break;
    case TYPE_TIMEVALUE: base = L"Time"; break;
    case TYPE_POINT3: base = L"Point3"; break;
    case TYPE_RGBA: case TYPE_COLOR: base = L"Color"; break;
    case TYPE_MATRIX3: base = L"Matrix3"; break;
    case TYPE_INTERVAL: base = L"Interval"; break;
    case TYPE_BITARRAY: base = L"BitArray"; break;
    case TYPE_STRING: case TYPE_TSTR: base = L"String"; break;
    case TYPE_FILENAME: base = L"Filename"; break;
    case TYPE_NAME: base = L"Name"; break;
    case TYPE_INODE: base = L"node"; break;
    case TYPE_VALUE: base = L"Value"; break;
    case TYPE_VOID: base = L"void"; break;
    default: base = L"type " + std::to_wstring(fp_base_type(type)); break;
  }
  return fp_is_tab(type) ? L"Array of " + base : base;
}

std::wstring InterfaceLabel(const FPInterfaceDesc& desc) { return L"<Interface:" + desc.internal_name + L">"; }

// A null pointer is treated as undefined. Undefined becomes a null FPValue for arrays, strings,
// names and nodes; for the remaining scalar families the value's own to_ conversion decides
// whether it is accepted.
FPValue ValueToFPValue(const Value* v, ParamType2 type) {
  if (!v) v = &undefined;
  FPValue out;
  if (fp_is_tab(type)) {
    if (is_undefined(v)) return FPValue::Null(type);
    const auto* array = dynamic_cast<const Array*>(v);
    if (!array) throw ConversionError(v, ParamTypeName(type).c_str());
    // The tab is loaded before the loop, so an empty array yields an empty tab, which is distinct
    // from the null value that undefined gives.
    out = empty_tab(type);
    const ParamType2 base = fp_base_type(type);
    for (int i = 0; i < array->size(); ++i) {
      try {
        append_item(out, base, (*array)[i]);
      } catch (ConversionError& e) {
        // Counted from one like script arrays, so a failure at i = 0 is reported as item 1.
        e.SetContext(L"item " + std::to_wstring(i + 1));
        throw;
      }
    }
    return out;
  }
  switch (family_of(type)) {
    case Family::Int:
      out.Load(type, v->to_int());
      break;
    case Family::Index:
      // Scripts count from one and the callee from zero: 1 is passed as 0, and 0 as -1, since no
      // range is checked here.
      out.Load(type, v->to_int() - 1);
      break;
    case Family::Bool:
      out.Load(type, v->to_bool() ? 1 : 0);
      break;
    case Family::CBool:
      out.Load(type, v->to_bool());
      break;
    case Family::Float:
      out.Load(type, v->to_float());
      break;
    case Family::Angle:
      // Scripts give degrees, the callee gets radians: 180 is passed as about 3.14159.
      out.Load(type, v->to_float() * kDegToRad);
      break;
    case Family::Percent:
      // Scripts give percent, the callee gets a fraction: 25 is passed as 0.25.
      out.Load(type, v->to_float() / 100.0f);
      break;
    case Family::Time:
      out.Load(type, static_cast<int>(v->to_timevalue()));
      break;
    case Family::Point3:
      out.Load(type, v->to_point3());
      break;
    case Family::Matrix3:
      out.Load(type, v->to_matrix3());
      break;
    case Family::Interval:
      out.Load(type, v->to_interval());
      break;
    case Family::Bits:
      out.Load(type, v->to_bitarray());
      break;
    case Family::String:
    case Family::Name:
      if (is_undefined(v)) return FPValue::Null(type);
      // Checked before to_string so that other kinds of value are refused with the expected type
      // named.
      if (!is_string(v) && !is_name(v)) throw ConversionError(v, ParamTypeName(type).c_str());
      out.Load(type, v->to_string());
      break;
    case Family::Node:
      if (is_undefined(v)) return FPValue::Null(type);
      if (!is_node(v)) throw ConversionError(v, L"node");
      out.Load(type, v->to_node());
      break;
    case Family::Value:
      // The value is passed on unconverted; the cast is there because FPValue holds a non-const
      // pointer.
      out.Load(type, const_cast<Value*>(v));
      break;
    case Family::Unsupported:
      throw ConversionError(v, ParamTypeName(type).c_str());
  }
  return out;
}

Value* FPValueToValue(const FPValue& v) {
  const ParamType2 type = v.type;
  // Void is tested before null, so a function without a result gives ok rather than undefined.
  if (fp_base_type(type) == TYPE_VOID) return &ok;
  if (v.IsNull()) return &undefined;
  if (!fp_is_tab(type)) return scalar_to_value(v, type);
  const ParamType2 base = fp_base_type(type);
  auto* array = new Array;
  FPValue& tab = const_cast<FPValue&>(v);  // the tab accessors hand out pointers; nothing is changed
  // Wraps each raw element in the base type so that scalar_to_value applies the usual unit
  // changes: an index tab holding 0 and 2 becomes an array of 1 and 3.
  FPValue item;
  switch (family_of(base)) {
    case Family::Int:
    case Family::Index:
    case Family::Bool:
    case Family::CBool:
    case Family::Time:
      for (int i = 0; i < tab.IntTab()->Count(); ++i) {
        item.Load(base, (*tab.IntTab())[i]);
        array->append(scalar_to_value(item, base));
      }
      break;
    case Family::Float:
    case Family::Angle:
    case Family::Percent:
      for (int i = 0; i < tab.FloatTab()->Count(); ++i) {
        item.Load(base, (*tab.FloatTab())[i]);
        array->append(scalar_to_value(item, base));
      }
      break;
    case Family::Point3:
      // Points and nodes have no unit to change, so their script values are made directly.
      for (int i = 0; i < tab.P3Tab()->Count(); ++i) array->append(new Point3Value((*tab.P3Tab())[i]));
      break;
    case Family::Node:
      for (int i = 0; i < tab.NodeTab()->Count(); ++i) array->append(MAXNode::intern((*tab.NodeTab())[i]));
      break;
    default:
      break;
  }
  return array;
}

// Returns one entry per declared parameter, in declaration order and with omitted keywords filled
// in, so the callee can rely on fixed positions whatever the order of the script's keywords.
FPParams BuildParams(const FPInterfaceDesc& desc, const FPFunctionDef& fn, const std::vector<Value*>& args,
                     const std::vector<FPKeywordArg>& keywords) {
  // The count must match exactly, since positional parameters take neither defaults nor nulls. The
  // loop below also relies on this when it indexes args without a bounds check.
  const int wanted = fn.PositionalCount();
  if (static_cast<int>(args.size()) != wanted)
    throw ArgCountError(function_label(desc, fn), wanted, static_cast<int>(args.size()));
  // All keywords are checked before anything is converted. Naming a positional parameter as a
  // keyword is refused in the same way as an unknown name.
  for (const FPKeywordArg& k : keywords) {
    const FPParamDef* p = fn.FindParam(k.name.c_str());
    if (!p || !p->IsKeyword())
      throw RuntimeError((L"Unknown keyword argument '" + k.name + L"' of " + function_label(desc, fn)).c_str());
  }
  FPParams params;
  size_t next_positional = 0;
  for (const FPParamDef& p : fn.params) {
    if (!p.IsKeyword()) {
      params.params.push_back(convert_argument(args[next_positional++], p, desc, fn));
      continue;
    }
    // A keyword given by the script wins over the declared default, and without either the callee
    // gets a null of the parameter's type. A default is passed as stored, with no unit conversion.
    const FPKeywordArg* given = nullptr;
    for (const FPKeywordArg& k : keywords)
      if (ScriptNameEquals(k.name, p.internal_name)) given = &k;  // the last one given wins, as in scripts
    if (given)
      params.params.push_back(convert_argument(given->value, p, desc, fn));
    else if (p.has_default)
      params.params.push_back(p.default_value);
    else
      params.params.push_back(FPValue::Null(p.type));
  }
  return params;
}

namespace {

// The label is used only in error messages. The declared result_type decides whether a result is
// expected, while the conversion follows the type the callee actually loaded into result.
Value* dispatch(FPInterface& iface, FunctionID id, const std::wstring& label, TimeValue t, FPParams& params,
                ParamType2 result_type) {
  FPValue result;
  const FPStatus status = iface._dispatch_fn(id, t, result, &params);
  // Each failing status becomes a script error, so the code below runs only on FPS_OK.
  if (status == FPS_NO_SUCH_FUNCTION)
    throw RuntimeError((label + L" is not implemented (function id " + std::to_wstring(id) + L")").c_str());
  if (status == FPS_ACTION_DISABLED) throw RuntimeError((label + L" is disabled").c_str());
  if (status != FPS_OK) throw RuntimeError((label + L" failed").c_str());
  // A function declared void gives ok even if the callee loaded something.
  if (fp_base_type(result_type) == TYPE_VOID) return &ok;
  if (fp_base_type(result.type) == TYPE_VOID) return &undefined;  // nothing loaded
  return FPValueToValue(result);
}

// Turns a missing descriptor into a script error, which lets the callers use the reference without
// a null check.
FPInterfaceDesc& desc_of(FPInterface& iface) {
  FPInterfaceDesc* desc = iface.GetDesc();
  if (!desc) throw RuntimeError(L"Interface without a descriptor");
  return *desc;
}

}  // namespace

Value* CallFunction(FPInterface& iface, const FPFunctionDef& fn, TimeValue t, const std::vector<Value*>& args,
                    const std::vector<FPKeywordArg>& keywords) {
  FPInterfaceDesc& desc = desc_of(iface);
  // Conversion finishes before the dispatch, so a bad argument throws without the function having
  // run.
  FPParams params = BuildParams(desc, fn, args, keywords);
  return dispatch(iface, fn.ID, function_label(desc, fn), t, params, fn.result_type);
}

// Looks the name up in the descriptor and hands over to the overload above. An unknown name is
// reported as an unknown property of the interface.
Value* CallFunction(FPInterface& iface, const std::wstring& name, TimeValue t, const std::vector<Value*>& args,
                    const std::vector<FPKeywordArg>& keywords) {
  FPInterfaceDesc& desc = desc_of(iface);
  const FPFunctionDef* fn = desc.FindFunction(name.c_str());
  if (!fn) throw UnknownPropertyError(name, InterfaceLabel(desc));
  return CallFunction(iface, *fn, t, args, keywords);
}

// A getter is dispatched as a function without parameters whose result type is the property's
// type.
Value* GetProperty(FPInterface& iface, const FPPropertyDef& prop, TimeValue t) {
  FPInterfaceDesc& desc = desc_of(iface);
  FPParams none;
  return dispatch(iface, prop.getter_ID, desc.internal_name + L"." + prop.internal_name, t, none, prop.prop_type);
}

void SetProperty(FPInterface& iface, const FPPropertyDef& prop, TimeValue t, const Value* v) {
  FPInterfaceDesc& desc = desc_of(iface);
  const std::wstring label = desc.internal_name + L"." + prop.internal_name;
  // Tested before the conversion, so a read-only property is reported as such even when the value
  // has the wrong type.
  if (prop.setter_ID == FP_NO_FUNCTION) throw RuntimeError((L"Cannot set read-only property " + label).c_str());
  FPParams params;
  try {
    // The setter receives the new value as its single parameter, converted by the same rules as a
    // function argument.
    params.params.push_back(ValueToFPValue(v, prop.prop_type));
  } catch (ConversionError& e) {
    e.SetContext(L"property " + label);
    throw;
  }
  // Passing TYPE_VOID makes dispatch ignore anything the setter loads, while a failing status
  // still throws.
  dispatch(iface, prop.setter_ID, label, t, params, TYPE_VOID);
}

}  // namespace host
