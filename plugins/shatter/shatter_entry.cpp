// The plug-in file's entry points.
#include "host/win.h"
#include "shatter_classdesc.h"
#include "shatter_dialogs.h"
#include "shatter_strings.h"

#define QV_ENTRY extern "C" __attribute__((visibility("default")))

QV_ENTRY int DllMain(void* module, unsigned int reason, void*) {
  // Setup runs only when the library is loaded into the process; other reasons change nothing and
  // still report success.
  if (reason == DLL_PROCESS_ATTACH) {
    const auto instance = static_cast<HINSTANCE>(module);
    MaxSDK::Util::UseLanguagePackLocale(instance);
    SetShatterModule(instance);
    RegisterShatterDialogs(instance);
    RegisterShatterStrings(instance);
    // Nothing here is done per thread, so the thread notifications are switched off.
    DisableThreadLibraryCalls(instance);
  }
  return 1;
}

QV_ENTRY const MCHAR* LibDescription() { return ShatterString(1); }
QV_ENTRY int LibNumberClasses() { return 1; }
// Must agree with the count of 1 above: index 0 alone has a descriptor.
QV_ENTRY ClassDesc* LibClassDesc(int i) { return i == 0 ? GetQuarvexShatterDesc() : nullptr; }
// The host SDK version this build was made for.
QV_ENTRY unsigned int LibVersion() { return 0x69784200; }
