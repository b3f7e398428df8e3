/*
 * Holds two process-wide switches, both off at start, which the host setters write and the
 * Interface queries return as TRUE or FALSE.
 */
#include "host/render_state.h"

#include "host/interface.h"
#include "host/main_thread.h"
#include "host/object.h"

namespace {

bool g_netServer = false;
bool g_fastViewport = false;

}  // namespace

namespace host {

void SetNetServer(bool on) { g_netServer = on; }
void SetFastViewportState(bool on) { g_fastViewport = on; }

}  // namespace host

BOOL Interface::IsNetServer() {
  QV_HOST_UI_CALL();
  return g_netServer ? TRUE : FALSE;
}

BOOL Interface::IsFastViewportActive() {
  QV_HOST_UI_CALL();
  return g_fastViewport ? TRUE : FALSE;
}

// By default an object needs no render setup and returns 0.
int Object::RenderBegin(TimeValue, ULONG) { return 0; }
int Object::RenderEnd(TimeValue) { return 0; }
