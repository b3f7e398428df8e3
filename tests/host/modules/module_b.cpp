// Test plug-in module without classes: it has LibInit instead.
#include "host/listener.h"
#include "host/plugin.h"

namespace {
// Reports zero classes, so LibInit's line to the listener is its visible effect. LibDescription
// needs the handle DllMain stores on attach.
HINSTANCE g_module = nullptr;
host::StringTableRegistrar g_strings({{1, L"Test Module B"}});
}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_module = h;
  return TRUE;
}
QV_PLUGIN_EXPORT const MCHAR* LibDescription() {
  const wchar_t* s = nullptr;
  // With size 0, LoadString stores a pointer to the string itself in s instead of copying text.
  LoadString(g_module, 1, reinterpret_cast<wchar_t*>(&s), 0);
  return s;
}
QV_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return nullptr; }
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6d604400; }
QV_PLUGIN_EXPORT void LibInit() { the_listener->edit_stream->puts(L"B:LibInit\n"); }
