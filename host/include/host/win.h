#pragma once
// The Windows platform as plug-ins see it, in memory. A window (HWND) is an
// in-memory record with a control id, text, class, style, rectangle, enable
// and show state and an optional dialog procedure that messages reach
// synchronously: a subclass procedure first (SetWindowLongPtr GWLP_WNDPROC),
// then the window class's behaviour (controls.h, custcont.h, listview.h),
// then the dialog procedure. As on the platform, a call on a destroyed or
// unknown window does nothing and returns 0 or FALSE, and text copied into a
// caller's buffer is cut to the buffer and always terminated. Key state and the foreground window are set by
// the host (tests inject Esc, Shift, ...). Timers and GetTickCount run on a
// clock that the host advances when it pumps its message loop.
#include <cstdint>
#include <string>

#include "host/strings.h"

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using SHORT = std::int16_t;
using INT = int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using COLORREF = DWORD;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPVOID = void*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct HWND__;
struct HINSTANCE__;
struct HCURSOR__;
struct HMENU__;
using HWND = HWND__*;
using HCURSOR = HCURSOR__*;
using HMENU = HMENU__*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE__*;

struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};
struct POINT {
  LONG x = 0;
  LONG y = 0;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

constexpr WORD LOWORD(UINT_PTR v) { return static_cast<WORD>(v & 0xffff); }
constexpr WORD HIWORD(UINT_PTR v) { return static_cast<WORD>((v >> 16) & 0xffff); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16); }
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
  return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xff); }

// Messages.
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
// Control notifications (HIWORD of wParam in WM_COMMAND).
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;

// Module start reasons.
inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 16;

// Window styles.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// Dialog results and standard command ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The header of every WM_NOTIFY.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

inline LPCWSTR MAKEINTRESOURCE(int id) { return reinterpret_cast<LPCWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id))); }
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<UINT_PTR>(p) >> 16) == 0; }

// Windows.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dlg, int id);
int GetDlgCtrlID(HWND hwnd);
HWND GetParent(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL IsWindowVisible(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const wchar_t* text);
int GetWindowText(HWND hwnd, wchar_t* buf, int max);
int GetWindowTextLength(HWND hwnd);
// The window's class name (WC_BUTTON, SPINNERWINDOWCLASS, ...), cut to the buffer.
int GetClassName(HWND hwnd, wchar_t* buf, int max);
BOOL SetDlgItemText(HWND dlg, int id, const wchar_t* text);
UINT GetDlgItemText(HWND dlg, int id, wchar_t* buf, int max);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
// Subclassing: SetWindowLongPtr(GWLP_WNDPROC) returns the procedure it
// replaces, which the new one reaches through CallWindowProc.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL SetProp(HWND hwnd, const wchar_t* name, void* data);
void* GetProp(HWND hwnd, const wchar_t* name);
void* RemoveProp(HWND hwnd, const wchar_t* name);
// Rectangles: a window's rectangle is kept relative to its parent; screen
// coordinates add up the parents' origins (the main window sits at 0, 0).
BOOL GetWindowRect(HWND hwnd, RECT* r);
BOOL GetClientRect(HWND hwnd, RECT* r);
BOOL ScreenToClient(HWND hwnd, POINT* p);
BOOL ClientToScreen(HWND hwnd, POINT* p);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// An invalidated window gets WM_PAINT from the next UpdateWindow.
BOOL InvalidateRect(HWND hwnd, const RECT* r, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
HWND GetDesktopWindow();

// Process and module.
DWORD GetCurrentProcessId();
BOOL DisableThreadLibraryCalls(HMODULE module);
// The common controls need no registration in memory; kept for modules that call it.
void InitCommonControls();
DWORD GetModuleFileName(HMODULE module, wchar_t* buf, DWORD size);
// Copies string id of the module's string table into buf (at most max - 1
// characters, terminated) and returns its length; 0 when the module has no
// such string. With max 0, *buf receives a pointer to the table's own
// read-only text, which stays valid as long as the process.
int LoadString(HINSTANCE module, UINT id, wchar_t* buf, int max);
int LoadStringW(HINSTANCE module, UINT id, wchar_t* buf, int max);

// Directory listing. The pattern is a folder and a last part with the
// wildcards '*' and '?', matched without case ("plugins/*"); "." and ".."
// are not listed. Entries come in the order the file system gives them,
// each with what it is: a folder (FILE_ATTRIBUTE_DIRECTORY), a link to
// whatever it points (FILE_ATTRIBUTE_REPARSE_POINT, with DIRECTORY for a
// link to a folder), a regular file (FILE_ATTRIBUTE_NORMAL) or anything else
// (FILE_ATTRIBUTE_DEVICE). A name that is not UTF-8 comes with each of its
// bytes from 0x80 on as the unpaired surrogate U+DC00 + byte, so that it
// names no other file and no narrow conversion takes it.
using HANDLE = void*;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
inline constexpr DWORD MAX_PATH = 260;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes = 0;
  wchar_t cFileName[MAX_PATH] = {};
};
// INVALID_HANDLE_VALUE when the folder cannot be listed or nothing matches.
// A name too long for cFileName is passed over.
HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);

// Keys: high bit when down now; GetAsyncKeyState's low bit when pressed since
// the previous GetAsyncKeyState query of that key (the query clears it).
SHORT GetAsyncKeyState(int vk);
SHORT GetKeyState(int vk);

// Timers and the host clock.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void Sleep(DWORD ms);

// The thread's message queue as far as long operations look into it: the
// stand-in queues timer messages only. A peek whose range holds WM_TIMER
// (or 0, 0: every message) with PM_REMOVE fires the timers that are due at
// the host clock, as their dispatch would, and then finds the queue empty;
// any other peek finds it empty. Either returns FALSE.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT WM_SYSTIMER = 0x0118;
struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
};
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove);
LRESULT DispatchMessage(const MSG* msg);

namespace MaxSDK::Util {
// Points a module's resources at the host's language pack; the stand-in has
// one language, so there is nothing to switch.
void UseLanguagePackLocale(HINSTANCE module);
}  // namespace MaxSDK::Util

namespace host {

// Creates an in-memory window (a dialog, a control or a main window) owned by
// this process. A dialog procedure, when given, receives the messages sent to
// the window; WM_INITDIALOG is not sent by creation.
HWND CreateWindowStandIn(HWND parent, int id, const wchar_t* text, DLGPROC proc = nullptr);
// A window of another process, for tests of "our window in front" checks.
HWND CreateForeignWindow(DWORD processId);
// Replaces the dialog procedure of a window; returns the previous one.
DLGPROC SetWindowProc(HWND hwnd, DLGPROC proc);
// The host application's main window (created on first use, this process).
HWND MainWindow();

// Key state injection.
void SetKeyDown(int vk, bool down);
// A press and release between two queries: reads as "pressed since".
void TapKey(int vk);
void ResetKeys();

// The host clock in milliseconds; only the host advances it.
DWORD Clock();
// Advances the clock by ms and fires every timer that became due, each at most
// once per pump as the platform's message loop coalesces timer messages.
// Returns the number of timer calls made.
int PumpMessages(DWORD ms = 0);
int ActiveTimerCount();

}  // namespace host
