// The group dialogs run modally with scripted answers: the name dialog, and
// the element dialog's filter, selection buttons, confirmation and the
// rectangle it remembers.
#include <gtest/gtest.h>

#include <set>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/cache_reader.h"
#include "host/controls.h"
#include "host/dialog.h"
#include "host/gdi.h"
#include "host/interface.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_strings.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

// Drives the two group dialog procedures through scripted modal runs and checks what they hand
// back. A test queues a lambda with host::ScriptModalDialog and then opens the dialog. The lambda
// works the controls through the window handle, while the data passed in the LPARAM carries the
// input in and the result out. The two helpers read the element list from inside such a lambda,
// one as text and one as the data of the selected items. A script has to be queued before its
// dialog opens, and the fixture drops leftover scripts before and after each test.
std::vector<std::wstring> Lines(HWND dlg) {
  HWND list = GetDlgItem(dlg, IDC_ELEMENT_LIST);
  std::vector<std::wstring> out;
  const int n = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t text[64] = {};
    SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
    out.push_back(text);
  }
  return out;
}

std::set<int> Selected(HWND dlg) {
  std::set<int> s;
  collectSelectedItemData(dlg, IDC_ELEMENT_LIST, s);
  return s;
}

class CacheGroupDialogs : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    // The element dialog remembers its rectangle beyond its own life, so it is forgotten here.
    // Otherwise the size left by one test would be the starting size in the next.
    testing_only::forgetElementDialogRect();
    host::ClearModalScripts();
    path = RecordNamedBoxes("named.qvc", {L"BoxA", L"box02", L"Sphere", L"BOX_c"});
    reader = std::make_unique<qvCacheReader>(MSTR(path.c_str()));
    data.title = L"Select group elements";
    data.label = L"Select elements to add to this group";
    // A borrowed pointer: the fixture's reader has to outlive every Run() that uses data.
    data.reader = reader.get();
  }
  void TearDown() override {
    host::ClearModalScripts();
    // Released before the base TearDown, so no reader is left on the recorded file when the scene
    // goes.
    reader.reset();
    CacheObjectScene::TearDown();
  }
  // Passes the fixture's own data, so the dialog's result can be read from it afterwards. Returns
  // 1 after OK and 0 when the dialog is cancelled or its script ends without pressing a button.
  INT_PTR Run() {
    return DialogBoxParam(CacheModule(), MAKEINTRESOURCE(IDD_GROUP_ELEMENTS), host::MainWindow(),
                          setGroupElementsDlgProc, reinterpret_cast<LPARAM>(&data));
  }
  std::wstring path;
  std::unique_ptr<qvCacheReader> reader;
  qvCacheElementPickData data;
};

TEST_F(CacheGroupDialogs, GroupNameReturnsTheTypedNameOnOkOnly) {
  // Each pass starts from a new "Group01", so the Cancel pass shows that the typed "Debris" does
  // not reach the caller's string.
  for (const bool ok : {true, false}) {
    MSTR name(L"Group01");
    std::wstring shown;
    host::ScriptModalDialog([&](HWND dlg) {
      wchar_t text[64] = {};
      GetDlgItemText(dlg, IDC_GROUP_NAME, text, 64);
      // Read before typing, because TypeText replaces the proposed name.
      shown = text;
      host::TypeText(GetDlgItem(dlg, IDC_GROUP_NAME), L"Debris");
      host::ClickButton(GetDlgItem(dlg, ok ? IDOK : IDCANCEL));
    });
    const INT_PTR result = DialogBoxParam(CacheModule(), MAKEINTRESOURCE(IDD_GROUP_NAME), host::MainWindow(),
                                          groupNameDlgProc, reinterpret_cast<LPARAM>(&name));
    EXPECT_EQ(shown, L"Group01");
    EXPECT_EQ(result, ok ? 1 : 0);
    EXPECT_EQ(name, MSTR(ok ? L"Debris" : L"Group01"));
  }
}

TEST_F(CacheGroupDialogs, FilterListsMatchesCaseInsensitivelyAndKeepsTheVisibleSelection) {
  data.filter = L"Box*";
  // Elements 0 and 2 are BoxA and Sphere. "Box*" hides Sphere, so of the two just element 0 can be
  // selected in the list.
  data.elements = {0, 2};
  host::ScriptModalDialog([&](HWND dlg) {
    wchar_t title[64] = {};
    GetWindowText(dlg, title, 64);
    EXPECT_STREQ(title, L"Select group elements");
    EXPECT_EQ(Lines(dlg), (std::vector<std::wstring>{L"BoxA", L"box02", L"BOX_c"}));
    EXPECT_EQ(Selected(dlg), std::set<int>{0});
    // Cleared: every element, the Sphere stays unselected (it was hidden).
    host::TypeText(GetDlgItem(dlg, IDC_ELEMENT_FILTER), L"");
    EXPECT_EQ(Lines(dlg).size(), 4u);
    EXPECT_EQ(Selected(dlg), std::set<int>{0});
    host::SelectListItems(GetDlgItem(dlg, IDC_ELEMENT_LIST), {0, 3});
    host::TypeText(GetDlgItem(dlg, IDC_ELEMENT_FILTER), L"*c");
    EXPECT_EQ(Lines(dlg), std::vector<std::wstring>{L"BOX_c"});
    host::ClickButton(GetDlgItem(dlg, IDOK));
  });
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(data.filter, MSTR(L"*c"));
  EXPECT_EQ(data.elements, std::set<int>{3});

  // A filter that matches nothing empties the list; OK returns no element.
  host::ScriptModalDialog([&](HWND dlg) {
    // This run starts with the filter "*c" and the elements {3} that the first one left in data,
    // so the empty result below comes from the new filter.
    host::TypeText(GetDlgItem(dlg, IDC_ELEMENT_FILTER), L"Cone*");
    EXPECT_TRUE(Lines(dlg).empty());
    host::ClickButton(GetDlgItem(dlg, IDOK));
  });
  ASSERT_EQ(Run(), 1);
  EXPECT_TRUE(data.elements.empty());
  EXPECT_EQ(data.filter, MSTR(L"Cone*"));
}

TEST_F(CacheGroupDialogs, AllNoneAndInvert) {
  data.elements = {1};
  host::ScriptModalDialog([&](HWND dlg) {
    // Called directly here, with {1} of four elements turning into {0, 2, 3}. The Invert button is
    // pressed further down for the two extremes.
    invertListSelection(dlg, IDC_ELEMENT_LIST);
    EXPECT_EQ(Selected(dlg), (std::set<int>{0, 2, 3}));
    host::ClickButton(GetDlgItem(dlg, IDC_SELECT_NONE));
    EXPECT_TRUE(Selected(dlg).empty());
    host::ClickButton(GetDlgItem(dlg, IDC_SELECT_INVERT));  // none: all
    EXPECT_EQ(Selected(dlg), (std::set<int>{0, 1, 2, 3}));
    host::ClickButton(GetDlgItem(dlg, IDC_SELECT_INVERT));  // all: none
    EXPECT_TRUE(Selected(dlg).empty());
    host::ClickButton(GetDlgItem(dlg, IDC_SELECT_ALL));
    EXPECT_EQ(Selected(dlg).size(), 4u);
  });
  // Left open: cancelled, and the caller's set is as it was.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(data.elements, std::set<int>{1});
}

TEST_F(CacheGroupDialogs, DoubleClickConfirmsAndTheFilterEditHoldsTheShortcuts) {
  host::ScriptModalDialog([&](HWND dlg) {
    HWND filter = GetDlgItem(dlg, IDC_ELEMENT_FILTER);
    host::FocusEdit(filter, true);
    EXPECT_FALSE(host::AcceleratorsEnabled());
    host::TypeText(filter, L"S");
    // Leaving the edit has to give the accelerators back, or the host's shortcuts would stay off
    // after the dialog.
    host::FocusEdit(filter, false);
    EXPECT_TRUE(host::AcceleratorsEnabled());
    host::TypeText(filter, L"Sph*");
    host::SelectListItems(GetDlgItem(dlg, IDC_ELEMENT_LIST), {0});
    host::DoubleClickListItem(GetDlgItem(dlg, IDC_ELEMENT_LIST), 0);
  });
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(data.filter, MSTR(L"Sph*"));
  EXPECT_EQ(data.elements, std::set<int>{2});
}

TEST_F(CacheGroupDialogs, ResizingKeepsMarginsAndTheNextDialogOpensWhereTheLastClosed) {
  RECT closed{};
  int okFromRight = 0, listFromBottom = 0;
  host::ScriptModalDialog([&](HWND dlg) {
    RECT w, c, ok, list;
    GetWindowRect(dlg, &w);
    // The width at opening is also the minimum width: asking for 100 by 50 below gives this width
    // and a height of 200.
    const int width = w.right - w.left;
    GetClientRect(dlg, &c);
    GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
    GetWindowRect(GetDlgItem(dlg, IDC_ELEMENT_LIST), &list);
    // Margins are measured from the window's outer edges, so the same subtraction can be repeated
    // after any move or resize.
    okFromRight = w.right - ok.left;
    listFromBottom = w.bottom - list.bottom;
    // Not narrower than at first, nor lower than 200.
    host::ResizeWindow(dlg, 100, 50);
    GetWindowRect(dlg, &w);
    EXPECT_EQ(w.right - w.left, width);
    EXPECT_EQ(w.bottom - w.top, 200);
    host::ResizeWindow(dlg, width + 120, 500);
    MoveWindow(dlg, 40, 30, width + 120, 500, TRUE);
    GetWindowRect(dlg, &w);
    GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
    GetWindowRect(GetDlgItem(dlg, IDC_ELEMENT_LIST), &list);
    EXPECT_EQ(w.right - ok.left, okFromRight);
    EXPECT_EQ(w.bottom - list.bottom, listFromBottom);
    // Taken before the minimise step. The MoveWindow after that step sets the same rectangle
    // again, so this is the one the dialog closes with.
    closed = w;
    // Minimised: nothing moves.
    host::ResizeWindow(dlg, 0, 0, true);
    MoveWindow(dlg, 40, 30, width + 120, 500, TRUE);
  });
  // No button was pressed, so the result is 0, yet the rectangle is still expected to be
  // remembered.
  EXPECT_EQ(Run(), 0);
  host::ScriptModalDialog([&](HWND dlg) {
    RECT w, ok, list;
    GetWindowRect(dlg, &w);
    EXPECT_EQ(w.left, closed.left);
    EXPECT_EQ(w.top, closed.top);
    EXPECT_EQ(w.right, closed.right);
    EXPECT_EQ(w.bottom, closed.bottom);
    GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
    GetWindowRect(GetDlgItem(dlg, IDC_ELEMENT_LIST), &list);
    EXPECT_EQ(w.right - ok.left, okFromRight);
    EXPECT_EQ(w.bottom - list.bottom, listFromBottom);
  });
  EXPECT_EQ(Run(), 0);
}

}  // namespace
}  // namespace cachetest
