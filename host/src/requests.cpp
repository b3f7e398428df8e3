#include "host/requests.h"

#include <deque>
#include <mutex>

#include "host/dialog.h"
#include "host/main_thread.h"

namespace {

struct Cursor {};

struct RequestLog {
  std::mutex lock;
  std::vector<host::Request> log;
  std::deque<int> box_answers;
  std::deque<std::wstring> file_answers;
  HCURSOR current = nullptr;
};

RequestLog& requests() {
  static RequestLog* r = new RequestLog;
  return *r;
}

// The answer Enter gives: the default button of the box's set.
int default_button(UINT type) {
  static const int first[] = {IDOK, IDOK, IDABORT, IDYES, IDYES, IDRETRY};
  static const int second[] = {IDOK, IDCANCEL, IDRETRY, IDNO, IDNO, IDCANCEL};
  static const int third[] = {IDOK, IDCANCEL, IDIGNORE, IDCANCEL, IDNO, IDCANCEL};
  const UINT set = type & MB_TYPEMASK;
  if (set > MB_RETRYCANCEL) return IDOK;
  if (type & MB_DEFBUTTON3) return third[set];
  if (type & MB_DEFBUTTON2) return second[set];
  return first[set];
}

void record(host::Request r) {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().log.push_back(std::move(r));
}

BOOL file_dialog(OPENFILENAMEW* ofn, host::Request::Kind kind) {
  QV_HOST_UI_CALL();
  if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
  std::wstring answer;
  {
    auto& r = requests();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.file_answers.empty()) {
      answer = std::move(r.file_answers.front());
      r.file_answers.pop_front();
    }
  }
  // The hook's child dialog sees the structure, as on the platform.
  HWND child = nullptr;
  if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook && (ofn->Flags & OFN_ENABLETEMPLATE) && ofn->lpTemplateName)
    child = CreateDialogParam(ofn->hInstance, ofn->lpTemplateName, ofn->hwndOwner,
                              reinterpret_cast<DLGPROC>(ofn->lpfnHook), reinterpret_cast<LPARAM>(ofn));
  BOOL ok = FALSE;
  if (!answer.empty() && answer.size() < ofn->nMaxFile) {
    answer.copy(ofn->lpstrFile, answer.size());
    ofn->lpstrFile[answer.size()] = L'\0';
    ok = TRUE;
  }
  if (child) DestroyWindow(child);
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
  static Cursor cursors[3];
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

const std::vector<Request>& Requests() { return requests().log; }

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
  requests().file_answers.push_back(path);
}

void ClearScriptedAnswers() {
  std::lock_guard<std::mutex> g(requests().lock);
  requests().box_answers.clear();
  requests().file_answers.clear();
}

bool WaitCursorShown() { return GetCursor() != nullptr && GetCursor() == LoadCursor(nullptr, IDC_WAIT); }

}  // namespace host
