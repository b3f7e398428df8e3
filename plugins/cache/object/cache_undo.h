#pragma once
// Undo records of the cache object's state outside its parameter block.
#include <set>

#include "host/hold.h"
#include "host/interval.h"

namespace QuarvexTools {

class qvCache_obj;

// The element selection: the set when the record was made (undo) and, from
// the first undo on, the set at that moment (redo). The owner's held flag is
// cleared when the hold ends.
struct Restore_Selection : RestoreObj {
  Restore_Selection(qvCache_obj* owner, TimeValue t);
  void Restore(int isUndo) override;
  void Redo() override;
  void EndHold() override;
  MSTR Description() override { return MSTR(L"---"); }
  qvCache_obj* owner;
  TimeValue time;
  std::set<int> undoSelection;
  std::set<int> redoSelection;
};

}  // namespace QuarvexTools
