// The plug-in file's entry points.
#include "host/plugin.h"
#include "host/win.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_dialogs.h"
#include "modifier/clusters_strings.h"

// The common controls are initialised on the first call, whatever its reason. On process attach
// the handle goes to the string table before the dialogs are registered.
QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  static bool controlsReady = false;
  if (!controlsReady) {
    controlsReady = true;
    InitCommonControls();
  }
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    Kzt::Max::SetClustersModule(module);
    Kzt::Max::RegisterClustersDialogs(module);
    // Thread attach and detach would do no work here, so those calls are switched off.
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return Kzt::Max::GetString(Kzt::Max::IDS_LIB_DESCRIPTION); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
// The index is ignored because LibNumberClasses reports a single class.
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return Kzt::Max::GetQVClustersModDesc(); }
// The host SDK version this build was made for (the 2024 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x65904000; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
