#include "host/win.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct HWND__ {
  HWND parent = nullptr;
  int id = 0;
  std::wstring text;
  bool enabled = true;
  bool visible = true;
  DLGPROC proc = nullptr;
  LONG_PTR user_data = 0;
  DWORD process_id = 0;
  std::vector<HWND> children;
};

namespace {

struct WindowRegistry {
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

HWND__* find(HWND h) {
  if (!h) return nullptr;
  auto& r = windows();
  auto it = r.windows.find(h);
  return it == r.windows.end() ? nullptr : it->second.get();
}

HWND make_window(HWND parent, int id, const wchar_t* text, DLGPROC proc, DWORD pid) {
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  auto w = std::make_unique<HWND__>();
  w->parent = find(parent) ? parent : nullptr;
  w->id = id;
  w->text = text ? text : L"";
  w->proc = proc;
  w->process_id = pid;
  HWND h = w.get();
  r.windows.emplace(h, std::move(w));
  if (HWND__* p = find(parent)) p->children.push_back(h);
  return h;
}

// Key state: bit 0 down, bit 1 pressed since the last async query.
std::array<std::atomic<int>, 256> g_keys{};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC proc;
  std::uint64_t due;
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

std::atomic<std::uint64_t> g_clock{0};

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    auto& r = windows();
    std::lock_guard<std::recursive_mutex> g(r.lock);
    HWND__* w = find(hwnd);
    if (!w) return 0;
    if (msg == WM_SETTEXT) {
      w->text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
    }
    proc = w->proc;
  }
  return proc ? static_cast<LRESULT>(proc(hwnd, msg, wParam, lParam)) : 0;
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
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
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
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w) return FALSE;
  w->text = text ? text : L"";
  return TRUE;
}

int GetWindowText(HWND hwnd, wchar_t* buf, int max) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!buf || max <= 0) return 0;
  buf[0] = L'\0';
  if (!w) return 0;
  const std::size_t n = std::min(w->text.size(), static_cast<std::size_t>(max - 1));
  w->text.copy(buf, n);
  buf[n] = L'\0';
  return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, const wchar_t* text) { return SetWindowText(GetDlgItem(dlg, id), text); }

UINT GetDlgItemText(HWND dlg, int id, wchar_t* buf, int max) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dlg, id), buf, max));
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (!w || index != GWLP_USERDATA) return 0;
  const LONG_PTR old = w->user_data;
  w->user_data = value;
  return old;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  return w && index == GWLP_USERDATA ? w->user_data : 0;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::recursive_mutex> g(windows().lock);
    if (HWND__* w = find(hwnd)) children = w->children;
  }
  for (HWND c : children) DestroyWindow(c);
  auto& r = windows();
  std::lock_guard<std::recursive_mutex> g(r.lock);
  HWND__* w = find(hwnd);
  if (!w) return TRUE;
  if (HWND__* p = find(w->parent)) std::erase(p->children, hwnd);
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
  if (!r.main) host::MainWindow();
  r.foreground = hwnd;
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  std::lock_guard<std::recursive_mutex> g(windows().lock);
  HWND__* w = find(hwnd);
  if (processId) *processId = w ? w->process_id : 0;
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
  const int s = g_keys[static_cast<std::size_t>(vk)].fetch_and(1);
  SHORT r = 0;
  if (s & 1) r = static_cast<SHORT>(0x8000);
  if (s & 2) r = static_cast<SHORT>(r | 1);
  return r;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (g_keys[static_cast<std::size_t>(vk)].load() & 1) ? static_cast<SHORT>(0x8000) : 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  auto& r = timers();
  std::lock_guard<std::mutex> g(r.lock);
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
    id = r.next_id++;
  }
  r.timers.push_back(std::make_shared<Timer>(Timer{hwnd, id, elapse, proc, g_clock.load() + elapse, true}));
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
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

DWORD GetTickCount() { return static_cast<DWORD>(g_clock.load()); }
std::uint64_t GetTickCount64() { return g_clock.load(); }

void Sleep(DWORD) {
  // Host time only moves when the host pumps; sleeping changes nothing.
}

namespace host {

HWND CreateWindowStandIn(HWND parent, int id, const wchar_t* text, DLGPROC proc) {
  return make_window(parent, id, text, proc, GetCurrentProcessId());
}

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

int PumpMessages(DWORD ms) {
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
      t->due = now + t->elapse;
      proc = t->proc;
    }
    if (proc) {
      proc(t->hwnd, WM_TIMER, t->id, static_cast<DWORD>(now));
    } else if (t->hwnd) {
      SendMessage(t->hwnd, WM_TIMER, t->id, 0);
    }
    ++calls;
  }
  return calls;
}

int ActiveTimerCount() {
  std::lock_guard<std::mutex> g(timers().lock);
  return static_cast<int>(timers().timers.size());
}

}  // namespace host
