/*
 * Emulates a set of GDI calls by logging them instead of putting pixels anywhere. Object handles
 * are addresses of small heap objects held in one shared state, which also remembers what is
 * selected into each device context. Fill and line calls look up the current colour and copy it
 * into the log, so a record stays readable after its pen or brush is deleted. Text is measured
 * from fixed character sizes, and ResizeWindow() sends a window its size messages directly.
 */
#include "host/gdi.h"

#include <cwchar>
#include <map>
#include <memory>
#include <string>

namespace {

struct GdiObject {
  COLORREF colour = 0;
  bool stock = false;
};

struct GdiState {
  std::vector<host::GdiCall> calls;
  std::map<HGDIOBJ, std::unique_ptr<GdiObject>> objects;
  // Entries outlive EndPaint() and ReleaseDC(), so a selection is still in place at the next
  // paint.
  std::map<HDC, HGDIOBJ> selected;
  std::map<int, std::unique_ptr<GdiObject>> stock;
  // One byte per window, used only for its unique address.
  std::map<HWND, std::unique_ptr<char>> dcs;
};

GdiState& state() {
  static GdiState s;
  return s;
}

HGDIOBJ handleOf(GdiObject* o) { return reinterpret_cast<HGDIOBJ>(o); }

void record(host::GdiCall call) { state().calls.push_back(call); }

HGDIOBJ create(host::GdiCall::Kind kind, COLORREF colour) {
  auto o = std::make_unique<GdiObject>();
  o->colour = colour;
  // The address has to be read before the pointer is moved into the map.
  HGDIOBJ h = handleOf(o.get());
  state().objects[h] = std::move(o);
  host::GdiCall c;
  c.kind = kind;
  c.object = h;
  c.colour = colour;
  record(c);
  return h;
}

HDC dcOf(HWND hwnd) {
  // A window gets the same handle on every call, from BeginPaint() and GetDC() alike.
  auto& slot = state().dcs[hwnd];
  if (!slot) slot = std::make_unique<char>();
  return reinterpret_cast<HDC>(slot.get());
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  if (!IsWindow(hwnd) || !ps) return nullptr;
  ps->hdc = dcOf(hwnd);
  // The whole client area counts as needing paint; no update region is consulted.
  GetClientRect(hwnd, &ps->rcPaint);
  host::GdiCall c;
  c.kind = host::GdiCall::kBeginPaint;
  c.hwnd = hwnd;
  record(c);
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT*) {
  host::GdiCall c;
  c.kind = host::GdiCall::kEndPaint;
  c.hwnd = hwnd;
  record(c);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  host::GdiCall c;
  c.kind = host::GdiCall::kGetDC;
  c.hwnd = hwnd;
  record(c);
  return dcOf(hwnd);
}

int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  host::GdiCall c;
  c.kind = host::GdiCall::kReleaseDC;
  c.hwnd = hwnd;
  record(c);
  return 1;
}

HBRUSH CreateSolidBrush(COLORREF colour) { return create(host::GdiCall::kCreateBrush, colour); }

// Style and width are ignored; the log keeps the colour alone.
HPEN CreatePen(int, int, COLORREF colour) { return create(host::GdiCall::kCreatePen, colour); }

HGDIOBJ GetStockObject(int which) {
  // Made on first request and then reused, so one index keeps one handle. A stock object is black
  // whichever index is asked for.
  auto& slot = state().stock[which];
  if (!slot) {
    slot = std::make_unique<GdiObject>();
    slot->stock = true;
    slot->colour = RGB(0, 0, 0);
  }
  host::GdiCall c;
  c.kind = host::GdiCall::kStockObject;
  c.object = handleOf(slot.get());
  record(c);
  return handleOf(slot.get());
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (!dc) return nullptr;
  HGDIOBJ& current = state().selected[dc];
  // Null on the first selection into a context, since the map entry is created empty.
  HGDIOBJ previous = current;
  current = object;
  host::GdiCall c;
  c.kind = host::GdiCall::kSelect;
  c.object = object;
  record(c);
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto it = state().objects.find(object);
  // Stock objects live in another map, so deleting one returns FALSE and logs nothing.
  if (it == state().objects.end()) return FALSE;
  state().objects.erase(it);
  host::GdiCall c;
  c.kind = host::GdiCall::kDelete;
  c.object = object;
  record(c);
  return TRUE;
}

int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  if (!dc || !r) return 0;
  host::GdiCall c;
  c.kind = host::GdiCall::kFillRect;
  c.object = brush;
  c.colour = host::GdiObjectColour(brush);
  c.rect = *r;
  record(c);
  return 1;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT*) {
  if (!dc) return FALSE;
  host::GdiCall c;
  c.kind = host::GdiCall::kMoveTo;
  // With nothing selected the handle is null and the colour comes out as 0.
  c.object = state().selected[dc];
  c.colour = host::GdiObjectColour(c.object);
  c.rect.left = x;
  c.rect.top = y;
  record(c);
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!dc) return FALSE;
  host::GdiCall c;
  c.kind = host::GdiCall::kLineTo;
  c.object = state().selected[dc];
  c.colour = host::GdiObjectColour(c.object);
  c.rect.left = x;
  c.rect.top = y;
  record(c);
  return TRUE;
}

DWORD GetTabbedTextExtent(HDC, const wchar_t* text, int count, int tabCount, const int* tabStops) {
  if (!text) return 0;
  const std::size_t n = count < 0 ? std::wcslen(text) : static_cast<std::size_t>(count);
  // One tab stop repeats every that many pixels; none gives eight characters.
  const int spacing = tabCount >= 1 && tabStops && tabStops[0] > 0 ? tabStops[0] : 8 * kGdiCharWidth;
  int x = 0;
  for (std::size_t i = 0; i < n && text[i]; ++i) {
    if (text[i] == L'\t') {
      int next = 0;
      if (tabCount > 1 && tabStops) {
        for (int t = 0; t < tabCount && !next; ++t)
          if (tabStops[t] > x) next = tabStops[t];
      }
      // Moves strictly past x, even from an exact stop. With a single stop at 40, both x = 40 and
      // x = 45 go to 80. With stops at 40 and 100, x = 45 goes to 100, while x = 120 lies beyond
      // the last stop and falls back to multiples of the first, giving 160.
      x = next ? next : (x / spacing + 1) * spacing;
    } else {
      x += kGdiCharWidth;
    }
  }
  return static_cast<DWORD>(x & 0xffff) | (static_cast<DWORD>(kGdiCharHeight) << 16);
}

int GetSystemMetrics(int which) {
  switch (which) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return kGdiScrollBarWidth;
    default:
      return 0;
  }
}

SIZE DLGetTextExtent(HDC, const wchar_t* text) {
  SIZE s;
  if (!text) return s;
  s.cx = static_cast<LONG>(std::wcslen(text)) * kGdiCharWidth;
  s.cy = kGdiCharHeight;
  return s;
}

namespace host {

void ResizeWindow(HWND hwnd, int width, int height, bool minimized) {
  if (!IsWindow(hwnd)) return;
  if (!minimized) {
    MINMAXINFO info;
    // The window procedure may fill in a minimum track size, which then raises a smaller request;
    // a minimised window is exempt.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    if (width < info.ptMinTrackSize.x) width = info.ptMinTrackSize.x;
    if (height < info.ptMinTrackSize.y) height = info.ptMinTrackSize.y;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  RECT client;
  GetClientRect(hwnd, &client);
  SendMessage(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
              MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
}

const std::vector<GdiCall>& GdiCalls() { return state().calls; }

// Empties the log only; objects, selections and device contexts remain.
void ClearGdiCalls() { state().calls.clear(); }

int LiveGdiObjects() { return static_cast<int>(state().objects.size()); }

COLORREF GdiObjectColour(HGDIOBJ object) {
  auto it = state().objects.find(object);
  if (it != state().objects.end()) return it->second->colour;
  for (auto& [id, o] : state().stock)
    if (handleOf(o.get()) == object) return o->colour;
  return 0;
}

}  // namespace host
