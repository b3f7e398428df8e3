/*
 * Collects one scene node from an object's dependents, stopping at the first found.
 */
#include "object/trace_find_nodes.h"

int FindNodesProc::proc(ReferenceMaker* rmaker) {
  auto* node = rmaker && rmaker->SuperClassID() == BASENODE_CLASS_ID ? dynamic_cast<INode*>(rmaker) : nullptr;
  if (!node) return 0;
  nodes_.Append(1, &node);
  return 1;
}
