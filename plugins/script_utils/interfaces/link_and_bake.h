#pragma once
// Link and bake: target nodes follow a source node rigidly, as if linked to
// it at a reference frame, baked into TCB position, rotation and (on
// request) scale keys of a new transform controller per target.
#include <vector>

#include "host/interval.h"

namespace Kzt::Max {

// The sample times from start to end at step ticks (below 1: one tick):
// start + k * step while within end, then end itself when missed; only
// start when end is before it.
std::vector<TimeValue> bakeSampleTimes(TimeValue start, TimeValue end, TimeValue step);

}  // namespace Kzt::Max
