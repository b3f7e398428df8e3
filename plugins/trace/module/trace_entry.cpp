// The plug-in file's entry points.
#include "host/plugin.h"
#include "host/win.h"
#include "object/trace_classdesc.h"
#include "object/trace_dialogs.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // Runs once per process load, keeping the module handle before the dialogs are registered with
  // it. Thread notifications are then turned off, as this function handles none of them.
  if (reason == DLL_PROCESS_ATTACH) {
    SetTraceModule(module);
    RegisterTraceDialogs(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return GetString(IDS_LIB_DESCRIPTION); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
// Index 0 is the one class counted by LibNumberClasses; any other index gives null.
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? GetQVTraceObjDesc() : nullptr; }
// The host SDK version this build was made for (the 2026 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
