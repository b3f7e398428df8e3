// Test plug-in module with one modifier class and a string table; it logs
// its entry points to the listener so that tests can see their order.
#include "host/listener.h"
#include "host/modifier.h"
#include "host/plugin.h"

namespace {

// Offers the host a modifier that changes nothing, through one static class descriptor. DllMain
// stores the module handle on attach, and GetString needs that handle to load the names that the
// descriptor and LibDescription return, so attach has to come first. LibClassDesc hands out the
// descriptor, whose Create makes a new modifier on each call.
HINSTANCE g_module = nullptr;
wchar_t g_buf[256];

host::StringTableRegistrar g_strings({{1, L"Test Module A"}, {2, L"Tests"}, {3, L"Module A Modifier"}});

// Results share g_buf, so a pointer is good only until the next call: after ClassName() then
// Category(), both pointers read "Tests". Null before attach or when the load fails.
const wchar_t* GetString(UINT id) {
  if (!g_module) return nullptr;
  return LoadString(g_module, id, g_buf, 256) ? g_buf : nullptr;
}

void log(const wchar_t* what) {
  the_listener->edit_stream->puts(L"A:");
  the_listener->edit_stream->puts(what);
  the_listener->edit_stream->putch(L'\n');
}

class ModuleAModifier : public Modifier {
 public:
  Class_ID ClassID() override { return Class_ID(0x7e570a01, 1); }
  void GetClassName(MSTR& s, bool) const override { s = L"Module A Modifier"; }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
};

class ModuleADesc : public ClassDesc2 {
 public:
  int IsPublic() override { return TRUE; }
  // The void* carries the Animatable base address, so the receiver must cast back to that type.
  void* Create(BOOL) override { return static_cast<Animatable*>(new ModuleAModifier); }
  const MCHAR* ClassName() override { return GetString(3); }
  const MCHAR* NonLocalizedClassName() override { return L"Module A Modifier"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  // Must stay equal to ModuleAModifier::ClassID().
  Class_ID ClassID() override { return Class_ID(0x7e570a01, 1); }
  const MCHAR* Category() override { return GetString(2); }
  const MCHAR* InternalName() override { return L"ModuleAModifier"; }
  HINSTANCE HInstance() override { return g_module; }
};

ModuleADesc g_desc;

}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = h;
    DisableThreadLibraryCalls(h);
    log(L"DllMain");
  }
  return TRUE;
}
QV_PLUGIN_EXPORT const MCHAR* LibDescription() {
  log(L"LibDescription");
  return GetString(1);
}
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &g_desc : nullptr; }
QV_PLUGIN_EXPORT ULONG LibVersion() {
  log(L"LibVersion");
  return 0x69784200;
}
QV_PLUGIN_EXPORT int LibInitialize() {
  log(L"LibInitialize");
  return TRUE;
}
QV_PLUGIN_EXPORT int LibShutdown() {
  log(L"LibShutdown");
  return TRUE;
}
