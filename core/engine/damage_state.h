// State of the damage stage: its meshes, the validity of each damage kind and
// the element lists each kind picked.
#pragma once

#include <vector>

#include "host/interval.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// The damage results an exported invalidation names.
enum class DamageResult { All, Total, Inner, Random, BySize, Scratches, Chunks, Noise, Material, STR };

struct DamageState {
  QVMesh damageMesh;
  QVMesh damageBaseMesh;
  Interval dmTotalValid, dmInnerValid, dmRandomValid, dmBySizeValid, dmScratchesValid, dmChunksValid, dmNoiseValid,
      dmMaterialValid, dmSTRValid;
  std::vector<int> randomList, bySizeList, scratchesList, chunksList, noiseList;
};

}  // namespace Quarvex::Shatter
