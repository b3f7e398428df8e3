#pragma once
// Breaking the interior of a traced grid into fragments: seed pixels, taken
// in an order shuffled from the seed, grow by whole layers of their eight
// neighbours into regions of about `size` pixels (varied by up to
// `variation` percent), and the regions become mesh elements, detached in
// groups of regions that touch neither across an edge nor at a corner.
//
// Inputs: the fracture stage's mesh (faces still in grid order), the
// interior face set, the pixel table of a W x H grid, size >= 1, variation
// in percent, seed. One crt_rand draw per region when variation >= 1 (the
// caller seeds it); none without interior pixels or without variation.
// Outputs: every interior pixel's region (0, 1, ... in creation order), -1
// for the others; the mesh with one element per region. Esc is polled after
// every growth layer and every 256 seeds; on Esc nothing is detached and
// progress.cancelled is set. Uses TBB's workers, with the same result on
// one worker as on many.
#include <cstdint>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "stages/build_progress.h"
#include "stages/pixel_grid.h"

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
int RoundHalfAway(float x);

// Returns the number of regions.
int FractureInterior(Mesh& mesh, const BitArray& interior, std::vector<std::vector<PixelRecord>>& pixels, int W,
                     int H, int size, int variation, std::uint32_t seed, BuildProgress& progress);
