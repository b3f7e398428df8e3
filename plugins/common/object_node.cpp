/*
 * Sends a handle request to the target's dependents; the local's address travels as the part ID,
 * and zero means no answer.
 */
#include "common/object_node.h"

#include "host/interface.h"

INode* FindObjectNode(ReferenceTarget* target) {
  if (!target) return nullptr;
  ULONG handle = 0;
  target->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&handle), REFMSG_GET_NODE_HANDLE);
  return handle ? GetCOREInterface()->GetINodeByHandle(handle) : nullptr;
}
