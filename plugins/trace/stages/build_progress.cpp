/*
 * Tracks Esc and the wait cursor between BeginBuild and EndWait. EndWait clears cancelled, so read
 * it before.
 */
#include "stages/build_progress.h"

#include "host/requests.h"

void BeginBuild(BuildProgress& p) {
  p.startTime = _time64(nullptr);
  p.cancelled = false;
  // Reading the key clears its pressed-since-last-call state, which PollCancel would otherwise
  // take for a cancel.
  GetAsyncKeyState(VK_ESCAPE);
  p.savedCursor = nullptr;
  p.waitShown = false;
}

bool PollCancel(BuildProgress& p) {
  if (GetAsyncKeyState(VK_ESCAPE) != 0) {
    p.cancelled = true;
    return false;
  }
  if (!p.waitShown && _time64(nullptr) - p.startTime > 1) {
    p.savedCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    p.waitShown = true;
  }
  return true;
}

void EndWait(BuildProgress& p) {
  if (p.waitShown) SetCursor(p.savedCursor);
  p.cancelled = false;
  p.savedCursor = nullptr;
  p.waitShown = false;
}
