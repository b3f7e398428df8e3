#pragma once
// What the plug-ins ask of the user and the desktop outside their own
// windows: message boxes, the open and save dialogs, shell calls and the
// cursor. Nothing is shown: each request is recorded (host::Requests) and
// answered by the next scripted answer of its kind; without one, a message
// box answers with its default button (what Enter does: the first button,
// the second with MB_DEFBUTTON2, the third with MB_DEFBUTTON3) and a file
// dialog is cancelled.
#include <functional>
#include <string>
#include <vector>

#include "host/win.h"

// Message box styles and the answers are the platform's.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_TASKMODAL = 0x2000;

int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);
int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type);

// Open and save dialogs.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;
using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize = sizeof(OPENFILENAMEW);
  HWND hwndOwner = nullptr;
  HINSTANCE hInstance = nullptr;
  const wchar_t* lpstrFilter = nullptr;
  wchar_t* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  const wchar_t* lpstrInitialDir = nullptr;
  const wchar_t* lpstrTitle = nullptr;
  DWORD Flags = 0;
  const wchar_t* lpstrDefExt = nullptr;
  LPARAM lCustData = 0;
  LPOFNHOOKPROC lpfnHook = nullptr;
  const wchar_t* lpTemplateName = nullptr;
};
using OPENFILENAME = OPENFILENAMEW;

// The dialog is a window (the common dialog) with OK, Cancel and the file
// name edit edt1, open in a folder: lpstrInitialDir, else the folder of an
// absolute lpstrFile, else the current folder. With a hook and a child
// template, the child dialog is made from the template as a child of the
// common dialog (the hook gets WM_INITDIALOG with the structure), then gets
// CDN_INITDONE, CDN_FILEOK before a file is confirmed (a nonzero
// DWLP_MSGRESULT of the hook refuses the file and keeps the dialog open),
// WM_SIZE whenever the dialog is resized (host::ResizeWindow), and is
// closed after.
// A scripted path is confirmed as it stands: it is copied into lpstrFile
// (FALSE when it does not fit, as the platform's buffer-too-small error) and
// TRUE returned. A scripted action acts on the open dialog instead; OK there
// takes edt1's text: a folder moves the dialog there, a name (made absolute
// against the folder, lpstrDefExt added when it has no extension) in a
// folder that exists is confirmed; OFN_FILEMUSTEXIST also wants the file.
// A dialog the action leaves open is cancelled.
inline constexpr int edt1 = 0x0480;  // the file name edit, 1152
inline constexpr int cmb13 = 0x047c;
inline constexpr UINT CDN_FIRST = 0u - 601u;
inline constexpr UINT CDN_INITDONE = CDN_FIRST - 0;
inline constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
// To the common dialog: wParam the buffer size, lParam the buffer; returns
// the folder's length plus one, or -1 when it does not fit.
inline constexpr UINT CDM_GETFOLDERPATH = WM_USER + 102;
struct OFNOTIFYW {
  NMHDR hdr;
  OPENFILENAMEW* lpOFN = nullptr;
  wchar_t* pszFile = nullptr;
};
using OFNOTIFY = OFNOTIFYW;
BOOL GetOpenFileNameW(OPENFILENAMEW* ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn);
BOOL GetOpenFileName(OPENFILENAMEW* ofn);
BOOL GetSaveFileName(OPENFILENAMEW* ofn);

// Shell calls are recorded and succeed (a result above 32).
HINSTANCE ShellExecute(HWND hwnd, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t* directory, int show);
HINSTANCE ShellExecuteW(HWND hwnd, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show);

// Cursors: the system cursors by id; SetCursor returns the previous one.
inline const wchar_t* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const wchar_t* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const wchar_t* const IDC_CROSS = MAKEINTRESOURCE(32515);
HCURSOR LoadCursor(HINSTANCE module, const wchar_t* name);
HCURSOR LoadCursorW(HINSTANCE module, const wchar_t* name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

namespace host {

struct Request {
  enum Kind { kMessageBox, kOpenFile, kSaveFile, kShell } kind = kMessageBox;
  HWND owner = nullptr;
  std::wstring text;     // message text, dialog title, shell file
  std::wstring caption;  // message caption, initial folder, shell operation
  std::wstring extra;    // shell parameters, file filter
  UINT type = 0;         // message box style, dialog flags, show command
  int answer = 0;        // message box answer, TRUE/FALSE for dialogs
};
const std::vector<Request>& Requests();
void ClearRequests();

// The next message box's answer (IDOK, IDYES, ...).
void ScriptMessageBoxAnswer(int answer);
// The next file dialog's answer; an empty path cancels it.
void ScriptFileDialogAnswer(const std::wstring& path);
// The next file dialog's answer as the user's actions on the open dialog
// (the common dialog's window).
void ScriptFileDialogAction(std::function<void(HWND dialog)> action);
// The folder an open file dialog shows, and its hook's child dialog.
std::wstring FileDialogFolder(HWND dialog);
HWND FileDialogHook(HWND dialog);
void ClearScriptedAnswers();
// Whether the wait cursor shows now.
bool WaitCursorShown();

}  // namespace host
