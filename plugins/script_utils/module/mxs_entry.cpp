// The plug-in file's entry points. Loading it builds the interfaces Geometry
// and Utils; the host then starts the one global utility, which stays.
#include "host/plugin.h"
#include "host/win.h"
#include "interfaces/mxs_classdesc.h"
#include "interfaces/mxs_interfaces.h"
#include "interfaces/mxs_strings.h"

namespace {

[[maybe_unused]] FPInterfaceDesc& g_geometry = Kzt::Max::GeometryInterface();
[[maybe_unused]] FPInterfaceDesc& g_utils = Kzt::Max::UtilsInterface();

}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    Kzt::Max::SetMxsModule(module);
    DisableThreadLibraryCalls(module);
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return Kzt::Max::GetString(Kzt::Max::IDS_LIB_DESCRIPTION); }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return GetQVMxsDesc(); }
// The host SDK version this build was made for (the 2025 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x69784200; }
QV_PLUGIN_EXPORT int LibInitialize() { return TRUE; }
QV_PLUGIN_EXPORT int LibShutdown() { return TRUE; }
