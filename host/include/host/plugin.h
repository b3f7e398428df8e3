#pragma once
// Plug-in modules and their loading. A module is a shared object with the
// host's plug-in suffix that exports, with C linkage, DllMain (its start step,
// called with the module's handle before anything else), LibDescription,
// LibNumberClasses, LibClassDesc and LibVersion, and optionally
// LibInitialize, LibShutdown and, for a module without classes, LibInit. The
// loader opens modules with RTLD_NOW | RTLD_LOCAL and never closes them
// (worker threads may outlive a call). A module that lacks an entry point is
// refused with a message naming it; what it registered while starting is
// undone, and the other modules still load.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/classdesc.h"
#include "host/strings.h"
#include "host/win.h"

// Marks an entry point of a plug-in module (modules are built with hidden
// visibility).
#define QV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

using LibDescriptionProc = const MCHAR* (*)();
using LibNumberClassesProc = int (*)();
using LibClassDescProc = ClassDesc* (*)(int);
using LibVersionProc = ULONG (*)();
using LibInitializeProc = int (*)();
using LibShutdownProc = int (*)();
using LibInitProc = void (*)();
using DllMainProc = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Global utility plug-ins, started by the loader.
inline constexpr DWORD GUPRESULT_KEEP = 0x00;
inline constexpr DWORD GUPRESULT_NOKEEP = 0x01;
inline constexpr DWORD GUPRESULT_ABORT = 0x03;

class GUP : public Animatable {
 public:
  GUP();
  ~GUP() override;
  virtual DWORD Start() = 0;
  virtual void Stop() = 0;
  virtual DWORD_PTR Control(DWORD parameter);
  // What the utility keeps with a scene; nothing by default.
  virtual IOResult Save(ISave* isave);
  virtual IOResult Load(ILoad* iload);
};

// A library by path, as the platform loads one that is not a plug-in: no
// entry point is called and nothing is registered; opened with RTLD_NOW |
// RTLD_LOCAL and never closed. The same file again gives the same handle;
// null when it cannot be opened.
HMODULE LoadLibraryW(const wchar_t* path);
using FARPROC = INT_PTR (*)();
// The module's own export of that name (not one of the libraries it links);
// null when it has none.
FARPROC GetProcAddress(HMODULE module, const char* name);

namespace host {

struct StringEntry {
  UINT id;
  const wchar_t* text;
};

// A module's string table. Declared at namespace scope in the module, it
// joins the module that is being loaded (the program's own module when none
// is). Texts keep stable storage for the life of the process.
class StringTableRegistrar {
 public:
  StringTableRegistrar(std::initializer_list<StringEntry> entries);
};
void RegisterStringTable(HINSTANCE module, std::initializer_list<StringEntry> entries);
// The text of id in module's table, or null.
const wchar_t* ModuleString(HINSTANCE module, UINT id);
// The program's own module (what GetModuleHandle(nullptr) gives).
HINSTANCE ProcessModule();
// The module whose start runs now, or the program's own module.
HINSTANCE LoadingModule();
// Something a starting module registered that must go if it is refused.
void AddModuleRegistration(HINSTANCE module, std::function<void()> undo);

struct LoadResult {
  bool ok = false;
  std::wstring path;
  std::wstring message;  // why it was refused, or what was loaded
  HINSTANCE module = nullptr;
};

struct ModuleInfo {
  std::wstring path;
  HINSTANCE module = nullptr;
  std::wstring description;
  ULONG version = 0;
  int num_classes = 0;
};

LoadResult LoadPlugin(const std::wstring& path);
// Every file with a plug-in suffix (.dlm .dlo .dlu .dlx .gup .dle) in dir,
// in name order. A folder that can be read becomes the plug-in folder.
std::vector<LoadResult> LoadPluginDirectory(const std::wstring& dir);
// The host program's own plug-in folder: the absolute path of the folder
// LoadPluginDirectory read last (for qvhost ../plugins beside the program,
// or its --plugins folder); empty while none was read.
std::wstring PluginFolder();
std::vector<ModuleInfo> LoadedModules();
// One line per loaded module: file, description, version (shown, not
// checked) and number of classes.
std::wstring DescribeModules();
// The global utilities that asked to stay, in load order; stopped and gone
// after shutdown.
std::vector<GUP*> RunningUtilities();
// Runs before LibShutdown (the headless host drops its scripts there).
void AddShutdownStep(std::function<void()> step);
// Shutdown: the scene, the registered steps, the global utilities' Stop, then
// every module's LibShutdown in reverse load order. Runs once.
void ShutdownPlugins();

}  // namespace host
