// State of the modify pass as a whole: which stage it reached and which mesh
// it hands out.
#pragma once

#include <cstdint>

#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// What a pass makes of the input: the full fracture with its stages, or a
// simple slice along Voronoi cells or brick planes, one mesh per piece. The
// values are those the exported constructor takes.
enum class EngineMode : int { Shatter = 0, VoronoiSlice = 1, BrickSlice = 2 };

// The stages of the full pass in pass order; the values are those of stage.
enum class PassStage : int { Input = 0, Fragment = 1, Damage = 2, Clustering = 3 };

struct PassState {
  Interval passValid;
  EngineMode mode = EngineMode::Shatter;
  int stage = 0;  // 0 input, 1 fragment, 2 damage, 3 clustering
  uint32_t chainBits = 0;  // the cluster-set method bits of the stages that ran (CLUSTER_SET_ROOT: fragmenting)
  // The last stage's mesh; points into the engine's own states.
  QVMesh* finalMesh = nullptr;
};

}  // namespace Quarvex::Shatter
