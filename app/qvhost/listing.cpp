/*
 * Prints the host's contents as indented text in a fixed order: modules, classes, interfaces and,
 * if there were any, the modules that failed to load. PrintListing walks the host's registries and
 * hands each interface to print_interface, which writes a heading line and then one line per
 * function and property. The small helpers above it only build strings; all output goes through
 * Write and WriteWide, so it stays in order with host messages.
 */
#include "listing.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/classdesc.h"
#include "host/fp_call.h"
#include "host/fp_interface.h"
#include "output.h"

namespace qvhost {
namespace {

// Pads to eight digits, so 26 gives 0x0000001a. That is ten characters and a terminator, within
// the buffer of 16.
std::wstring hex(std::uint32_t v) {
  wchar_t buf[16];
  std::swprintf(buf, 16, L"0x%08x", v);
  return buf;
}

std::wstring id_text(const Interface_ID& id) { return L"(" + hex(id.PartA()) + L", " + hex(id.PartB()) + L")"; }

// Mixin is tested first, so a description that answers yes to both tests is listed as mixin.
std::wstring kind_text(const FPInterfaceDesc& d) {
  if (d.IsMixin()) return L"mixin";
  if (d.IsCore()) return L"core";
  return L"static";
}

// Parameters of types T and U, x plain and y a keyword without a default, give name(x: T, y: U =
// null) -> R.
std::wstring signature(const FPFunctionDef& f) {
  std::wstring s = f.internal_name + L"(";
  bool first = true;
  for (const FPParamDef& p : f.params) {
    if (!first) s += L", ";
    first = false;
    s += p.internal_name + L": " + host::ParamTypeName(p.type);
    if (fp_is_by_ref(p.type)) s += L"&";
    // A keyword's default is turned into a host value just to print it; print_interface has a
    // ValueScope open around this.
    if (p.IsKeyword()) s += p.has_default ? L" = " + host::FPValueToValue(p.default_value)->Print() : L" = null";
  }
  return s + L") -> " + host::ParamTypeName(f.result_type);
}

void print_interface(const FPInterfaceDesc& d) {
  host::ValueScope scope;
  WriteWide(L"  " + d.internal_name + L" " + id_text(d.ID) + L" " + kind_text(d) + L"\n");
  for (const FPFunctionDef& f : d.functions) WriteWide(L"    " + std::to_wstring(f.ID) + L" " + signature(f) + L"\n");
  // A property is listed under its getter's number, and counts as read-only when its setter is
  // FP_NO_FUNCTION.
  for (const FPPropertyDef& p : d.props)
    WriteWide(L"    " + std::to_wstring(p.getter_ID) + L" ." + p.internal_name + L": " + host::ParamTypeName(p.prop_type) +
              (p.setter_ID == FP_NO_FUNCTION ? L" (read-only)" : L"") + L"\n");
}

}  // namespace

void PrintListing(const std::vector<host::LoadResult>& failures) {
  Write("Modules:\n");
  for (const host::ModuleInfo& m : host::LoadedModules()) {
    const std::wstring file = std::filesystem::path(m.path).filename().wstring();
    WriteWide(L"  " + file + L" \"" + m.description + L"\" version " + hex(m.version) + L", " +
              std::to_wstring(m.num_classes) + L" classes\n");
  }
  Write("Classes:\n");
  for (ClassDesc* cd : host::ClassDescs()) {
    // Each of the three names may be null, and appending a null pointer to a wstring is undefined,
    // hence the fallbacks.
    const MCHAR* internal = cd->InternalName();
    const Class_ID id = cd->ClassID();
    WriteWide(L"  \"" + std::wstring(cd->ClassName() ? cd->ClassName() : L"") + L"\" internal " +
              (internal ? internal : L"-") + L", category \"" + (cd->Category() ? cd->Category() : L"") +
              L"\", class id (" + hex(id.PartA()) + L", " + hex(id.PartB()) + L"), super class " +
              hex(cd->SuperClassID()) + L"\n");
  }
  Write("Interfaces:\n");
  for (const FPInterfaceDesc* d : host::RegisteredInterfaces()) print_interface(*d);
  if (!failures.empty()) {
    Write("Not loaded:\n");
    for (const host::LoadResult& f : failures) WriteWide(L"  " + f.message + L"\n");
  }
}

}  // namespace qvhost
