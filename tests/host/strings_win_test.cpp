// Wide strings with the host's formatting rules, and the Windows stand-in:
// null windows, key state, the foreground window, the host clock and the
// directory listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "host/strings.h"
#include "host/win.h"

TEST(HostStrings, WideFormatTakesWideStringsForPercentS) {
  // In a wide format %s takes a wide string and %S a narrow one, while %ls and %hs name the width
  // outright. Both arguments are passed twice, so each spelling is matched with the type it
  // expects.
  const wchar_t* wide = L"wide";
  const char* narrow = "narrow";
  EXPECT_EQ(host::format_wide(L"%s|%S|%ls|%hs|%c|%d", wide, narrow, wide, narrow, L'x', 7),
            L"wide|narrow|wide|narrow|x|7");
  // %5.2f pads 3.14 to five characters, which is why two spaces follow -5 in the expected text:
  // one from the format and one from the padding.
  EXPECT_EQ(host::format_wide(L"%I64u %I64d %5.2f %%", 12345678901234ULL, -5LL, 3.14159), L"12345678901234 -5  3.14 %");
  // In a narrow format the roles swap: %s takes the narrow string and %S the wide one.
  EXPECT_EQ(host::format_narrow("%s-%S", "a", L"b"), "a-b");
  MSTR s;
  s.printf(L"Captured: %d faces", 12);
  EXPECT_EQ(s, MSTR(L"Captured: 12 faces"));
  // Six places hold five characters and the terminator. The longer text is cut to "toolo", still
  // terminated, and the cut is reported as -1.
  wchar_t buf[6];
  EXPECT_EQ(swprintf_s(buf, L"%s", L"toolongtext"), -1);
  EXPECT_STREQ(buf, L"toolo");
}

TEST(HostStrings, TextRoundTripsThroughUtf8AndUtf16) {
  const std::wstring text = L"Gr\u00fc\u00dfe \u6f22\u5b57 \U0001F600";
  EXPECT_EQ(host::utf8_to_wide(host::wide_to_utf8(text)), text);
  EXPECT_EQ(host::utf16_to_wide(host::wide_to_utf16(text)), text);
  // This character lies above U+FFFF, so UTF-16 needs a surrogate pair for it, whatever the width
  // of wchar_t.
  EXPECT_EQ(host::wide_to_utf16(L"\U0001F600").size(), 2u);
  // Broken UTF-8 and lone surrogates become replacement characters, never a crash.
  EXPECT_EQ(host::utf8_to_wide("a\xff\xc3"), L"a\ufffd\ufffd");
  EXPECT_EQ(host::utf16_to_wide(std::u16string(1, char16_t(0xD800))), L"\ufffd");
  EXPECT_EQ(MSTR("caf\xc3\xa9").ToUTF8().str(), "caf\xc3\xa9");
}

TEST(WindowsStandIn, NullWindowsDoNothing) {
  EXPECT_EQ(SendMessage(nullptr, WM_COMMAND, MAKEWPARAM(1001, 0), 1623), 0);
  EXPECT_EQ(GetDlgItem(nullptr, 5), nullptr);
  EXPECT_FALSE(EnableWindow(nullptr, TRUE));
  // The buffer starts with text so that the check can tell an emptied buffer from an untouched
  // one: a null window reports length 0 and also writes an empty string.
  wchar_t buf[8] = L"keep";
  EXPECT_EQ(GetWindowText(nullptr, buf, 8), 0);
  EXPECT_STREQ(buf, L"");
}

namespace {
// The procedure is a plain function and cannot capture a test's locals, so it records into this
// shared list. A test that uses it has to clear it first.
std::vector<std::pair<UINT, WPARAM>> g_msgs;
INT_PTR record_proc(HWND, UINT msg, WPARAM w, LPARAM) {
  g_msgs.emplace_back(msg, w);
  // A result no default would give, so that the sender can tell the answer came from this
  // procedure.
  return 42;
}
}  // namespace

TEST(WindowsStandIn, MessagesReachTheDialogProcedureAndControlsKeepState) {
  g_msgs.clear();
  HWND dlg = host::CreateWindowStandIn(nullptr, 0, L"Rollout", record_proc);
  HWND button = host::CreateWindowStandIn(dlg, 1001, L"Fragment");
  EXPECT_EQ(GetDlgItem(dlg, 1001), button);
  EXPECT_EQ(SendMessage(dlg, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 1623), 42);
  // The assertion guards the indexing below. A count of one also shows that creating the two
  // windows sent nothing to the procedure.
  ASSERT_EQ(g_msgs.size(), 1u);
  EXPECT_EQ(LOWORD(g_msgs[0].second), 1001);
  EnableWindow(button, FALSE);
  EXPECT_FALSE(IsWindowEnabled(button));
  SetDlgItemText(dlg, 1001, L"Captured: 3 faces");
  wchar_t buf[32];
  GetDlgItemText(dlg, 1001, buf, 32);
  EXPECT_STREQ(buf, L"Captured: 3 faces");
  // Destroying the dialog takes its child button with it and sends WM_DESTROY as the last recorded
  // message. After that the old handle reaches no procedure, so sending to it yields 0 instead of
  // 42.
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(button));
  EXPECT_EQ(g_msgs.back().first, WM_DESTROY);
  EXPECT_EQ(SendMessage(dlg, WM_COMMAND, 0, 0), 0);
}

// The result has two parts: the top bit says the key is down now, and the lowest bit says it was
// pressed since the last query. Reading the state clears the lowest bit, so the order of the
// queries matters here.
TEST(WindowsStandIn, AsyncKeyStateReportsDownAndPressedSinceLastQuery) {
  host::ResetKeys();
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);
  host::TapKey(VK_ESCAPE);
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 1);  // pressed since, not down
  EXPECT_EQ(GetAsyncKeyState(VK_ESCAPE), 0);  // the query cleared it
  host::SetKeyDown(VK_SHIFT, true);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  // The result is a signed 16-bit value, so the "down" bit is its sign bit and a held key reads as
  // negative.
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  host::SetKeyDown(VK_SHIFT, false);
  // Zero in full, not just a clear top bit: the query made while the key was held already used up
  // the "pressed since" bit.
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
}

TEST(WindowsStandIn, ForegroundWindowTellsWhoseWindowIsInFront) {
  SetForegroundWindow(host::MainWindow());
  DWORD pid = 0;
  GetWindowThreadProcessId(GetForegroundWindow(), &pid);
  EXPECT_EQ(pid, GetCurrentProcessId());
  // The process id only has to differ from our own; no such process needs to exist.
  HWND other = host::CreateForeignWindow(GetCurrentProcessId() + 1);
  SetForegroundWindow(other);
  GetWindowThreadProcessId(GetForegroundWindow(), &pid);
  EXPECT_NE(pid, GetCurrentProcessId());
  // Our own window goes back in front before the foreign one is destroyed, so later tests do not
  // start with a destroyed window in the foreground.
  SetForegroundWindow(host::MainWindow());
  DestroyWindow(other);
}

namespace {
std::vector<UINT_PTR> g_fired;
// Timer ids are not zero, so 0 means that no timer is to be killed from inside the callback.
UINT_PTR g_kill_id = 0;
void timer_proc(HWND, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, WM_TIMER);
  g_fired.push_back(id);
  if (id == g_kill_id) KillTimer(nullptr, id);
}
}  // namespace

TEST(WindowsStandIn, TimersFireOnlyWhenTheHostPumpsItsClock) {
  g_fired.clear();
  const DWORD start = GetTickCount();
  // Without a window the requested id is ignored and a new one is returned, so both calls can pass
  // 0 and still get separate timers.
  const UINT_PTR fast = SetTimer(nullptr, 0, 1, timer_proc);
  const UINT_PTR slow = SetTimer(nullptr, 0, 10, timer_proc);
  EXPECT_NE(fast, slow);
  // With intervals of 1 and 10, no time passing fires nothing, one millisecond fires only the fast
  // timer, and the next twenty fire both once each. The clock then stands at 0 + 1 + 20 = 21.
  EXPECT_EQ(host::PumpMessages(0), 0);
  EXPECT_EQ(host::PumpMessages(1), 1);
  // A long step fires a timer once, as the platform coalesces timer messages.
  EXPECT_EQ(host::PumpMessages(20), 2);
  EXPECT_EQ(GetTickCount() - start, 21u);
  // The slow timer now kills itself from its own callback while the host is pumping. Killing it
  // again therefore fails, while the fast one is still there to be killed.
  g_kill_id = slow;
  host::PumpMessages(10);
  EXPECT_FALSE(KillTimer(nullptr, slow));
  EXPECT_TRUE(KillTimer(nullptr, fast));
  g_fired.clear();
  EXPECT_EQ(host::PumpMessages(100), 0);
  EXPECT_TRUE(g_fired.empty());
}

TEST(WindowsStandIn, DirectoryListingTellsFilesFoldersAndLinksApart) {
  namespace fs = std::filesystem;
  // The process id keeps runs that happen side by side out of each other's folder, and the removal
  // below clears what an earlier run with the same id left behind.
  const fs::path dir = fs::temp_directory_path() / ("qv_find_" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Folder");
  std::ofstream(dir / "file.so") << "x";
  std::ofstream(dir / "note.txt") << "x";
  // The byte 0xFF cannot occur in UTF-8. The listing is expected to carry it as the lone surrogate
  // 0xDCFF, which is 0xDC00 + 0xFF, so the name stays distinct.
  std::ofstream(dir / "bad\xff.so") << "x";
  fs::create_symlink(dir / "file.so", dir / "link.so");
  fs::create_symlink(dir / "Folder", dir / "folderlink");
  fs::create_symlink(dir / "gone", dir / "dangling.so");

  // Keyed by name, so the order in which the file system returns its entries does not matter.
  std::map<std::wstring, DWORD> seen;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir.wstring() + L"/*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // The first entry is already in data when the search opens, so it has to be stored before asking
  // for the next one.
  do seen[data.cFileName] = data.dwFileAttributes;
  while (FindNextFileW(find, &data));
  EXPECT_TRUE(FindClose(find));
  // A link is marked as a reparse point and not as a normal file, even when its target is gone; a
  // link to a folder has the directory bit as well. The "." and ".." entries are not expected.
  const std::map<std::wstring, DWORD> want{
      {L"Folder", FILE_ATTRIBUTE_DIRECTORY},
      {L"file.so", FILE_ATTRIBUTE_NORMAL},
      {L"note.txt", FILE_ATTRIBUTE_NORMAL},
      {std::wstring(L"bad") + static_cast<wchar_t>(0xDCFF) + L".so", FILE_ATTRIBUTE_NORMAL},
      {L"link.so", FILE_ATTRIBUTE_REPARSE_POINT},
      {L"folderlink", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {L"dangling.so", FILE_ATTRIBUTE_REPARSE_POINT},
  };
  EXPECT_EQ(seen, want);
  // The name that is not UTF-8 has no narrow form.
  std::string narrow = "kept";
  EXPECT_FALSE(host::wide_to_code_page(std::wstring(L"bad") + static_cast<wchar_t>(0xDCFF), narrow));
  // A failed conversion leaves the output string as it was.
  EXPECT_EQ(narrow, "kept");
  EXPECT_TRUE(host::wide_to_code_page(L"caf\u00e9", narrow));
  EXPECT_EQ(narrow, "caf\xc3\xa9");

  // A pattern in the last part, matched without case; nothing matching and
  // a missing folder give no handle.
  find = FindFirstFileW((dir.wstring() + L"/NOTE.*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"note.txt");
  EXPECT_FALSE(FindNextFileW(find, &data));
  FindClose(find);
  EXPECT_EQ(FindFirstFileW((dir.wstring() + L"/*.dlo").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(FindFirstFileW((dir.wstring() + L"/missing/*").c_str(), &data), INVALID_HANDLE_VALUE);
  fs::remove_all(dir);
}
