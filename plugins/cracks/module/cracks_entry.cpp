// The plug-in file's entry points.
#include "host/plugin.h"
#include "host/win.h"
#include "modifier/cracks_classdesc.h"
#include "modifier/cracks_dialogs.h"
#include "modifier/cracks_strings.h"

// The common controls are initialised once, on the first call whatever its reason. At process
// attach the module handle is stored so that string lookups work and the dialog templates are
// registered under it; thread notifications are then turned off, as nothing here handles them.
QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  static bool controlsReady = false;
  if (!controlsReady) {
    controlsReady = true;
    InitCommonControls();
  }
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    QVCracks::SetCracksModule(module);
    QVCracks::RegisterCracksDialogs(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return QVCracks::GetString(QVCracks::IDS_LIB_DESCRIPTION); }
// Must agree with LibClassDesc, which answers index 0 only.
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? QVCracks::GetCracksModDesc() : nullptr; }
// The host SDK version this build was made for (the 2026 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
