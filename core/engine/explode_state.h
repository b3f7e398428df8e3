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
  QVMesh explodeMesh;
};

}  // namespace Quarvex::Shatter
