#pragma once
// Loading the plug-in modules of a folder: each module is opened, started
// (DllMain, then LibInitialize or LibInit) and kept loaded for the life of
// the process. A module that cannot be opened or started is reported by
// name and the others still load.
#include <cstdint>
#include <string>
#include <vector>

class ClassDesc;
class FPInterfaceDesc;

namespace qvhost {

struct LoadedModule {
  std::string file;  // file name within the folder
  void* handle = nullptr;
  std::wstring description;
  std::uint32_t version = 0;
  int class_count = 0;
  std::vector<ClassDesc*> classes;
  std::vector<FPInterfaceDesc*> interfaces;  // registered while it loaded
};

struct LoadFailure {
  std::string file;
  std::string reason;
};

struct PluginFolder {
  std::vector<LoadedModule> modules;
  std::vector<LoadFailure> failures;
};

// The modules with the host's plug-in suffixes (.dlm .dlo .dlu .dlx .gup), in
// file-name order. A missing folder is a failure of its own.
PluginFolder LoadPluginFolder(const std::string& folder);

// Calls LibShutdown of every module that exports it, in reverse load order.
void ShutdownModules(const PluginFolder& folder);

}  // namespace qvhost
