// The plug-in file's entry points.
#include "host/plugin.h"
#include "host/win.h"
#include "object/cache_classdesc.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_strings.h"

using QuarvexTools::GetQVCacheDesc;

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetCacheModule(module);
    QuarvexTools::RegisterCacheDialogs(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return loadString(1); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? GetQVCacheDesc() : nullptr; }
// The host SDK version this build was made for (the 2026 SDK: release 28000,
// interface 68, revision 0).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
