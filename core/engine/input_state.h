// State of the input stage: the engine's own copy of the host mesh.
#pragma once

#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

struct InputState {
  InputState() = default;
  InputState(Mesh& mesh, int buildFlags) : inputMesh(mesh, buildFlags) {}

  Interval inputValid;
  QVMesh inputMesh;
};

}  // namespace Quarvex::Shatter
