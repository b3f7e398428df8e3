#pragma once
// A scene node's mesh at a time, the way the renderer sees it.
#include "host/interval.h"
#include "host/mesh.h"

class INode;

namespace Quarvex {

// Fills out with a copy of the node's mesh at t (its render mesh with
// useRenderMesh, asked with a NullView, or its triangle-mesh conversion), isolated vertices and map
// vertices removed. False, with out untouched, when the node yields no mesh
// with at least one vertex and one face.
bool nodeMesh(INode* node, TimeValue t, bool useRenderMesh, Mesh& out);

}  // namespace Quarvex
