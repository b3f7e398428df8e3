#pragma once
// The host's list of recent folders of a file dialog. The host keeps one
// list per title for as long as it runs (most recent first, at most
// kHistoryListSize); a dialog's list loads it, shows it in a combo box of
// the dialog and saves it back when a file is confirmed.
#include <string>
#include <vector>

#include "host/strings.h"
#include "host/win.h"

inline constexpr int kHistoryListSize = 20;

class bmmHistoryList {
 public:
  // Forgets the folders and the dialog; title and save flag stay.
  void Init();
  void SetTitle(const MCHAR* title) { title_ = title ? title : L""; }
  const MCHAR* Title() const { return title_.c_str(); }
  void SetSaveList(bool save) { save_ = save; }
  bool IsSaveList() const { return save_; }
  // The folder a dialog opens in; empty when the list has none.
  void SetInitDir(const MCHAR* dir) { initDir_ = dir ? dir : L""; }
  const MCHAR* InitDir() const { return initDir_.c_str(); }
  // The host's stored folders for the title; the most recent becomes the
  // initial folder.
  void LoadDefaults();
  // The dialog (the hook's child window) and its combo box of folders.
  void SetDlgInfo(HWND dlg, int comboId);
  // Fills the combo with the folders.
  void LoadList();
  // A folder used now goes first (once); an empty one is ignored.
  void NewPath(const MCHAR* path);
  // Stores the folders for the title.
  void SaveList();
  // Moves the file dialog to the folder chosen in the combo.
  void SetPath();
  const std::vector<std::wstring>& Folders() const { return folders_; }

 private:
  std::wstring title_;
  std::wstring initDir_;
  bool save_ = false;
  std::vector<std::wstring> folders_;
  HWND dlg_ = nullptr;
  int comboId_ = 0;
};

namespace host {
// The stored folders of a title, most recent first.
std::vector<std::wstring> StoredHistory(const std::wstring& title);
void SetStoredHistory(const std::wstring& title, const std::vector<std::wstring>& folders);
void ClearStoredHistories();
}  // namespace host
