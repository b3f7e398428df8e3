// State of the explode step: the mesh it made and the faces of each piece.
#pragma once

#include <vector>

#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct ExplodeState {
  Interval explodeValid;
  // The faces of each group, ascending: lists, so that the groups cost what
  // their faces do, not one bit per face of the mesh each.
  std::vector<std::vector<int>> elementGroups;
  // The mesh the groups index: explodeMesh, or, when the explode leaves the
  // pass's final mesh as it is, that mesh itself (no copy of it is made).
  QVMesh explodeMesh;
  QVMesh* explodeSource = nullptr;
  const QVMesh& explodedMesh() const { return explodeSource ? *explodeSource : explodeMesh; }
};

}  // namespace Quarvex::Shatter
