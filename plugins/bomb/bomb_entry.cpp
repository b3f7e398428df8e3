// The plug-in file's entry points. There is no LibInitialize or
// LibShutdown: the host has nothing to start or stop in this module.
#include "bomb_classdesc.h"
#include "bomb_rollout.h"
#include "bomb_strings.h"
#include "host/plugin.h"
#include "host/win.h"

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  static bool controlsReady = false;
  if (!controlsReady) {
    controlsReady = true;
    InitCommonControls();
  }
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    SetBombModule(module);
    RegisterBombDialogs(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return GetString(1); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return GetQVBombObjDesc(); }
// The host SDK version this build was made for (the 2026 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
