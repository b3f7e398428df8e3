/*
 * Maps directory ids to folders set through SetDir, with the current directory as fallback;
 * setting an empty folder removes the entry.
 */
#include <filesystem>
#include <map>
#include <string>

#include "host/interface.h"

namespace {

std::map<int, std::wstring>& dirs() {
  static auto* d = new std::map<int, std::wstring>;
  return *d;
}

}  // namespace

const MCHAR* Interface::GetDir(int which) {
  auto it = dirs().find(which);
  if (it != dirs().end()) return it->second.c_str();
  static std::wstring current;
  std::error_code ec;
  // The pointer returned for the fallback may dangle after the next fallback call, which reassigns
  // this shared string.
  current = std::filesystem::current_path(ec).wstring();
  return current.c_str();
}

namespace host {

void SetDir(int which, const std::wstring& folder) {
  if (folder.empty())
    dirs().erase(which);
  else
    dirs()[which] = folder;
}

}  // namespace host
