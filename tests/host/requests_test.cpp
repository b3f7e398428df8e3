// Message boxes, file dialogs, shell calls and cursors are recorded and
// answered as scripted; colours come from the host's tables.
#include <gtest/gtest.h>

#include "host/dialog.h"
#include "host/gdi.h"
#include "host/plugin.h"
#include "host/requests.h"
#include "host/ui_color.h"

namespace {

// Recorded requests and scripted answers are host-wide state. Clearing both before each test keeps
// the exact request counts and indexes below valid, whatever ran earlier.
class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ClearRequests();
    host::ClearScriptedAnswers();
  }
};

}  // namespace

TEST_F(RequestsTest, MessageBoxesAnswerAsScriptedElseWithTheirDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  } cases[] = {{MB_OK | MB_ICONERROR, IDOK},       {MB_YESNO | MB_ICONQUESTION, IDYES},
               {MB_YESNO | MB_DEFBUTTON2, IDNO},   {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
               {MB_RETRYCANCEL, IDRETRY},          {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL}};
  // With nothing scripted, the answer is the button that the MB_DEFBUTTON flag selects, or the
  // first one without it. MB_YESNO shows Yes then No, so MB_DEFBUTTON2 gives IDNO; the third
  // button of MB_YESNOCANCEL is Cancel.
  for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, L"Text", L"Caption", c.type), c.answer) << c.type;
  // Overrides the default, which would be IDYES for this box.
  host::ScriptMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(nullptr, L"Overwrite?", L"Write Error!", MB_YESNO), IDNO);
  const host::Request& last = host::Requests().back();
  EXPECT_EQ(last.kind, host::Request::kMessageBox);
  EXPECT_EQ(last.text, L"Overwrite?");
  EXPECT_EQ(last.caption, L"Write Error!");
  EXPECT_EQ(last.answer, IDNO);
  // Six boxes from the table plus the scripted one: unscripted boxes are recorded too.
  EXPECT_EQ(host::Requests().size(), 7u);
}

TEST_F(RequestsTest, FileDialogsCopyTheAnswerCutNeverAndCancelWithout) {
  // Room for 15 characters and the terminator. The first path needs 10 and fits; the second needs
  // 25 and does not.
  wchar_t file[16] = L"";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 16;
  ofn.lpstrTitle = L"Save Cache";
  EXPECT_FALSE(GetSaveFileNameW(&ofn));  // nothing scripted: cancelled
  host::ScriptFileDialogAnswer(L"/tmp/a.qvc");
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(file, L"/tmp/a.qvc");
  // A path longer than the buffer fails rather than being cut.
  host::ScriptFileDialogAnswer(L"/tmp/a/very/long/path.qvc");
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_STREQ(file, L"/tmp/a.qvc");
  // Cancelled and failed dialogs are recorded as well, so index 0 is the unscripted call.
  ASSERT_EQ(host::Requests().size(), 3u);
  EXPECT_EQ(host::Requests()[1].kind, host::Request::kSaveFile);
  EXPECT_EQ(host::Requests()[1].text, L"Save Cache");
  EXPECT_EQ(host::Requests()[2].kind, host::Request::kOpenFile);
}

namespace {

// A hook that refuses the first `vetoes` files and counts what it hears.
struct HookLog {
  int vetoes = 0;
  int fileOks = 0;
  int sizes = 0;
  LPARAM size = 0;
};
// The hook is a plain function without captured state, so its log has to be global. The test
// resets it before use.
HookLog g_hook;

UINT_PTR CountingHook(HWND hook, UINT msg, WPARAM, LPARAM lParam) {
  // lParam points to an NMHDR only for WM_NOTIFY, so the message is tested before the cast.
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == CDN_FILEOK) {
    ++g_hook.fileOks;
    if (g_hook.vetoes > 0) {
      --g_hook.vetoes;
      // A refusal needs both parts: the nonzero message result tells the dialog to stay open, and
      // the nonzero return value tells it that the hook handled the notification.
      SetWindowLongPtr(hook, DWLP_MSGRESULT, 1);
      return 1;
    }
  }
  if (msg == WM_SIZE) {
    ++g_hook.sizes;
    g_hook.size = lParam;
  }
  return 0;
}

}  // namespace

TEST_F(RequestsTest, TheHookRefusesFilesAndHearsOfResizing) {
  host::DialogTemplate child;
  child.id = 4321;
  child.width = 300;
  child.height = 40;
  host::RegisterDialogTemplate(host::ProcessModule(), child);
  wchar_t file[260] = L"";
  OPENFILENAMEW ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = 260;
  ofn.hInstance = host::ProcessModule();
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
  ofn.lpfnHook = &CountingHook;
  // Has to match the id and module registered above.
  ofn.lpTemplateName = MAKEINTRESOURCE(4321);
  g_hook = HookLog{};

  // A refused scripted path is never confirmed: the dialog is cancelled.
  g_hook.vetoes = 1;
  host::ScriptFileDialogAnswer(L"/tmp/refused.qvc");
  EXPECT_FALSE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(file, L"");
  EXPECT_EQ(g_hook.fileOks, 1);

  // OK refused once stays open; the second OK confirms. A resize reaches
  // the hook with the new client size.
  g_hook.vetoes = 1;
  RECT client;
  // Runs inside the GetSaveFileNameW call below, so client, captured by reference, is still alive
  // and is filled before the checks read it.
  host::ScriptFileDialogAction([&client](HWND dlg) {
    host::ResizeWindow(dlg, 640, 480);
    GetClientRect(dlg, &client);
    SetDlgItemText(dlg, edt1, L"/tmp/take.qvc");
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_STREQ(file, L"/tmp/take.qvc");
  // One from the scripted path and two from the two OK clicks, since the log is not reset in
  // between.
  EXPECT_EQ(g_hook.fileOks, 3);
  EXPECT_EQ(g_hook.sizes, 1);
  // WM_SIZE packs the width into the low word and the height into the high word. A client
  // rectangle starts at 0,0, so right and bottom are that width and height.
  EXPECT_EQ(LOWORD(static_cast<UINT_PTR>(g_hook.size)), client.right);
  EXPECT_EQ(HIWORD(static_cast<UINT_PTR>(g_hook.size)), client.bottom);
}

TEST_F(RequestsTest, ShellCallsAndTheWaitCursor) {
  HINSTANCE r = ShellExecute(GetDesktopWindow(), L"open", L"explorer.exe", L"/select,\"C:\\a.obj\"", nullptr,
                             SW_SHOWDEFAULT);
  // ShellExecute reports success by a value above 32; the handle type is only a carrier for the
  // number.
  EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
  ASSERT_EQ(host::Requests().size(), 1u);
  EXPECT_EQ(host::Requests()[0].text, L"explorer.exe");
  EXPECT_EQ(host::Requests()[0].extra, L"/select,\"C:\\a.obj\"");

  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait, LoadCursor(nullptr, IDC_WAIT));
  // SetCursor returns the cursor it replaces, and setting that one again ends the wait state.
  HCURSOR before = SetCursor(wait);
  EXPECT_TRUE(host::WaitCursorShown());
  SetCursor(before);
  EXPECT_FALSE(host::WaitCursorShown());
}

TEST(UIColors, ViewportAndInterfaceColours) {
  EXPECT_NE(GetUIColor(COLOR_GIZMOS), GetUIColor(COLOR_SEL_GIZMOS));
  EXPECT_EQ(GetUIColor(-1), Point3(0, 0, 0));
  // The colour table outlives the test, so the original value is kept and put back.
  const Point3 gizmo = GetUIColor(COLOR_GIZMOS);
  host::SetUIColor(COLOR_GIZMOS, Point3(0.5f, 0.25f, 1.0f));
  EXPECT_EQ(GetUIColor(COLOR_GIZMOS), Point3(0.5f, 0.25f, 1.0f));
  host::SetUIColor(COLOR_GIZMOS, gizmo);
  EXPECT_NE(GetColorManager()->GetColor(5), GetColorManager()->GetColor(8));
  const COLORREF four = ColorMan()->GetColor(4);
  ColorMan()->SetColor(4, RGB(1, 2, 3));
  EXPECT_EQ(GetColorManager()->GetColor(4), RGB(1, 2, 3));
  ColorMan()->SetColor(4, four);
  EXPECT_NE(GetCustSysColor(16), GetCustSysColor(20));
}
