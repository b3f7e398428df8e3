/*
 * Makes changes of the element selection undoable: holdSelection stores the set before its caller
 * edits it, the record puts the stored sets back, and refreshSelection then invalidates the built
 * object and tells its dependents.
 */
#include "object/cache_undo.h"

#include "host/interface.h"
#include "object/cache_object.h"

namespace QuarvexTools {

Restore_Selection::Restore_Selection(qvCache_obj* o, TimeValue t) : owner(o), time(t), undoSelection(o->elementSelection) {}

void Restore_Selection::Restore(int isUndo) {
  // Only an undo can be followed by a redo, so a cancelled hold saves no copy.
  if (isUndo) redoSelection = owner->elementSelection;
  owner->elementSelection = undoSelection;
  owner->refreshSelection(false);
}

void Restore_Selection::Redo() {
  owner->elementSelection = redoSelection;
  owner->refreshSelection(false);
}

void Restore_Selection::EndHold() { owner->ClearAFlag(A_HELD); }

void qvCache_obj::holdSelection() {
  // Outside a hold the change goes ahead unrecorded.
  if (!theHold.Holding()) return;
  theHold.Put(new Restore_Selection(this, GetCOREInterface()->GetTime()));
  SetAFlag(A_HELD);
}

void qvCache_obj::refreshSelection(bool redraw) {
  lastBuildTime = -1;
  ivalid = NEVER;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  if (redraw) GetCOREInterface()->ForceCompleteRedraw();
  NotifyDependents(FOREVER, PART_SELECT | PART_DISPLAY, REFMSG_CHANGE);
}

}  // namespace QuarvexTools
