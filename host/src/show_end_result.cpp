// The modify panel's "Show End Result" switch, which tests and scripts set.
#include "host/interface.h"
#include "host/main_thread.h"

namespace {
bool g_showEndResult = false;
}

BOOL IObjParam::GetShowEndResult() {
  QV_HOST_UI_CALL();
  return g_showEndResult ? TRUE : FALSE;
}

namespace host {
void SetShowEndResult(bool on) { g_showEndResult = on; }
}  // namespace host
