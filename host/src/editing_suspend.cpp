// Interface7's suspension of panel and motion editing: counted and recorded,
// since the stand-in's panels hold no edit that a wholesale scene change
// could break.
#include <vector>

#include "host/interface.h"
#include "host/main_thread.h"

namespace {

struct EditingState {
  std::vector<host::EditingCall> calls;
  int editing = 0;
  int motion = 0;
};

EditingState& state() {
  static EditingState* s = new EditingState;
  return *s;
}

void record(host::EditingCall::Kind kind, DWORD panels, BOOL forced) {
  state().calls.push_back(host::EditingCall{kind, panels, forced != FALSE});
}

}  // namespace

void Interface7::SuspendEditing(DWORD whichPanels, BOOL alwaysSuspend) {
  QV_HOST_UI_CALL();
  record(host::EditingCall::kSuspendEditing, whichPanels, alwaysSuspend);
  ++state().editing;
}

void Interface7::ResumeEditing(DWORD whichPanels, BOOL alwaysSuspend) {
  QV_HOST_UI_CALL();
  record(host::EditingCall::kResumeEditing, whichPanels, alwaysSuspend);
  // A resume without its suspend leaves editing on.
  if (state().editing > 0) --state().editing;
}

void Interface7::SuspendMotionEditing() {
  QV_HOST_UI_CALL();
  record(host::EditingCall::kSuspendMotion, 0, FALSE);
  ++state().motion;
}

void Interface7::ResumeMotionEditing() {
  QV_HOST_UI_CALL();
  record(host::EditingCall::kResumeMotion, 0, FALSE);
  if (state().motion > 0) --state().motion;
}

namespace host {

const std::vector<EditingCall>& EditingCalls() { return state().calls; }
int EditingSuspendDepth() { return state().editing; }
int MotionEditingSuspendDepth() { return state().motion; }

void ClearEditingCalls() {
  state().calls.clear();
  state().editing = 0;
  state().motion = 0;
}

}  // namespace host
