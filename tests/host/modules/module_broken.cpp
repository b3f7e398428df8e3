// Test plug-in module that starts but lacks LibClassDesc and LibVersion: the
// loader must refuse it and drop its string table.
#include "host/plugin.h"

namespace {
host::StringTableRegistrar g_strings({{1, L"Broken Module"}});
HINSTANCE g_module = nullptr;
}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = h;
    host::AddModuleRegistration(h, [] { LoadString(nullptr, 0, nullptr, 0); });
  }
  return TRUE;
}
QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return L"Broken Module"; }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
// The module handle, for the test to ask about its string table.
QV_PLUGIN_EXPORT HINSTANCE BrokenModuleHandle() { return g_module; }
