// Message boxes, file dialogs, shell calls and cursors are recorded and
// answered as scripted; colours come from the host's tables.
#include <gtest/gtest.h>

#include "host/requests.h"
#include "host/ui_color.h"

namespace {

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
  for (const Case& c : cases) EXPECT_EQ(MessageBox(nullptr, L"Text", L"Caption", c.type), c.answer) << c.type;
  host::ScriptMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBox(nullptr, L"Overwrite?", L"Write Error!", MB_YESNO), IDNO);
  const host::Request& last = host::Requests().back();
  EXPECT_EQ(last.kind, host::Request::kMessageBox);
  EXPECT_EQ(last.text, L"Overwrite?");
  EXPECT_EQ(last.caption, L"Write Error!");
  EXPECT_EQ(last.answer, IDNO);
  EXPECT_EQ(host::Requests().size(), 7u);
}

TEST_F(RequestsTest, FileDialogsCopyTheAnswerCutNeverAndCancelWithout) {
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
  ASSERT_EQ(host::Requests().size(), 3u);
  EXPECT_EQ(host::Requests()[1].kind, host::Request::kSaveFile);
  EXPECT_EQ(host::Requests()[1].text, L"Save Cache");
  EXPECT_EQ(host::Requests()[2].kind, host::Request::kOpenFile);
}

TEST_F(RequestsTest, ShellCallsAndTheWaitCursor) {
  HINSTANCE r = ShellExecute(GetDesktopWindow(), L"open", L"explorer.exe", L"/select,\"C:\\a.obj\"", nullptr,
                             SW_SHOWDEFAULT);
  EXPECT_GT(reinterpret_cast<INT_PTR>(r), 32);
  ASSERT_EQ(host::Requests().size(), 1u);
  EXPECT_EQ(host::Requests()[0].text, L"explorer.exe");
  EXPECT_EQ(host::Requests()[0].extra, L"/select,\"C:\\a.obj\"");

  HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait, LoadCursor(nullptr, IDC_WAIT));
  HCURSOR before = SetCursor(wait);
  EXPECT_TRUE(host::WaitCursorShown());
  SetCursor(before);
  EXPECT_FALSE(host::WaitCursorShown());
}

TEST(UIColors, ViewportAndInterfaceColours) {
  EXPECT_NE(GetUIColor(COLOR_GIZMOS), GetUIColor(COLOR_SEL_GIZMOS));
  EXPECT_EQ(GetUIColor(-1), Point3(0, 0, 0));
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
