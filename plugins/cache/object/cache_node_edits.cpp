// The Record rollout's additions to the record list: the selected scene
// nodes, or those chosen by name. Each replaces the list as one undo step
// "Select Multiple".
#include "host/interface.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "object/cache_ui.h"

namespace QuarvexTools {

namespace {

bool listed(const INodeTab& table, INode* node) {
  for (int i = 0; i < table.Count(); ++i)
    if (table[i] == node) return true;
  return false;
}

// The dialog hands back, as object, the pointer given to it in addNodesByName, which is the cache
// object itself; the cast holds only for that pairing.
bool acceptsRecordable(INode* node, void* object) {
  return isRecordableNode(static_cast<qvCache_obj*>(object), node, true);
}

}  // namespace

// While nodeListFrozen is set, NotifyRefChanged answers each kNodes change with REF_STOP, so the
// count and the entries written one by one cause no refresh of a half-filled list. The single
// refresh follows once the flag is down.
void qvCache_obj::replaceNodeList(const INodeTab& table) {
  nodeListFrozen = true;
  // A hold a script opened stays the script's to close.
  const bool began = !theHold.Holding();
  if (began) theHold.Begin();
  pblock2->SetCount(kNodes, table.Count());
  for (int i = 0; i < table.Count(); ++i) pblock2->SetValue(kNodes, 0, table[i], i);
  if (began) theHold.Accept(loadString(51));
  nodeListFrozen = false;
  refreshNodeList();
}

bool qvCache_obj::addSelectedNodesUndoable() {
  Interface* ip = GetCOREInterface();
  if (!pblock2 || ip->GetSelNodeCount() == 0) return false;
  const TimeValue t = ip->GetTime();
  const int had = pblock2->Count(kNodes);
  // Nodes already listed go in first and keep their order, since replaceNodeList writes over the
  // whole parameter and anything left out here would be lost.
  INodeTab table;
  for (int i = 0; i < had; ++i) {
    INode* node = pblock2->GetINode(kNodes, t, i);
    if (node && !listed(table, node)) table.Append(1, &node);
  }
  for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
    INode* node = ip->GetSelNode(i);
    if (node && isRecordableNode(this, node, true) && !listed(table, node)) table.Append(1, &node);
  }
  if (table.Count() <= had) return false;
  replaceNodeList(table);
  return true;
}

bool qvCache_obj::addNodesByName() {
  if (!pblock2) return false;
  qvCacheSelByName dialog(&acceptsRecordable, this, loadString(9), loadString(12));
  const TimeValue t = GetCOREInterface()->GetTime();
  for (int i = 0; i < pblock2->Count(kNodes); ++i) {
    INode* node = pblock2->GetINode(kNodes, t, i);
    dialog.nodes.Append(1, &node);
  }
  // dialog.nodes goes in holding the current list and comes out as the full choice, so it replaces
  // the list and is not added to it. Cancelling or choosing nothing leaves the parameter
  // untouched.
  if (!GetCOREInterface()->DoHitByNameDialog(&dialog) || dialog.nodes.Count() == 0) return false;
  replaceNodeList(dialog.nodes);
  return true;
}

}  // namespace QuarvexTools
