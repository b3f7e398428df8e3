/*
 * Opens the plug-in modules of a folder in sorted order, starts each one, then asks it for its
 * description, version and classes and registers those classes with the host. A module that fails
 * to open or start goes to the failure list and the loop moves on. Shutdown later walks the
 * successfully loaded modules backwards through their kept handles.
 */
#include "plugin_folder.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "host/classdesc.h"
#include "host/fp_interface.h"

namespace qvhost {
namespace {

// Entry points as the modules export them (C linkage). The module handle is
// passed where the host passes its instance handle.
using DllMainFn = int (*)(void*, std::uint32_t, void*);
using DescriptionFn = const wchar_t* (*)();
using VersionFn = std::uint32_t (*)();
using CountFn = int (*)();
using ClassDescFn = ClassDesc* (*)(int);
using InitFn = int (*)();
constexpr std::uint32_t kProcessAttach = 1;

// The match is exact and case-sensitive, so "a.dlm" passes and "a.DLM" does not.
bool is_plugin_file(const std::filesystem::path& p) {
  static const char* const kSuffixes[] = {".dlm", ".dlo", ".dlu", ".dlx", ".gup"};
  const std::string ext = p.extension().string();
  return std::any_of(std::begin(kSuffixes), std::end(kSuffixes), [&](const char* s) { return ext == s; });
}

// Gives null when the module does not export the name, which callers test for; Fn must match the
// real signature, as the cast checks nothing.
template <class Fn>
Fn entry(void* handle, const char* name) {
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

PluginFolder LoadPluginFolder(const std::string& folder) {
  PluginFolder out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file() && is_plugin_file(e.path())) files.push_back(e.path());
  if (ec) {
    out.failures.push_back({folder, "cannot read the plug-in folder: " + ec.message()});
    return out;
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    const std::string file = path.filename().string();
    // Drops any earlier loader error, so text read after a failed dlopen belongs to this file.
    dlerror();
    // Must be counted before dlopen, since a module's static constructors run there and may
    // already register interfaces. With 12 before and 15 after, entries 12 to 14 are credited to
    // this module.
    const size_t interfaces_before = host::RegisteredInterfaces().size();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      out.failures.push_back({file, why ? why : "cannot be opened"});
      continue;
    }
    // Modules are never unloaded: their worker threads may outlive a call.
    if (auto dll_main = entry<DllMainFn>(handle, "DllMain"); dll_main && !dll_main(handle, kProcessAttach, nullptr)) {
      out.failures.push_back({file, "its start step (DllMain) failed"});
      continue;
    }
    InitFn init = entry<InitFn>(handle, "LibInitialize");
    // The second name is tried only when the first is not exported; a module with neither counts
    // as started.
    if (!init) init = entry<InitFn>(handle, "LibInit");
    if (init && !init()) {
      out.failures.push_back({file, "its initialisation (LibInitialize) failed"});
      continue;
    }
    LoadedModule m;
    m.file = file;
    m.handle = handle;
    if (auto d = entry<DescriptionFn>(handle, "LibDescription")) {
      const wchar_t* text = d();
      m.description = text ? text : L"";
    }
    if (auto v = entry<VersionFn>(handle, "LibVersion")) m.version = v();
    if (auto c = entry<CountFn>(handle, "LibNumberClasses")) m.class_count = c();
    if (auto classes = entry<ClassDescFn>(handle, "LibClassDesc")) {
      // Without LibNumberClasses the count stays 0 and no class is requested; null descriptors are
      // skipped.
      for (int i = 0; i < m.class_count; ++i)
        if (ClassDesc* cd = classes(i)) {
          host::RegisterClassDesc(cd, reinterpret_cast<HINSTANCE>(handle));
          m.classes.push_back(cd);
        }
    }
    const auto& all = host::RegisteredInterfaces();
    for (size_t i = interfaces_before; i < all.size(); ++i) m.interfaces.push_back(all[i]);
    out.modules.push_back(std::move(m));
  }
  return out;
}

void ShutdownModules(const PluginFolder& folder) {
  // Modules that failed to start are not in this list, so their LibShutdown is not called.
  for (auto it = folder.modules.rbegin(); it != folder.modules.rend(); ++it)
    if (auto shutdown = entry<InitFn>(it->handle, "LibShutdown")) shutdown();
}

}  // namespace qvhost
