// The script interface IClusters: explode and setPoints.
#include "QVClusterMod.h"
#include "clusters_classdesc.h"
#include "clusters_mod_data.h"
#include "clusters_param_ids.h"
#include "common/object_node.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/mxs_value.h"

namespace Kzt::Max {

using P = ClustersParam;

namespace {

// The static descriptor outlives the call, but the functions are appended on each call, so the
// initializer of g_interface has to stay the one caller.
FPInterfaceDesc& BuildInterface() {
  static FPInterfaceDesc desc(kClustersInterfaceID, L"IClusters", 0, GetQVClustersModDesc(), FP_MIXIN);
  FPValue yes;
  yes.Load(TYPE_BOOL, true);
  // The ids and the order of the arguments are what _dispatch_fn relies on: name is 0, deleteNode
  // 1, randomColors 2 and node 3.
  desc.AppendFunction(0, L"explode", TYPE_VALUE)
      .Param(L"name", TYPE_STRING)
      .Keyword(L"deleteNode", TYPE_BOOL, yes)
      .Keyword(L"randomColors", TYPE_BOOL, yes)
      .Keyword(L"node", TYPE_INODE);
  desc.AppendFunction(1, L"setPoints", TYPE_BOOL).Param(L"points", TYPE_POINT3_TAB_BR).Keyword(L"node", TYPE_INODE);
  return desc;
}

// Registered with the class descriptor when the module loads.
FPInterfaceDesc& g_interface = BuildInterface();

}  // namespace

FPInterfaceDesc* IQVClusterMod::GetDesc() { return &g_interface; }

FPStatus IQVClusterMod::_dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) {
  // Both functions read their arguments through p, so a null p is turned away first. An unknown id
  // still reaches the default case.
  if ((fid == 0 || fid == 1) && !p) return FPS_FAIL;
  switch (fid) {
    case 0:
      result.Load(TYPE_VALUE, explode(p->GetString(0), p->GetBool(1), p->GetBool(2), p->GetNode(3)));
      return FPS_OK;
    case 1:
      result.Load(TYPE_BOOL, setPoints(p->GetPoint3Tab(0), p->GetNode(1), t));
      return FPS_OK;
    default: return FPS_NO_SUCH_FUNCTION;
  }
}

BaseInterface* QVClusterMod::GetInterface(Interface_ID id) {
  if (id == kClustersInterfaceID) return static_cast<IQVClusterMod*>(this);
  if (BaseInterface* i = IQVClusterMod::GetInterface(id)) return i;
  return Modifier::GetInterface(id);
}

INode* QVClusterMod::findNode() { return FindObjectNode(this); }

// Uses the given node or else the one findNode returns, and exports at the current time. Without a
// node the script gets an empty array.
Value* QVClusterMod::explode(const MCHAR* name, bool deleteNode, bool randomColors, INode* node) {
  if (!node) node = findNode();
  if (!node) return new Array();
  const INodeTab made = exportClustersToObjects(node, GetCOREInterface()->GetTime(), name ? name : L"", deleteNode,
                                                randomColors, false);
  auto* out = new Array(made.Count());
  for (int i = 0; i < made.Count(); ++i) out->append(MAXNode::intern(made[i]));
  return out;
}

// The points, the block and the node are checked before the first change, so a false result leaves
// the stored points as they were.
bool QVClusterMod::setPoints(Tab<Point3>* points, INode* node, TimeValue t) {
  if (!points || points->Count() == 0 || !pblock) return false;
  if (!node) node = findNode();
  if (!node) return false;
  // The points are stored relative to the node: with a node moved to x = 10 and not turned or
  // scaled, a point at x = 12 is stored as x = 2.
  const Matrix3 inv = Inverse(node->GetObjTMAfterWSM(t));
  // A hold that a script opened stays the script's to close.
  const bool ownHold = !theHold.Holding();
  if (ownHold) theHold.Begin();
  // Notifications stay off for the resize and each single write, so a long list does not send one
  // change message per point.
  pblock->EnableNotifications(FALSE);
  pblock->SetCount(P::pc_custom_points, points->Count());
  for (int i = 0; i < points->Count(); ++i) pblock->SetValue(P::pc_custom_points, t, (*points)[i] * inv, i);
  pblock->EnableNotifications(TRUE);
  if (ownHold) theHold.Accept(L"Set Points");
  // As the block was silent, the contexts are invalidated by hand, and this comes before
  // dependents are told, so that they do not evaluate against the old state.
  InvalidateModContextsProc proc(this);
  proc.clearCloud = true;
  Invalidate(proc);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  return true;
}

}  // namespace Kzt::Max
