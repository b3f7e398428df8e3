#pragma once
// The stored form of an INode* parameter: the node and the kind of object it
// held when the parameter was set. The kind is fixed then and not looked at
// again; the engine holds no reference on the node.
#include "host/interval.h"
#include "mesh/qvmatrix4.h"

class INode;

namespace Quarvex::Shatter {

struct NodeHolder {
  enum Kind : int { kShape = 0, kMesh = 1, kParticles = 2, kNone = 3 };

  int kind = kNone;
  INode* node = nullptr;

  NodeHolder() = default;
  // Classifies the node by its object evaluated at the host's current time.
  explicit NodeHolder(INode* n);

  bool isSet() const { return kind != kNone && node != nullptr; }
  // The node's object transform at t; the identity when not set.
  QVMatrix4 getTransform(TimeValue t) const;

  friend bool operator==(const NodeHolder& a, const NodeHolder& b) {
    return a.kind == b.kind && a.node == b.node;
  }
};

}  // namespace Quarvex::Shatter
