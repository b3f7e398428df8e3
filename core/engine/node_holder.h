#pragma once
// The stored form of an INode* parameter: the node and the kind of object it
// held when the parameter was set. The kind is fixed then and not looked at
// again; the engine holds no reference on the node.
#include <vector>

#include "host/geom.h"
#include "host/interval.h"
#include "math/qvmatrix4.h"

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

  // Point sources of the point-cloud lattice; each answers false when the
  // node, its kind or its object do not fit. The node's object is the one at
  // the host's current time.
  // Vertices (object space), percent of them evenly spread over the indices.
  bool addMeshVertices(TimeValue t, float percent, std::vector<Point3>& out) const;
  // World positions of percent of the particles; unborn ones are skipped.
  bool addParticles(TimeValue t, float percent, std::vector<Point3>& out) const;
  // Points spaced step apart along every spline (world space), at most limit per shape.
  bool addSplinePoints(TimeValue t, float step, int limit, std::vector<Point3>& out) const;

  friend bool operator==(const NodeHolder& a, const NodeHolder& b) {
    return a.kind == b.kind && a.node == b.node;
  }
};

}  // namespace Quarvex::Shatter
