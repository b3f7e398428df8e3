// Weight by which the bias pull moves a lattice point towards its centre.
#pragma once

namespace Quarvex::Shatter {

// d: distance to the centre relative to the reach (0 at the centre, 1 at the
// farthest corner); s: the largest absolute component of the point's unit
// position (near 1 at the box wall). The weight falls from 1 to 0 as d grows
// (faster for a larger |bias|) and is suppressed outside the band of s between
// about -0.2 and 0.97, so points near the wall barely move.
float biasFalloff(float d, float s, float bias);

}  // namespace Quarvex::Shatter
