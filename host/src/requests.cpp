/*
 * Answers message boxes, file dialogs, shell launches and cursor calls inside the program, with no
 * user at the screen. Code that expects a box or file dialog queues an answer first; the call
 * takes the oldest one, or a default when none is queued, then logs what it was asked and what it
 * returned. A file dialog is built from real windows so that a hook or a queued action can work
 * its controls, and it is gone by the time the call returns. One mutex guards the log, both queues
 * and the current cursor, while the open dialog is tracked by a plain global pointer.
 */
#include "host/requests.h"

#include <deque>
#include <filesystem>
#include <mutex>

#include "host/controls.h"
#include "host/dialog.h"
#include "host/gdi.h"
#include "host/main_thread.h"

namespace {

struct Cursor {};

// One answer to a file dialog: a path to confirm, or the user's actions.
struct FileAnswer {
  std::wstring path;
  std::function<void(HWND)> action;
};

// Both queues are first in, first out and independent of each other, so answers of one sort must
// be queued in the order their boxes will open.
struct RequestLog {
  std::mutex lock;
  std::vector<host::Request> log;
  std::deque<int> box_answers;
  std::deque<FileAnswer> file_answers;
  HCURSOR current = nullptr;
};

// Allocated on first use and not deleted, so a call made while static objects are being destroyed
// still finds a working lock and log.
RequestLog& requests() {
  static RequestLog* r = new RequestLog;
  return *r;
}

// The answer Enter gives: the default button of the box's set.
int default_button(UINT type) {
  // The three tables are indexed by the button set, 0 to 5, and repeat a button where the set has
  // no further one. For MB_YESNOCANCEL | MB_DEFBUTTON2 the set is 3, so second[3] gives IDNO.
  static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
  static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
  static const int third[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
  const UINT set = type & MB_TYPEMASK;
  // Sets past the last row have no entry; without this test they would read beyond the tables.
  if (set > MB_RETRYCANCEL) return IDOK;
  if (type & MB_DEFBUTTON3) return third[set];
  if (type & MB_DEFBUTTON2) return second[set];
  return first[set];
}

// Takes the lock itself, and std::mutex is not recursive, so a caller must not already hold it.
void record(host::Request r) {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().log.push_back(std::move(r));
}

// The open common dialog (one at a time: they are modal).
struct FileDialogState {
  // Borrowed from the caller of the dialog, who also owns the name buffer inside it.
  OPENFILENAMEW* ofn = nullptr;
  HWND hook = nullptr;
  // Relative names are resolved against this folder; it moves when the user enters a directory
  // name.
  std::wstring folder;
  // done without ok is a cancel. If neither is set by the time the dialog closes, the call also
  // returns FALSE.
  bool done = false;
  bool ok = false;
  std::wstring chosen;
};
// file_dialog_proc gets no state argument and finds the open dialog here. It is null while no
// dialog is open.
FileDialogState* g_file_dialog = nullptr;

// SendMessage returns only after the hook has handled the message, so the structure can live on
// this stack frame.
void notify_hook(FileDialogState& d, HWND dlg, UINT code) {
  if (!d.hook) return;
  OFNOTIFYW n;
  n.hdr.hwndFrom = dlg;
  n.hdr.code = code;
  n.lpOFN = d.ofn;
  n.pszFile = d.ofn->lpstrFile;
  SendMessage(d.hook, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// The message result is zeroed before CDN_FILEOK goes out; otherwise a value left by an earlier
// message would read as a refusal.
void confirm(FileDialogState& d, HWND dlg, const std::wstring& path) {
  // The hook refuses the name with a nonzero message result: the dialog
  // stays open.
  if (d.hook) SetWindowLongPtr(d.hook, DWLP_MSGRESULT, 0);
  notify_hook(d, dlg, CDN_FILEOK);
  if (d.hook && GetWindowLongPtr(d.hook, DWLP_MSGRESULT) != 0) return;
  d.done = true;
  d.ok = true;
  d.chosen = path;
}

// OK with the name typed into edt1.
void file_dialog_ok(FileDialogState& d, HWND dlg) {
  wchar_t typed[1024] = {};
  GetDlgItemText(dlg, edt1, typed, 1024);
  // Each early return in this function leaves done unset, so the dialog stays open for another
  // try.
  if (!*typed) return;
  std::filesystem::path p(typed);
  if (p.is_relative()) p = std::filesystem::path(d.folder) / p;
  std::error_code ec;
  // A directory is entered, not chosen: the folder moves there and the edit field is emptied for
  // the next name.
  if (std::filesystem::is_directory(p, ec)) {
    d.folder = p.lexically_normal().wstring();
    SetDlgItemText(dlg, edt1, L"");
    return;
  }
  // With a default extension of txt, "notes" becomes "notes.txt" while "notes.md" is kept. This
  // comes before the existence test, which must look at the final name.
  if (!p.has_extension() && d.ofn->lpstrDefExt && *d.ofn->lpstrDefExt)
    p += std::wstring(L".") + d.ofn->lpstrDefExt;
  if (!std::filesystem::is_directory(p.parent_path(), ec)) return;
  if ((d.ofn->Flags & OFN_FILEMUSTEXIST) && !std::filesystem::is_regular_file(p, ec)) return;
  confirm(d, dlg, p.lexically_normal().wstring());
}

// Messages that arrive while no dialog is registered are left unhandled.
INT_PTR file_dialog_proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  FileDialogState* d = g_file_dialog;
  if (!d) return FALSE;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDOK) {
    file_dialog_ok(*d, dlg);
    return TRUE;
  }
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    d->done = true;
    d->ok = false;
    return TRUE;
  }
  // The child dialog of the hook is resized with the dialog.
  if (msg == WM_SIZE && d->hook) {
    SendMessage(d->hook, WM_SIZE, wParam, lParam);
    return TRUE;
  }
  // wParam is the buffer size in characters, terminator included. A folder of 4 characters needs a
  // size of at least 5 and returns 5; a null or shorter buffer returns -1 and is not written.
  if (msg == CDM_GETFOLDERPATH) {
    auto* buf = reinterpret_cast<wchar_t*>(lParam);
    const std::size_t size = static_cast<std::size_t>(wParam);
    if (!buf || d->folder.size() + 1 > size) return -1;
    // copy() writes no terminator, hence the next line.
    d->folder.copy(buf, d->folder.size());
    buf[d->folder.size()] = L'\0';
    return static_cast<INT_PTR>(d->folder.size() + 1);
  }
  return FALSE;
}

// Tries the caller's initial directory, then the parent of an absolute path already in the name
// buffer, then the current directory. The error_code overloads report a failed lookup without
// throwing.
std::wstring initial_folder(const OPENFILENAMEW& ofn) {
  if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) return ofn.lpstrInitialDir;
  std::filesystem::path file(ofn.lpstrFile);
  std::error_code ec;
  if (file.is_absolute() && std::filesystem::is_directory(file.parent_path(), ec))
    return file.parent_path().wstring();
  return std::filesystem::current_path(ec).wstring();
}

BOOL file_dialog(OPENFILENAMEW* ofn, host::Request::Kind kind) {
  QV_HOST_UI_CALL();
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  FileAnswer answer;
  {
    // The lock is held only while the answer is taken. The hook or the action may open a message
    // box or another dialog, which needs the same lock.
    auto& r = requests();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.file_answers.empty()) {
      answer = std::move(r.file_answers.front());
      r.file_answers.pop_front();
    }
  }
  FileDialogState state;
  state.ofn = ofn;
  state.folder = initial_folder(*ofn);
  // An action can open a second dialog from within this one; the outer state is put back at the
  // end.
  FileDialogState* outer = g_file_dialog;
  g_file_dialog = &state;
  HWND dlg = host::CreateWindowStandIn(ofn->hwndOwner, 0, ofn->lpstrTitle ? ofn->lpstrTitle : L"", file_dialog_proc);
  MoveWindow(dlg, 0, 0, 560, 420, FALSE);
  CreateWindowEx(0, WC_EDIT, ofn->lpstrFile, WS_CHILD | WS_VISIBLE, 100, 330, 300, 22, dlg,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(edt1)), nullptr, nullptr);
  CreateWindowEx(0, WC_BUTTON, L"OK", WS_CHILD | WS_VISIBLE, 380, 360, 75, 23, dlg,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDOK)), nullptr, nullptr);
  CreateWindowEx(0, WC_BUTTON, L"Cancel", WS_CHILD | WS_VISIBLE, 465, 360, 75, 23, dlg,
                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDCANCEL)), nullptr, nullptr);
  // The hook's child dialog sees the structure, as on the platform.
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook && (ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName)
    state.hook = CreateDialogParam(ofn->hInstance, ofn->lpTemplateName, dlg, reinterpret_cast<DLGPROC>(ofn->lpfnHook),
                                   reinterpret_cast<LPARAM>(ofn));
  // Sent once the controls and the hook's child exist, so the hook can reach them from this
  // notification.
  notify_hook(state, dlg, CDN_INITDONE);
  // An action takes precedence over a path. With no queued answer neither branch runs, and the
  // call returns FALSE.
  if (answer.action) {
    answer.action(dlg);
  } else if (!answer.path.empty()) {
    // A queued path skips the checks made for typed names, but the hook can still refuse it. The
    // folder is set first because the hook may ask for it during CDN_FILEOK.
    std::filesystem::path p(answer.path);
    if (p.has_parent_path()) state.folder = p.parent_path().wstring();
    confirm(state, dlg, answer.path);
  }
  BOOL ok = FALSE;
  // The strict comparison leaves room for the terminator: nMaxFile of 260 takes at most 259
  // characters. A longer path returns FALSE and leaves the buffer as it was.
  if (state.done && state.ok && state.chosen.size() < ofn->nMaxFile) {
    state.chosen.copy(ofn->lpstrFile, state.chosen.size());
    ofn->lpstrFile[state.chosen.size()] = L'\0';
    ok = TRUE;
  }
  if (state.hook) DestroyWindow(state.hook);
  DestroyWindow(dlg);
  // Restored after the windows are destroyed, so messages sent during destruction still find this
  // dialog's state.
  g_file_dialog = outer;
  // Logged after the dialog has closed, so requests made by its action come earlier in the log.
  // The caption field carries the initial directory here.
  host::Request r;
  r.kind = kind;
  r.owner = ofn->hwndOwner;
  r.text = ofn->lpstrTitle ? ofn->lpstrTitle : L"";
  r.caption = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
  r.type = ofn->Flags;
  r.answer = ok;
  record(std::move(r));
  return ok;
}

}  // namespace

// A queued answer is returned as it is, without a check that the box has such a button.
int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  QV_HOST_UI_CALL();
  int answer = default_button(type);
  {
    auto& r = requests();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.box_answers.empty()) {
      answer = r.box_answers.front();
      r.box_answers.pop_front();
    }
  }
  host::Request r;
  r.kind = host::Request::kMessageBox;
  r.owner = owner;
  r.text = text ? text : L"";
  r.caption = caption ? caption : L"Error";
  r.type = type;
  r.answer = answer;
  record(std::move(r));
  return answer;
}

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  return MessageBox(owner, text, caption, type);
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) { return file_dialog(ofn, host::Request::kOpenFile); }
BOOL GetSaveFileNameW(OPENFILENAMEW* ofn) { return file_dialog(ofn, host::Request::kSaveFile); }
BOOL GetOpenFileName(OPENFILENAMEW* ofn) { return GetOpenFileNameW(ofn); }
BOOL GetSaveFileName(OPENFILENAMEW* ofn) { return GetSaveFileNameW(ofn); }

// Launches nothing and ignores the working directory. The platform reports success with a value
// above 32, so callers take 42 as success.
HINSTANCE ShellExecute(HWND hwnd, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                       const wchar_t*, int show) {
  host::Request r;
  r.kind = host::Request::kShell;
  r.owner = hwnd;
  r.text = file ? file : L"";
  r.caption = operation ? operation : L"open";
  r.extra = parameters ? parameters : L"";
  r.type = static_cast<UINT>(show);
  r.answer = 42;
  record(std::move(r));
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

HINSTANCE ShellExecuteW(HWND hwnd, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show) {
  return ShellExecute(hwnd, operation, file, parameters, directory, show);
}

HCURSOR LoadCursor(HINSTANCE module, const wchar_t* name) {
  // System cursors only: one stable handle per id.
  if (module || !IS_INTRESOURCE(name)) return nullptr;
  // Only the addresses matter: they give each known id a handle that stays the same from call to
  // call and can be compared.
  static Cursor cursors[3];
  // For a resource id the pointer's value is the id itself, so name must not be dereferenced.
  const auto id = reinterpret_cast<UINT_PTR>(name);
  if (id == 32512) return reinterpret_cast<HCURSOR>(&cursors[0]);
  if (id == 32514) return reinterpret_cast<HCURSOR>(&cursors[1]);
  if (id == 32515) return reinterpret_cast<HCURSOR>(&cursors[2]);
  return nullptr;
}

HCURSOR LoadCursorW(HINSTANCE module, const wchar_t* name) { return LoadCursor(module, name); }

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> g(requests().lock);
  HCURSOR old = requests().current;
  requests().current = cursor;
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> g(requests().lock);
  return requests().current;
}

namespace host {

// Refers to the live log, so iterators and element references may not survive the next logged
// request.
const std::vector<Request>& Requests() { return requests().log; }

// Queued answers are kept; ClearScriptedAnswers drops those.
void ClearRequests() {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().log.clear();
}

void ScriptMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().box_answers.push_back(answer);
}

void ScriptFileDialogAnswer(const std::wstring& path) {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().file_answers.push_back({path, nullptr});
}

// The action runs inside the dialog call, on the calling thread, and gets the dialog's window. To
// finish the dialog it has to trigger OK or Cancel there.
void ScriptFileDialogAction(std::function<void(HWND dialog)> action) {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().file_answers.push_back({std::wstring(), std::move(action)});
}

// The handle is ignored: the answer is for the innermost open dialog, or empty when there is none.
std::wstring FileDialogFolder(HWND) { return g_file_dialog ? g_file_dialog->folder : std::wstring(); }

HWND FileDialogHook(HWND) { return g_file_dialog ? g_file_dialog->hook : nullptr; }

void ClearScriptedAnswers() {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().box_answers.clear();
  requests().file_answers.clear();
}

// The null test keeps a cursor that was never set from matching a null result of LoadCursor.
bool WaitCursorShown() { return GetCursor() != nullptr && GetCursor() == LoadCursor(nullptr, IDC_WAIT); }

}  // namespace host
