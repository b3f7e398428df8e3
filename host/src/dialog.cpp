/*
 * Builds dialogs from templates registered under a module and resource id, and runs modal ones to
 * completion without a message loop. A template has to be registered before a dialog is created
 * from it. DialogBoxParam creates the window through CreateDialogParam, passes it to the oldest
 * queued answer, cancels it if it is still open, and reads the result that EndDialog left in the
 * window record. One mutex guards templates and answers, while window records have their own
 * recursive lock.
 */
#include "host/dialog.h"

#include <deque>
#include <map>
#include <mutex>

#include "host/controls.h"
#include "host/main_thread.h"
#include "window_internal.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

struct Templates {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, int>, host::DialogTemplate> map;
  std::deque<std::function<void(HWND)>> modal_answers;
};

// Allocated once and never freed, so the store stays usable while other statics are being
// destroyed.
Templates& templates() {
  static Templates* t = new Templates;
  return *t;
}

// Only integer resources are accepted, because there the pointer value itself is the id. On false,
// id is left untouched.
bool template_id(LPCWSTR templ, int& id) {
  if (!templ || !IS_INTRESOURCE(templ)) return false;
  id = static_cast<int>(reinterpret_cast<UINT_PTR>(templ));
  return true;
}

}  // namespace

namespace host {

void RegisterDialogTemplate(HINSTANCE module, DialogTemplate t) {
  auto& r = templates();
  std::lock_guard<std::mutex> g(r.lock);
  // std::move is only a cast here, so t.id is still intact when the key is built. Registering the
  // same key again overwrites the stored template in place.
  r.map[{module, t.id}] = std::move(t);
}

// The pointer outlives the lock because map nodes do not move and nothing here erases one.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, int id) {
  auto& r = templates();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.map.find({module, id});
  return it == r.map.end() ? nullptr : &it->second;
}

void ScriptModalDialog(std::function<void(HWND dlg)> answer) {
  auto& r = templates();
  std::lock_guard<std::mutex> g(r.lock);
  r.modal_answers.push_back(std::move(answer));
}

void ClearModalScripts() {
  auto& r = templates();
  std::lock_guard<std::mutex> g(r.lock);
  r.modal_answers.clear();
}

}  // namespace host

HWND CreateWindowEx(DWORD, LPCWSTR cls, LPCWSTR name, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menu, HINSTANCE, LPVOID) {
  QV_HOST_UI_CALL();
  // For a child control the menu argument carries the control id rather than a menu.
  const int id = static_cast<int>(reinterpret_cast<INT_PTR>(menu));
  HWND h = host::detail::MakeWindow(parent, id, name, nullptr, GetCurrentProcessId(), cls ? cls : L"", style,
                                    RECT{x, y, x + width, y + height});
  if (style & WS_DISABLED) EnableWindow(h, FALSE);
  return h;
}

HWND CreateDialogParam(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc, LPARAM init) {
  QV_HOST_UI_CALL();
  int id = 0;
  if (!template_id(templ, id)) return nullptr;
  const host::DialogTemplate* t = host::FindDialogTemplate(module, id);
  if (!t) return nullptr;
  const RECT r{0, 0, t->width, t->height};
  HWND dlg = host::detail::MakeWindow(parent, 0, t->caption.c_str(), proc, GetCurrentProcessId(), WC_DIALOG,
                                      WS_VISIBLE, r);
  HWND first = nullptr;
  for (const host::ControlTemplate& c : t->controls) {
    HWND h = host::detail::MakeWindow(dlg, c.id, c.text.c_str(), nullptr, GetCurrentProcessId(), c.cls, c.style,
                                      c.rect);
    if (c.style & WS_DISABLED) EnableWindow(h, FALSE);
    if (!first) first = h;
  }
  // Sent only after every control exists, so the handler can look them up. The first control goes
  // along as the default focus, or null for a template without controls.
  SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
  // The handler may have destroyed the dialog, so its handle is checked before it is returned.
  return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialog(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc) {
  return CreateDialogParam(module, templ, parent, proc, 0);
}

INT_PTR DialogBoxParam(HINSTANCE module, LPCWSTR templ, HWND parent, DLGPROC proc, LPARAM init) {
  QV_HOST_UI_CALL();
  HWND dlg = CreateDialogParam(module, templ, parent, proc, init);
  if (!dlg) return -1;
  std::function<void(HWND)> answer;
  {
    auto& r = templates();
    std::lock_guard<std::mutex> g(r.lock);
    if (!r.modal_answers.empty()) {
      // The answer is moved out and run after the mutex is released, so it can itself queue
      // answers or open a nested modal dialog without deadlocking.
      answer = std::move(r.modal_answers.front());
      r.modal_answers.pop_front();
    }
  }
  // A window that no longer exists counts as ended, which keeps the cancel message from going to a
  // dead handle.
  auto ended = [&] {
    Lock g(host::detail::WindowLock());
    HWND__* w = host::detail::FindWindowRecord(dlg);
    return !w || w->ended;
  };
  if (answer) answer(dlg);
  if (!ended()) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // Stays the result when the dialog was destroyed or never called EndDialog.
  INT_PTR result = IDCANCEL;
  {
    Lock g(host::detail::WindowLock());
    if (HWND__* w = host::detail::FindWindowRecord(dlg); w && w->ended) result = w->result;
  }
  DestroyWindow(dlg);
  return result;
}

// Only marks the record and hides the window. DialogBoxParam destroys it later, after reading the
// result.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  QV_HOST_UI_CALL();
  Lock g(host::detail::WindowLock());
  HWND__* w = host::detail::FindWindowRecord(dlg);
  if (!w) return FALSE;
  w->ended = true;
  w->result = result;
  w->visible = false;
  return TRUE;
}

void CenterWindow(HWND child, HWND parent) {
  RECT c, p;
  if (!GetWindowRect(child, &c)) return;
  // Without a usable parent the child is centred on a 1920 by 1080 area: a width of 400 gives a
  // left edge of (1920 - 400) / 2 = 760.
  if (!GetWindowRect(parent, &p)) p = RECT{0, 0, 1920, 1080};
  const LONG w = c.right - c.left, h = c.bottom - c.top;
  SetWindowPos(child, nullptr, p.left + (p.right - p.left - w) / 2, p.top + (p.bottom - p.top - h) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER);
}
