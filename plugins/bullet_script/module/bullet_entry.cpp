// The plug-in file's entry points. It declares no classes: its one surface
// is the core interface qvbp, published by the static descriptor below.
#include "host/plugin.h"
#include "host/win.h"
#include "script/qvbp_interface.h"

namespace {

HINSTANCE gModule = nullptr;
Quarvex::QVBulletStaticInterface gQVBulletInterface;

}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    MaxSDK::Util::UseLanguagePackLocale(module);
    gModule = module;
  }
  return TRUE;
}

QV_PLUGIN_EXPORT const MCHAR* LibDescription() { return L"Interval Array Function"; }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
QV_PLUGIN_EXPORT ClassDesc* LibClassDesc(int) { return nullptr; }
// The host SDK version this build was made for (the 2026 SDK).
QV_PLUGIN_EXPORT ULONG LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT void LibInit() {}
