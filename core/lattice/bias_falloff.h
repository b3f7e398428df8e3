// Weight by which the bias pull moves a lattice point towards its centre.
#pragma once

#include "host/geom.h"
#include "math/qvbbox.h"

namespace Quarvex::Shatter {

// d: distance to the centre relative to the reach (0 at the centre, 1 at the
// farthest corner); s: the largest absolute component of the point's unit
// position (near 1 at the box wall). The weight falls from 1 to 0 as d grows
// (faster for a larger |bias|) and is suppressed outside the band of s between
// about -0.2 and 0.97, so points near the wall barely move.
float biasFalloff(float d, float s, float bias);

// The offset by which the bias moves p towards centre: (centre - p) times
// biasFalloff x bias, with d the distance to centre over reach (0 when reach
// is not positive) and s the absolute value of the largest component of unit,
// p's unit position (on equal magnitudes the earlier axis wins).
Point3 biasOffset(const Point3& p, const Point3& unit, const Point3& centre, float reach, float bias);

// Distance from centre to the farthest corner of box.
float biasReach(const Point3& centre, const QVBBox& box);

}  // namespace Quarvex::Shatter
