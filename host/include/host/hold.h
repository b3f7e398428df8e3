#pragma once
// The undo system. Changes made between theHold.Begin() and Accept() are
// recorded as RestoreObj entries (theHold.Put) and become one undo step;
// Cancel() restores them at once. host::Undo() and host::Redo() step through
// whole entries.
#include <memory>
#include <vector>

#include "host/strings.h"

class RestoreObj {
 public:
  virtual ~RestoreObj();
  // Puts back the state from before the change; isUndo is false when the
  // restore is a Cancel.
  virtual void Restore(int isUndo) = 0;
  // Puts back the state after the change.
  virtual void Redo() = 0;
  virtual int Size();
  // Called when the step that holds this record is closed.
  virtual void EndHold();
  virtual MSTR Description();
};

class Hold {
 public:
  Hold();
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  // Begin/Accept nest: the outermost Accept closes the step.
  void Begin();
  void Accept(const MCHAR* name);
  void Accept(int nameResourceId);
  // Undoes what was recorded since the outermost Begin and drops it.
  void Cancel();
  // True while a step is open and not suspended.
  int Holding() const;
  // Takes ownership; deleted at once when nothing is holding.
  void Put(RestoreObj* rob);
  void Suspend();
  void Resume();
  int IsSuspended() const;
  // True while an undo, redo or cancel is putting state back.
  int Restoring() const;
  int Redoing() const;
  int RestoreOrRedoing() const;

  // Drops all undo and redo steps.
  void Flush();
  // Drops the redo steps (a new step was made).
  void ClearRedo();

  struct Step {
    MSTR name;
    std::vector<std::unique_ptr<RestoreObj>> records;
  };
  bool Undo();
  bool Redo();
  int UndoCount() const { return static_cast<int>(undo_.size()); }
  int RedoCount() const { return static_cast<int>(redo_.size()); }
  MSTR UndoName() const;
  MSTR RedoName() const;

 private:
  std::vector<std::unique_ptr<RestoreObj>> open_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
  int depth_ = 0;
  int suspend_ = 0;
  int restoring_ = 0;
  int redoing_ = 0;
};

extern Hold theHold;

namespace host {
// The Edit menu's Undo and Redo: one whole step each; false when none.
bool Undo();
bool Redo();
}  // namespace host
