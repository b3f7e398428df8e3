/*
 * Reads the parameter block at one time into the plain structs the clustering and the point cloud
 * work from. RangedInt and RangedFloat fetch a value and hold it to the limits in its own
 * parameter definition, and the two Read functions fill their structs mainly through them, so a
 * limit is changed in one place, where the parameter is added.
 */
#include "modifier/clusters_block_read.h"

#include <algorithm>
#include <cmath>

#include "modifier/clusters_param_ids.h"

namespace Kzt::Max {

using P = ClustersParam;

int RangedInt(IParamBlock2* pb, ParamID id, TimeValue t) {
  const int v = pb->GetInt(id, t);
  const ParamDef& d = pb->GetDesc()->GetParamDef(id);
  if (!d.has_range) return v;
  // std::clamp is undefined when low is above high, so the two limits are put in order first.
  return std::clamp(v, std::min(d.range_low_i, d.range_high_i), std::max(d.range_low_i, d.range_high_i));
}

float RangedFloat(IParamBlock2* pb, ParamID id, TimeValue t) {
  const float v = pb->GetFloat(id, t);
  const ParamDef& d = pb->GetDesc()->GetParamDef(id);
  // Tested before the clamp, because comparisons with NaN are false and std::clamp would hand it
  // through.
  if (std::isnan(v)) return d.def_f;
  if (!d.has_range) return v;
  return std::clamp(v, std::min(d.range_low_f, d.range_high_f), std::max(d.range_low_f, d.range_high_f));
}

ClusteringOptions ReadClusteringOptions(IParamBlock2* pb, TimeValue t) {
  ClusteringOptions o;
  // The block holds percent, the options a fraction: 25 becomes 0.25.
  o.percentage = RangedFloat(pb, P::cluster_percentage, t) * 0.01f;
  o.outsideMode = RangedInt(pb, P::cluster_outside, t);
  o.connectivity = pb->GetInt(P::cluster_connectivity, t) == 1;
  o.selectionMode = RangedInt(pb, P::selection_mode, t);
  // The block's bias is read only with points per element; the other types get a fixed 1.
  o.bias = RangedInt(pb, P::pc_type, t) == kPointsPerElement ? RangedFloat(pb, P::pc_bias, t) : 1.0f;
  return o;
}

CloudSettings ReadCloudSettings(IParamBlock2* pb, TimeValue t) {
  CloudSettings s;
  s.seed = RangedInt(pb, P::seed, t);
  s.mode = RangedInt(pb, P::pc_mode, t);
  s.type = RangedInt(pb, P::pc_type, t);
  s.numPoints = RangedInt(pb, P::pc_numpoints, t);
  s.radius = RangedFloat(pb, P::pc_radius, t);
  s.size = Point3(RangedFloat(pb, P::pc_width, t), RangedFloat(pb, P::pc_length, t), RangedFloat(pb, P::pc_height, t));
  return s;
}

}  // namespace Kzt::Max
