// The plug-in file's entry points. There is no LibInitialize or
// LibShutdown: the module has nothing to start or stop.
#include "host/plugin.h"
#include "host/win.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_dialogs.h"
#include "panel/rigid_strings.h"

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    SetRigidModule(module);
    RegisterRigidDialogs(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return GetRigidString(1); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 3; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return GetRigidClassDesc(i); }
// The host SDK version this build was made for (the 2026 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
