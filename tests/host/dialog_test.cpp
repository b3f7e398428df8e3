// Dialogs from templates, the standard and custom controls, and what a call
// on a destroyed control does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/listview.h"
#include "host/paramblock.h"

namespace {

constexpr int kDialog = 9001;
constexpr int kApply = 1001, kCheck = 1002, kList = 1003, kCombo = 1004, kEdit = 1005, kSpin = 1006,
              kSwatch = 1007, kRadioA = 1008, kRadioB = 1009;

// A made-up, non-null handle. It only has to match between registering the template and creating
// the dialog.
HINSTANCE test_module() { return reinterpret_cast<HINSTANCE>(0x7e57); }

void register_dialog() {
  host::DialogTemplate t;
  t.id = kDialog;
  t.caption = L"Test";
  t.width = 160;
  t.height = 120;
  // Each entry gives the id, window class, text and rectangle as left, top, right, bottom, with an
  // optional style. The rectangle and client size checks below rely on these numbers.
  t.controls = {{kApply, WC_BUTTON, L"Apply", {8, 8, 60, 22}},
                {kCheck, WC_BUTTON, L"On", {8, 26, 60, 40}, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX},
                {kList, WC_LISTBOX, L"", {8, 44, 100, 90}, WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_EXTENDEDSEL},
                {kCombo, WC_COMBOBOX, L"", {104, 8, 150, 22}},
                {kEdit, CUSTEDITWINDOWCLASS, L"", {104, 26, 140, 40}},
                {kSpin, SPINNERWINDOWCLASS, L"", {140, 26, 150, 40}},
                {kSwatch, COLORSWATCHWINDOWCLASS, L"", {104, 44, 150, 58}},
                {kRadioA, WC_BUTTON, L"A", {104, 60, 150, 72}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON},
                {kRadioB, WC_BUTTON, L"B", {104, 74, 150, 86}, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON}};
  host::RegisterDialogTemplate(test_module(), t);
}

// One logged message, with wParam split into its low word (the control id) and high word (the
// notification code or flag).
struct Msg {
  UINT msg;
  int id;
  int code;
};
std::vector<Msg> g_log;

INT_PTR log_proc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  // Only these messages are logged, so tests can compare exact counts and positions without other
  // window traffic getting in between.
  if (msg == WM_INITDIALOG || msg == WM_COMMAND || msg == CC_SPINNER_CHANGE || msg == CC_SPINNER_BUTTONDOWN ||
      msg == CC_SPINNER_BUTTONUP || msg == CC_COLOR_CHANGE || msg == WM_CUSTEDIT_ENTER || msg == WM_DESTROY)
    g_log.push_back({msg, LOWORD(wParam), HIWORD(wParam)});
  // TRUE for WM_INITDIALOG accepts the default focus. FALSE elsewhere marks messages as not
  // handled, which the unscripted modal dialog below needs in order to close on cancel.
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_dialog();
    g_log.clear();
    dlg = CreateDialogParam(test_module(), MAKEINTRESOURCE(kDialog), nullptr, log_proc, 0);
    // A fatal failure in SetUp makes the test body be skipped, so no test runs on a null dialog.
    ASSERT_NE(dlg, nullptr);
  }
  void TearDown() override { DestroyWindow(dlg); }
  HWND item(int id) { return GetDlgItem(dlg, id); }
  HWND dlg = nullptr;
};

}  // namespace

TEST_F(DialogTest, InitDialogComesFirstThenCommandsInOrder) {
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log[0].msg, WM_INITDIALOG);
  RECT r;
  ASSERT_TRUE(GetClientRect(dlg, &r));
  // The height of 120 in the template comes back unchanged, so template units are pixels here.
  EXPECT_EQ(r.bottom, 120);
  EXPECT_EQ(GetDlgCtrlID(item(kSpin)), kSpin);

  g_log.clear();
  // The radio buttons are clicked B first, then A. The later click must clear B by itself, as
  // automatic radio buttons in one group do.
  EXPECT_TRUE(host::ClickButton(item(kApply)));
  EXPECT_TRUE(host::ClickButton(item(kCheck)));
  EXPECT_TRUE(host::ClickButton(item(kRadioB)));
  EXPECT_TRUE(host::ClickButton(item(kRadioA)));
  EnableWindow(item(kApply), FALSE);
  EXPECT_FALSE(host::ClickButton(item(kApply)));  // disabled: no click
  const std::vector<int> ids = {kApply, kCheck, kRadioB, kRadioA};
  // Four entries for five clicks: the click on the disabled button must add none.
  ASSERT_EQ(g_log.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(g_log[i].msg, WM_COMMAND);
    EXPECT_EQ(g_log[i].id, ids[i]);
    EXPECT_EQ(g_log[i].code, BN_CLICKED);
  }
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioA), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioB), BST_UNCHECKED);
  // Setting a check by message tells nobody.
  g_log.clear();
  CheckDlgButton(dlg, kCheck, BST_UNCHECKED);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(DialogTest, ListBoxMultiSelectionRoundTrip) {
  HWND list = item(kList);
  for (const wchar_t* s : {L"alpha", L"beta", L"gamma", L"delta"})
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
  // An index of -1 addresses the whole list. Clearing item 1 afterwards leaves 0, 2 and 3.
  EXPECT_EQ(SendMessage(list, LB_SETSEL, TRUE, -1), LB_OKAY);  // every item
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(list, LB_SETSEL, FALSE, 1), LB_OKAY);
  int sel[8] = {};
  // wParam is the room in the buffer, and the result is how many indices were written.
  ASSERT_EQ(SendMessage(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)), 3);
  EXPECT_EQ(std::vector<int>(sel, sel + 3), (std::vector<int>{0, 2, 3}));
  // The buffer bounds the answer.
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 2, reinterpret_cast<LPARAM>(sel)), 2);

  // The user's selection replaces it and is announced once.
  g_log.clear();
  ASSERT_TRUE(host::SelectListItems(list, {1, 3}));
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].code, LBN_SELCHANGE);
  EXPECT_EQ(SendMessage(list, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(sel)), 2);
  EXPECT_EQ(sel[0], 1);
  EXPECT_EQ(sel[1], 3);
  // Data belongs to the item, not to the position. Once item 0 is deleted, delta moves from 3 to 2
  // and takes its 77 along.
  SendMessage(list, LB_SETITEMDATA, 3, 77);
  SendMessage(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 77);
  wchar_t text[16];
  // Text lengths leave out the terminator, so delta gives 5 and the buffer needs at least 6.
  EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 2, 0), 5);
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, L"delta");
  EXPECT_EQ(SendMessage(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
  // A start of -1 searches from the top. Case is ignored, and gamma is at 1 because alpha has been
  // deleted.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"GAMMA")), 1);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 0);
}

TEST_F(DialogTest, ComboBoxSelectionAndText) {
  HWND combo = item(kCombo);
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"Low"));
  SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"High"));
  // Index 5 is past the two entries: the call fails and nothing is selected, so CB_GETCURSEL also
  // answers CB_ERR.
  EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 5, 0), CB_ERR);
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  g_log.clear();
  ASSERT_TRUE(host::SelectComboItem(combo, 1));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].code, CBN_SELCHANGE);
  wchar_t text[8];
  // The window text of the combo box follows its selection.
  GetWindowText(combo, text, 8);
  EXPECT_STREQ(text, L"High");
}

TEST_F(DialogTest, SpinnersClampTheirLinkedEditAndReportDrags) {
  ISpinnerControl* spin = GetISpinner(item(kSpin));
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(GetISpinner(item(kEdit)), nullptr);  // not a spinner
  // Linking comes first, so the later value changes are written to the edit field.
  spin->LinkToEdit(item(kEdit), EDITTYPE_FLOAT);
  spin->SetLimits(0.0f, 10.0f, FALSE);
  // 25 lies above the limit of 10 and is cut to it, and the field shows the cut value. The FALSE
  // asks for no notification.
  spin->SetValue(25.0f, FALSE);
  EXPECT_EQ(spin->GetFVal(), 10.0f);
  wchar_t text[16];
  GetWindowText(item(kEdit), text, 16);
  EXPECT_STREQ(text, L"10.0");

  g_log.clear();
  ASSERT_TRUE(host::DragSpinner(item(kSpin), 2.5f));
  // One drag gives exactly three messages: button down, one change, button up.
  ASSERT_EQ(g_log.size(), 3u);
  EXPECT_EQ(g_log[0].msg, CC_SPINNER_BUTTONDOWN);
  EXPECT_EQ(g_log[0].id, kSpin);
  EXPECT_EQ(g_log[1].msg, CC_SPINNER_CHANGE);
  EXPECT_EQ(g_log[1].code, TRUE);  // while dragging
  EXPECT_EQ(g_log[2].msg, CC_SPINNER_BUTTONUP);
  EXPECT_EQ(g_log[2].code, TRUE);
  EXPECT_EQ(spin->GetFVal(), 2.5f);

  // A cancelled drag ends where it began and says so.
  g_log.clear();
  host::DragSpinner(item(kSpin), 7.0f, true);
  EXPECT_EQ(spin->GetFVal(), 2.5f);
  EXPECT_EQ(g_log.back().msg, CC_SPINNER_BUTTONUP);
  // The high word of the button-up message tells a kept drag (TRUE, as above) from a cancelled one
  // (FALSE).
  EXPECT_EQ(g_log.back().code, FALSE);

  // Typing into the linked edit field: a number goes to the spinner
  // (clamped), anything else is put back.
  g_log.clear();
  // -4 is below the lower limit, so the spinner goes to 0. Typing abc then leaves it there and
  // restores the text 0.0.
  host::TypeText(item(kEdit), L"-4", true);
  EXPECT_EQ(spin->GetFVal(), 0.0f);
  host::TypeText(item(kEdit), L"abc", true);
  GetWindowText(item(kEdit), text, 16);
  EXPECT_STREQ(text, L"0.0");
  // The first three entries come from typing -4: the edit changes, the spinner follows with FALSE
  // for not dragging, then Enter is reported. Typing abc may log more, hence only a lower bound.
  ASSERT_GE(g_log.size(), 3u);
  EXPECT_EQ(g_log[0].code, EN_CHANGE);
  EXPECT_EQ(g_log[1].msg, CC_SPINNER_CHANGE);
  EXPECT_EQ(g_log[1].code, FALSE);
  EXPECT_EQ(g_log[2].msg, WM_CUSTEDIT_ENTER);

  spin->LinkToEdit(item(kEdit), EDITTYPE_INT);
  spin->SetValue(3.6f, FALSE);
  // An integer spinner rounds 3.6 to 4 and does not truncate it to 3.
  EXPECT_EQ(spin->GetIVal(), 4);
  ReleaseISpinner(spin);
}

TEST_F(DialogTest, CustomButtonsAndSwatches) {
  // A custom button made at run time: the host's toolbars do so.
  HWND hb = CreateWindowEx(0, CUSTBUTTONWINDOWCLASS, L"Pick", WS_CHILD | WS_VISIBLE, 0, 100, 40, 16, dlg,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(2001)), nullptr, nullptr);
  // For a child window the menu argument of CreateWindowEx carries the control id, which is how
  // 2001 finds the button.
  EXPECT_EQ(GetDlgItem(dlg, 2001), hb);
  ICustButton* b = GetICustButton(hb);
  ASSERT_NE(b, nullptr);
  b->SetType(CBT_CHECK);
  // The four numbers are image indices picked by state. This test meets 1 when unchecked, 2 when
  // checked and 4 when disabled while checked.
  b->SetImage(nullptr, 1, 2, 3, 4, 16, 16);
  EXPECT_EQ(b->GetCurrentImage(), 1);
  host::ClickButton(hb);
  EXPECT_TRUE(b->IsChecked());
  EXPECT_EQ(b->GetCurrentImage(), 2);
  b->Disable();
  EXPECT_EQ(b->GetCurrentImage(), 4);
  b->SetTooltip(true, L"Pick an object");
  EXPECT_EQ(b->GetTooltip(), MSTR(L"Pick an object"));
  ReleaseICustButton(b);

  IColorSwatch* sw = GetIColorSwatch(item(kSwatch));
  ASSERT_NE(sw, nullptr);
  g_log.clear();
  // Setting the colour from code with FALSE stays silent, while a pick by the user sends one
  // CC_COLOR_CHANGE.
  sw->SetColor(RGB(10, 20, 30), FALSE);
  EXPECT_TRUE(g_log.empty());
  host::PickSwatchColor(item(kSwatch), RGB(255, 0, 0));
  EXPECT_EQ(sw->GetColor(), RGB(255, 0, 0));
  ASSERT_EQ(g_log.size(), 1u);
  EXPECT_EQ(g_log[0].msg, CC_COLOR_CHANGE);
  ReleaseIColorSwatch(sw);
}

TEST_F(DialogTest, DestroyedControlsAnswerNothingAndBuffersAreCut) {
  HWND edit = item(kEdit);
  SetWindowText(edit, L"a long text");
  // Filled with x so that a missing terminator would show up in the comparisons.
  wchar_t small[5] = {L'x', L'x', L'x', L'x', L'x'};
  // The size counts the terminator: 5 leaves room for four characters, and the 3 passed to the
  // custom edit below leaves room for two.
  EXPECT_EQ(GetWindowText(edit, small, 5), 4);
  EXPECT_STREQ(small, L"a lo");
  ICustEdit* ce = GetICustEdit(edit);
  ce->GetText(small, 3);
  EXPECT_STREQ(small, L"a ");
  ISpinnerControl* spin = GetISpinner(item(kSpin));
  // A non-zero value, so that the 0 read after destruction shows the control is gone and not that
  // it was never set.
  spin->SetValue(3.0f, FALSE);
  HWND list = item(kList);

  // Destroying the dialog destroys its controls too, so the handles taken above now name dead
  // windows.
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(GetWindowText(edit, small, 5), 0);
  // Even a failed read writes an empty string, so callers do not go on with old text.
  EXPECT_STREQ(small, L"");
  EXPECT_FALSE(SetWindowText(edit, L"x"));
  EXPECT_FALSE(EnableWindow(edit, TRUE));
  EXPECT_EQ(GetISpinner(item(kSpin)), nullptr);
  // Handles given out before stay safe to use and do nothing.
  EXPECT_EQ(spin->GetFVal(), 0.0f);
  spin->SetValue(5.0f, TRUE);
  EXPECT_EQ(spin->GetHwnd(), nullptr);
  ce->GetText(small, 5);
  EXPECT_STREQ(small, L"");
  // The interfaces outlive their windows and still have to be released.
  ReleaseISpinner(spin);
  ReleaseICustEdit(ce);
  EXPECT_FALSE(host::ClickButton(list));
  // TearDown destroys dlg, so it is cleared to keep the dead handle from being passed again.
  dlg = nullptr;
}

TEST_F(DialogTest, ModalDialogsRunTheirScriptedAnswerOrCancel) {
  // DialogBoxParam returns only once the dialog has ended, so the answer must be queued
  // beforehand. It serves one dialog: the next call below runs unscripted.
  host::ScriptModalDialog([](HWND d) {
    host::ClickButton(GetDlgItem(d, kCheck));
    EndDialog(d, IDOK);
  });
  g_log.clear();
  // The value given to EndDialog becomes the result of the call.
  EXPECT_EQ(DialogBoxParam(test_module(), MAKEINTRESOURCE(kDialog), nullptr, log_proc, 0), IDOK);
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[0].msg, WM_INITDIALOG);
  EXPECT_EQ(g_log[1].id, kCheck);
  // Unscripted: Esc, and closed with IDCANCEL when the procedure ignores it.
  g_log.clear();
  EXPECT_EQ(DialogBoxParam(test_module(), MAKEINTRESOURCE(kDialog), nullptr, log_proc, 0), IDCANCEL);
  EXPECT_EQ(g_log[1].id, IDCANCEL);
  // No template has the id 4242, so no dialog is made and the result is -1, which differs from
  // both IDOK and IDCANCEL.
  EXPECT_EQ(DialogBoxParam(test_module(), MAKEINTRESOURCE(4242), nullptr, log_proc, 0), -1);
}

namespace {
// Global because a timer procedure is a plain function and has no place for captured state.
std::vector<UINT_PTR> g_ticks;
void tick(HWND, UINT, UINT_PTR id, DWORD) { g_ticks.push_back(id); }
}  // namespace

TEST(Timers, FireExactlyOncePerPumpedTickAndNeverAfterKillTimer) {
  g_ticks.clear();
  // Without a window the id argument is not used and a new id is returned; that one must be kept
  // for KillTimer.
  const UINT_PTR id = SetTimer(nullptr, 0, 1, tick);
  for (int i = 0; i < 25; ++i) host::PumpMessages(1);
  EXPECT_EQ(g_ticks.size(), 25u);
  EXPECT_TRUE(KillTimer(nullptr, id));
  for (int i = 0; i < 5; ++i) host::PumpMessages(1);
  EXPECT_EQ(g_ticks.size(), 25u);
  // The timer is already gone, so a second kill reports failure.
  EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST(ListViews, ItemsDataSelectionAndImages) {
  HWND parent = host::CreateWindowStandIn(nullptr, 0, L"panel");
  std::vector<NMLISTVIEW> changes;
  static std::vector<NMLISTVIEW>* sink = nullptr;
  // The window procedure is a lambda without captures and can only reach a static, so the static
  // is pointed at the local vector. The parent is destroyed at the end of the test, while that
  // vector still exists.
  sink = &changes;
  host::SetWindowProc(parent, [](HWND, UINT msg, WPARAM, LPARAM l) -> INT_PTR {
    // The structure behind lParam is copied, since it need not last beyond the call.
    if (msg == WM_NOTIFY) sink->push_back(*reinterpret_cast<NMLISTVIEW*>(l));
    return 0;
  });
  HWND lv = CreateWindowEx(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 100, 100, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(1282)), nullptr, nullptr);
  for (int i = 0; i < 3; ++i) {
    std::wstring name = L"Node" + std::to_wstring(i);
    LVITEMW it;
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = name.data();
    it.lParam = 100 + i;
    EXPECT_EQ(SendMessage(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)), i);
  }
  EXPECT_EQ(SendMessage(lv, LVM_GETITEMCOUNT, 0, 0), 3);
  ASSERT_TRUE(host::SelectListViewItems(lv, {0, 2}));
  // One notice for each item selected; the three insertions sent none.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].hdr.code, LVN_ITEMCHANGED);
  EXPECT_EQ(changes[1].hdr.idFrom, 1282u);
  // Item 2 was inserted with 100 + 2, so the notice carries 102.
  EXPECT_EQ(changes[1].lParam, 102);
  EXPECT_TRUE(changes[1].uNewState & LVIS_SELECTED);
  // Walking the selection with its item data, as a "remove" button does.
  std::vector<LPARAM> picked;
  // The search begins after the given index, so -1 includes item 0. Here i goes -1, 0, 2, and then
  // -1 again, which ends the loop.
  for (int i = -1; (i = static_cast<int>(SendMessage(lv, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >=
                   0;) {
    LVITEMW it;
    it.mask = LVIF_PARAM;
    it.iItem = i;
    SendMessage(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    picked.push_back(it.lParam);
  }
  EXPECT_EQ(picked, (std::vector<LPARAM>{100, 102}));
  wchar_t text[4];
  LVITEMW get;
  get.mask = LVIF_TEXT;
  get.iItem = 1;
  get.pszText = text;
  get.cchTextMax = 4;
  SendMessage(lv, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
  EXPECT_STREQ(text, L"Nod");  // cut and terminated
  SendMessage(lv, LVM_DELETEITEM, 0, 0);
  // Items 0 and 2 were selected; deleting the first leaves one.
  EXPECT_EQ(SendMessage(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);

  HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLOR32, 4, 0);
  host::RegisterBitmap(nullptr, 900, 64, 16);
  HBITMAP strip = LoadBitmap(nullptr, MAKEINTRESOURCE(900));
  // A 64 pixel strip holds four images 16 wide. Each add returns the index of its first new image,
  // 0 and then 4, for a total of 8.
  EXPECT_EQ(ImageList_Add(images, strip, nullptr), 0);
  EXPECT_EQ(ImageList_Add(images, strip, nullptr), 4);
  EXPECT_EQ(ImageList_GetImageCount(images), 8);
  SendMessage(lv, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessage(lv, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), images);
  // The list holds its own copy of the pixels, so the bitmap can go first.
  EXPECT_TRUE(DeleteObject(strip));
  EXPECT_TRUE(ImageList_Destroy(images));
  // A destroyed list refuses new images with -1 and reports a count of 0.
  EXPECT_EQ(ImageList_Add(images, strip, nullptr), -1);
  EXPECT_EQ(ImageList_GetImageCount(images), 0);
  DestroyWindow(parent);
}

namespace {
WNDPROC g_list_proc = nullptr;
int g_seen = 0;
int g_paints = 0;
LRESULT counting_proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Counts the message before passing it on. Without the forwarding call, the list box would no
  // longer answer for itself.
  if (msg == LB_GETCOUNT) ++g_seen;
  if (msg == WM_PAINT) ++g_paints;
  return CallWindowProc(g_list_proc, h, msg, w, l);
}
}  // namespace

TEST_F(DialogTest, SubclassingSeesMessagesFirstAndPropertiesRoundTrip) {
  HWND list = item(kList);
  SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"one"));
  g_seen = 0;
  const auto sub = reinterpret_cast<LONG_PTR>(counting_proc);
  // SetWindowLongPtr returns the procedure it replaces, which counting_proc needs for forwarding
  // and the test needs for putting things back.
  g_list_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(list, GWLP_WNDPROC, sub));
  ASSERT_NE(g_list_proc, nullptr);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);  // the class still answers
  EXPECT_EQ(g_seen, 1);
  SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_list_proc));
  SendMessage(list, LB_GETCOUNT, 0, 0);
  EXPECT_EQ(g_seen, 1);

  // An invalidated window paints once at the next update, not before.
  SetWindowLongPtr(list, GWLP_WNDPROC, sub);
  g_paints = 0;
  EXPECT_TRUE(InvalidateRect(list, nullptr, TRUE));
  EXPECT_EQ(g_paints, 0);
  EXPECT_TRUE(UpdateWindow(list));
  // The first update clears the invalid area, so this second one finds nothing to paint and the
  // count stays at 1.
  EXPECT_TRUE(UpdateWindow(list));
  EXPECT_EQ(g_paints, 1);
  SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_list_proc));

  int owner = 0;
  // The property holds just the pointer. Removing it hands the same pointer back, and later
  // lookups give null.
  EXPECT_TRUE(SetProp(list, L"qvCache_obj", &owner));
  EXPECT_EQ(GetProp(list, L"qvCache_obj"), &owner);
  EXPECT_EQ(RemoveProp(list, L"qvCache_obj"), &owner);
  EXPECT_EQ(GetProp(list, L"qvCache_obj"), nullptr);
  // Rectangles: relative to the parent, in screen space through it.
  SetWindowPos(dlg, nullptr, 100, 50, 0, 0, SWP_NOSIZE);
  RECT r;
  GetWindowRect(list, &r);
  // The dialog stands at (100,50) and the list at (8,44) inside it, which gives (108,94) on
  // screen. ScreenToClient takes the dialog position off again.
  EXPECT_EQ(r.left, 108);
  EXPECT_EQ(r.top, 94);
  POINT p{r.left, r.top};
  ScreenToClient(dlg, &p);
  EXPECT_EQ(p.x, 8);
  EXPECT_EQ(p.y, 44);
}
