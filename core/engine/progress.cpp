/*
 * Forwards prompt texts to the host's prompt line and tells whether Esc was pressed while a window
 * of this process is in front.
 */
#include "engine/progress.h"

#include "host/interface.h"
#include "host/win.h"

namespace Quarvex::Shatter {

void pushPrompt(std::wstring text) { GetCOREInterface()->PushPrompt(text.c_str()); }
void replacePrompt(std::wstring text) { GetCOREInterface()->ReplacePrompt(text.c_str()); }
void popPrompt() { GetCOREInterface()->PopPrompt(); }
void displayTempPrompt(std::wstring text, int msec) {
  GetCOREInterface()->DisplayTempPrompt(text.c_str(), msec);
}

void EscapeCheck::reset() {
  (void)GetAsyncKeyState(VK_ESCAPE);  // clears the pressed-since state
  processId_.store(GetCurrentProcessId(), std::memory_order_relaxed);
}

bool EscapeCheck::pressed() const {
  if (GetAsyncKeyState(VK_ESCAPE) == 0) return false;
  DWORD pid = 0;
  if (HWND w = GetForegroundWindow()) GetWindowThreadProcessId(w, &pid);
  // pid stays 0 when no window is in front; testing for that keeps it from matching the initial 0
  // of processId_ before reset() has run.
  return pid != 0 && pid == processId_.load(std::memory_order_relaxed);
}

EscapeCheck& escapeCheck() {
  static EscapeCheck check;
  return check;
}

}  // namespace Quarvex::Shatter
