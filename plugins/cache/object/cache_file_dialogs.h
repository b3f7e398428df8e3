#pragma once
// The open and save dialogs for cache files, with the folder history both
// share and the "+" button that saves the next take of a series.
#include "host/assets.h"
#include "host/history_list.h"
#include "host/strings.h"
#include "host/win.h"

namespace QuarvexTools {

inline constexpr int IDD_CACHE_FILE_DIALOG = 105;
inline constexpr int IDC_HISTORY_LABEL = 1022;
inline constexpr int IDC_HISTORY = 1021;
inline constexpr int IDC_FILE_DIALOG_AREA = 1119;
inline constexpr int IDC_NEXT_TAKE = 1023;

// The module's dialog templates.
void RegisterCacheDialogs(HINSTANCE module);

// Prepares the history (titled "QV Cache") and the folder the dialog opens in.
void initFileHistoryList(bmmHistoryList& history, bool forSave);
// "Select Cache File": true with asset replaced by the chosen file.
bool openCacheFileDialog(MaxSDK::AssetManagement::AssetUser& asset, HWND owner);
// "Specify Cache File": true with asset and name (its full path) set to the
// chosen file. With makeDefault, name is a base the proposal is made from.
// An existing file is replaced only when the user says so, and nothing is
// deleted here: the recording replaces it after a good write.
bool getSaveCacheFileName(MaxSDK::AssetManagement::AssetUser& asset, HWND owner, WStr& name, bool makeDefault);
UINT_PTR cacheFileDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace QuarvexTools
