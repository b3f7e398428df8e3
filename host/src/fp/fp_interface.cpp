/*
 * Keeps the process-wide list of interface descriptors and builds the function, property and
 * parameter tables they carry. A descriptor enters the list in its constructor and leaves it in
 * its destructor; the global lookups walk that list in registration order. The builder calls
 * refuse duplicate names by throwing std::logic_error, while a lookup for one item that finds
 * nothing returns null. Names are compared without regard to case through ScriptNameEquals(), so
 * two functions of one interface cannot differ in case alone.
 */
#include "host/fp_interface.h"

#include <algorithm>
#include <cwctype>
#include <stdexcept>

#include "host/classdesc.h"
#include "host/plugin.h"
#include "host/strings.h"

namespace {

// Built on first use, so a descriptor constructed during static initialisation elsewhere finds the
// list ready.
std::vector<FPInterfaceDesc*>& registry() {
  static std::vector<FPInterfaceDesc*>* r = new std::vector<FPInterfaceDesc*>;  // plug-in statics outlive ours
  return *r;
}

[[noreturn]] void descriptor_fault(const FPInterfaceDesc& desc, const std::wstring& what) {
  throw std::logic_error("interface " + host::wide_to_utf8(desc.internal_name) + ": " +
                         host::wide_to_utf8(what));
}

}  // namespace

BaseInterface::~BaseInterface() = default;
Interface_ID BaseInterface::GetID() { return Interface_ID(0, 0); }
BaseInterface* BaseInterface::GetInterface(Interface_ID id) { return id == GetID() ? this : nullptr; }

FPInterface::~FPInterface() = default;
Interface_ID FPInterface::GetID() {
  FPInterfaceDesc* d = GetDesc();
  return d ? d->ID : Interface_ID(0, 0);
}
FPStatus FPInterface::_dispatch_fn(FunctionID, TimeValue, FPValue&, FPParams*) { return FPS_NO_SUCH_FUNCTION; }

FPMixinInterface::~FPMixinInterface() = default;
// Matches on the descriptor alone, so a mixin without one answers null to every id, (0, 0)
// included. The BaseInterface version compares with GetID() instead, which yields (0, 0) when
// there is no descriptor.
BaseInterface* FPMixinInterface::GetInterface(Interface_ID id) {
  FPInterfaceDesc* d = GetDesc();
  return d && d->ID == id ? this : nullptr;
}

FPFunctionDef& FPFunctionDef::Param(const wchar_t* name, ParamType2 type, int param_flags) {
  // Positional parameters have to come first: once a keyword is declared, a call without
  // FPP_KEYARG throws before anything is added.
  if (KeywordCount() > 0 && !(param_flags & FPP_KEYARG))
    throw std::logic_error("positional parameter after keyword parameters in " +
                           host::wide_to_utf8(internal_name));
  if (FindParam(name))
    throw std::logic_error("parameter named twice in " + host::wide_to_utf8(internal_name));
  FPParamDef p;
  p.internal_name = name;
  p.type = type;
  p.flags = param_flags;
  params.push_back(std::move(p));
  return *this;
}

FPFunctionDef& FPFunctionDef::Keyword(const wchar_t* name, ParamType2 type, const FPValue& default_value) {
  Param(name, type, FPP_IN_PARAM | FPP_KEYARG);
  params.back().has_default = true;
  params.back().default_value = default_value;
  // The default keeps its data but takes the declared type, so its tag agrees with the parameter
  // even if the caller loaded it as another kind.
  params.back().default_value.type = type;
  return *this;
}

FPFunctionDef& FPFunctionDef::Keyword(const wchar_t* name, ParamType2 type) {
  return Param(name, type, FPP_IN_PARAM | FPP_KEYARG);
}

FPFunctionDef& FPFunctionDef::Description(const wchar_t* text) {
  description = text ? text : L"";
  return *this;
}

int FPFunctionDef::PositionalCount() const {
  return static_cast<int>(std::count_if(params.begin(), params.end(), [](const FPParamDef& p) { return !p.IsKeyword(); }));
}

int FPFunctionDef::KeywordCount() const { return static_cast<int>(params.size()) - PositionalCount(); }

const FPParamDef* FPFunctionDef::FindParam(const wchar_t* name) const {
  for (const FPParamDef& p : params)
    if (host::ScriptNameEquals(p.internal_name, name)) return &p;
  return nullptr;
}

FPInterfaceDesc::FPInterfaceDesc(Interface_ID id, const wchar_t* name, int descr, ClassDesc* owner, int fl)
    : ID(id), internal_name(name ? name : L""), description(descr), cd(owner), flags(fl) {
  registry().push_back(this);
  if (cd) cd->AddInterface(this);
  // A module the loader refuses takes its interfaces with it.
  if (HINSTANCE module = host::LoadingModule(); module && module != host::ProcessModule())
    host::AddModuleRegistration(module, [this] {
      // Compares pointers only, so if the destructor has already removed this descriptor there is
      // simply nothing to erase.
      auto& r = registry();
      r.erase(std::remove(r.begin(), r.end(), this), r.end());
    });
}

FPInterfaceDesc::~FPInterfaceDesc() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

FPFunctionDef& FPInterfaceDesc::AppendFunction(FunctionID id, const wchar_t* name, ParamType2 result_type, int fl) {
  // The checks come before emplace_back, so a refused function leaves the table as it was.
  if (GetFunction(id)) descriptor_fault(*this, L"function id " + std::to_wstring(id) + L" appended twice");
  // Functions and properties share one set of names: after a function "Count", a property "count"
  // is refused too.
  if (!name || !*name || FindFunction(name) || FindProperty(name))
    descriptor_fault(*this, L"function name '" + std::wstring(name ? name : L"") + L"' empty or in use");
  FPFunctionDef& f = functions.emplace_back();
  f.ID = id;
  f.internal_name = name;
  f.result_type = result_type;
  f.flags = fl;
  return f;
}

FPPropertyDef& FPInterfaceDesc::AppendProperty(FunctionID getter_id, FunctionID setter_id, const wchar_t* name,
                                               ParamType2 type) {
  if (!name || !*name || FindFunction(name) || FindProperty(name))
    descriptor_fault(*this, L"property name '" + std::wstring(name ? name : L"") + L"' empty or in use");
  FPPropertyDef& p = props.emplace_back();
  p.getter_ID = getter_id;
  p.setter_ID = setter_id;
  p.internal_name = name;
  p.prop_type = type;
  return p;
}

const FPFunctionDef* FPInterfaceDesc::GetFunction(FunctionID id) const {
  for (const FPFunctionDef& f : functions)
    if (f.ID == id) return &f;
  return nullptr;
}

const FPFunctionDef* FPInterfaceDesc::FindFunction(const wchar_t* name) const {
  for (const FPFunctionDef& f : functions)
    if (host::ScriptNameEquals(f.internal_name, name)) return &f;
  return nullptr;
}

const FPPropertyDef* FPInterfaceDesc::FindProperty(const wchar_t* name) const {
  for (const FPPropertyDef& p : props)
    if (host::ScriptNameEquals(p.internal_name, name)) return &p;
  return nullptr;
}

FPStaticInterface::~FPStaticInterface() = default;

FPInterface* GetCOREInterface(Interface_ID id) {
  // For a core interface the descriptor is itself the object handed back; a descriptor with the
  // same id that is not core is passed over.
  for (FPInterfaceDesc* d : registry())
    if (d->ID == id && d->IsCore()) return d;
  return nullptr;
}

namespace host {

// A live view of the list: constructing or destroying a descriptor while iterating over it can
// invalidate the iterators.
const std::vector<FPInterfaceDesc*>& RegisteredInterfaces() { return registry(); }

FPInterfaceDesc* FindInterfaceDesc(Interface_ID id) {
  for (FPInterfaceDesc* d : registry())
    if (d->ID == id) return d;
  return nullptr;
}

FPInterfaceDesc* FindGlobalInterface(const wchar_t* name) {
  // A mixin with a matching name is skipped and the search goes on, so it cannot hide a global
  // interface registered later.
  for (FPInterfaceDesc* d : registry())
    if (!d->IsMixin() && ScriptNameEquals(d->internal_name, name)) return d;
  return nullptr;
}

std::vector<FPInterfaceDesc*> InterfacesOwnedBy(const ClassDesc* owner) {
  std::vector<FPInterfaceDesc*> out;
  // Without the owner test, a null owner would match every descriptor that has no class.
  for (FPInterfaceDesc* d : registry())
    if (owner && d->cd == owner) out.push_back(d);
  return out;
}

bool ScriptNameEquals(const std::wstring& a, const std::wstring& b) {
  // The size test must come first, because std::equal reads as many characters from b as a holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

}  // namespace host
