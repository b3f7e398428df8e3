// The cache object's undoable edits of its groups and element selection
// that pick elements by name. Each begins a hold only when none is open,
// puts its record first and accepts the hold under its own name.
#include "file/reader_registry.h"
#include "host/dialog.h"
#include "host/interface.h"
#include "object/cache_group_dialogs.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

namespace {

// The loaded cache's reader, when it reads.
qvCacheReader* readableCache(const qvCache_obj& obj) {
  // A reader can exist and still be in an error state. Both cases give null here, so the callers
  // need a single test before they open the element dialog, whose data must carry a working
  // reader.
  qvCacheReader* r = obj.reader();
  return r && !r->hasError() ? r : nullptr;
}

// The groups' dialogs belong to the Per-Element rollout while it is open.
HWND dialogOwner(const qvCache_obj& obj) {
  // With the rollout closed its window slot is null, and the host's main window becomes the parent
  // instead.
  HWND rollout = obj.rolloutWindows[kMapPerElement];
  return rollout ? rollout : GetCOREInterface()->GetMAXHWnd();
}

// Runs the element dialog; true on OK with data holding the choice.
bool pickElements(qvCache_obj& obj, qvCacheElementPickData& data) {
  return DialogBoxParam(CacheModule(), MAKEINTRESOURCE(IDD_GROUP_ELEMENTS), dialogOwner(obj), setGroupElementsDlgProc,
                        reinterpret_cast<LPARAM>(&data)) == IDOK;
}

// The group name dialog on name; true on OK.
bool askGroupName(const qvCache_obj& obj, MSTR& name) {
  return DialogBoxParam(CacheModule(), MAKEINTRESOURCE(IDD_GROUP_NAME), dialogOwner(obj), groupNameDlgProc,
                        reinterpret_cast<LPARAM>(&name)) == IDOK;
}

}  // namespace

// Used after edits that change what the groups play. The validity fields are cleared before the
// dependents are told, so one that evaluates the object in answer to the message does not find the
// old result still marked valid.
void qvCache_obj::groupRefresh() {
  playbackValidity = NEVER;
  lastBuildTime = -1;
  ivalid = NEVER;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// The lighter counterpart of groupRefresh for a changed element selection: playbackValidity is
// left alone, while the build time and object validity are reset. The selection and display
// message goes out last, after the optional redraw.
void qvCache_obj::selectionRefresh(bool redraw) {
  lastBuildTime = -1;
  ivalid = NEVER;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  if (redraw) GetCOREInterface()->ForceCompleteRedraw();
  NotifyDependents(FOREVER, PART_SELECT | PART_DISPLAY, REFMSG_CHANGE);
}

// Returns false for an unknown name or when the list refuses the elements, and true when there is
// nothing to change. Accept and Cancel act on the open hold even if a caller began it, so a caller
// cannot count on its hold being open afterwards.
bool qvCache_obj::setGroupElementsUndoable(const MSTR& name, const std::set<int>& elements, bool add,
                                           bool removeFromOthers) {
  qvCacheGroupList& groups = playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0) return false;
  std::set<int> wanted = elements;
  // Adding is turned into a plain replacement by the union: a group holding 1 and 2 that is given
  // 2 and 5 ends with 1, 2 and 5.
  if (add) wanted.insert(groups.at(index).elements().begin(), groups.at(index).elements().end());
  // An unchanged set ends the edit without an undo entry, but only when the other groups are to be
  // left alone. With removeFromOthers the same set may still have to be taken out of other groups,
  // so the edit goes on.
  if (!removeFromOthers && wanted == groups.at(index).elements()) return true;
  if (!theHold.Holding()) theHold.Begin();
  // The record must go in before setElements runs, because it keeps the groups as they are at this
  // moment and undo returns to them.
  theHold.Put(new Restore_Groups(this, GetCOREInterface()->GetTime()));
  SetAFlag(A_HELD);
  if (!groups.setElements(name, wanted, removeFromOthers)) {
    theHold.Cancel();
    return false;
  }
  refreshGroupList();
  theHold.Accept(loadString(139));
  // The elements of a disabled group can change without a rebuild, so only an enabled group pays
  // for the refresh and the full redraw.
  if (groups.at(index).getEnabled()) {
    groupRefresh();
    GetCOREInterface()->ForceCompleteRedraw();
  }
  return true;
}

// Opens the dialog with the group's present elements already selected and with the last accepted
// filter. The dialog works on copies in data, so leaving it without OK changes neither the group
// nor elementFilter.
bool qvCache_obj::setGroupElementsByName(const MSTR& name) {
  qvCacheReader* r = readableCache(*this);
  const int index = playback->groups.indexOf(name);
  if (!r || index < 0) return false;
  qvCacheElementPickData data;
  data.title = loadString(103);
  data.label = loadString(104);
  data.filter = elementFilter;
  data.elements = playback->groups.at(index).elements();
  data.reader = r;
  if (!pickElements(*this, data)) return false;
  elementFilter = data.filter;
  // The choice replaces the group's elements instead of being added, since the dialog started from
  // them and a deselected line has to drop out. Other groups keep their elements.
  return setGroupElementsUndoable(name, data.elements, false, false);
}

// Works like setGroupElementsByName but on the object's own element selection, and the filter
// typed here is not kept in elementFilter. An OK that leaves the selection as it was returns true
// without an undo entry.
bool qvCache_obj::selectElementsByName() {
  qvCacheReader* r = readableCache(*this);
  if (!r) return false;
  qvCacheElementPickData data;
  data.title = loadString(105);
  data.label = loadString(106);
  data.elements = elementSelection;
  data.reader = r;
  if (!pickElements(*this, data)) return false;
  if (data.elements == elementSelection) return true;
  if (!theHold.Holding()) theHold.Begin();
  theHold.Put(new Restore_Selection(this, GetCOREInterface()->GetTime()));
  SetAFlag(A_HELD);
  elementSelection = data.elements;
  theHold.Accept(loadString(139));
  selectionRefresh(true);
  return true;
}

}  // namespace QuarvexTools

namespace QuarvexTools {

namespace {

// Opens a hold when none is, and puts the groups' record first.
void holdGroups(qvCache_obj& obj) {
  if (!theHold.Holding()) theHold.Begin();
  theHold.Put(new Restore_Groups(&obj, GetCOREInterface()->GetTime()));
  obj.SetAFlag(A_HELD);
}

// Floats differ when unordered or unequal.
bool differs(float a, float b) { return !(a == b); }
// One overload per setting type lets setGroupValue compare bool, int and float settings with the
// same call.
bool differs(int a, int b) { return a != b; }
bool differs(bool a, bool b) { return a != b; }

}  // namespace

// Gets the name in one of three ways: the list's default, the caller's name, or the dialog when
// the caller gives none. False means that the dialog was left without OK or that the list refused
// the group.
bool qvCache_obj::addGroupUndoable(const MSTR& name, bool defaultName, bool takeSelection) {
  qvCacheGroupList& groups = playback->groups;
  MSTR chosen = name;
  if (!defaultName && chosen.isNull()) {
    // The dialog opens on a proposed free name and comes back until the name is neither empty nor
    // taken. This happens before the hold is opened, so leaving it has nothing to undo.
    chosen = groups.makeUniqueName(L"Group001");
    do {
      if (!askGroupName(*this, chosen)) return false;
    } while (chosen.isNull() || groups.contains(chosen));
  }
  holdGroups(*this);
  if (!(defaultName ? groups.addDefaultGroup() : groups.addGroup(chosen))) {
    theHold.Cancel();
    return false;
  }
  // With a default name the argument is empty: the new group stays empty.
  if (takeSelection) groups.setElements(defaultName ? name : chosen, elementSelection, false);
  // The frame parameter has one entry per group, found by the group's index. With three groups
  // present the new one makes the count 4 and its entry, index 3, starts at frame 0. Both steps
  // come before Accept, while the hold is still open.
  pblock2->SetCount(kElementFrames, groups.count());
  pblock2->SetValue(kElementFrames, GetCOREInterface()->GetTime(), 0, groups.count() - 1);
  refreshGroupList();
  theHold.Accept(loadString(141));
  if (groups.at(groups.count() - 1).getEnabled()) {
    groupRefresh();
    GetCOREInterface()->ForceCompleteRedraw();
  }
  return true;
}

// The index is looked up before the removal because the name can no longer be found afterwards,
// yet the frame entry still has to be deleted.
bool qvCache_obj::removeGroupUndoable(const MSTR& name) {
  qvCacheGroupList& groups = playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0) return false;
  holdGroups(*this);
  if (!groups.remove(name)) {
    theHold.Cancel();
    return false;
  }
  // Deleting the entry at the same index closes the gap as in the list: when group 1 of three
  // goes, the entry of group 2 moves to index 1. The count test covers a frame table shorter than
  // the group list.
  if (index < pblock2->Count(kElementFrames)) pblock2->Delete(kElementFrames, index, 1);
  refreshGroupList();
  theHold.Accept(loadString(138));
  groupRefresh();
  GetCOREInterface()->ForceCompleteRedraw();
  return true;
}

// Without a new name the dialog asks for one, starting from the present name. Confirming the same
// name succeeds without an undo entry. The list line is redrawn but the playback stays valid, as
// only the name changes.
bool qvCache_obj::renameGroupUndoable(const MSTR& name, const MSTR& newName) {
  qvCacheGroupList& groups = playback->groups;
  if (groups.indexOf(name) < 0) return false;
  MSTR chosen = newName;
  if (chosen.isNull()) {
    chosen = name;
    if (!askGroupName(*this, chosen)) return false;
  }
  if (chosen == name) return true;
  holdGroups(*this);
  if (!groups.rename(name, chosen)) {
    theHold.Cancel();
    return false;
  }
  refreshGroupList();
  theHold.Accept(loadString(140));
  return true;
}

// Only the sign of direction is tested here: negative moves towards the start of the list,
// positive towards the end, and zero is refused. A group already at that end counts as success and
// leaves no undo entry.
bool qvCache_obj::moveGroupUndoable(const MSTR& name, int direction) {
  qvCacheGroupList& groups = playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0 || direction == 0) return false;
  if ((direction < 0 && index == 0) || (direction > 0 && index == groups.count() - 1)) return true;
  holdGroups(*this);
  if (!groups.move(name, direction)) {
    theHold.Cancel();
    return false;
  }
  refreshGroupList();
  theHold.Accept(loadString(149));
  groupRefresh();
  GetCOREInterface()->ForceCompleteRedraw();
  return true;
}

bool qvCache_obj::removeGroupElementsUndoable(const MSTR& name, const std::set<int>& elements) {
  qvCacheGroupList& groups = playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0) return false;
  const std::set<int>& own = groups.at(index).elements();
  std::set<int> rest;
  // Builds what remains in a separate set, so own stays intact for the comparison below. From 1, 2
  // and 3 without 2 and 9 remain 1 and 3; elements the group never had are ignored, and if none
  // matched there is nothing to do.
  for (int e : own)
    if (!elements.count(e)) rest.insert(e);
  if (own.empty() || rest == own) return true;
  holdGroups(*this);
  if (!groups.setElements(name, rest, false)) {
    theHold.Cancel();
    return false;
  }
  refreshGroupList();
  theHold.Accept(loadString(143));
  if (groups.at(index).getEnabled()) {
    groupRefresh();
    GetCOREInterface()->ForceCompleteRedraw();
  }
  return true;
}

bool qvCache_obj::makeGroupElementsUniqueUndoable(const MSTR& name) {
  qvCacheGroupList& groups = playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0) return false;
  // A group without elements has nothing the other groups could share, so the call succeeds
  // without opening a hold.
  if (groups.at(index).elements().empty()) return true;
  holdGroups(*this);
  if (!groups.makeElementsUnique(name)) {
    theHold.Cancel();
    return false;
  }
  refreshGroupList();
  theHold.Accept(loadString(139));
  if (groups.at(index).getEnabled()) {
    groupRefresh();
    GetCOREInterface()->ForceCompleteRedraw();
  }
  return true;
}

namespace {

// One setting of a group: compared first, then held (when undoable), set,
// accepted under entry, and refreshed when refreshWhen says so afterwards.
template <class T, class Get, class Set, class When>
bool setGroupValue(qvCache_obj& obj, const MSTR& name, T value, bool undoable, int entry, Get get, Set set,
                   When refreshWhen) {
  // The shared path of the single-value group settings. The getter and setter name the setting, so
  // the value type and the pair must fit one another.
  qvCacheGroupList& groups = obj.playback->groups;
  const int index = groups.indexOf(name);
  if (index < 0) return false;
  qvCacheGroup& group = groups.at(index);
  if (!differs(get(group), value)) return true;
  // With undoable false the value is set without touching the hold. The rollout relies on this
  // while a spinner is dragged or typed into, because its own record is open then and must not be
  // accepted at each step.
  if (undoable) holdGroups(obj);
  set(group, value);
  obj.refreshGroupControls(GetCOREInterface()->GetTime());
  if (undoable) theHold.Accept(loadString(entry));
  // The test runs on the group after the change, so it sees the new value and not the old one.
  if (refreshWhen(group)) {
    obj.groupRefresh();
    GetCOREInterface()->ForceCompleteRedraw();
  }
  return true;
}

// Switching a group on or off needs this one: after switching off, whenEnabled would answer false
// and the playback would keep the group's old effect.
bool always(const qvCacheGroup&) { return true; }
bool whenEnabled(const qvCacheGroup& g) { return g.getEnabled(); }

}  // namespace

bool qvCache_obj::setGroupEnabledUndoable(const MSTR& name, bool value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 128, [](const qvCacheGroup& g) { return g.getEnabled(); },
                       [](qvCacheGroup& g, bool v) { g.setEnabled(v); }, always);
}
bool qvCache_obj::setGroupTriggerUndoable(const MSTR& name, bool value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 129, [](const qvCacheGroup& g) { return g.getTrigger(); },
                       [](qvCacheGroup& g, bool v) { g.setTrigger(v); }, whenEnabled);
}
bool qvCache_obj::setGroupModeUndoable(const MSTR& name, int mode, bool undoable) {
  return setGroupValue(*this, name, mode, undoable, 136, [](const qvCacheGroup& g) { return g.getMode(); },
                       [](qvCacheGroup& g, int v) { g.setMode(v); }, whenEnabled);
}
bool qvCache_obj::setGroupDelayUndoable(const MSTR& name, float value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 135, [](const qvCacheGroup& g) { return g.getDelay(); },
                       [](qvCacheGroup& g, float v) { g.setDelay(v); }, whenEnabled);
}
bool qvCache_obj::setGroupMatIDUndoable(const MSTR& name, int id, bool undoable) {
  return setGroupValue(*this, name, id, undoable, 134, [](const qvCacheGroup& g) { return g.getMatID(); },
                       [](qvCacheGroup& g, int v) { g.setMatID(v); }, whenEnabled);
}
bool qvCache_obj::setGroupDeleteByAgeUndoable(const MSTR& name, bool value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 133, [](const qvCacheGroup& g) { return g.getDeleteByAge(); },
                       [](qvCacheGroup& g, bool v) { g.setDeleteByAge(v); }, whenEnabled);
}
// The age matters to playback only while the group is enabled and deletes by age, so otherwise the
// new value is stored and shown without a rebuild. The distance setting follows the same pattern
// with its own switch.
bool qvCache_obj::setGroupDeleteAgeUndoable(const MSTR& name, float value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 132, [](const qvCacheGroup& g) { return g.getDeleteAge(); },
                       [](qvCacheGroup& g, float v) { g.setDeleteAge(v); },
                       [](const qvCacheGroup& g) { return g.getEnabled() && g.getDeleteByAge(); });
}
bool qvCache_obj::setGroupDeleteByDistanceUndoable(const MSTR& name, bool value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 131,
                       [](const qvCacheGroup& g) { return g.getDeleteByDistance(); },
                       [](qvCacheGroup& g, bool v) { g.setDeleteByDistance(v); }, whenEnabled);
}
bool qvCache_obj::setGroupDeleteDistanceUndoable(const MSTR& name, float value, bool undoable) {
  return setGroupValue(*this, name, value, undoable, 130,
                       [](const qvCacheGroup& g) { return g.getDeleteDistance(); },
                       [](qvCacheGroup& g, float v) { g.setDeleteDistance(v); },
                       [](const qvCacheGroup& g) { return g.getEnabled() && g.getDeleteByDistance(); });
}

// Replaces the object's element selection with the group's elements and leaves the group itself
// alone. The record put here is therefore Restore_Selection, not Restore_Groups, and the lighter
// selectionRefresh is enough.
bool qvCache_obj::selectGroupElementsUndoable(const MSTR& name) {
  const int index = playback->groups.indexOf(name);
  if (index < 0) return false;
  const std::set<int>& elements = playback->groups.at(index).elements();
  if (elements == elementSelection) return true;
  if (!theHold.Holding()) theHold.Begin();
  theHold.Put(new Restore_Selection(this, GetCOREInterface()->GetTime()));
  SetAFlag(A_HELD);
  elementSelection = elements;
  theHold.Accept(loadString(142));
  selectionRefresh(true);
  return true;
}

}  // namespace QuarvexTools
