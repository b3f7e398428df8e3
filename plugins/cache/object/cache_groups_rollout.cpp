/*
 * Runs the rollout that lists a cache's element groups and edits the selected one. User messages
 * enter through the dialog procedure and go on to the undoable group operations of the cache
 * object, which call back the refresh methods here to update the list and controls. The spinners
 * and their undo state are shared through g_spinners, which is valid from WM_INITDIALOG to
 * WM_DESTROY. A setting spinner holds one undo record open over many change messages and closes it
 * at release or Enter. The template at the end supplies the styles and control order this depends
 * on.
 */
#include "object/cache_groups_rollout.h"

#include <vector>

#include "host/controls.h"
#include "host/custcont.h"
#include "host/dialog.h"
#include "host/interface.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

namespace {

// The four group settings whose spinners follow the press, change and
// release protocol; the Frame spinner writes its parameter directly.
enum SettingSpinner { kAge, kOffset, kMatID, kDistance, kSettingCount };

// Ties a setting to its edit field, its spinner and the string id of its undo entry. The id
// matches the one the setting's own undoable operation uses, so dragging and pressing Enter give
// the same entry name.
struct SettingSpinnerDef {
  int edit;
  int spin;
  int undoName;
};

// The rows must stay in the order of SettingSpinner: a row's index found by control id is cast
// straight to that enum.
constexpr SettingSpinnerDef kSettingSpinners[kSettingCount] = {
    {IDC_GROUP_AGE_EDIT, IDC_GROUP_AGE_SPIN, 132},
    {IDC_GROUP_OFFSET_EDIT, IDC_GROUP_OFFSET_SPIN, 135},
    {IDC_GROUP_MATID_EDIT, IDC_GROUP_MATID_SPIN, 134},
    {IDC_GROUP_DISTANCE_EDIT, IDC_GROUP_DISTANCE_SPIN, 130},
};

// One rollout is open at a time: its spinners and the state of their undo
// records live here from the dialog's initialisation to its destruction.
struct GroupSpinners {
  // An entry is null when its control could not be fetched, so users of these pointers test them
  // first. They are released in releaseSpinners.
  ISpinnerControl* setting[kSettingCount] = {};
  ISpinnerControl* frame = nullptr;
  // The arrows of that spinner are held (the rollout's record is open).
  bool pressed[kSettingCount] = {};
  // A typed value opened the rollout's record; Enter closes it.
  bool typed[kSettingCount] = {};
  // The shown value when the typed record was opened.
  float typedFrom[kSettingCount] = {};
};
GroupSpinners g_spinners;

constexpr int kDeleteControls[] = {IDC_GROUP_BY_AGE,       IDC_GROUP_AGE_LABEL,      IDC_GROUP_AGE_EDIT,
                                   IDC_GROUP_AGE_SPIN,     IDC_GROUP_BY_DISTANCE,    IDC_GROUP_DISTANCE_LABEL,
                                   IDC_GROUP_DISTANCE_EDIT, IDC_GROUP_DISTANCE_SPIN};
constexpr int kOffsetControls[] = {IDC_GROUP_OFFSET_LABEL, IDC_GROUP_OFFSET_EDIT, IDC_GROUP_OFFSET_SPIN};
constexpr int kFrameControls[] = {IDC_GROUP_FRAME_LABEL, IDC_GROUP_FRAME_EDIT, IDC_GROUP_FRAME_SPIN};
constexpr int kMatIDControls[] = {IDC_GROUP_MATID_LABEL, IDC_GROUP_MATID_EDIT, IDC_GROUP_MATID_SPIN};
// These are enabled only while a group is selected. The New Group button and the upper Select By
// Name button are left out, because they work without one.
constexpr int kGroupControls[] = {IDC_GROUP_SELECTED_BOX, IDC_GROUP_OPTIONS_BOX,   IDC_GROUP_ACTION_BOX,
                                  IDC_GROUP_ELEMENTS_BOX, IDC_GROUP_ACTION,        IDC_GROUP_UP,
                                  IDC_GROUP_DOWN,         IDC_GROUP_RENAME,        IDC_GROUP_REMOVE,
                                  IDC_GROUP_ELEMENTS_BY_NAME, IDC_GROUP_SET,       IDC_GROUP_ADD,
                                  IDC_GROUP_REMOVE_ELEMENTS,  IDC_GROUP_REMOVE_FROM_OTHERS, IDC_GROUP_ENABLED,
                                  IDC_GROUP_TRIGGER};

// The high bit of the key state tells that the key is down; the low bit is only its toggle state
// and is masked out.
bool shiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
TimeValue now() { return GetCOREInterface()->GetTime(); }

// The selected group, or null.
qvCacheGroup* selectedGroup(qvCache_obj& obj) {
  // The range test covers both no selection and an index past the end. The pointer leads into the
  // list itself, so it should not be kept over a call that adds, removes or moves groups.
  qvCacheGroupList& groups = obj.playback->groups;
  const int i = groups.selected();
  return i >= 0 && i < groups.count() ? &groups.at(i) : nullptr;
}

// The value a setting spinner shows for the group.
float shownValue(SettingSpinner s, const qvCacheGroup& g) {
  switch (s) {
    case kAge: return g.getDeleteAge();
    case kOffset: return g.getDelay();
    // Material ids are stored from 0 but shown from 1, so a stored 0 appears as 1. applySetting
    // takes the 1 off again.
    case kMatID: return static_cast<float>(g.getMatID() + 1);
    case kDistance: return g.getDeleteDistance();
    default: return 0.0f;
  }
}

// The setting's undoable operation with the spinner's value.
void applySetting(qvCache_obj& obj, SettingSpinner s, const MSTR& name, ISpinnerControl& spin, bool undo) {
  // Pass undo as false while the rollout's own record is open, since the operation would otherwise
  // accept that record itself.
  switch (s) {
    case kAge: obj.setGroupDeleteAgeUndoable(name, spin.GetFVal(), undo); break;
    case kOffset: obj.setGroupDelayUndoable(name, spin.GetFVal(), undo); break;
    case kMatID: obj.setGroupMatIDUndoable(name, spin.GetIVal() - 1, undo); break;
    case kDistance: obj.setGroupDeleteDistanceUndoable(name, spin.GetFVal(), undo); break;
    default: break;
  }
}

// Opens an undo record with the groups as they are now.
void holdGroupsSnapshot(qvCache_obj& obj) {
  // The hold is left open on return. It is closed later by the release of the spinner, by Enter in
  // its field or, failing both, by releaseSpinners.
  theHold.Begin();
  theHold.Put(new Restore_Groups(&obj, now()));
  obj.SetAFlag(A_HELD);
}

int settingBySpinner(int id) {
  for (int s = 0; s < kSettingCount; ++s)
    if (kSettingSpinners[s].spin == id) return s;
  // The Frame spinner is not in the table and gives -1 as well, which is why spinnerMessage deals
  // with it before asking here.
  return -1;
}

int settingByEdit(int id) {
  for (int s = 0; s < kSettingCount; ++s)
    if (kSettingSpinners[s].edit == id) return s;
  return -1;
}

// Returns null when the spinner control is not there. The caller owns the returned interface and
// has to release it.
ISpinnerControl* setUpSpinner(HWND dlg, int edit, int spin, int editType, float lo, float hi) {
  ISpinnerControl* s = GetISpinner(GetDlgItem(dlg, spin));
  if (!s) return nullptr;
  s->LinkToEdit(GetDlgItem(dlg, edit), editType);
  s->SetLimits(lo, hi, FALSE);
  s->SetAutoScale(TRUE);
  return s;
}

void setUpSpinners(HWND dlg) {
  GroupSpinners& g = g_spinners;
  // Starts from a clean state, so no pressed or typed flag of an earlier dialog can make this one
  // close a record it never opened.
  g = GroupSpinners();
  // The FALSE passed to SetValue keeps the spinner from sending a change message, which would be
  // taken for user input during the set-up.
  const auto floatSpinner = [dlg](int edit, int spin, float lo) {
    ISpinnerControl* s = setUpSpinner(dlg, edit, spin, EDITTYPE_FLOAT, lo, 9999999.0f);
    if (s) {
      s->SetScale(0.1f);
      s->SetValue(0.0f, FALSE);
    }
    return s;
  };
  // An age cannot go below 0, whereas the offset and the frame below may be negative.
  g.setting[kAge] = floatSpinner(IDC_GROUP_AGE_EDIT, IDC_GROUP_AGE_SPIN, 0.0f);
  g.setting[kOffset] = floatSpinner(IDC_GROUP_OFFSET_EDIT, IDC_GROUP_OFFSET_SPIN, -9999999.0f);
  g.frame = floatSpinner(IDC_GROUP_FRAME_EDIT, IDC_GROUP_FRAME_SPIN, -9999999.0f);
  // The limits are those of the shown number: 1 to 99 stands for the stored ids 0 to 98.
  g.setting[kMatID] = setUpSpinner(dlg, IDC_GROUP_MATID_EDIT, IDC_GROUP_MATID_SPIN, EDITTYPE_INT, 1.0f, 99.0f);
  if (g.setting[kMatID]) g.setting[kMatID]->SetValue(1, FALSE);
  g.setting[kDistance] =
      setUpSpinner(dlg, IDC_GROUP_DISTANCE_EDIT, IDC_GROUP_DISTANCE_SPIN, EDITTYPE_UNIVERSE, 0.0f, 9999999.0f);
}

// The dialog goes: a record the rollout still holds open is cancelled.
void releaseSpinners() {
  GroupSpinners& g = g_spinners;
  for (int s = 0; s < kSettingCount; ++s) {
    // Holding is tested for each spinner because an earlier turn of the loop may already have
    // cancelled the hold.
    if ((g.pressed[s] || g.typed[s]) && theHold.Holding()) theHold.Cancel();
    ReleaseISpinner(g.setting[s]);
  }
  ReleaseISpinner(g.frame);
  // Clearing the pointers lets later refreshes see that there are no spinners and skip them.
  g = GroupSpinners();
}

void fillActionCombo(HWND dlg) {
  // Emptied first, so filling twice does not double the items. The six strings become items 0 to
  // 5, and the item index is used directly as the group's mode, so their order must follow the
  // mode values.
  SendDlgItemMessage(dlg, IDC_GROUP_ACTION, CB_RESETCONTENT, 0, 0);
  for (int id = 75; id <= 80; ++id)
    SendDlgItemMessage(dlg, IDC_GROUP_ACTION, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(loadString(id)));
}

void showControls(HWND dlg, const int* ids, std::size_t n, bool show) {
  for (std::size_t i = 0; i < n; ++i) ShowWindow(GetDlgItem(dlg, ids[i]), show ? SW_SHOW : SW_HIDE);
}
template <std::size_t N>
void showControls(HWND dlg, const int (&ids)[N], bool show) {
  showControls(dlg, ids, N, show);
}

void setCheckButton(HWND dlg, int id, bool on) {
  // Custom buttons and ordinary check boxes need different calls. The window is first asked for
  // its custom button interface; without one it is treated as a standard button.
  if (ICustButton* b = GetICustButton(GetDlgItem(dlg, id))) {
    b->SetCheck(on ? TRUE : FALSE);
    ReleaseICustButton(b);
  } else {
    CheckDlgButton(dlg, id, on ? BST_CHECKED : BST_UNCHECKED);
  }
}

// The count is part of the line, so a change of elements alters the text too: a group reads "Name
// (1 node)" with one element and "Name (0 nodes)" with none.
MSTR listLine(const qvCacheGroup& g) {
  const int n = static_cast<int>(g.elements().size());
  MSTR line;
  line.printf(L"%s (%i node%s)", g.getName().data(), n, n == 1 ? L"" : L"s");
  return line;
}

MSTR listText(HWND list, int i) {
  // The length leaves out the terminator, hence the extra character in the buffer. A bad index
  // gives a negative length, which returns an empty text just as an empty line does.
  const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (length <= 0) return MSTR();
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
  return MSTR(text.data());
}

// The rollout's spinner messages; false for another control.
bool spinnerMessage(qvCache_obj& obj, UINT msg, WPARAM wParam) {
  // A drag arrives as button down, many changes and button up, while a typed value arrives as a
  // change alone. The pressed and typed flags tell the two apart, and each path closes only the
  // record it opened.
  GroupSpinners& g = g_spinners;
  const int id = LOWORD(wParam);
  qvCacheGroup* group = selectedGroup(obj);
  if (id == IDC_GROUP_FRAME_SPIN) {
    // The parameter block keeps its own undo for the frames.
    if (msg == CC_SPINNER_CHANGE && group && g.frame)
      obj.GetParamBlock(0)->SetValue(kElementFrames, now(), g.frame->GetFVal(), obj.playback->groups.selected());
    return true;
  }
  const int s = settingBySpinner(id);
  if (s < 0 || !g.setting[s]) return false;
  const SettingSpinner which = static_cast<SettingSpinner>(s);
  switch (msg) {
    case CC_SPINNER_BUTTONDOWN:
      // Taken before the first change arrives, so that the whole drag undoes to the values at the
      // press.
      holdGroupsSnapshot(obj);
      g.pressed[s] = true;
      break;
    case CC_SPINNER_CHANGE:
      if (!group) break;
      // No open hold means the change was typed, not dragged. The first one opens the record and
      // notes the old value; a further change finds the hold open and leaves both alone. Going
      // from 2 to 5 and then 7 still has 2 as the starting value.
      if (!theHold.Holding()) {
        g.typedFrom[s] = shownValue(which, *group);
        holdGroupsSnapshot(obj);
        g.typed[s] = true;
      }
      applySetting(obj, which, group->getName(), *g.setting[s], false);
      break;
    case CC_SPINNER_BUTTONUP:
      // A release without a matching press is ignored, since its hold would not be ours to close.
      // The high word of wParam is zero when the user cancelled the drag; cancelling the hold then
      // brings back the groups as they were at the press.
      if (!g.pressed[s]) break;
      g.pressed[s] = false;
      if (HIWORD(wParam) && group)
        theHold.Accept(loadString(kSettingSpinners[s].undoName));
      else
        theHold.Cancel();
      break;
    default: break;
  }
  return true;
}

// Enter in a setting's field.
void settingEntered(qvCache_obj& obj, int s) {
  GroupSpinners& g = g_spinners;
  qvCacheGroup* group = selectedGroup(obj);
  ISpinnerControl* spin = g.setting[s];
  const SettingSpinner which = static_cast<SettingSpinner>(s);
  if (g.typed[s]) {
    // The typed value already went in under the record its change opened:
    // kept as one step when it changed the group, else dropped.
    g.typed[s] = false;
    // Compares as shown, in the same form that was noted when the record opened. Typing 5 and then
    // the original 2 again ends in Cancel, so no empty step is left on the undo list.
    if (group && shownValue(which, *group) != g.typedFrom[s])
      theHold.Accept(loadString(kSettingSpinners[s].undoName));
    else
      theHold.Cancel();
    return;
  }
  // With no typed record open, the spinner's value goes through the normal undoable operation,
  // which makes no entry when the group already has it.
  if (group && spin) applySetting(obj, which, group->getName(), *spin, true);
}

// Handles the list and the combo first, since they have notification codes of their own, then the
// button clicks. Commands that need no selected group come before the group is looked up.
void groupCommand(qvCache_obj& obj, HWND dlg, int id, int code) {
  if (id == IDC_GROUP_LIST) {
    qvCacheGroupList& groups = obj.playback->groups;
    if (code == LBN_SELCHANGE) {
      const int line = static_cast<int>(SendDlgItemMessage(dlg, IDC_GROUP_LIST, LB_GETCURSEL, 0, 0));
      // The list box answers -1 when no line is selected, and a click on the line already selected
      // needs no refresh. Line numbers equal group indices because the list is not sorted.
      if (line >= 0 && line < groups.count() && line != groups.selected()) {
        groups.select(line);
        obj.refreshGroupControls(now());
      }
    } else if (code == LBN_DBLCLK) {
      if (qvCacheGroup* group = selectedGroup(obj)) obj.selectGroupElementsUndoable(group->getName());
    }
    return;
  }
  if (id == IDC_GROUP_ACTION) {
    if (code != CBN_SELCHANGE) return;
    const int item = static_cast<int>(SendDlgItemMessage(dlg, IDC_GROUP_ACTION, CB_GETCURSEL, 0, 0));
    // The item index is the mode itself. An index of -1, when nothing is chosen, is not passed on.
    if (qvCacheGroup* group = selectedGroup(obj); group && item >= 0)
      obj.setGroupModeUndoable(group->getName(), item, true);
    return;
  }
  if (code != BN_CLICKED) return;
  // Shift changes four buttons: New Group leaves out the current element selection, Remove takes
  // away all groups, and Set and Add also remove the elements from the other groups.
  const bool shift = shiftHeld();
  if (id == IDC_GROUPS_SELECT_BY_NAME) {
    obj.selectElementsByName();
    return;
  }
  if (id == IDC_GROUP_NEW) {
    obj.addGroupUndoable(MSTR(), false, !shift);
    return;
  }
  if (id == IDC_GROUP_REMOVE && shift) {
    obj.removeAllGroups(true);
    return;
  }
  qvCacheGroup* group = selectedGroup(obj);
  if (!group) return;
  // A copy is needed, since the operations below may rename or remove the group that the name came
  // from.
  const MSTR name = group->getName();
  // Meaningful only for the automatic check boxes, which have already switched when the click
  // arrives. Enabled is a custom button in the template, so its case reverses the group's stored
  // value instead.
  const bool checked = IsDlgButtonChecked(dlg, id) == BST_CHECKED;
  switch (id) {
    case IDC_GROUP_UP: obj.moveGroupUndoable(name, -1); break;
    case IDC_GROUP_DOWN: obj.moveGroupUndoable(name, 1); break;
    case IDC_GROUP_RENAME: obj.renameGroupUndoable(name, MSTR()); break;
    case IDC_GROUP_REMOVE: obj.removeGroupUndoable(name); break;
    case IDC_GROUP_ELEMENTS_BY_NAME: obj.setGroupElementsByName(name); break;
    case IDC_GROUP_SET: obj.setGroupElementsUndoable(name, obj.elementSelection, false, shift); break;
    case IDC_GROUP_ADD: obj.setGroupElementsUndoable(name, obj.elementSelection, true, shift); break;
    case IDC_GROUP_REMOVE_ELEMENTS: obj.removeGroupElementsUndoable(name, obj.elementSelection); break;
    case IDC_GROUP_REMOVE_FROM_OTHERS: obj.makeGroupElementsUniqueUndoable(name); break;
    case IDC_GROUP_ENABLED: obj.setGroupEnabledUndoable(name, !group->getEnabled(), true); break;
    case IDC_GROUP_TRIGGER: obj.setGroupTriggerUndoable(name, checked, true); break;
    case IDC_GROUP_BY_AGE: obj.setGroupDeleteByAgeUndoable(name, checked, true); break;
    case IDC_GROUP_BY_DISTANCE: obj.setGroupDeleteByDistanceUndoable(name, checked, true); break;
    default: break;
  }
}

}  // namespace

INT_PTR qvCacheDlgProc_groups::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!obj_ || !obj_->playback) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      setUpSpinners(hWnd);
      fillActionCombo(hWnd);
      return TRUE;
    case WM_DESTROY: releaseSpinners(); break;
    case CC_SPINNER_BUTTONDOWN:
    case CC_SPINNER_CHANGE:
    case CC_SPINNER_BUTTONUP: return spinnerMessage(*obj_, msg, wParam) ? TRUE : FALSE;
    // The message carries the id of the edit field, not of the spinner, hence the separate lookup.
    // Fields outside the setting table, such as Frame, are passed over.
    case WM_CUSTEDIT_ENTER:
      if (const int s = settingByEdit(LOWORD(wParam)); s >= 0) settingEntered(*obj_, s);
      break;
    case WM_COMMAND: groupCommand(*obj_, hWnd, LOWORD(wParam), HIWORD(wParam)); break;
    default: break;
  }
  return FALSE;
}

// The object frees itself, so it must have been created with new and must not be used after this
// call.
void qvCacheDlgProc_groups::DeleteThis() { delete this; }

// Shows the selected group's frame at time t, with key brackets when there is a key at that time,
// since the parameter can be animated. It does nothing unless the rollout is open and the group's
// mode is to set a frame.
void showGroupFrame(qvCache_obj& obj, TimeValue t) {
  ISpinnerControl* frame = g_spinners.frame;
  if (!obj.rolloutWindows[kMapPerElement] || !frame || !obj.playback) return;
  const qvCacheGroup* group = selectedGroup(obj);
  if (!group || group->getMode() != kGroupSetFrame) return;
  IParamBlock2* pb = obj.GetParamBlock(0);
  const int index = obj.playback->groups.selected();
  // The frame table can be shorter than the group list; a group without an entry leaves the
  // spinner as it is.
  if (!pb || index >= pb->Count(kElementFrames)) return;
  // No change message is wanted here: it would make spinnerMessage write the shown value back into
  // the parameter block.
  frame->SetValue(pb->GetFloat(kElementFrames, t, index), FALSE);
  frame->SetKeyBrackets(pb->KeyFrameAtTime(kElementFrames, t, index));
}

void qvCache_obj::refreshGroupList() {
  HWND dlg = rolloutWindows[kMapPerElement];
  if (!dlg || !playback) return;
  HWND list = GetDlgItem(dlg, IDC_GROUP_LIST);
  const qvCacheGroupList& groups = playback->groups;
  // With an equal count the lines are compared one by one, so a rename or a changed element count
  // replaces a single line instead of refilling the whole box.
  if (SendMessage(list, LB_GETCOUNT, 0, 0) == groups.count()) {
    // Same count: only changed lines are replaced.
    for (int i = 0; i < groups.count(); ++i) {
      const MSTR line = listLine(groups.at(i));
      if (listText(list, i) == line) continue;
      // Deleting and inserting at the same index keeps the other lines in place, so the loop index
      // stays valid.
      SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
      SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.data()));
    }
  } else {
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    for (const qvCacheGroup& g : groups) {
      const MSTR line = listLine(g);
      SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.data()));
    }
  }
  // Set again after the lines are done, because replacing or clearing lines loses the selection.
  // The list box sends no LBN_SELCHANGE for a selection set by message, so groupCommand is not
  // entered from here.
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(groups.selected()), 0);
  refreshGroupControls(GetCOREInterface()->GetTime());
}

void qvCache_obj::refreshGroupControls(TimeValue t) {
  HWND dlg = rolloutWindows[kMapPerElement];
  if (!dlg || !playback) return;
  const qvCacheGroup* group = selectedGroup(*this);
  const int mode = group ? group->getMode() : -1;
  // Showing and hiding controls is done only when the mode differs from the one laid out last.
  // Having no group counts as mode -1, so going from none to a group also passes through the
  // layout, which enables the buttons.
  if (mode != shownGroupMode) layoutGroupActionControls();
  if (!group) return;
  // Setting the combo by message sends no CBN_SELCHANGE, so this does not start another mode edit.
  SendDlgItemMessage(dlg, IDC_GROUP_ACTION, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
  setCheckButton(dlg, IDC_GROUP_ENABLED, group->getEnabled());
  ISpinnerControl* const* spin = g_spinners.setting;
  // Only the controls of the current mode are filled. The others are hidden and get their values
  // when their mode comes up, as a mode change leads back here.
  switch (mode) {
    case kGroupDelete:
      CheckDlgButton(dlg, IDC_GROUP_BY_AGE, group->getDeleteByAge() ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dlg, IDC_GROUP_BY_DISTANCE, group->getDeleteByDistance() ? BST_CHECKED : BST_UNCHECKED);
      if (spin[kAge]) spin[kAge]->SetValue(group->getDeleteAge(), FALSE);
      if (spin[kDistance]) spin[kDistance]->SetValue(group->getDeleteDistance(), FALSE);
      break;
    case kGroupDelay:
      if (spin[kOffset]) spin[kOffset]->SetValue(group->getDelay(), FALSE);
      break;
    case kGroupSetFrame: showGroupFrame(*this, t); break;
    case kGroupSetMatID:
      if (spin[kMatID]) spin[kMatID]->SetValue(group->getMatID() + 1, FALSE);
      break;
    default: break;
  }
  CheckDlgButton(dlg, IDC_GROUP_TRIGGER, group->getTrigger() ? BST_CHECKED : BST_UNCHECKED);
}

void qvCache_obj::layoutGroupActionControls() {
  HWND dlg = rolloutWindows[kMapPerElement];
  if (!dlg || !playback) return;
  const qvCacheGroup* group = selectedGroup(*this);
  // Remembered so that refreshGroupControls can tell whether the layout still fits. With -1 the
  // four action sets below are hidden and the group controls are disabled.
  shownGroupMode = group ? group->getMode() : -1;
  showControls(dlg, kDeleteControls, shownGroupMode == kGroupDelete);
  showControls(dlg, kOffsetControls, shownGroupMode == kGroupDelay);
  showControls(dlg, kFrameControls, shownGroupMode == kGroupSetFrame);
  showControls(dlg, kMatIDControls, shownGroupMode == kGroupSetMatID);
  for (int id : kGroupControls) EnableWindow(GetDlgItem(dlg, id), group ? TRUE : FALSE);
}

// ------------------------------------------------------------------ template

namespace {

host::ControlTemplate control(int id, const wchar_t* cls, const wchar_t* text, RECT r,
                              DWORD style = WS_CHILD | WS_VISIBLE) {
  return {id, cls, text, r, style};
}

// A label, its edit field and spinner on one row of the action's place.
void spinnerRow(std::vector<host::ControlTemplate>& c, int label, const wchar_t* text, int edit, int spin, int y) {
  // Label, field and spinner share the same 16 units of height: a row at 326 ends at 342, just
  // above the check box placed at 344.
  c.push_back(control(label, WC_STATIC, text, {14, y, 90, y + 16}));
  c.push_back(control(edit, CUSTEDITWINDOWCLASS, L"", {94, y, 196, y + 16}));
  c.push_back(control(spin, SPINNERWINDOWCLASS, L"", {198, y, 212, y + 16}));
}

}  // namespace

void registerGroupsRolloutTemplate(HINSTANCE module) {
  constexpr DWORD kGroupBox = WS_CHILD | WS_VISIBLE | BS_GROUPBOX;
  constexpr DWORD kCheckBox = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
  const wchar_t* button = CUSTBUTTONWINDOWCLASS;
  host::DialogTemplate t;
  t.id = IDD_PER_ELEMENT;
  t.width = 230;
  t.height = 478;
  std::vector<host::ControlTemplate>& c = t.controls;
  c.push_back(control(IDC_GROUPS_SELECT_BY_NAME, button, L"Select By Name..", {8, 4, 222, 24}));
  c.push_back(control(IDC_GROUP_NEW, button, L"New Group..", {8, 28, 222, 48}));
  // The id -1 marks a label that no code addresses.
  c.push_back(control(-1, WC_STATIC, L"Existing Groups:", {8, 52, 222, 66}));
  // LBS_NOTIFY is needed for the selection and double-click messages that groupCommand handles.
  // There is no sort style, which keeps the lines in group order so that line and group index
  // agree.
  c.push_back(control(IDC_GROUP_LIST, WC_LISTBOX, L"", {8, 68, 222, 168}, WS_CHILD | WS_VISIBLE | LBS_NOTIFY));
  c.push_back(control(IDC_GROUP_UP, button, L"Up", {8, 172, 58, 192}));
  c.push_back(control(IDC_GROUP_DOWN, button, L"Down", {62, 172, 112, 192}));
  c.push_back(control(IDC_GROUP_RENAME, button, L"Rename..", {116, 172, 166, 192}));
  c.push_back(control(IDC_GROUP_REMOVE, button, L"Remove", {170, 172, 222, 192}));
  c.push_back(control(IDC_GROUP_SELECTED_BOX, WC_BUTTON, L"Selected Group", {4, 198, 226, 474}, kGroupBox));
  c.push_back(control(IDC_GROUP_OPTIONS_BOX, WC_BUTTON, L"Group Options", {8, 214, 222, 260}, kGroupBox));
  c.push_back(control(IDC_GROUP_ENABLED, button, L"Enabled", {14, 232, 80, 252}));
  c.push_back(control(IDC_GROUP_TRIGGER, WC_BUTTON, L"Respect Activation", {86, 232, 216, 252}, kCheckBox));
  c.push_back(control(IDC_GROUP_ACTION_BOX, WC_BUTTON, L"Group Action", {8, 264, 222, 384}, kGroupBox));
  // Not sorted either, as the item index is taken as the group's mode.
  c.push_back(control(IDC_GROUP_ACTION, WC_COMBOBOX, L"", {14, 282, 216, 302}));
  // The actions' controls share one place below the combo.
  c.push_back(control(IDC_GROUP_BY_AGE, WC_BUTTON, L"By Age", {14, 308, 216, 324}, kCheckBox));
  spinnerRow(c, IDC_GROUP_AGE_LABEL, L"Age :", IDC_GROUP_AGE_EDIT, IDC_GROUP_AGE_SPIN, 326);
  c.push_back(control(IDC_GROUP_BY_DISTANCE, WC_BUTTON, L"By Distance to Gizmo", {14, 344, 216, 360}, kCheckBox));
  spinnerRow(c, IDC_GROUP_DISTANCE_LABEL, L"Distance :", IDC_GROUP_DISTANCE_EDIT, IDC_GROUP_DISTANCE_SPIN, 362);
  // Offset, Frame and Material ID all sit at 308 because they belong to different modes, and the
  // layout shows the row of one mode at a time.
  spinnerRow(c, IDC_GROUP_OFFSET_LABEL, L"Offset :", IDC_GROUP_OFFSET_EDIT, IDC_GROUP_OFFSET_SPIN, 308);
  spinnerRow(c, IDC_GROUP_FRAME_LABEL, L"Frame :", IDC_GROUP_FRAME_EDIT, IDC_GROUP_FRAME_SPIN, 308);
  spinnerRow(c, IDC_GROUP_MATID_LABEL, L"Material ID :", IDC_GROUP_MATID_EDIT, IDC_GROUP_MATID_SPIN, 308);
  c.push_back(control(IDC_GROUP_ELEMENTS_BOX, WC_BUTTON, L"Group Elements", {8, 388, 222, 470}, kGroupBox));
  c.push_back(control(IDC_GROUP_ELEMENTS_BY_NAME, button, L"Select By Name..", {14, 404, 216, 422}));
  c.push_back(control(IDC_GROUP_SET, button, L"Set", {14, 426, 78, 444}));
  c.push_back(control(IDC_GROUP_ADD, button, L"Add", {82, 426, 146, 444}));
  c.push_back(control(IDC_GROUP_REMOVE_ELEMENTS, button, L"Remove", {150, 426, 216, 444}));
  c.push_back(control(IDC_GROUP_REMOVE_FROM_OTHERS, button, L"Remove from Others", {14, 448, 216, 466}));
  host::RegisterDialogTemplate(module, t);
}

}  // namespace QuarvexTools
