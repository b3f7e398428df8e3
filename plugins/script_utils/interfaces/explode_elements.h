#pragma once
// Every mesh element of a node as a node of its own, through the element
// detacher: the pieces keep their world place, the source node's properties
// and material, and names made unique from one base.
#include "host/node.h"
#include "host/strings.h"

namespace Kzt::Max {

// The new nodes in element order; empty for a missing or deleted node, an
// object that cannot become a triangle mesh, or a cancel with Esc. The node
// is evaluated at t.
INodeTab explodeNodeToElements(INode* node, TimeValue t, const MSTR& nameBase);

// The name base of the new nodes: suffix alone when given, else the node's
// name followed by "_Exploded_".
MSTR ExplodeNameBase(INode* node, const MSTR& suffix);

}  // namespace Kzt::Max
