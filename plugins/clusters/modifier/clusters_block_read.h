#pragma once
// The block's values as the clustering reads them. A value set from C++ or
// read from a scene may lie outside its parameter's range (only scripts and
// spinners keep to it), so each is kept within its range here: a point count
// of 0 or a negative radius never reaches the point cloud. A NaN float reads
// as the parameter's default.
#include "clustering/clustering_options.h"
#include "host/geom.h"
#include "host/paramblock.h"

namespace Kzt::Max {

int RangedInt(IParamBlock2* pb, ParamID id, TimeValue t);
float RangedFloat(IParamBlock2* pb, ParamID id, TimeValue t);

// The point cloud's settings.
struct CloudSettings {
  int seed = 0;
  int mode = 0;       // pc_mode
  int type = 0;       // pc_type
  int numPoints = 30;
  float radius = 10.0f;
  // (pc_width, pc_length, pc_height).
  Point3 size{10.0f, 10.0f, 10.0f};
};

ClusteringOptions ReadClusteringOptions(IParamBlock2* pb, TimeValue t);
CloudSettings ReadCloudSettings(IParamBlock2* pb, TimeValue t);

}  // namespace Kzt::Max
