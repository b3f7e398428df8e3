#pragma once
// The MAXScript macro recorder: whether user actions are written to the
// listener as script. Plug-ins switch it off around changes they make on
// their own; every switch is recorded so that tests can read it back.
#include <vector>

#include "host/win.h"

class MacroRecorder {
 public:
  virtual ~MacroRecorder();
  virtual void Enable();
  virtual void Disable();
  virtual BOOL Enabled();
};

namespace host {
// Every Enable (true) and Disable (false) so far, oldest first.
const std::vector<bool>& MacroRecorderSwitches();
void ClearMacroRecorderSwitches();
}  // namespace host
