#pragma once
// A velocity field sampled at node positions: one vector per node from the
// particles within a distance of it, each particle's velocity weighted by
// its distance over that distance.
#include <span>
#include <vector>

#include "host/geom.h"

namespace Kzt::Max {

enum class VectorLoop { Parallel, Serial };

// positions and velocities: one entry per particle (the same size).
// Returns one vector per node: the weighted velocities of the particles
// strictly nearer than dist summed, averaged when mult is negative and more
// than two particles count, times |mult|. dist <= 0 reaches no particle.
// The parallel loop writes each node's entry alone; both loops give the
// same result.
std::vector<Point3> ComputeVectorArray(std::span<const Point3> positions, std::span<const Point3> velocities,
                                       std::span<const Point3> nodes, float dist, float mult,
                                       VectorLoop loop = VectorLoop::Parallel);

}  // namespace Kzt::Max
