#pragma once
// Explode to objects: a played cache baked into one scene node per element,
// keyed by TCB position, rotation and scale keys at every baked tick and,
// for mesh objects, by step visibility keys. The operation itself is
// qvCache_obj::explodeToObjects; these are its parts that stand alone.
#include <vector>

#include "host/control.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/prs_control.h"

namespace QuarvexTools {

// The baked ticks of [s, e] every step ticks (at least 1): s, s + step, ...
// below the end moved down onto the grid, then that end itself; one tick
// when s is not below it. The last tick is the end of the reduction's range.
std::vector<TimeValue> explodeTicks(TimeValue s, TimeValue e, int step);

// A new node holding a triangle object with a copy of mesh, placed at tm at
// tick 0 and named name (made unique when a node of that name exists),
// created with animation suspended. Null when the host makes no node (the
// object is deleted again). The stand-in's mesh assignment copies every
// channel, so deepCopy changes nothing here.
INode* createTriObjectNode(const Mesh& mesh, const Matrix3& tm, const MSTR& name, bool deepCopy);

// Keys node's visibility at t as hidden (0) or visible (1) with step
// tangents, unless it already has that visibility there. A first visible
// key after the start of the animation range gets a visible key at the
// start as well. The node gets a Bezier float visibility controller when it
// has none.
void setNodeVisibilityKey(INode* node, TimeValue t, bool hidden);

// The TCB keys an exploded element gets at t: plain shape (tension,
// continuity, bias and ease all 0).
ITCBPoint3Key makePositionKey(TimeValue t, const Point3& value);
// relative: the rotation since the element's previous key.
ITCBRotKey makeRotationKey(TimeValue t, const Quat& relative);
ITCBScaleKey makeScaleKey(TimeValue t, const ScaleValue& value);

}  // namespace QuarvexTools
