/*
 * Keeps one process-wide recording flag, on at start, and logs each switch, so calling Enable
 * twice leaves two entries; clearing the log leaves the flag alone.
 */
#include "host/macrorec.h"

#include "host/interface.h"

namespace {

bool g_enabled = true;
std::vector<bool> g_switches;

}  // namespace

MacroRecorder::~MacroRecorder() = default;

void MacroRecorder::Enable() {
  g_enabled = true;
  g_switches.push_back(true);
}

void MacroRecorder::Disable() {
  g_enabled = false;
  g_switches.push_back(false);
}

BOOL MacroRecorder::Enabled() { return g_enabled ? TRUE : FALSE; }

MacroRecorder* Interface::GetMacroRecorder() {
  // Built on the first call and shared by later callers.
  static MacroRecorder recorder;
  return &recorder;
}

namespace host {
const std::vector<bool>& MacroRecorderSwitches() { return g_switches; }
void ClearMacroRecorderSwitches() { g_switches.clear(); }
}  // namespace host
