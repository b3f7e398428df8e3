#pragma once
// The connectivity object's two node lists as members of the node-list
// family: "Rigids" (NodesList, the rigid objects it connects) and
// "Unyielding" (UnyNodesList, the nodes whose boxes anchor its clusters).
#include "panel/node_list_rollout.h"

class QV_CONNECTIVITY_OBJ;

const NodeListMember& RigidsMember();
const NodeListMember& UnyieldingMember();

class QV_CONNECTIVITY_OBJ_Nodes_DlgProc : public NodeListDlgProc {
 public:
  explicit QV_CONNECTIVITY_OBJ_Nodes_DlgProc(QV_CONNECTIVITY_OBJ* owner);
};

class QV_CONNECTIVITY_OBJ_Uny_DlgProc : public NodeListDlgProc {
 public:
  explicit QV_CONNECTIVITY_OBJ_Uny_DlgProc(QV_CONNECTIVITY_OBJ* owner);
};
