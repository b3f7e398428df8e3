/*
 * Finds the outside module in the plug-in folder, loads it and hands back its export as a function
 * pointer. The search compares names in the narrow code page, and the binding step passes the path
 * it returns to the loader. The pointer is kept in a function-local static, so once it is bound
 * later calls skip the disk.
 */
#include "object/outside_module.h"

#include <cstring>
#include <string>

#include "host/plugin.h"
#include "host/win.h"

namespace QuarvexTools {

namespace {

bool endsWith(const std::string& s, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // The length test comes first because s.size() - n is unsigned and would wrap for a name shorter
  // than the suffix.
  return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

WStr findModuleInFolder(const char* folder, const char* prefix, const char* suffix) {
  if (!folder || !prefix || !suffix) return WStr();
  const std::wstring pattern = host::utf8_to_wide(folder) + L"*";
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return WStr();
  const std::size_t prefixLength = std::strlen(prefix);
  WStr found;
  do {
    constexpr DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    // In a do-while, continue still evaluates the condition, so a skipped entry moves the search
    // on.
    if (entry.dwFileAttributes & notAFile) continue;
    std::string name;
    if (!host::wide_to_code_page(entry.cFileName, name)) continue;
    // Nothing needs to stand between prefix and suffix: QVRigid.so passes just as QVRigid2.so
    // does.
    if (name.size() < prefixLength || name.compare(0, prefixLength, prefix) != 0 || !endsWith(name, suffix)) continue;
    found = WStr(std::string(folder).append(name).c_str());
    break;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return found;
}

qvCacheNodeExpansion outsideNodeExpansion() {
  static qvCacheNodeExpansion bound = nullptr;
  if (bound) return bound;
  const std::wstring pluginFolder = host::PluginFolder();
  std::string folder;
  if (pluginFolder.empty() || !host::wide_to_code_page(pluginFolder + L"/", folder)) return nullptr;
  const WStr path = findModuleInFolder(folder.c_str(), "QVRigid", ".so");
  if (path.isNull()) return nullptr;
  HMODULE module = LoadLibraryW(path.data());
  if (!module) return nullptr;
  // Through the plain function type, which any function pointer may pass.
  bound = reinterpret_cast<qvCacheNodeExpansion>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "Get_ZE_DUROZ_Exploded")));
  return bound;
}

}  // namespace QuarvexTools
