/*
 * Keeps a list of recent folders, newest first, and mirrors it into a dialog's combo box.
 * LoadDefaults copies the list stored under the title, NewPath edits that copy, and SaveList
 * writes it back, so other instances see no change before SaveList runs. SetDlgInfo has to come
 * before LoadList or SetPath can find the combo.
 */
#include "host/history_list.h"

#include <algorithm>
#include <map>

#include "host/controls.h"
#include "host/requests.h"

namespace {

// Allocated once and never freed, so the map stays usable while other static objects are destroyed
// at exit.
std::map<std::wstring, std::vector<std::wstring>>& stored() {
  static auto* s = new std::map<std::wstring, std::vector<std::wstring>>;
  return *s;
}

}  // namespace

void bmmHistoryList::Init() {
  folders_.clear();
  dlg_ = nullptr;
  comboId_ = 0;
}

void bmmHistoryList::LoadDefaults() {
  folders_ = host::StoredHistory(title_);
  if (!folders_.empty()) initDir_ = folders_.front();
}

void bmmHistoryList::SetDlgInfo(HWND dlg, int comboId) {
  dlg_ = dlg;
  comboId_ = comboId;
}

void bmmHistoryList::LoadList() {
  HWND combo = GetDlgItem(dlg_, comboId_);
  if (!combo) return;
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  for (const std::wstring& f : folders_) SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  if (!folders_.empty()) SendMessage(combo, CB_SETCURSEL, 0, 0);
}

void bmmHistoryList::NewPath(const MCHAR* path) {
  if (!path || !*path) return;
  const std::wstring p = path;
  // Removing the path first keeps it from appearing twice: with A, B, C in the list, a new C gives
  // C, A, B. The comparison is exact, so a path in different case counts as another folder.
  folders_.erase(std::remove(folders_.begin(), folders_.end(), p), folders_.end());
  folders_.insert(folders_.begin(), p);
  if (folders_.size() > static_cast<std::size_t>(kHistoryListSize)) folders_.resize(kHistoryListSize);
  LoadList();
}

void bmmHistoryList::SaveList() { host::SetStoredHistory(title_, folders_); }

void bmmHistoryList::SetPath() {
  HWND combo = GetDlgItem(dlg_, comboId_);
  const LRESULT at = combo ? SendMessage(combo, CB_GETCURSEL, 0, 0) : -1;
  // CB_GETCURSEL gives -1 when nothing is selected. Otherwise the combo index serves directly as
  // an index into folders_, as LoadList adds the strings in that order.
  if (at < 0 || at >= static_cast<LRESULT>(folders_.size())) return;
  // As a user would: the folder typed as the name and confirmed.
  HWND common = GetParent(dlg_);
  SetDlgItemText(common, edt1, folders_[static_cast<std::size_t>(at)].c_str());
  PostMessage(common, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

namespace host {

std::vector<std::wstring> StoredHistory(const std::wstring& title) {
  auto it = stored().find(title);
  return it == stored().end() ? std::vector<std::wstring>{} : it->second;
}

void SetStoredHistory(const std::wstring& title, const std::vector<std::wstring>& folders) {
  stored()[title] = folders;
}

void ClearStoredHistories() { stored().clear(); }

}  // namespace host
