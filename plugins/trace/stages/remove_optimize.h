#pragma once
// The remove-and-optimize stage: the regions the user removed are deleted,
// the kept regions' coplanar triangles merged (within each material) and
// the edge visibility of the merged regions set again.
#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/build_progress.h"

struct RemoveOptimizeOptions {
  bool enabled = true;
  // The effective switches: removing or optimising a region that is kept.
  bool removeInterior = false;
  bool removeExterior = false;
  bool optimizeInterior = true;
  bool optimizeExterior = true;
  float bias = 0.1f;
  bool autoEdge = true;
};

// mesh: the optimize stage's copy of the fracture mesh; interior and
// exterior: the classification's face sets (copies are changed). An empty
// remove or optimize set skips its step. Gives false when Esc stopped it.
bool RemoveAndOptimize(Mesh& mesh, BitArray interior, BitArray exterior, const RemoveOptimizeOptions& o,
                       BuildProgress& progress);
