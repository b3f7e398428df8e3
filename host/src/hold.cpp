/*
 * Undo and redo built from restore records. Begin opens a hold, Put collects records in open_, and
 * the outermost Accept turns them into one named step on undo_; Undo and Redo then move steps
 * between the two stacks. The counters for depth, suspension, restoring and redoing decide through
 * Holding whether Put keeps a record.
 */
#include "host/hold.h"

#include "host/main_thread.h"
#include "host/notify.h"
#include "host/win.h"

RestoreObj::~RestoreObj() = default;
int RestoreObj::Size() { return 1; }
void RestoreObj::EndHold() {}
MSTR RestoreObj::Description() { return MSTR(L"---"); }

Hold theHold;

Hold::Hold() = default;

Hold::~Hold() { Flush(); }

void Hold::Begin() {
  ::host::detail::CheckUIThread("Hold::Begin");
  ++depth_;
}

void Hold::Accept(const MCHAR* name) {
  ::host::detail::CheckUIThread("Hold::Accept");
  if (depth_ == 0) return;
  // Nested holds merge into one step: after two Begins the first Accept lowers depth_ from 2 to 1
  // and its name is dropped, and the second closes the step under its own name.
  if (--depth_ > 0) return;
  // A hold without records adds no step and leaves the redo stack alone.
  if (open_.empty()) return;
  for (auto& r : open_) r->EndHold();
  Step s;
  s.name = name ? name : L"";
  s.records = std::move(open_);
  open_.clear();
  undo_.push_back(std::move(s));
  ClearRedo();
}

void Hold::Accept(int nameResourceId) { Accept(host::format_wide(L"%d", nameResourceId).c_str()); }

void Hold::Cancel() {
  ::host::detail::CheckUIThread("Hold::Cancel");
  if (depth_ == 0) return;
  // Closes all nesting levels at once, so an outer level's later Accept or Cancel returns early at
  // depth 0.
  depth_ = 0;
  auto records = std::move(open_);
  open_.clear();
  // While this is raised Holding is false, so a Put made from inside Restore is not recorded.
  ++restoring_;
  for (auto it = records.rbegin(); it != records.rend(); ++it) (*it)->Restore(FALSE);
  --restoring_;
}

int Hold::Holding() const { return depth_ > 0 && suspend_ == 0 && restoring_ == 0 && redoing_ == 0; }

void Hold::Put(RestoreObj* rob) {
  ::host::detail::CheckUIThread("Hold::Put");
  // Takes ownership at once: a record that arrives while Holding is false is deleted on return,
  // and the caller must not use it afterwards.
  std::unique_ptr<RestoreObj> owned(rob);
  if (!owned || !Holding()) return;
  open_.push_back(std::move(owned));
}

void Hold::Suspend() { ++suspend_; }
void Hold::Resume() {
  if (suspend_ > 0) --suspend_;
}
int Hold::IsSuspended() const { return suspend_ > 0; }
int Hold::Restoring() const { return restoring_ > 0; }
int Hold::Redoing() const { return redoing_ > 0; }
int Hold::RestoreOrRedoing() const { return restoring_ > 0 || redoing_ > 0; }

void Hold::Flush() {
  // Records are destroyed newest first, as they were made.
  auto drop = [](std::vector<Step>& steps) {
    while (!steps.empty()) {
      auto& recs = steps.back().records;
      while (!recs.empty()) recs.pop_back();
      steps.pop_back();
    }
  };
  drop(redo_);
  drop(undo_);
  while (!open_.empty()) open_.pop_back();
  depth_ = 0;
}

void Hold::ClearRedo() {
  while (!redo_.empty()) {
    auto& recs = redo_.back().records;
    while (!recs.empty()) recs.pop_back();
    redo_.pop_back();
  }
}

bool Hold::Undo() {
  if (undo_.empty() || depth_ > 0) return false;
  Step s = std::move(undo_.back());
  undo_.pop_back();
  ++restoring_;
  // Newest first, since a later record may build on the state an earlier one left; Redo replays in
  // recorded order for the same reason. Cancel passes FALSE where this passes TRUE.
  for (auto it = s.records.rbegin(); it != s.records.rend(); ++it) (*it)->Restore(TRUE);
  --restoring_;
  redo_.push_back(std::move(s));
  return true;
}

bool Hold::Redo() {
  if (redo_.empty() || depth_ > 0) return false;
  Step s = std::move(redo_.back());
  redo_.pop_back();
  ++redoing_;
  for (auto& r : s.records) r->Redo();
  --redoing_;
  undo_.push_back(std::move(s));
  return true;
}

MSTR Hold::UndoName() const { return undo_.empty() ? MSTR() : undo_.back().name; }
MSTR Hold::RedoName() const { return redo_.empty() ? MSTR() : redo_.back().name; }

namespace host {
bool Undo() {
  // Read before the undo, which takes the step off the stack; afterwards UndoName would give the
  // step below it.
  MSTR name = theHold.UndoName();
  if (!theHold.Undo()) return false;
  BroadcastNotification(NOTIFY_SCENE_UNDO, const_cast<MCHAR*>(name.data()));
  return true;
}
bool Redo() {
  MSTR name = theHold.RedoName();
  if (!theHold.Redo()) return false;
  BroadcastNotification(NOTIFY_SCENE_REDO, const_cast<MCHAR*>(name.data()));
  return true;
}
}  // namespace host
