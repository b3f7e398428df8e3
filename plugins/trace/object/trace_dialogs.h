#pragma once
// The trace object's rollout dialogs 101 to 108.
#include "host/win.h"

// Registers the dialogs with the module's resources.
void RegisterTraceDialogs(HINSTANCE module);
