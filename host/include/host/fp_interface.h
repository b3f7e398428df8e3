#pragma once
// Function publishing: interface descriptors with their functions (ids,
// script names, typed parameters, keyword defaults) and properties, the
// interfaces that dispatch calls by function id, and the registry through
// which the host finds every published interface.
#include <deque>
#include <string>
#include <vector>

#include "host/ids.h"
#include "host/fp_types.h"
#include "host/fp_value.h"
#include "host/interval.h"

class ClassDesc;
class FPInterfaceDesc;

// Any interface an object hands out by id.
class BaseInterface {
 public:
  virtual ~BaseInterface();
  virtual Interface_ID GetID();
  virtual BaseInterface* GetInterface(Interface_ID id);
};

// An interface whose functions scripts call by id.
class FPInterface : public BaseInterface {
 public:
  ~FPInterface() override;
  virtual FPInterfaceDesc* GetDesc() = 0;
  Interface_ID GetID() override;

  // Runs function fid at time t; FPS_NO_SUCH_FUNCTION for an id the
  // interface does not implement. Plug-in errors propagate as exceptions.
  virtual FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p);
  FPStatus Invoke(FunctionID fid, TimeValue t, FPValue& result, FPParams* p = nullptr) {
    return _dispatch_fn(fid, t, result, p);
  }
};

// The interface an object mixes into itself; it answers its own id.
class FPMixinInterface : public FPInterface {
 public:
  ~FPMixinInterface() override;
  BaseInterface* GetInterface(Interface_ID id) override;
};

struct FPParamDef {
  std::wstring internal_name;
  int local_name = 0;  // string id, 0 for none
  ParamType2 type = TYPE_VOID;
  int flags = FPP_IN_PARAM;
  bool has_default = false;  // keyword parameters only; without it the argument arrives null
  FPValue default_value;

  bool IsKeyword() const { return (flags & FPP_KEYARG) != 0; }
};

class FPFunctionDef {
 public:
  FunctionID ID = FP_NO_FUNCTION;
  std::wstring internal_name;
  int local_name = 0;
  std::wstring description;
  ParamType2 result_type = TYPE_VOID;
  int flags = 0;
  std::vector<FPParamDef> params;

  // Builders, in parameter order; keyword parameters follow the positional ones.
  FPFunctionDef& Param(const wchar_t* name, ParamType2 type, int flags = FPP_IN_PARAM);
  FPFunctionDef& Keyword(const wchar_t* name, ParamType2 type, const FPValue& default_value);
  FPFunctionDef& Keyword(const wchar_t* name, ParamType2 type);  // no default: null
  FPFunctionDef& Description(const wchar_t* text);

  int PositionalCount() const;
  int KeywordCount() const;
  const FPParamDef* FindParam(const wchar_t* name) const;  // without regard to case
};

struct FPPropertyDef {
  FunctionID getter_ID = FP_NO_FUNCTION;
  FunctionID setter_ID = FP_NO_FUNCTION;  // FP_NO_FUNCTION for read-only
  std::wstring internal_name;
  ParamType2 prop_type = TYPE_VOID;
};

// The descriptor of an interface. Constructing it registers it with the host
// and with its owner class descriptor (ClassDesc::AddInterface); a descriptor is
// itself the interface of a static or core interface.
class FPInterfaceDesc : public FPInterface {
 public:
  FPInterfaceDesc(Interface_ID id, const wchar_t* internal_name, int description, ClassDesc* cd, int flags);
  ~FPInterfaceDesc() override;
  FPInterfaceDesc(const FPInterfaceDesc&) = delete;
  FPInterfaceDesc& operator=(const FPInterfaceDesc&) = delete;

  Interface_ID ID;
  std::wstring internal_name;
  int description = 0;
  ClassDesc* cd = nullptr;
  int flags = 0;
  // Kept in the order they were appended; references stay valid.
  std::deque<FPFunctionDef> functions;
  std::deque<FPPropertyDef> props;

  FPInterfaceDesc* GetDesc() override { return this; }
  Interface_ID GetID() override { return ID; }

  // Throws std::logic_error for an id or script name already in use.
  FPFunctionDef& AppendFunction(FunctionID id, const wchar_t* name, ParamType2 result_type, int flags = 0);
  FPPropertyDef& AppendProperty(FunctionID getter_id, FunctionID setter_id, const wchar_t* name, ParamType2 type);

  const FPFunctionDef* GetFunction(FunctionID id) const;
  const FPFunctionDef* FindFunction(const wchar_t* name) const;  // without regard to case
  const FPPropertyDef* FindProperty(const wchar_t* name) const;
  bool IsMixin() const { return (flags & FP_MIXIN) != 0; }
  bool IsCore() const { return (flags & FP_CORE) != 0; }
};

// A static interface: one instance, reached by name rather than on an object.
class FPStaticInterface : public FPInterfaceDesc {
 public:
  using FPInterfaceDesc::FPInterfaceDesc;
  ~FPStaticInterface() override;
};

// The core interface with this id, or null.
FPInterface* GetCOREInterface(Interface_ID id);

namespace host {

// Every registered descriptor, in registration order.
const std::vector<FPInterfaceDesc*>& RegisteredInterfaces();
FPInterfaceDesc* FindInterfaceDesc(Interface_ID id);
// A static or core interface by its script name, without regard to case.
FPInterfaceDesc* FindGlobalInterface(const wchar_t* name);
// The descriptors owned by a class descriptor, in registration order.
std::vector<FPInterfaceDesc*> InterfacesOwnedBy(const ClassDesc* cd);

// Case-insensitive comparison of script names.
bool ScriptNameEquals(const std::wstring& a, const std::wstring& b);

}  // namespace host
