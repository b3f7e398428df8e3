// State of the explode step: the mesh it made and the faces of each piece.
#pragma once

#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct ExplodeState {
  Interval explodeValid;
  std::vector<boost::dynamic_bitset<>> elementGroups;
  QVMesh explodeMesh;
};

}  // namespace Quarvex::Shatter
