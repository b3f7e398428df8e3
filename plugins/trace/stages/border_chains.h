#pragma once
// The border between the interior (material 0) and the exterior of a traced
// mesh as chains of vertices, and their smoothing in the plane.
//
// A border edge is a visible edge with exactly one face of material 0 beside
// it (an open edge counts when its face has material 0). Chains are walked
// from the border edges in index order, each vertex taking the first border
// edge of its edge list not walked yet, forward and then backward; a chain
// that closes on itself lists its first vertex again at its end. Chains of
// fewer than four entries are dropped.
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/mesh_adjacency.h"
#include "stages/build_progress.h"

using BorderChain = std::vector<int>;

// Fills chains (emptied first) and returns their number. adjacency is the
// mesh's own when given; otherwise one is built for the call.
int ExtractBorderChains(const Mesh& mesh, std::vector<BorderChain>& chains, const AdjEdgeList* adjacency = nullptr);

// Moves every vertex of the chains that is not fixed to 0.5 v + 0.25 (prev +
// next), in place, iterations times. A closed chain is taken as a ring of
// its distinct vertices, so every vertex of it, the seam's too, moves once a
// pass with its two neighbours; an open chain takes its other end as the
// neighbour beyond each end. Polls progress after each chain and each pass;
// on Esc it stops with progress.cancelled set.
void RelaxChains(Mesh& mesh, const std::vector<BorderChain>& chains, const BitArray& fixed, int iterations,
                 BuildProgress& progress);
