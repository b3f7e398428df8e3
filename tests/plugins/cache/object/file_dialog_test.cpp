// The cache file dialogs through the host's scripted common dialog: the
// default name, the "+" take step, the replace question, the folder
// history shared by both dialogs, and what Cancel leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/controls.h"
#include "host/gdi.h"
#include "host/history_list.h"
#include "host/requests.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_strings.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;
using MaxSDK::AssetManagement::AssetUser;
using MaxSDK::AssetManagement::kAnimationAsset;

// Scripted answers, recorded requests and stored histories belong to the host and outlive a test.
// They are cleared on the way in, so each test can count requests from index 0 and starts with an
// empty history.
class CacheFileDialogs : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    host::ClearRequests();
    host::ClearScriptedAnswers();
    host::ClearStoredHistories();
    folder = std::filesystem::path(ScratchDir()) / "dialogs";
    // Files left by an interrupted run would bring up the replace question where a test does not
    // expect it.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    host::ClearScriptedAnswers();
    host::ClearStoredHistories();
    std::filesystem::remove_all(folder);
    CacheObjectScene::TearDown();
  }
  std::wstring In(const wchar_t* name) const { return (folder / name).wstring(); }
  // The temporary stream closes at the end of the statement, so the file is on disk when this
  // returns.
  void Touch(const wchar_t* name) const { std::ofstream(folder / name) << "old"; }
  // Types name into the open dialog and presses "+".
  static void ScriptNextTake(const std::wstring& name) {
    // The name is captured by value because the action runs later, when the dialog opens.
    host::ScriptFileDialogAction([name](HWND dlg) {
      SetDlgItemText(dlg, edt1, name.c_str());
      // The button belongs to the hook's child window, so looking it up on the dialog itself would
      // not find it.
      HWND plus = GetDlgItem(host::FileDialogHook(dlg), IDC_NEXT_TAKE);
      ASSERT_TRUE(IsWindowVisible(plus));
      ASSERT_TRUE(host::ClickButton(plus));
    });
  }
  std::filesystem::path folder;
};

TEST_F(CacheFileDialogs, SaveProposesTheDefaultNameAndReturnsTheChosenPath) {
  std::wstring proposed;
  // The proposed name is read before the action types its own over it.
  host::ScriptFileDialogAction([&proposed, this](HWND dlg) {
    wchar_t typed[300] = {};
    GetDlgItemText(dlg, edt1, typed, 300);
    proposed = typed;
    SetDlgItemText(dlg, edt1, In(L"shot").c_str());
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  AssetUser asset;
  WStr name(L"Box 01:a_");
  // With true the name is turned into a file name: the space and the colon of "Box 01:a_" become
  // underscores and .qvc is added. With false it is proposed as it stands.
  ASSERT_TRUE(getSaveCacheFileName(asset, nullptr, name, true));
  EXPECT_EQ(proposed, L"Box_01_a_.qvc");
  // The default extension is added.
  EXPECT_EQ(std::wstring(name.data()), In(L"shot.qvc"));
  EXPECT_EQ(asset.GetType(), kAnimationAsset);
  // One request means that no replace question came up, since shot.qvc does not exist yet.
  ASSERT_EQ(host::Requests().size(), 1u);
  EXPECT_EQ(host::Requests()[0].kind, host::Request::kSaveFile);
  EXPECT_EQ(host::Requests()[0].text, L"Specify Cache File");
}

TEST_F(CacheFileDialogs, PlusConfirmsTheNextTake) {
  // The trailing number goes up by one and keeps at least two digits: 09 becomes 10, 99 grows to
  // 100, and a name without a number starts at 01. A name typed without an extension still gets
  // .qvc.
  const struct {
    const wchar_t* typed;
    const wchar_t* saved;
  } cases[] = {{L"shot09.qvc", L"shot10.qvc"}, {L"shot99.qvc", L"shot100.qvc"}, {L"take.qvc", L"take01.qvc"},
               {L"ab.qvc", L"ab01.qvc"},       {L"shot123", L"shot124.qvc"}};
  for (const auto& c : cases) {
    // The script never presses OK, so a successful return shows that "+" confirms the dialog as
    // well as stepping the name.
    ScriptNextTake(In(c.typed));
    AssetUser asset;
    WStr name(L"");
    ASSERT_TRUE(getSaveCacheFileName(asset, nullptr, name, false)) << c.typed;
    EXPECT_EQ(std::wstring(name.data()), In(c.saved)) << c.typed;
  }
  // Open has no "+".
  host::ScriptFileDialogAction([](HWND dlg) {
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(host::FileDialogHook(dlg), IDC_NEXT_TAKE)));
  });
  AssetUser asset;
  // The action confirms nothing, so the dialog counts as cancelled.
  EXPECT_FALSE(openCacheFileDialog(asset, nullptr));
}

TEST_F(CacheFileDialogs, ResizingKeepsPlusBesideOkAndTheHistoryAsWideAsTheButtons) {
  host::ScriptFileDialogAction([](HWND dlg) {
    HWND hook = host::FileDialogHook(dlg);
    // The dialog lays its buttons out anew when resized.
    SetWindowPos(GetDlgItem(dlg, IDOK), nullptr, 500, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(GetDlgItem(dlg, IDCANCEL), nullptr, 585, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The buttons are moved before the resize, so the layout that follows it finds them in their
    // new places.
    host::ResizeWindow(dlg, 700, 480);
    // OK and Cancel sit in the dialog, "+" and the history in the hook window. Going through
    // screen coordinates puts the four rectangles into one space.
    const auto inHook = [hook](int id, HWND from) {
      RECT r;
      GetWindowRect(GetDlgItem(from, id), &r);
      POINT a{r.left, r.top}, b{r.right, r.bottom};
      ScreenToClient(hook, &a);
      ScreenToClient(hook, &b);
      return RECT{a.x, a.y, b.x, b.y};
    };
    const RECT ok = inHook(IDOK, dlg);
    const RECT cancel = inHook(IDCANCEL, dlg);
    const RECT plus = inHook(IDC_NEXT_TAKE, hook);
    const RECT history = inHook(IDC_HISTORY, hook);
    // "+" is 24 wide and starts 28 left of OK, which leaves a gap of 4. With OK at 500 in the
    // dialog's coordinates, "+" belongs at 472.
    EXPECT_EQ(plus.left, ok.left - 28);
    EXPECT_EQ(plus.right - plus.left, 24);
    EXPECT_EQ(plus.top, ok.top);
    EXPECT_EQ(plus.bottom - plus.top, ok.bottom - ok.top);
    EXPECT_EQ(history.right, cancel.right);
  });
  AssetUser asset;
  WStr name(L"");
  EXPECT_FALSE(getSaveCacheFileName(asset, nullptr, name, false));
}

TEST_F(CacheFileDialogs, AnExistingFileIsReplacedOnlyOnYesAndNothingIsDeleted) {
  Touch(L"old.qvc");
  // No reopens the dialog; the second pick is a new file.
  host::ScriptFileDialogAnswer(In(L"old.qvc"));
  host::ScriptMessageBoxAnswer(IDNO);
  host::ScriptFileDialogAnswer(In(L"new.qvc"));
  AssetUser asset;
  WStr name(L"x");
  ASSERT_TRUE(getSaveCacheFileName(asset, nullptr, name, false));
  EXPECT_EQ(std::wstring(name.data()), In(L"new.qvc"));
  const auto& r = host::Requests();
  // The dialog, the question and the dialog again: No leads back to a new pick and does not end
  // the call.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1].kind, host::Request::kMessageBox);
  EXPECT_EQ(r[1].text, L"old.qvc already exists.\nDo you wish to replace it?");
  EXPECT_EQ(r[1].caption, L"Save Cache");
  // The mask removes the icon and default button flags, so just the set of buttons is compared.
  EXPECT_EQ(r[1].type & MB_TYPEMASK, MB_YESNO);
  EXPECT_EQ(r[2].kind, host::Request::kSaveFile);

  // Yes takes the file and leaves it on disk until a recording replaces it.
  host::ScriptFileDialogAnswer(In(L"old.qvc"));
  host::ScriptMessageBoxAnswer(IDYES);
  ASSERT_TRUE(getSaveCacheFileName(asset, nullptr, name, false));
  EXPECT_EQ(std::wstring(name.data()), In(L"old.qvc"));
  EXPECT_TRUE(std::filesystem::exists(folder / "old.qvc"));

  // No, then Cancel: nothing changes.
  host::ScriptFileDialogAnswer(In(L"old.qvc"));
  host::ScriptMessageBoxAnswer(IDNO);
  // At this point the asset refers to old.qvc from the Yes above. No third answer is scripted, so
  // the reopened dialog is cancelled and neither asset nor name may change.
  const AssetUser before = asset;
  WStr kept(L"kept");
  EXPECT_FALSE(getSaveCacheFileName(asset, nullptr, kept, true));
  EXPECT_EQ(kept, WStr(L"kept"));
  EXPECT_TRUE(asset == before);
  EXPECT_TRUE(std::filesystem::exists(folder / "old.qvc"));
}

TEST_F(CacheFileDialogs, OpenTakesTheFileAndCancelKeepsTheAsset) {
  // This file is never created, so the test depends on the path alone and not on a readable cache.
  host::ScriptFileDialogAnswer(In(L"take01.qvc"));
  AssetUser asset;
  ASSERT_TRUE(openCacheFileDialog(asset, nullptr));
  MSTR full;
  ASSERT_TRUE(asset.GetFullFilePath(full));
  EXPECT_EQ(std::wstring(full.data()), In(L"take01.qvc"));
  // The next open proposes the current file.
  std::wstring proposed;
  host::ScriptFileDialogAction([&proposed](HWND dlg) {
    wchar_t typed[300] = {};
    GetDlgItemText(dlg, edt1, typed, 300);
    proposed = typed;
  });
  const AssetUser before = asset;
  EXPECT_FALSE(openCacheFileDialog(asset, nullptr));
  // The full path is proposed, not just the file name.
  EXPECT_EQ(proposed, In(L"take01.qvc"));
  EXPECT_TRUE(asset == before);
  EXPECT_EQ(host::Requests().back().text, L"Select Cache File");
}

TEST_F(CacheFileDialogs, BothDialogsShareTheFolderHistory) {
  std::filesystem::create_directories(folder / "b");
  host::ScriptFileDialogAnswer(In(L"a.qvc"));
  AssetUser asset;
  ASSERT_TRUE(openCacheFileDialog(asset, nullptr));
  // The save dialog opens where the open dialog confirmed, and lists it.
  std::vector<std::wstring> listed;
  host::ScriptFileDialogAction([&](HWND dlg) {
    EXPECT_EQ(host::FileDialogFolder(dlg), folder.wstring());
    HWND combo = GetDlgItem(host::FileDialogHook(dlg), IDC_HISTORY);
    const int n = static_cast<int>(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      wchar_t text[300] = {};
      SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      listed.push_back(text);
    }
    // The first OK moves the dialog into b and does not close it. The second then resolves the
    // plain name c there, which gives b/c.qvc.
    SetDlgItemText(dlg, edt1, (folder / "b").wstring().c_str());
    PostMessage(dlg, WM_COMMAND, IDOK, 0);  // a folder: the dialog moves there
    SetDlgItemText(dlg, edt1, L"c");
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  WStr name(L"");
  ASSERT_TRUE(getSaveCacheFileName(asset, nullptr, name, false));
  EXPECT_EQ(std::wstring(name.data()), (folder / "b" / "c.qvc").wstring());
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front(), folder.wstring());
  // Both dialogs store their folders under this one string. The newest comes first, so b precedes
  // the folder confirmed by the open dialog.
  const auto stored = host::StoredHistory(loadString(3));
  ASSERT_GE(stored.size(), 2u);
  EXPECT_EQ(stored[0], (folder / "b").wstring());
  EXPECT_EQ(stored[1], folder.wstring());

  // Picking a folder of the history moves the dialog to it.
  host::ScriptFileDialogAction([&](HWND dlg) {
    HWND combo = GetDlgItem(host::FileDialogHook(dlg), IDC_HISTORY);
    // Entry 0 is b, the folder used last, so entry 1 is the older one and choosing it has to
    // change the dialog's folder.
    ASSERT_TRUE(host::SelectComboItem(combo, 1));
    EXPECT_EQ(host::FileDialogFolder(dlg), folder.wstring());
  });
  EXPECT_FALSE(openCacheFileDialog(asset, nullptr));
}

TEST_F(CacheFileDialogs, LongNamesAreCutToTheBuffer) {
  std::wstring proposed;
  host::ScriptFileDialogAction([&proposed](HWND dlg) {
    // Larger than the 400 characters passed in, so a shorter result is cut by the dialog code and
    // not by this read.
    wchar_t typed[600] = {};
    GetDlgItemText(dlg, edt1, typed, 600);
    proposed = typed;
  });
  AssetUser asset;
  WStr name(std::wstring(400, L'a').c_str());
  EXPECT_FALSE(getSaveCacheFileName(asset, nullptr, name, false));
  // 259 characters and the terminating null fill a buffer of 260. The cut name is still proposed,
  // without an extension.
  EXPECT_EQ(proposed, std::wstring(259, L'a'));
}

}  // namespace
}  // namespace cachetest
