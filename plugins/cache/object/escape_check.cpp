/*
 * Lets a long operation be stopped with Esc and shows a wait cursor when it lasts: begin() resets
 * the state, poll() returns false at a step that should stop, and end() puts the cursor back.
 */
#include "object/escape_check.h"

#include "host/requests.h"

namespace QuarvexTools {

namespace {

std::uint64_t NowSeconds() { return GetTickCount64() / 1000; }

// Down now, or pressed since the key was last read.
bool EscapePressed() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8001) != 0; }

}  // namespace

void qvCacheEscapeCheck::begin() {
  startSeconds_ = NowSeconds();
  savedCursor_ = nullptr;
  waitShown_ = false;
  cancelled_ = false;
  (void)GetAsyncKeyState(VK_ESCAPE);
}

bool qvCacheEscapeCheck::poll() {
  if (EscapePressed()) {
    cancelled_ = true;
    return false;
  }
  if (waitShown_) return true;
  // Whole seconds are compared, so the difference has to reach 2: begun at 10.9 s (10), the cursor
  // changes from 12.0 s on.
  if (NowSeconds() - startSeconds_ > 1) {
    savedCursor_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    waitShown_ = true;
  }
  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessage(&msg);
  while (PeekMessage(&msg, nullptr, WM_SYSTIMER, WM_SYSTIMER, PM_REMOVE)) DispatchMessage(&msg);
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  return true;
}

void qvCacheEscapeCheck::end() {
  if (waitShown_) SetCursor(savedCursor_);
  savedCursor_ = nullptr;
  waitShown_ = false;
  // Read cancelled() before end(), which clears it.
  cancelled_ = false;
}

}  // namespace QuarvexTools
