#pragma once
// The node-list rollouts: one dialog procedure family, told once and
// configured per member by a row of data. Each member shows a node-table
// parameter of its owner's block in a multi-select list box and edits it
// with five buttons: Pick (a pick mode adds nodes), Add.. (the select-by-name
// dialog), Remove (the selected rows), All and Invert (the rows' selection).
// List rows and table entries correspond after every refresh.
#include <span>
#include <vector>

#include "host/paramblock.h"
#include "host/win.h"

class INode;
class ReferenceTarget;

struct NodeListMember {
  ParamID table;  // the node-table parameter in the owner's block
  int listBox;
  int pick, add, remove, all, invert;  // the buttons
  const MCHAR* undoName;               // of Add..'s undo entry
  // Add..'s filter: whether node joins the list; it may first give the node
  // what the list needs of it (a Rigid modifier).
  bool (*accepts)(INode* node);
  // Tidies the table of owner (drops its empty entries, and what the member
  // no longer accepts) and refills the list box in window.
  void (*refresh)(ReferenceTarget* owner, HWND window);
  // Hands owner and window to the member's pick mode and enters it.
  void (*startPick)(ReferenceTarget* owner, HWND window);
  bool pickRefreshes;       // the list is refreshed once the pick mode is entered
  bool doubleClickSelects;  // a double-click selects the row's node in the scene
  std::span<const int> switches;  // check buttons shown as switches
};

class NodeListDlgProc : public ParamMap2UserDlgProc {
 public:
  NodeListDlgProc(const NodeListMember& member, ReferenceTarget* owner) : member_(member), owner_(owner) {}
  // Answers WM_INITDIALOG and WM_COMMAND; FALSE always, so the parameter
  // map handles every message as well.
  INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  // The owner's rollouts make a new procedure each time they open.
  void DeleteThis() override;

 private:
  IParamBlock2* Block() const;
  void Command(HWND hWnd, int id, int code);
  void Add(HWND hWnd);
  void Remove(HWND hWnd);
  void Invert(HWND hWnd);
  void SelectRowNode(HWND hWnd);

  const NodeListMember& member_;
  ReferenceTarget* owner_;
};

// The table's entries at t in order, empty ones left out.
std::vector<INode*> NodeTableEntries(IParamBlock2* block, ParamID table, TimeValue t);
// Appends node to nodes unless it is there already.
void AddNodeOnce(std::vector<INode*>& nodes, INode* node);
// Replaces the table's entries by nodes.
void SetNodeTable(IParamBlock2* block, ParamID table, const std::vector<INode*>& nodes);
// Empties list box id of window and lists the names of nodes in order.
void FillNodeListBox(HWND window, int id, const std::vector<INode*>& nodes);
