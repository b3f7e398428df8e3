#pragma once
// Calling published functions the way the script engine does: script values
// in, converted to each parameter's kind (keywords by name, defaults for the
// keywords not given), the call dispatched by id, and the result turned back
// into a script value. Conversion errors name the argument; a function id
// the interface does not answer is a runtime error.
#include <string>
#include <vector>

#include "host/fp_interface.h"
#include "host/mxs_value.h"

namespace host {

struct FPKeywordArg {
  std::wstring name;
  Value* value = nullptr;
};

// A script value as an argument of the given kind. Throws ConversionError.
FPValue ValueToFPValue(const Value* v, ParamType2 type);
// A result as a script value; heap values are made for it. A void result
// gives ok, an empty one undefined.
Value* FPValueToValue(const FPValue& v);

// The parameters of one call, checked and converted. Throws ArgCountError,
// ConversionError (naming the argument) and UnknownPropertyError (a keyword
// the function does not have).
FPParams BuildParams(const FPInterfaceDesc& desc, const FPFunctionDef& fn, const std::vector<Value*>& args,
                     const std::vector<FPKeywordArg>& keywords);

Value* CallFunction(FPInterface& iface, const FPFunctionDef& fn, TimeValue t, const std::vector<Value*>& args,
                    const std::vector<FPKeywordArg>& keywords = {});
// By script name, without regard to case; UnknownPropertyError for a name the
// interface does not publish.
Value* CallFunction(FPInterface& iface, const std::wstring& name, TimeValue t, const std::vector<Value*>& args,
                    const std::vector<FPKeywordArg>& keywords = {});

Value* GetProperty(FPInterface& iface, const FPPropertyDef& prop, TimeValue t);
// RuntimeError for a read-only property.
void SetProperty(FPInterface& iface, const FPPropertyDef& prop, TimeValue t, const Value* v);

// The script's name for a kind ("Integer", "Point3", "Array of Point3", ...).
std::wstring ParamTypeName(ParamType2 type);
// "<Interface:name>".
std::wstring InterfaceLabel(const FPInterfaceDesc& desc);

}  // namespace host
