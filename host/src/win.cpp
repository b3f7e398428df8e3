/*
 * Models windows, messages, key state and timers inside the process. A window handle is the
 * address of a record owned by the registry, and each call looks the handle up under the
 * registry's recursive lock before using it. SendMessage delivers synchronously to the subclass
 * procedure if there is one, otherwise to class_proc, which tries the window's model and then its
 * dialog procedure. Timers run on a simulated clock that moves only in PumpMessages, so due
 * callbacks fire there and not in the background.
 */
#include "host/win.h"

#include "window_internal.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "host/bitmap.h"
#include "host/main_thread.h"

namespace {

struct WindowRegistry {
  // Recursive because functions holding it call others that take it again, such as
  // SetWindowLongPtr calling GetWindowLongPtr.
  std::recursive_mutex lock;
  std::map<HWND, std::unique_ptr<HWND__>> windows;
  HWND foreground = nullptr;
  HWND main = nullptr;
  HWND desktop = nullptr;
};

WindowRegistry& windows() {
  static WindowRegistry* r = new WindowRegistry;  // outlives every static user
  return *r;
}

// The caller must hold the registry lock. The handle is used only as a map key until it is found,
// so a destroyed handle yields null without being dereferenced.
HWND__* find(HWND h) {
  if (!h) return nullptr;
  auto& r = windows();
  auto it = r.windows.find(h);
  return it == r.windows.end() ? nullptr : it->second.get();
}

HWND make_window(HWND parent, int id, const wchar_t* text, DLGPROC proc, DWORD pid) {
  return host::detail::MakeWindow(parent, id, text, proc, pid);
}

// Key state: bit 0 down, bit 1 pressed since the last async query.
std::array<std::atomic<int>, 256> g_keys{};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  std::uint64_t due;
  // PumpMessages holds its own references to due timers, so erasing one from the list isn't
  // enough: this flag tells a running pump that it was killed.
  bool alive;
};

struct TimerRegistry {
  std::mutex lock;
  std::vector<std::shared_ptr<Timer>> timers;
  UINT_PTR next_id = 1;
};

TimerRegistry& timers() {
  static TimerRegistry* r = new TimerRegistry;
  return *r;
}

// Simulated milliseconds, starting at zero.
std::atomic<std::uint64_t> g_clock{0};

}  // namespace

namespace host::detail {

WindowModel::~WindowModel() = default;
void WindowModel::Clicked(HWND) {}

std::recursive_mutex& WindowLock() { return windows().lock; }

HWND__* FindWindowRecord(HWND h) { return find(h); }

HWND MakeWindow(HWND parent, int id, const wchar_t* text, DLGPROC proc, DWORD pid, const std::wstring& cls,
                DWORD style, RECT rect) {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  auto w = std::make_unique<HWND__>();
  // An unknown parent handle is dropped, which makes the window top-level.
  w->parent = find(parent) ? parent : nullptr;
  w->id = id;
  w->text = text ? text : L"";
  w->cls = cls;
  w->style = style;
  w->rect = rect;
  // Windows without a class and dialogs (#32770) start visible; others need WS_VISIBLE.
  w->visible = cls.empty() || (style & WS_VISIBLE) != 0 || cls == L"#32770";
  w->proc = proc;
  w->process_id = pid;
  w->model = MakeWindowModel(cls, style);
  // The handle is taken before ownership moves into the map. Moving the unique_ptr doesn't move
  // the record, so the address stays valid.
  HWND h = w.get();
  r.windows.emplace(h, std::move(w));
  if (HWND__* p = find(parent)) p->children.push_back(h);
  return h;
}

void NotifyParent(HWND ctrl, WORD code) {
  HWND parent = nullptr;
  int id = 0;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    HWND__* w = find(ctrl);
    if (!w) return;
    parent = w->parent;
    id = w->id;
  }
  // Sent after the lock scope closes, so the parent's handler doesn't run under this function's
  // lock. The low word carries the control id and the high word the code; a control without a
  // parent sends to null, which SendMessage ignores.
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(ctrl));
}

bool TakesInput(HWND h) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(h);
  if (!w || !w->enabled || !w->visible) return false;
  // The window itself must be enabled and visible; its ancestors are checked for being enabled, so
  // disabling a dialog also blocks input to its controls.
  for (HWND__* p = find(w->parent); p; p = find(p->parent))
    if (!p->enabled) return false;
  return true;
}

}  // namespace host::detail

namespace {

// The window class's own procedure: text messages, then the class model,
// then the dialog procedure.
LRESULT class_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  host::detail::WindowModel* model = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    HWND__* w = find(hwnd);
    if (!w) return 0;
    switch (msg) {
      case WM_SETTEXT:
        // Setting text goes on to the model and dialog procedure after the record is updated,
        // whereas the two text queries below return at once.
        w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        break;
      case WM_GETTEXT: {
        auto* buf = reinterpret_cast<wchar_t*>(lParam);
        const auto max = static_cast<std::size_t>(wParam);
        if (!buf || max == 0) return 0;
        // One place is kept for the terminator: a buffer of 4 given "Hello" receives "Hel" and the
        // result is 3.
        const std::size_t n = std::min(w->text.size(), max - 1);
        w->text.copy(buf, n);
        buf[n] = L'\0';
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
      default:
        break;
    }
    // Both pointers are copied under the lock and called after it is released, since handlers may
    // send messages or run for long.
    model = w->model.get();
    proc = w->proc;
  }
  LRESULT result = 0;
  // A model that returns true has consumed the message, and the dialog procedure then doesn't see
  // it.
  if (model && model->Handle(hwnd, msg, wParam, lParam, result)) return result;
  return proc ? static_cast<LRESULT>(proc(hwnd, msg, wParam, lParam)) : 0;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  QV_HOST_UI_CALL();
  WNDPROC sub = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    HWND__* w = find(hwnd);
    if (!w) return 0;
    sub = w->subclass;
  }
  // The subclass procedure replaces class_proc entirely; to keep the default handling it must
  // forward through CallWindowProc.
  return sub ? sub(hwnd, msg, wParam, lParam) : class_proc(hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc || !IsWindow(hwnd)) return 0;
  return proc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return SendMessage(hwnd, msg, wParam, lParam); }

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Delivered at once: the stand-in has no queue between host calls.
  if (!IsWindow(hwnd)) return FALSE;
  SendMessage(hwnd, msg, wParam, lParam);
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int id) {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  HWND__* w = find(dlg);
  if (!w) return nullptr;
  // Searches direct children in creation order, so the first match wins when ids repeat.
  for (HWND c : w->children)
    if (HWND__* cw = find(c); cw && cw->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w ? w->id : 0;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w ? w->parent : nullptr;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  return find(hwnd) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  QV_HOST_UI_CALL();
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  // The result is the previous state, inverted: TRUE means the window was disabled before the
  // call.
  const BOOL was_disabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
  QV_HOST_UI_CALL();
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  const BOOL was = w->visible ? TRUE : FALSE;
  w->visible = cmd != SW_HIDE;
  return was;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w && w->visible ? TRUE : FALSE;
}

BOOL SetWindowText(HWND hwnd, const wchar_t* text) {
  QV_HOST_UI_CALL();
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  // Writes the record directly, so no window procedure receives WM_SETTEXT.
  w->text = text ? text : L"";
  return TRUE;
}

namespace {

// Copies a window's field into a caller's buffer, cut and terminated.
int copy_field(HWND hwnd, std::wstring HWND__::*field, wchar_t* buf, int max) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!buf || max <= 0) return 0;
  // Terminated before the window check, so an unknown handle still leaves the caller an empty
  // string.
  buf[0] = L'\0';
  if (!w) return 0;
  const std::wstring& s = w->*field;
  const std::size_t n = std::min(s.size(), static_cast<std::size_t>(max - 1));
  s.copy(buf, n);
  buf[n] = L'\0';
  return static_cast<int>(n);
}

}  // namespace

int GetWindowText(HWND hwnd, wchar_t* buf, int max) {
  QV_HOST_UI_CALL();
  return copy_field(hwnd, &HWND__::text, buf, max);
}

int GetClassName(HWND hwnd, wchar_t* buf, int max) { return copy_field(hwnd, &HWND__::cls, buf, max); }

int GetWindowTextLength(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w ? static_cast<int>(w->text.size()) : 0;
}

// A missing control resolves to a null handle, which SetWindowText answers with FALSE.
BOOL SetDlgItemText(HWND dlg, int id, const wchar_t* text) { return SetWindowText(GetDlgItem(dlg, id), text); }

UINT GetDlgItemText(HWND dlg, int id, wchar_t* buf, int max) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dlg, id), buf, max));
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  QV_HOST_UI_CALL();
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return 0;
  // Read before the switch overwrites the field, so that the previous value can be returned.
  const LONG_PTR old = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_USERDATA:
      w->user_data = value;
      break;
    case DWLP_USER:
      w->dlg_user = value;
      break;
    case DWLP_MSGRESULT:
      w->msg_result = value;
      break;
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value);
      break;
    case GWLP_ID:
      w->id = static_cast<int>(value);
      break;
    case GWLP_WNDPROC: {
      auto proc = reinterpret_cast<WNDPROC>(value);
      // Storing class_proc clears the subclass instead of recording it. A caller can therefore
      // save the old procedure, install its own and later put the saved value back.
      w->subclass = proc == &class_proc ? nullptr : proc;
      break;
    }
    default:
      return 0;
  }
  return old;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_USERDATA:
      return w->user_data;
    case DWLP_USER:
      return w->dlg_user;
    case DWLP_MSGRESULT:
      return w->msg_result;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWLP_ID:
      return w->id;
    case GWLP_WNDPROC:
      // Without a subclass this returns class_proc, so a caller about to subclass gets a procedure
      // it can pass to CallWindowProc.
      return reinterpret_cast<LONG_PTR>(w->subclass ? w->subclass : &class_proc);
    default:
      return 0;
  }
}

BOOL SetProp(HWND hwnd, const wchar_t* name, void* data) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w || !name) return FALSE;
  // An existing name has its pointer replaced, so each name keeps a single entry. The data pointer
  // is stored as given and not freed here.
  for (auto& [n, d] : w->props)
    if (n == name) {
      d = data;
      return TRUE;
    }
  w->props.emplace_back(name, data);
  return TRUE;
}

void* GetProp(HWND hwnd, const wchar_t* name) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w || !name) return nullptr;
  for (auto& [n, d] : w->props)
    if (n == name) return d;
  return nullptr;
}

void* RemoveProp(HWND hwnd, const wchar_t* name) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w || !name) return nullptr;
  for (auto it = w->props.begin(); it != w->props.end(); ++it)
    if (it->first == name) {
      // The pointer is handed back before its entry disappears, so the caller can release what it
      // refers to.
      void* d = it->second;
      w->props.erase(it);
      return d;
    }
  return nullptr;
}

BOOL GetWindowRect(HWND hwnd, RECT* r) {
  if (!r) return FALSE;
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  // Screen coordinates: the rectangle offset by every parent's origin.
  RECT out = w->rect;
  // Child rectangles are relative to their parent: a child at left 10 in a top-level window at
  // left 100 gives 110.
  for (HWND__* p = find(w->parent); p; p = find(p->parent)) {
    out.left += p->rect.left;
    out.right += p->rect.left;
    out.top += p->rect.top;
    out.bottom += p->rect.top;
  }
  *r = out;
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* r) {
  if (!r) return FALSE;
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  *r = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* p) {
  RECT r;
  if (!p || !GetWindowRect(hwnd, &r)) return FALSE;
  // Client and window origins coincide in this model, as no border or caption is subtracted.
  p->x -= r.left;
  p->y -= r.top;
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* p) {
  RECT r;
  if (!p || !GetWindowRect(hwnd, &r)) return FALSE;
  p->x += r.left;
  p->y += r.top;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  QV_HOST_UI_CALL();
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  RECT& r = w->rect;
  if (!(flags & SWP_NOMOVE)) {
    // Moving keeps the size, and resizing below starts from the new corner. A 100 by 50 window at
    // the origin moved to (10, 20) and sized 30 by 40 ends as {10, 20, 40, 60}.
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    r = RECT{x, y, x + width, y + height};
  }
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + cx;
    r.bottom = r.top + cy;
  }
  if (flags & SWP_SHOWWINDOW) w->visible = true;
  // Applied last, so hiding wins if both flags are set.
  if (flags & SWP_HIDEWINDOW) w->visible = false;
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, 0);
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  // The whole window is marked, and repeated calls before an update lead to one paint.
  w->invalid = true;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    HWND__* w = find(hwnd);
    if (!w) return FALSE;
    paint = w->invalid;
    // Cleared before painting, so an invalidation made by the paint handler survives for the next
    // update.
    w->invalid = false;
  }
  // An invalidated window paints at once, as its WM_PAINT would arrive.
  if (paint) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  QV_HOST_UI_CALL();
  if (!IsWindow(hwnd)) return FALSE;
  // The window gets WM_DESTROY while its record and children still exist, so its handler can still
  // query them.
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    // Copied because each child removes itself from this list as it is destroyed.
    if (HWND__* w = find(hwnd)) children = w->children;
  }
  for (HWND c : children) DestroyWindow(c);
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  // Looked up again, since a handler may already have destroyed this window.
  HWND__* w = find(hwnd);
  if (!w) return TRUE;
  if (HWND__* p = find(w->parent)) std::erase(p->children, hwnd);
  // References are cleared before the record is freed. With main reset, the next MainWindow call
  // creates a new one.
  if (r.foreground == hwnd) r.foreground = nullptr;
  if (r.main == hwnd) r.main = nullptr;
  r.windows.erase(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  // The host starts with its main window in front.
  if (!r.main) host::MainWindow();
  return r.foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (hwnd && !find(hwnd)) return FALSE;
  // The main window is created first because its creation fills an empty foreground, which would
  // otherwise undo a null set here.
  if (!r.main) host::MainWindow();
  r.foreground = hwnd;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (processId) *processId = w ? w->process_id : 0;
  // Every known window reports thread id 1.
  return w ? 1 : 0;
}

HWND GetDesktopWindow() {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (!r.desktop) r.desktop = make_window(nullptr, 0, L"Desktop", nullptr, 0);
  return r.desktop;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }
void InitCommonControls() {}
void MaxSDK::Util::UseLanguagePackLocale(HINSTANCE) {}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  auto& k = g_keys[static_cast<std::size_t>(vk)];
  // A key neither down nor pressed has nothing to clear: a plain read, so
  // a stage polling Esc per item pays no locked write.
  int s = k.load(std::memory_order_relaxed);
  // Returns the old bits and clears the pressed bit in one atomic step, so a press is reported
  // once. After a tap the first query gives 1 and the second 0.
  if (s != 0) s = k.fetch_and(1);
  SHORT r = 0;
  if (s & 1) r = static_cast<SHORT>(0x8000);
  if (s & 2) r = static_cast<SHORT>(r | 1);
  return r;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  // Reports just the down bit and leaves the pressed bit for GetAsyncKeyState.
  return (g_keys[static_cast<std::size_t>(vk)].load() & 1) ? static_cast<SHORT>(0x8000) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  QV_HOST_UI_CALL();
  auto& r = timers();
  std::lock_guard<std::mutex> g(r.lock);
  // A zero interval is raised to one millisecond, so the timer needs the clock to advance before
  // it is due.
  if (elapse == 0) elapse = 1;
  if (hwnd) {
    // A window's timer with the same id is replaced, as on the platform.
    for (auto& t : r.timers)
      if (t->alive && t->hwnd == hwnd && t->id == id) {
        t->elapse = elapse;
        t->proc = proc;
        t->due = g_clock.load() + elapse;
        return id;
      }
  } else {
    // Without a window the caller's id is ignored and a new one is issued; the caller must keep
    // the returned id for KillTimer.
    id = r.next_id++;
  }
  r.timers.push_back(std::make_shared<Timer>(Timer{hwnd, id, elapse, proc, g_clock.load() + elapse, true}));
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  QV_HOST_UI_CALL();
  auto& r = timers();
  std::lock_guard<std::mutex> g(r.lock);
  for (auto it = r.timers.begin(); it != r.timers.end(); ++it)
    if ((*it)->alive && (*it)->hwnd == hwnd && (*it)->id == id) {
      (*it)->alive = false;
      r.timers.erase(it);
      return TRUE;
    }
  return FALSE;
}

// The 32-bit value wraps after about 49.7 days of simulated time, while the 64-bit one below
// doesn't.
DWORD GetTickCount() { return static_cast<DWORD>(g_clock.load()); }
std::uint64_t GetTickCount64() { return g_clock.load(); }

void Sleep(DWORD) {
  // Host time only moves when the host pumps; sleeping changes nothing.
}

namespace host {

HWND CreateWindowStandIn(HWND parent, int id, const wchar_t* text, DLGPROC proc) {
  QV_HOST_UI_CALL();
  return make_window(parent, id, text, proc, GetCurrentProcessId());
}

// Gives the window the caller's process id, which GetWindowThreadProcessId then reports.
HWND CreateForeignWindow(DWORD processId) { return make_window(nullptr, 0, L"", nullptr, processId); }

DLGPROC SetWindowProc(HWND hwnd, DLGPROC proc) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return nullptr;
  DLGPROC old = w->proc;
  w->proc = proc;
  return old;
}

HWND MainWindow() {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (!r.main) {
    r.main = make_window(nullptr, 0, L"Quarvex Host", nullptr, GetCurrentProcessId());
    if (!r.foreground) r.foreground = r.main;
  }
  return r.main;
}

void SetKeyDown(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  auto& k = g_keys[static_cast<std::size_t>(vk)];
  if (down)
    k.fetch_or(3);
  else
    k.fetch_and(~1);
}

void TapKey(int vk) {
  if (vk < 0 || vk > 255) return;
  g_keys[static_cast<std::size_t>(vk)].fetch_or(2);
}

void ResetKeys() {
  for (auto& k : g_keys) k.store(0);
}

DWORD Clock() { return static_cast<DWORD>(g_clock.load()); }

// Advances the clock, fires due timers in registration order and returns how many fired. Timers
// added by a callback wait for a later pump, because the due list is already collected.
int PumpMessages(DWORD ms) {
  QV_HOST_UI_CALL();
  g_clock.fetch_add(ms);
  const std::uint64_t now = g_clock.load();
  std::vector<std::shared_ptr<Timer>> due;
  {
    auto& r = timers();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& t : r.timers)
      if (t->alive && t->due <= now) due.push_back(t);
  }
  int calls = 0;
  for (auto& t : due) {
    TIMERPROC proc;
    {
      std::lock_guard<std::mutex> g(timers().lock);
      // A timer killed by an earlier callback of this pump does not fire.
      if (!t->alive) continue;
      // Rescheduled from now, so a timer fires once per pump however much time passed. Starting
      // from clock 0 with an interval of 10, pumping 35 gives one call and a next due time of 45.
      t->due = now + t->elapse;
      proc = t->proc;
    }
    // The timer lock is released by now. It isn't recursive, so a callback using SetTimer or
    // KillTimer would deadlock if it were still held.
    if (proc) {
      proc(t->hwnd, WM_TIMER, t->id, static_cast<DWORD>(now));
    } else if (t->hwnd) {
      SendMessage(t->hwnd, WM_TIMER, t->id, 0);
    }
    ++calls;
  }
  // Watched bitmap files are checked once per pump, as the platform's file
  // change notifications arrive through the message loop.
  CheckWatchedBitmaps();
  return calls;
}

int ActiveTimerCount() {
  std::lock_guard<std::mutex> g(timers().lock);
  // KillTimer erases its entry, so the list size is the number of live timers.
  return static_cast<int>(timers().timers.size());
}

}  // namespace host
