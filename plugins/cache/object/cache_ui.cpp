/*
 * Supports the cache object's windows with three separate services. The selection callback gathers
 * nodes that its owner reads afterwards, and the list measurement works only through messages and
 * a borrowed device context. The status procedure reads its object's progress counters on each
 * paint and either draws the bar or hands the message to the control's saved procedure.
 */
#include "object/cache_ui.h"

#include <algorithm>
#include <vector>

#include "host/controls.h"
#include "host/gdi.h"
#include "host/ui_color.h"
#include "object/cache_object.h"

namespace QuarvexTools {

qvCacheSelByName::qvCacheSelByName(FilterFunc filterFunc, void* userData, const MCHAR* title,
                                   const MCHAR* buttonText)
    : title_(title ? title : L""), buttonText_(buttonText ? buttonText : L""), filterFunc_(filterFunc),
      userData_(userData) {}

qvCacheSelByName::~qvCacheSelByName() = default;

// Without a filter function no node passes.
int qvCacheSelByName::filter(INode* node) { return filterFunc_ && filterFunc_(node, userData_) ? TRUE : FALSE; }

void qvCacheSelByName::proc(INodeTab& nodeTab) {
  if (inProc_) return;
  inProc_ = true;
  for (int i = 0; i < nodeTab.Count(); ++i) {
    INode* node = nodeTab[i];
    // The table is not emptied first, so a later call adds to the nodes already gathered.
    nodes.Append(1, &node);
  }
  inProc_ = false;
}

int measureListWidth(HWND list, bool tabbed, int tabCount, const int* tabStops) {
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  // LB_ERR is negative, so a failed count also gives width 0.
  if (count <= 0) return 0;
  HDC dc = GetDC(list);
  if (!dc) return 0;
  // A fresh device context has the system font, so the list's own font must be selected for the
  // widths to match. A null answer means the list uses the system font already.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  int widest = 0;
  bool anyText = false;
  std::vector<wchar_t> line;
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length <= 0) continue;
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
    // character.
    line.assign(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    anyText = true;
    const DWORD extent = tabbed ? GetTabbedTextExtent(dc, line.data(), static_cast<int>(length), tabCount, tabStops)
                                : GetTabbedTextExtent(dc, line.data(), static_cast<int>(length), 0, nullptr);
    // The extent packs the width in the low word and the height in the high word.
    widest = std::max(widest, static_cast<int>(LOWORD(extent)));
  }
  int width = 0;
  if (anyText) width = widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * DLGetTextExtent(dc, L" ").cx;
  if (font) SelectObject(dc, previous);
  ReleaseDC(list, dc);
  return width;
}

namespace {

// Fills the done part of the control and bevels it.
void paintProgressBar(HWND hwnd, int done, int total) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT window;
  GetWindowRect(hwnd, &window);
  const int w = window.right - window.left;
  const int h = window.bottom - window.top;
  // The caller has made sure that total is above 0. With 30 of 120 done in a control 200 pixels
  // wide, x is 50; integer division would give 0 until the end.
  int x = static_cast<int>(static_cast<float>(done) / static_cast<float>(total) * static_cast<float>(w));
  // More done than the total must not draw past the control.
  if (x > w) x = w;
  HBRUSH brush = CreateSolidBrush(GetColorManager()->GetColor(4));
  RECT bar;
  bar.right = x;
  bar.bottom = h;
  FillRect(dc, &bar, brush);
  HPEN shadow = CreatePen(PS_SOLID, 0, GetCustSysColor(16));
  HGDIOBJ previous = SelectObject(dc, shadow);
  MoveToEx(dc, x - 1, 0, nullptr);
  LineTo(dc, 0, 0);
  LineTo(dc, 0, h - 1);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, x - 2, 1, nullptr);
  LineTo(dc, 1, 1);
  LineTo(dc, 1, h - 2);
  HPEN highlight = CreatePen(PS_SOLID, 0, GetCustSysColor(20));
  SelectObject(dc, highlight);
  MoveToEx(dc, 0, h - 1, nullptr);
  LineTo(dc, x - 1, h - 1);
  LineTo(dc, x - 1, 0);
  // GDI does not delete a pen that is still selected, so the original one goes back before the
  // deletions.
  SelectObject(dc, previous);
  DeleteObject(highlight);
  DeleteObject(shadow);
  DeleteObject(brush);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT progressStatusWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The window property is the only way from the window to its object; without it messages are
  // answered with 0.
  auto* object = static_cast<qvCache_obj*>(GetProp(hwnd, kCacheObjectProp));
  if (!object) return 0;
  // A total of 0 has no bar to show; the status text stays.
  if (msg == WM_PAINT && object->progressDone >= 0 && object->progressTotal > 0) {
    paintProgressBar(hwnd, object->progressDone, object->progressTotal);
    return 0;
  }
  // CallWindowProc is needed because a saved window procedure may be a handle and not a callable
  // address.
  return object->savedStatusProc ? CallWindowProc(object->savedStatusProc, hwnd, msg, wParam, lParam) : 0;
}

}  // namespace QuarvexTools
