#pragma once
// The cancel state of one trace build: the Esc poll that the stages run at
// their loop points, and the wait cursor that shows once the build has run
// for more than one whole second of the runtime clock. Esc counts whichever
// window is in front.
#include "host/crt.h"
#include "host/win.h"

struct BuildProgress {
  __time64_t startTime = 0;
  bool cancelled = false;
  // The cursor before the wait cursor, which may itself be null: whether the
  // wait cursor shows is kept apart.
  HCURSOR savedCursor = nullptr;
  bool waitShown = false;
};

// Starts a build: the clock from now, not cancelled, and an Esc press made
// before the build no longer counts.
void BeginBuild(BuildProgress& p);
// False when the build is to stop (Esc was pressed; cancelled is set);
// otherwise shows the wait cursor once the build has run for more than a
// second, and gives true.
bool PollCancel(BuildProgress& p);
// Restores the cursor and clears the cancel state.
void EndWait(BuildProgress& p);
