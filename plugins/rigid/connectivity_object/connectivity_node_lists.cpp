/*
 * Connects the object's two node lists to the shared node-list dialog. Each list is described by
 * one static table of ids and callbacks, and the two dialog classes differ only in the table they
 * hand to their base. The callbacks receive a general owner and a window, cast the owner to the
 * connectivity object, and then either refresh the list box or start a pick. The parameter block
 * holds the lists; the list boxes are refilled from it.
 */
#include "connectivity_object/connectivity_node_lists.h"

#include "connectivity_object/connectivity_pick.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "panel/rigid_dialog_ids.h"
#include "panel/rigid_param_ids.h"

namespace {

constexpr int kUnyieldingSwitches[] = {kConnActivatableButton, kConnInvertButton};

// Puts no condition on a node; both lists use it as their filter.
bool AcceptsAny(INode*) { return true; }

// Drops the list's empty entries (nodes deleted from the scene), keeping the
// order, and refills the list box with the names.
void RefreshList(QV_CONNECTIVITY_OBJ* connectivity, HWND hwnd, ParamID list, int listBox) {
  // The callbacks pass on the result of a dynamic_cast, so a null object is possible here and
  // leaves the list box untouched.
  if (!connectivity || !connectivity->pblock) return;
  IParamBlock2* pb = connectivity->pblock;
  const std::vector<INode*> live = NodeTableEntries(pb, list, 0);
  // Comparing counts is enough, because entries are only ever left out: 5 slots with 4 live nodes
  // are written back, while 5 with 5 leave the parameter block alone.
  if (static_cast<int>(live.size()) != pb->Count(list)) SetNodeTable(pb, list, live);
  FillNodeListBox(hwnd, listBox, live);
}

void RefreshRigids(ReferenceTarget* owner, HWND window) {
  QV_CONNECTIVITY_OBJ::RefreshNodesList(dynamic_cast<QV_CONNECTIVITY_OBJ*>(owner), window);
}

void RefreshUnyielding(ReferenceTarget* owner, HWND window) {
  QV_CONNECTIVITY_OBJ::RefreshUnyieldingList(dynamic_cast<QV_CONNECTIVITY_OBJ*>(owner), window);
}

// The pick mode is a template argument, so each list gets a plain function whose address fits the
// table's callback field.
template <ConnectivityListPick& (*Mode)()>
void StartPick(ReferenceTarget* owner, HWND window) {
  ConnectivityListPick& pick = Mode();
  // The mode object is reused between picks, so its object and window are set before the host is
  // given the mode.
  pick.connectivity = dynamic_cast<QV_CONNECTIVITY_OBJ*>(owner);
  pick.hwnd = window;
  GetCOREInterface()->SetPickMode(&pick);
}

ConnectivityListPick& RigidsPick() { return RigidsPickMode(); }
ConnectivityListPick& UnyieldingPick() { return UnyieldingPickMode(); }

}  // namespace

void QV_CONNECTIVITY_OBJ::RefreshNodesList(QV_CONNECTIVITY_OBJ* connectivity, HWND hwnd) {
  RefreshList(connectivity, hwnd, kConnNodesList, kConnRigidsListBox);
}

void QV_CONNECTIVITY_OBJ::RefreshUnyieldingList(QV_CONNECTIVITY_OBJ* connectivity, HWND hwnd) {
  RefreshList(connectivity, hwnd, kConnUnyNodesList, kConnUnyieldingListBox);
}

// Built on the first call and then kept, so the table is ready whichever dialog asks first.
const NodeListMember& RigidsMember() {
  static const NodeListMember member{kConnNodesList,
                                     kConnRigidsListBox,
                                     kConnPickRigidsButton,
                                     kConnRigidsAddButton,
                                     kConnRigidsRemoveButton,
                                     kConnRigidsAllButton,
                                     kConnRigidsInvertButton,
                                     L"Add Rigids",
                                     &AcceptsAny,
                                     &RefreshRigids,
                                     &StartPick<RigidsPick>,
                                     true,
                                     false,
                                     {}};
  return member;
}

const NodeListMember& UnyieldingMember() {
  // Its Add.. shares the Rigids list's undo name.
  static const NodeListMember member{kConnUnyNodesList,
                                     kConnUnyieldingListBox,
                                     kConnPickUnyieldingButton,
                                     kConnUnyieldingAddButton,
                                     kConnUnyieldingRemoveButton,
                                     kConnUnyieldingAllButton,
                                     kConnUnyieldingInvertButton,
                                     L"Add Rigids",
                                     &AcceptsAny,
                                     &RefreshUnyielding,
                                     &StartPick<UnyieldingPick>,
                                     true,
                                     false,
                                     kUnyieldingSwitches};
  return member;
}

QV_CONNECTIVITY_OBJ_Nodes_DlgProc::QV_CONNECTIVITY_OBJ_Nodes_DlgProc(QV_CONNECTIVITY_OBJ* owner)
    : NodeListDlgProc(RigidsMember(), owner) {}

QV_CONNECTIVITY_OBJ_Uny_DlgProc::QV_CONNECTIVITY_OBJ_Uny_DlgProc(QV_CONNECTIVITY_OBJ* owner)
    : NodeListDlgProc(UnyieldingMember(), owner) {}
