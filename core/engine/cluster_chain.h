// The settings the clustering methods share, as the clustering stage reads
// them once at the start of a full run.
#pragma once

#include "host/geom.h"
#include "lattice/texmap_holder.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

struct ClusterChainSettings {
  bool useDamage = false;
  bool texture = false;  // the map method runs: enabled, with a usable map
  TexmapHolder map;
  float threshold = 0.0f;
  bool tile = false;
  bool blackAsDebris = false;
  int seed = 0;
  float bias = 0.0f;
  float strength = 0.0f;
  float noiseScale = 0.0f;
  int chaos = 0;
  int variation = 0;
  int radialCount = 0, halfCount = 0, pcloudCount = 0;
  int layers = 0, amount = 0, crumbMin = 0, crumbMax = 0;
  // Gizmos in the work mesh's space, and the centre gizmo's position.
  QVMatrix4 clustersGizmo{true}, mapGizmo{true}, centerGizmo{true};
  Point3 center{0.0f, 0.0f, 0.0f};
};

inline bool debrisIn(unsigned bits, bool blackAsDebris) {
  return (bits & 0x40u) != 0 || ((bits & 0x04u) != 0 && blackAsDebris);
}

}  // namespace Quarvex::Shatter
