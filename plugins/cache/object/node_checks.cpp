/*
 * Decides which scene nodes the cache object accepts and carries out the picks that add nodes to
 * its record list. The independence test is the base: the record-list test runs it first and then
 * adds the duplicate and mesh tests, while the explode validator uses it alone. The record-list
 * validator and the pick filter share the full test, so a node offered either way meets one rule.
 */
#include "object/node_checks.h"

#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/light.h"
#include "host/node.h"
#include "host/viewexp.h"
#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

bool isIndependentNode(qvCache_obj* object, INode* node) {
  if (!node || !object) return false;
  if (node->TestForLoop(FOREVER, object) != REF_SUCCEED) return false;
  if (node->TestAFlag(A_IS_DELETED)) return false;
  // A node that uses the object marks itself when the object asks.
  node->ClearAFlag(A_DEPENDENCY_TEST);
  // The dependents have set the flag by the time this call returns, so the flag is read after it
  // and then cleared to leave no mark behind.
  object->NotifyDependents(FOREVER, PART_ALL, REFMSG_TEST_DEPENDENCY);
  const bool depends = node->TestAFlag(A_DEPENDENCY_TEST) != 0;
  node->ClearAFlag(A_DEPENDENCY_TEST);
  return !depends;
}

bool isRecordableNode(qvCache_obj* object, INode* node, bool notInList) {
  if (!isIndependentNode(object, node)) return false;
  const TimeValue t = GetCOREInterface()->GetTime();
  // A null parameter block counts as an empty list: nothing is refused as a duplicate.
  if (notInList && object->pblock2) {
    for (int i = 0; i < object->pblock2->Count(kNodes); ++i)
      if (object->pblock2->GetINode(kNodes, t, i) == node) return false;
  }
  Object* obj = node->EvalWorldState(t, TRUE).obj;
  return obj && (obj->ClassID() == triObjectClassID || obj->CanConvertToType(triObjectClassID));
}

BOOL qvCacheNodesValidator::Validate(PB2Value& v) { return isRecordableNode(owner, v.node(), true) ? TRUE : FALSE; }

BOOL qvCacheHelperValidator::Validate(PB2Value& v) {
  INode* node = v.node();
  if (!node) return FALSE;
  Object* obj = node->EvalWorldState(GetCOREInterface()->GetTime(), TRUE).obj;
  return obj && obj->ClassID() == OMNI_LIGHT_CLASS_ID ? TRUE : FALSE;
}

BOOL qvCacheExplodeNodeValidator::Validate(PB2Value& v) { return isIndependentNode(owner, v.node()) ? TRUE : FALSE; }

BOOL qvCachePick::HitTest(IObjParam* ip, HWND hWnd, ViewExp*, IPoint2 m, int) {
  return ip && ip->PickNode(hWnd, m, this) ? TRUE : FALSE;
}

BOOL qvCachePick::Filter(INode* node) { return object && isRecordableNode(object, node, true) ? TRUE : FALSE; }

BOOL qvCachePick::Pick(IObjParam*, ViewExp* vpt) {
  INode* node = vpt ? vpt->GetClosestHit() : nullptr;
  if (!node || !object || !object->pblock2) return TRUE;
  // Inside an undo step that is already open the append joins that step; otherwise it gets one of
  // its own.
  const bool began = !theHold.Holding();
  if (began) theHold.Begin();
  object->pblock2->Append(kNodes, 1, &node);
  if (began) theHold.Accept(loadString(50));
  // FALSE keeps the pick mode running for the next node.
  return FALSE;
}

}  // namespace QuarvexTools
