/*
 * Loads plug-ins from shared libraries, records what each one registered and shuts them down in
 * order. One process-wide registry holds a record per module plus one for the program itself.
 * LoadPlugin() marks a module as loading while its code starts, so that string tables registered
 * meanwhile belong to it, then checks its entry points, registers its classes and starts its
 * global utilities. The Windows-style functions at the end, such as LoadString() and
 * GetProcAddress(), work on the same registry.
 */
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "host/interface.h"
#include "host/plugin.h"

struct HINSTANCE__ {
  std::wstring path;
  void* dl = nullptr;
  // ModuleString() hands out pointers into these texts. A pointer lasts until its id is registered
  // again or the module's registrations are undone.
  std::map<UINT, std::unique_ptr<std::wstring>> strings;
  std::vector<std::function<void()>> undo;
  std::vector<ClassDesc*> classes;
  std::vector<GUP*> utilities;
  LibShutdownProc shutdown = nullptr;
  bool loaded = false;
  bool library = false;  // opened by LoadLibraryW, not a plug-in
  std::wstring description;
  ULONG version = 0;
};

GUP::GUP() = default;
GUP::~GUP() = default;
DWORD_PTR GUP::Control(DWORD) { return 0; }
IOResult GUP::Save(ISave*) { return IO_OK; }
IOResult GUP::Load(ILoad*) { return IO_OK; }

namespace host {

struct Modules {
  // Recursive because LoadPlugin() holds it while the module's initialisers run, and those call
  // RegisterStringTable(), which locks it again on the same thread.
  std::recursive_mutex lock;
  HINSTANCE__ process;
  std::vector<std::unique_ptr<HINSTANCE__>> modules;
  HINSTANCE loading = nullptr;
  std::vector<std::function<void()>> shutdown_steps;
  bool shut_down = false;
  std::wstring plugin_folder;
};

Modules& mods() {
  // Allocated once and not deleted, so code that runs during static destruction can still reach
  // the registry.
  static Modules* m = [] {
    auto* x = new Modules;
    x->process.path = L"";
    x->process.loaded = true;
    return x;
  }();
  return *m;
}

// Compares addresses without reading through h, so a stale or foreign handle can be tested. It
// takes no lock itself.
bool known(HINSTANCE h) {
  auto& m = mods();
  if (h == &m.process) return true;
  for (auto& p : m.modules)
    if (p.get() == h) return true;
  return false;
}

namespace {

// The file a symbol of the process lives in.
std::string file_of(const void* addr) {
  Dl_info info{};
  if (!dladdr(addr, &info) || !info.dli_fname) return {};
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : p.string();
}

// A symbol of the module itself, not one of the libraries it links.
void* own_symbol(void* dl, const std::string& module_file, const char* name) {
  // dlsym() also searches the libraries that the module depends on. The file that defines the
  // symbol is therefore compared with module_file, which must be a canonical path because
  // file_of() returns one.
  void* s = dlsym(dl, name);
  if (!s) return nullptr;
  return file_of(s) == module_file ? s : nullptr;
}

void undo_registrations(HINSTANCE h) {
  // Undone in reverse order, since a later registration may build on an earlier one.
  for (auto it = h->undo.rbegin(); it != h->undo.rend(); ++it) (*it)();
  h->undo.clear();
  for (ClassDesc* cd : h->classes) UnregisterClassDesc(cd);
  h->classes.clear();
  h->strings.clear();
}

}  // namespace

StringTableRegistrar::StringTableRegistrar(std::initializer_list<StringEntry> entries) {
  RegisterStringTable(LoadingModule(), entries);
}

void RegisterStringTable(HINSTANCE module, std::initializer_list<StringEntry> entries) {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  // An unknown handle falls back to the process, so its strings are kept there. ModuleString() is
  // stricter: it accepts null for the process but returns null for an unknown handle.
  if (!known(module)) module = &m.process;
  for (const auto& e : entries)
    module->strings[e.id] = std::make_unique<std::wstring>(e.text ? e.text : L"");
}

const wchar_t* ModuleString(HINSTANCE module, UINT id) {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  if (!module) module = &m.process;
  if (!known(module)) return nullptr;
  auto it = module->strings.find(id);
  return it == module->strings.end() ? nullptr : it->second->c_str();
}

HINSTANCE ProcessModule() { return &mods().process; }

HINSTANCE LoadingModule() {
  auto& m = mods();
  return m.loading ? m.loading : &m.process;
}

void AddModuleRegistration(HINSTANCE module, std::function<void()> undo) {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  if (!known(module) || module == &m.process || !undo) return;
  module->undo.push_back(std::move(undo));
}

// Runs under the lock from start to end. A refusal after the module's record is made undoes its
// registrations but leaves the record in the list with loaded false, so the same path can be tried
// again.
LoadResult LoadPlugin(const std::wstring& path) {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  LoadResult r;
  r.path = path;
  auto refuse = [&r](HINSTANCE h, const std::wstring& why) {
    if (h) undo_registrations(h);
    r.ok = false;
    r.message = r.path + L": refused: " + why;
    return r;
  };
  const std::string file = wide_to_utf8(path);
  std::error_code ec;
  const std::string canon = std::filesystem::weakly_canonical(file, ec).string();
  for (auto& p : m.modules)
    if (p->loaded && p->path == utf8_to_wide(canon)) return refuse(nullptr, L"it is loaded already");

  // The record joins the list before dlopen(), because known() must find it when static
  // initialisers register strings; otherwise they would go to the process.
  m.modules.push_back(std::make_unique<HINSTANCE__>());
  HINSTANCE h = m.modules.back().get();
  h->path = utf8_to_wide(canon.empty() ? file : canon);
  r.module = h;
  // Static initialisers of the module run inside dlopen and may register
  // string tables and descriptors: they join this module.
  m.loading = h;
  // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
  // the module's symbols from serving libraries loaded later.
  h->dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h->dl) {
    m.loading = nullptr;
    const char* e = dlerror();
    return refuse(h, L"it cannot be opened: " + utf8_to_wide(e ? e : "unknown error"));
  }
  auto sym = [&](const char* name) { return own_symbol(h->dl, canon.empty() ? file : canon, name); };
  if (auto start = reinterpret_cast<DllMainProc>(sym("DllMain"))) {
    if (!start(h, DLL_PROCESS_ATTACH, nullptr)) {
      m.loading = nullptr;
      return refuse(h, L"its start step (DllMain) failed");
    }
  }
  auto desc = reinterpret_cast<LibDescriptionProc>(sym("LibDescription"));
  auto num = reinterpret_cast<LibNumberClassesProc>(sym("LibNumberClasses"));
  auto cls = reinterpret_cast<LibClassDescProc>(sym("LibClassDesc"));
  auto ver = reinterpret_cast<LibVersionProc>(sym("LibVersion"));
  // Gathers the absent names first, so one message lists them all, for example "LibDescription,
  // LibVersion".
  std::wstring missing;
  for (auto [p, name] : {std::pair<void*, const wchar_t*>{reinterpret_cast<void*>(desc), L"LibDescription"},
                         {reinterpret_cast<void*>(num), L"LibNumberClasses"},
                         {reinterpret_cast<void*>(cls), L"LibClassDesc"},
                         {reinterpret_cast<void*>(ver), L"LibVersion"}})
    if (!p) missing += (missing.empty() ? L"" : L", ") + std::wstring(name);
  if (!missing.empty()) {
    m.loading = nullptr;
    return refuse(h, L"it does not export the plug-in entry points " + missing);
  }
  h->version = ver();
  // LibInitialize is optional, but a false return refuses the module. LibInit is optional too, and
  // its outcome is not examined.
  if (auto init = reinterpret_cast<LibInitializeProc>(sym("LibInitialize"))) {
    if (!init()) {
      m.loading = nullptr;
      return refuse(h, L"LibInitialize failed");
    }
  }
  if (auto init = reinterpret_cast<LibInitProc>(sym("LibInit"))) init();
  h->shutdown = reinterpret_cast<LibShutdownProc>(sym("LibShutdown"));
  const MCHAR* d = desc();
  h->description = d ? d : L"";
  const int n = num();
  for (int i = 0; i < n; ++i) {
    ClassDesc* cd = cls(i);
    if (!cd) continue;
    RegisterClassDesc(cd, h);
    h->classes.push_back(cd);
  }
  // From here LoadingModule() names the process again. With loaded set, a utility that asks for
  // the loaded modules in its Start() finds its own among them.
  m.loading = nullptr;
  h->loaded = true;
  // Global utilities start once their module is in.
  for (ClassDesc* cd : h->classes) {
    if (cd->SuperClassID() != GUP_CLASS_ID) continue;
    auto* gup = dynamic_cast<GUP*>(static_cast<Animatable*>(cd->Create(FALSE)));
    if (!gup) continue;
    const DWORD res = gup->Start();
    // A utility that asks to be kept belongs to the module until ShutdownPlugins() stops it; the
    // others have done their work in Start() and are deleted at once.
    if (res == GUPRESULT_KEEP)
      h->utilities.push_back(gup);
    else
      gup->DeleteThis();
  }
  r.ok = true;
  r.message = h->path + L": " + h->description;
  return r;
}

std::vector<LoadResult> LoadPluginDirectory(const std::wstring& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(wide_to_utf8(dir), ec)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    static const char* kinds[] = {".dlm", ".dlo", ".dlu", ".dlx", ".gup", ".dle"};
    if (std::find(std::begin(kinds), std::end(kinds), ext) != std::end(kinds)) files.push_back(e.path());
  }
  // Directory order is unspecified, so sorting makes the load order repeatable. A plug-in that is
  // refused does not stop the ones after it.
  std::sort(files.begin(), files.end());
  std::vector<LoadResult> out;
  if (ec) {
    LoadResult r;
    r.path = dir;
    r.message = dir + L": the plug-in folder cannot be read";
    out.push_back(r);
    return out;
  }
  {
    auto& m = mods();
    std::lock_guard<std::recursive_mutex> g(m.lock);
    const std::filesystem::path abs = std::filesystem::weakly_canonical(std::filesystem::absolute(wide_to_utf8(dir), ec), ec);
    m.plugin_folder = utf8_to_wide(ec ? wide_to_utf8(dir) : abs.string());
  }
  for (const auto& f : files) out.push_back(LoadPlugin(utf8_to_wide(f.string())));
  return out;
}

std::wstring PluginFolder() {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  return m.plugin_folder;
}

std::vector<ModuleInfo> LoadedModules() {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  std::vector<ModuleInfo> out;
  // Refused modules and libraries opened by LoadLibraryW() never have loaded set, so they are left
  // out.
  for (auto& p : m.modules)
    if (p->loaded) out.push_back(ModuleInfo{p->path, p.get(), p->description, p->version,
                                            static_cast<int>(p->classes.size())});
  return out;
}

std::wstring DescribeModules() {
  std::wstring out;
  for (const ModuleInfo& i : LoadedModules()) {
    const std::wstring file = utf8_to_wide(std::filesystem::path(wide_to_utf8(i.path)).filename().string());
    out += format_wide(L"%s: %s (version 0x%08x), %d classes\n", file.c_str(), i.description.c_str(), i.version,
                       i.num_classes);
  }
  return out;
}

std::vector<GUP*> RunningUtilities() {
  auto& m = mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  std::vector<GUP*> out;
  for (auto& p : m.modules) out.insert(out.end(), p->utilities.begin(), p->utilities.end());
  return out;
}

void AddShutdownStep(std::function<void()> step) {
  if (step) mods().shutdown_steps.push_back(std::move(step));
}

// The scene goes first, while the plug-in code behind its objects is still running. Utilities of
// all modules are then stopped, last loaded first, before any LibShutdown is called. The flag is
// set at the start, so a repeated or nested call does nothing.
void ShutdownPlugins() {
  auto& m = mods();
  if (m.shut_down) return;
  m.shut_down = true;
  ResetScene();
  for (auto& s : m.shutdown_steps) s();
  for (auto it = m.modules.rbegin(); it != m.modules.rend(); ++it) {
    for (GUP* g : (*it)->utilities) {
      g->Stop();
      g->DeleteThis();
    }
    (*it)->utilities.clear();
  }
  for (auto it = m.modules.rbegin(); it != m.modules.rend(); ++it)
    if ((*it)->loaded && (*it)->shutdown) (*it)->shutdown();
}

}  // namespace host

HMODULE LoadLibraryW(const wchar_t* path) {
  if (!path || !*path) return nullptr;
  auto& m = host::mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  const std::string file = host::wide_to_utf8(path);
  std::error_code ec;
  const std::string canon = std::filesystem::weakly_canonical(file, ec).string();
  const std::wstring key = host::utf8_to_wide(ec || canon.empty() ? file : canon);
  // Opening the same library again returns the first handle. Plug-in records are not matched, even
  // for the same path.
  for (auto& p : m.modules)
    if (p->library && p->dl && p->path == key) return p.get();
  void* dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) return nullptr;
  m.modules.push_back(std::make_unique<HINSTANCE__>());
  HINSTANCE h = m.modules.back().get();
  h->path = key;
  h->dl = dl;
  h->library = true;
  return h;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  auto& m = host::mods();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  // The process record has no dl handle, so asking it for a symbol gives null.
  if (!host::known(module) || !module->dl) return nullptr;
  return reinterpret_cast<FARPROC>(host::own_symbol(module->dl, host::wide_to_utf8(module->path), name));
}

int LoadString(HINSTANCE module, UINT id, wchar_t* buf, int max) {
  const wchar_t* s = host::ModuleString(module, id);
  if (!buf) return 0;
  if (max == 0) {
    // The caller receives the table's own text.
    *reinterpret_cast<const wchar_t**>(buf) = s;
    return s ? static_cast<int>(std::wcslen(s)) : 0;
  }
  if (max < 0) return 0;
  buf[0] = L'\0';
  if (!s) return 0;
  // One place is kept for the terminator: with max = 4, "Sphere" gives min(6, 3) = 3, so the
  // buffer holds "Sph" and 3 is returned.
  const int n = std::min(static_cast<int>(std::wcslen(s)), max - 1);
  std::wmemcpy(buf, s, static_cast<std::size_t>(n));
  buf[n] = L'\0';
  return n;
}

int LoadStringW(HINSTANCE module, UINT id, wchar_t* buf, int max) { return LoadString(module, id, buf, max); }

DWORD GetModuleFileName(HMODULE module, wchar_t* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::wstring p;
  {
    auto& m = host::mods();
    std::lock_guard<std::recursive_mutex> g(m.lock);
    if (module && host::known(module)) p = module->path;
  }
  // A null or unknown handle leaves p empty, and the path of the running program is used instead.
  if (p.empty()) {
    std::error_code ec;
    p = host::utf8_to_wide(std::filesystem::read_symlink("/proc/self/exe", ec).string());
  }
  // A path that is too long is cut to size - 1 characters and still terminated. The return value
  // leaves out the terminator.
  const std::size_t n = std::min<std::size_t>(p.size(), size - 1);
  p.copy(buf, n);
  buf[n] = L'\0';
  return static_cast<DWORD>(n);
}
