/*
 * Lets the user edit a node table through a list box and its buttons, as one NodeListMember row
 * describes. DlgProc passes button commands to Command, which picks the handler by control id. Add
 * and Remove build a new list, write the whole table back and then refresh the list box. Row
 * numbers serve directly as table indices, so rows and entries must match before Remove or
 * SelectRowNode runs. All and Invert change only which rows are selected.
 */
#include "panel/node_list_rollout.h"

#include <algorithm>
#include <set>

#include "host/controls.h"
#include "host/hit_by_name.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/node.h"
#include "panel/rollout_pictures.h"

// Empty entries are skipped, so a position in the result can differ from the table index.
std::vector<INode*> NodeTableEntries(IParamBlock2* block, ParamID table, TimeValue t) {
  std::vector<INode*> nodes;
  if (!block) return nodes;
  const int count = block->Count(table);
  for (int i = 0; i < count; ++i)
    if (INode* node = block->GetINode(table, t, i)) nodes.push_back(node);
  return nodes;
}

void AddNodeOnce(std::vector<INode*>& nodes, INode* node) {
  // A null node is ignored, and a duplicate keeps its first place in the order.
  if (node && std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
}

void SetNodeTable(IParamBlock2* block, ParamID table, const std::vector<INode*>& nodes) {
  if (!block) return;
  // The old entries go first because Append adds at the end. An empty list leaves the table empty.
  block->Delete(table, 0, block->Count(table));
  for (INode* node : nodes) block->Append(table, 1, &node);
}

void FillNodeListBox(HWND window, int id, const std::vector<INode*>& nodes) {
  HWND list = GetDlgItem(window, id);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  // LB_ADDSTRING keeps this order only in a list box without LBS_SORT; a sorted one would break
  // the match between rows and table entries.
  for (INode* node : nodes) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->GetName()));
}

namespace {

// The selected rows of a multi-select list box, in order.
std::set<int> SelectedRows(HWND list) {
  std::set<int> rows;
  const auto count = SendMessage(list, LB_GETSELCOUNT, 0, 0);
  // Covers both no selection and the negative LB_ERR, which would become a huge vector size.
  if (count <= 0) return rows;
  std::vector<int> items(static_cast<std::size_t>(count));
  const auto got = SendMessage(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(items.data()));
  for (LRESULT i = 0; i < got; ++i) rows.insert(items[static_cast<std::size_t>(i)]);
  return rows;
}

}  // namespace

IParamBlock2* NodeListDlgProc::Block() const { return owner_ ? owner_->GetParamBlock(0) : nullptr; }

void NodeListDlgProc::DeleteThis() { delete this; }

INT_PTR NodeListDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!owner_) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      member_.refresh(owner_, hWnd);
      SetListButtonImage(hWnd, member_.pick, kListPicturePick);
      SetListButtonImage(hWnd, member_.all, kListPictureAll);
      SetListButtonImage(hWnd, member_.invert, kListPictureInvert);
      SetListButtonImage(hWnd, member_.add, kListPictureAdd);
      SetListButtonImage(hWnd, member_.remove, kListPictureRemove);
      for (int id : member_.switches) UpdateSwitchButton(hWnd, id);
      break;
    case WM_COMMAND:
      Command(hWnd, LOWORD(wParam), HIWORD(wParam));
      break;
    default:
      break;
  }
  return FALSE;
}

void NodeListDlgProc::Command(HWND hWnd, int id, int code) {
  if (id == member_.pick) {
    if (code != BN_CLICKED) return;
    member_.startPick(owner_, hWnd);
    if (member_.pickRefreshes) member_.refresh(owner_, hWnd);
  } else if (id == member_.add) {
    Add(hWnd);
  } else if (id == member_.remove) {
    Remove(hWnd);
  } else if (id == member_.all) {
    // Row -1 stands for all rows in LB_SETSEL.
    SendDlgItemMessage(hWnd, member_.listBox, LB_SETSEL, TRUE, -1);
  } else if (id == member_.invert) {
    Invert(hWnd);
  } else if (id == member_.listBox) {
    if (code == LBN_DBLCLK && member_.doubleClickSelects) SelectRowNode(hWnd);
  } else if (std::find(member_.switches.begin(), member_.switches.end(), id) != member_.switches.end()) {
    UpdateSwitchButton(hWnd, id);
  }
}

void NodeListDlgProc::Add(HWND hWnd) {
  IParamBlock2* pb = Block();
  if (!pb) return;
  Interface* ip = GetCOREInterface();
  std::vector<INode*> nodes = NodeTableEntries(pb, member_.table, 0);
  INode* remembered = ip->GetSelNode(0);
  // A cancelled dialog adds nothing: the user took the choice back.
  if (!ip->DoHitByNameDialog(nullptr)) return;
  // The selection is copied out before the filter runs, since accepts may change the scene while
  // it looks at a node.
  std::vector<INode*> chosen;
  for (int i = 0; i < ip->GetSelNodeCount(); ++i) chosen.push_back(ip->GetSelNode(i));
  for (INode* node : chosen)
    if (node && member_.accepts(node)) AddNodeOnce(nodes, node);
  // Everything recorded from here to Accept becomes one undo step, so one undo takes back both the
  // clearing and the refilling of the table.
  theHold.Begin();
  SetNodeTable(pb, member_.table, nodes);
  member_.refresh(owner_, hWnd);
  // The selection goes back to what it was before the dialog.
  if (remembered)
    ip->SelectNode(remembered, 1);
  else
    ip->ClearNodeSelection(FALSE);
  theHold.Accept(member_.undoName);
}

void NodeListDlgProc::Remove(HWND hWnd) {
  IParamBlock2* pb = Block();
  if (!pb) return;
  const std::set<int> rows = SelectedRows(GetDlgItem(hWnd, member_.listBox));
  // Collects what stays instead of deleting row by row, which would shift the later indices. With
  // entries A, B, C and row 1 selected, A and C are written back; empty entries and duplicates
  // drop out too.
  std::vector<INode*> kept;
  const int count = pb->Count(member_.table);
  for (int i = 0; i < count; ++i)
    if (!rows.count(i)) AddNodeOnce(kept, pb->GetINode(member_.table, 0, i));
  SetNodeTable(pb, member_.table, kept);
  member_.refresh(owner_, hWnd);
}

void NodeListDlgProc::Invert(HWND hWnd) {
  HWND list = GetDlgItem(hWnd, member_.listBox);
  // Read before the next line selects every row and wipes the old selection. With four rows and 1
  // and 3 selected, 0 and 2 are selected in the end.
  const std::set<int> rows = SelectedRows(list);
  SendMessage(list, LB_SETSEL, TRUE, -1);
  for (int row : rows) SendMessage(list, LB_SETSEL, FALSE, row);
}

void NodeListDlgProc::SelectRowNode(HWND hWnd) {
  IParamBlock2* pb = Block();
  const std::set<int> rows = SelectedRows(GetDlgItem(hWnd, member_.listBox));
  // The set is sorted, so its first element is the lowest selected row. The empty test must come
  // before it is read, and the count test keeps a row beyond the table from being used as an
  // index.
  if (!pb || rows.empty() || *rows.begin() >= pb->Count(member_.table)) return;
  if (INode* node = pb->GetINode(member_.table, 0, *rows.begin())) GetCOREInterface()->SelectNode(node, 1);
}
