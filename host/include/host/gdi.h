#pragma once
// Drawing and text measuring as far as the plug-ins' own controls use them.
// Nothing is drawn: every drawing call is recorded (host::GdiCalls) with its
// arguments, so tests read what a paint would have put on the screen. Text
// is measured in a fixed font: every character is kGdiCharWidth pixels wide
// and kGdiCharHeight high, and a tab advances to the next tab stop.
#include <vector>

#include "host/win.h"

struct HDC__;
struct HGDIOBJ__;
using HDC = HDC__*;
using HGDIOBJ = HGDIOBJ__*;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;
using HFONT = HGDIOBJ;

struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
// WM_SIZE's wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

inline constexpr int PS_SOLID = 0;
inline constexpr int BLACK_PEN = 7;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int kGdiCharWidth = 7;
inline constexpr int kGdiCharHeight = 13;
inline constexpr int kGdiScrollBarWidth = 17;

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HGDIOBJ GetStockObject(int which);
// Returns the object it replaces in the device context (null at first).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int FillRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
// Width in the low word, height in the high word; count -1 measures to the end.
DWORD GetTabbedTextExtent(HDC dc, const wchar_t* text, int count, int tabCount, const int* tabStops);
int GetSystemMetrics(int which);
// The host's own text measure.
SIZE DLGetTextExtent(HDC dc, const wchar_t* text);

namespace host {

// The user drags a window's border: unless minimised, WM_GETMINMAXINFO
// first, whose minimum track size the new size keeps; then the window takes
// the size and gets WM_SIZE with its client size.
void ResizeWindow(HWND hwnd, int width, int height, bool minimized = false);

struct GdiCall {
  enum Kind {
    kBeginPaint, kEndPaint, kGetDC, kReleaseDC, kCreateBrush, kCreatePen, kStockObject,
    kSelect, kDelete, kFillRect, kMoveTo, kLineTo
  } kind = kBeginPaint;
  HWND hwnd = nullptr;
  HGDIOBJ object = nullptr;  // brush, pen or selected object
  COLORREF colour = 0;       // of a brush or pen
  RECT rect;                 // FillRect; MoveToEx and LineTo in left, top
};
const std::vector<GdiCall>& GdiCalls();
void ClearGdiCalls();
// Objects created and not deleted yet (stock objects are not counted).
int LiveGdiObjects();
// The colour a brush or pen was made with.
COLORREF GdiObjectColour(HGDIOBJ object);

}  // namespace host
