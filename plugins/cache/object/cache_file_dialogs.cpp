/*
 * Runs the Windows open and save dialogs with an added row from the module's own template. Each
 * entry point fills a local history list, leaves the starting folder in g_initialDir and passes
 * the list to the hook through lCustData. The hook keeps it in g_history from WM_INITDIALOG to
 * WM_DESTROY, feeds it the folder in use and saves it when a file is accepted.
 * RegisterCacheDialogs has to run before either dialog opens, since the template is named by its
 * id.
 */
#include "object/cache_file_dialogs.h"

#include <filesystem>
#include <string>

#include "host/controls.h"
#include "host/gdi.h"
#include "host/dialog.h"
#include "host/interface.h"
#include "host/requests.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_groups_rollout.h"
#include "object/cache_rollouts.h"
#include "object/cache_strings.h"
#include "object/cache_text.h"

namespace QuarvexTools {

using MaxSDK::AssetManagement::AssetUser;
using MaxSDK::AssetManagement::IAssetManager;
using MaxSDK::AssetManagement::kAnimationAsset;

namespace {

constexpr int kPathChars = 260;
constexpr int kTypedNameChars = 1024;
constexpr int kHostScenesDir = 3;
// Pairs of label and pattern, each ended by a null. The literal's own terminator adds the second
// null that ends the list.
const wchar_t kFilter[] = L"Quarvex Cache Files (*.qvc)\0*.qvc\0";

// The history of the dialog that is open; the dialogs are modal.
bmmHistoryList* g_history = nullptr;
wchar_t g_initialDir[kPathChars] = {};

// At most kPathChars - 1 characters, always terminated.
void copyCut(const wchar_t* text, wchar_t* buffer) {
  // A null text gives an empty string; longer text is cut to 259 characters plus the terminator.
  std::size_t n = 0;
  for (; text && text[n] && n + 1 < static_cast<std::size_t>(kPathChars); ++n) buffer[n] = text[n];
  buffer[n] = L'\0';
}

RECT clientRectOf(HWND hwnd, HWND in) {
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(in, &a);
  ScreenToClient(in, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// "+" 28 pixels left of OK, 24 wide, as high as OK.
void placeNextTakeButton(HWND hook) {
  HWND ok = GetDlgItem(GetParent(hook), IDOK);
  HWND plus = GetDlgItem(hook, IDC_NEXT_TAKE);
  if (!ok || !plus) return;
  // The hook window is a child of the common dialog, so OK's position has to be turned into the
  // hook's coordinates. With OK at 400 the button spans 372 to 396, a gap of 4.
  const RECT r = clientRectOf(ok, hook);
  SetWindowPos(plus, nullptr, r.left - 28, r.top, 24, r.bottom - r.top, SWP_NOZORDER);
}

void moveRight(HWND hwnd, int by) {
  HWND parent = GetParent(hwnd);
  const RECT r = clientRectOf(hwnd, parent);
  SetWindowPos(hwnd, nullptr, r.left + by, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void stepToNextTake(HWND hook) {
  HWND common = GetParent(hook);
  wchar_t typed[kTypedNameChars] = {};
  GetDlgItemText(common, edt1, typed, kTypedNameChars);
  const std::wstring name = typed;
  // A dot counts as the start of an extension only within the last four characters. "a.qvc" has
  // its dot at 1 and so a stem; ".qvc" has it at 0 and an empty name has no characters, so neither
  // is incremented.
  const std::size_t from = name.size() > 4 ? name.size() - 4 : 0;
  const std::size_t dot = name.find(L'.', from);
  const bool hasStem = (dot == std::wstring::npos ? name.size() : dot) > 0;
  if (hasStem) {
    const WStr next = incrementCacheFileName(WStr(typed));
    HWND target = GetDlgItem(common, edt1);
    // A dialog without the name edit takes the name in its combo.
    if (!target) target = GetDlgItem(common, cmb13);
    SetWindowText(target, next.data());
  }
  // Posted, not sent, so this click is fully handled before OK can close the dialog. It is posted
  // without a stem too, and the dialog then deals with the text as typed.
  PostMessage(common, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

OPENFILENAMEW fileDialogOf(HWND owner, wchar_t* file, const wchar_t* title, bmmHistoryList& history) {
  OPENFILENAMEW ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = CacheModule();
  ofn.lpstrFilter = kFilter;
  // The structure holds pointers, not copies: file, g_initialDir and the history must all live
  // until the dialog returns.
  ofn.lpstrFile = file;
  ofn.nMaxFile = kPathChars;
  ofn.lpstrInitialDir = g_initialDir;
  ofn.lpstrTitle = title;
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_ENABLESIZING | OFN_HIDEREADONLY |
              OFN_PATHMUSTEXIST;
  ofn.lpstrDefExt = L"qvc";
  ofn.lCustData = reinterpret_cast<LPARAM>(&history);
  ofn.lpfnHook = &cacheFileDialogHookProc;
  ofn.lpTemplateName = MAKEINTRESOURCE(IDD_CACHE_FILE_DIALOG);
  return ofn;
}

std::wstring fileNameOnly(const MSTR& path) { return std::filesystem::path(path.str()).filename().wstring(); }

}  // namespace

void RegisterCacheDialogs(HINSTANCE module) {
  host::DialogTemplate t;
  t.id = IDD_CACHE_FILE_DIALOG;
  t.width = 560;
  t.height = 40;
  t.controls = {{IDC_HISTORY_LABEL, WC_STATIC, L"History:", {8, 8, 60, 22}},
                {IDC_HISTORY, WC_COMBOBOX, L"", {64, 6, 400, 26}},
                {IDC_FILE_DIALOG_AREA, WC_STATIC, L"", {0, 30, 560, 40}},
                {IDC_NEXT_TAKE, WC_BUTTON, L"+", {470, 6, 494, 26}}};
  host::RegisterDialogTemplate(module, t);
  registerGroupDialogTemplates(module);
  registerGroupsRolloutTemplate(module);
  registerCacheRolloutTemplates(module);
}

void initFileHistoryList(bmmHistoryList& history, bool forSave) {
  history.Init();
  history.SetSaveList(forSave);
  history.SetTitle(loadString(3));
  history.SetInitDir(L"");
  history.LoadDefaults();
  const wchar_t* dir = history.InitDir();
  // Without a remembered folder the dialog starts in the host's scene folder.
  if (!dir || !*dir) dir = GetCOREInterface()->GetDir(kHostScenesDir);
  copyCut(dir, g_initialDir);
  history.LoadDefaults();
}

bool openCacheFileDialog(AssetUser& asset, HWND owner) {
  bmmHistoryList history;
  initFileHistoryList(history, false);
  wchar_t file[kPathChars] = {};
  MSTR full;
  // The dialog opens on the current file if its path can be resolved, and with an empty name if
  // not.
  if (!asset.IsNull() && asset.GetFullFilePath(full)) copyCut(full.data(), file);
  OPENFILENAMEW ofn = fileDialogOf(owner, file, L"Select Cache File", history);
  // Cancelling leaves asset untouched.
  if (!GetOpenFileNameW(&ofn)) return false;
  const MSTR path = IPathConfigMgr::GetPathConfigMgr()->NormalizePathAccordingToSettings(MSTR(file));
  asset = IAssetManager::GetInstance()->GetAsset(path, kAnimationAsset);
  return true;
}

bool getSaveCacheFileName(AssetUser& asset, HWND owner, WStr& name, bool makeDefault) {
  // The caller's name stays as it was when the user cancels.
  const WStr proposed = makeDefault ? makeDefaultCacheName(name) : name;
  bmmHistoryList history;
  initFileHistoryList(history, true);
  wchar_t file[kPathChars] = {};
  copyCut(proposed.data(), file);
  // Answering anything but Yes to the overwrite question opens the dialog again, with the refused
  // name still in file as the proposal.
  for (;;) {
    OPENFILENAMEW ofn = fileDialogOf(owner, file, L"Specify Cache File", history);
    if (!GetSaveFileNameW(&ofn)) return false;
    const AssetUser chosen = IAssetManager::GetInstance()->GetAsset(MSTR(file), kAnimationAsset);
    MSTR full;
    std::error_code ec;
    // The error_code form does not throw: a path that cannot be examined counts as not existing
    // and is accepted without a question.
    if (chosen.GetFullFilePath(full) && std::filesystem::exists(full.str(), ec)) {
      WStr question;
      question.printf(loadString(59), fileNameOnly(full).c_str());
      if (MessageBox(owner, question.data(), loadString(63), MB_YESNO | MB_ICONQUESTION) != IDYES) continue;
      asset = chosen;
      name = full;
      return true;
    }
    const MSTR path = IPathConfigMgr::GetPathConfigMgr()->NormalizePathAccordingToSettings(MSTR(file));
    asset = IAssetManager::GetInstance()->GetAsset(path, kAnimationAsset);
    name = path;
    return true;
  }
}

UINT_PTR cacheFileDialogHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto* ofn = reinterpret_cast<const OPENFILENAMEW*>(lParam);
      g_history = ofn ? reinterpret_cast<bmmHistoryList*>(ofn->lCustData) : nullptr;
      if (g_history) {
        g_history->SetDlgInfo(hwnd, IDC_HISTORY);
        g_history->LoadList();
      }
      HWND common = GetParent(hwnd);
      // OK and Cancel move before the "+" button is placed, because its position is measured from
      // OK.
      moveRight(GetDlgItem(common, IDOK), 14);
      moveRight(GetDlgItem(common, IDCANCEL), 14);
      placeNextTakeButton(hwnd);
      ShowWindow(GetDlgItem(hwnd, IDC_NEXT_TAKE), g_history && g_history->IsSaveList() ? SW_SHOW : SW_HIDE);
      return TRUE;
    }
    case WM_SIZE: {
      // Resizing moves OK, so the button has to follow. The combo is then stretched to Cancel's
      // right edge: from 64 to 500 its width becomes 436.
      placeNextTakeButton(hwnd);
      HWND combo = GetDlgItem(hwnd, IDC_HISTORY);
      HWND cancel = GetDlgItem(GetParent(hwnd), IDCANCEL);
      if (combo && cancel) {
        const RECT c = clientRectOf(combo, hwnd);
        const RECT x = clientRectOf(cancel, hwnd);
        SetWindowPos(combo, nullptr, 0, 0, x.right - c.left, c.bottom - c.top, SWP_NOMOVE | SWP_NOZORDER);
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const OFNOTIFYW*>(lParam);
      if (!n || !g_history) return 0;
      if (n->hdr.code == CDN_INITDONE) {
        g_history->NewPath(g_initialDir);
      } else if (n->hdr.code == CDN_FILEOK) {
        // The folder reaches the history only once a file is accepted, so browsing and cancelling
        // saves nothing. If the dialog cannot report its folder, an empty path is passed.
        wchar_t folder[kPathChars] = {};
        if (SendMessage(n->hdr.hwndFrom, CDM_GETFOLDERPATH, kPathChars, reinterpret_cast<LPARAM>(folder)) < 0)
          folder[0] = L'\0';
        g_history->NewPath(folder);
        g_history->SaveList();
      }
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_HISTORY && HIWORD(wParam) == CBN_SELCHANGE && g_history) g_history->SetPath();
      if (LOWORD(wParam) == IDC_NEXT_TAKE && HIWORD(wParam) == BN_CLICKED) stepToNextTake(hwnd);
      return 0;
    case WM_DESTROY:
      // The list is a local of the function that opened the dialog, so the pointer must not
      // outlast the window.
      g_history = nullptr;
      return 0;
    default:
      return 0;
  }
}

}  // namespace QuarvexTools
