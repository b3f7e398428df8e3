/*
 * A peek never hands back a message; a removing one whose filter admits WM_TIMER pumps the host
 * instead, and dispatch is a direct send.
 */
#include "host/win.h"

#include "host/main_thread.h"

BOOL PeekMessage(MSG* msg, HWND, UINT filterMin, UINT filterMax, UINT remove) {
  QV_HOST_UI_CALL();
  const bool timers = (filterMin == 0 && filterMax == 0) || (filterMin <= WM_TIMER && WM_TIMER <= filterMax);
  if (timers && (remove & PM_REMOVE)) host::PumpMessages(0);
  if (msg) *msg = MSG{};
  return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
