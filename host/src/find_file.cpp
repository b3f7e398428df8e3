// The directory listing of the platform over the C library's. Links are told
// apart by lstat, so a link is never taken for what it points to.
#include <dirent.h>
#include <sys/stat.h>

#include <cwchar>
#include <memory>
#include <string>

#include "host/win.h"

namespace {

struct FindState {
  DIR* dir = nullptr;
  std::string folder;  // with its trailing separator, or empty for "."
  std::wstring pattern;
  ~FindState() {
    if (dir) closedir(dir);
  }
};

// A name that is not UTF-8 keeps its bytes as unpaired surrogates.
std::wstring listedName(const std::string& name) {
  std::wstring w = host::utf8_to_wide(name);
  if (host::wide_to_utf8(w) == name) return w;
  w.clear();
  for (unsigned char c : name) w += c < 0x80 ? static_cast<wchar_t>(c) : static_cast<wchar_t>(0xDC00 + c);
  return w;
}

DWORD attributesOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return FILE_ATTRIBUTE_DEVICE;
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    const bool toFolder = stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (toFolder ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISREG(st.st_mode)) return FILE_ATTRIBUTE_NORMAL;
  return FILE_ATTRIBUTE_DEVICE;
}

// The next entry that matches; false at the end of the folder.
bool nextMatch(FindState& f, WIN32_FIND_DATAW* data) {
  while (dirent* e = readdir(f.dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::wstring wide = listedName(name);
    if (wide.size() >= MAX_PATH || !MatchPattern(MSTR(wide), MSTR(f.pattern))) continue;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = attributesOf(f.folder + name);
    std::wmemcpy(data->cFileName, wide.c_str(), wide.size());
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::wstring p = pattern;
  const std::size_t cut = p.find_last_of(L"/\\");
  auto f = std::make_unique<FindState>();
  std::wstring folder = cut == std::wstring::npos ? std::wstring() : p.substr(0, cut + 1);
  for (wchar_t& c : folder)
    if (c == L'\\') c = L'/';
  f->folder = host::wide_to_utf8(folder);
  f->pattern = cut == std::wstring::npos ? p : p.substr(cut + 1);
  f->dir = opendir(f->folder.empty() ? "." : f->folder.c_str());
  if (!f->dir || !nextMatch(*f, data)) return INVALID_HANDLE_VALUE;
  return f.release();
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  if (!find || find == INVALID_HANDLE_VALUE || !data) return FALSE;
  return nextMatch(*static_cast<FindState*>(find), data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindState*>(find);
  return TRUE;
}
