// The seed elements of scratches and chunks and the draws that shape each
// one. A master generator seeded with the damage seed gives each seed its
// own generator seed, so a seed's shape never depends on the draws of others
// and changing a size keeps the seeds where they were.
#pragma once

#include <vector>

#include "damage/element_growth.h"
#include "lattice/random_gen.h"

namespace Quarvex::Shatter {

struct ScratchShape {
  float length = 20.0f;
  float width = 1.0f;
  float bend = 0.9f;
  float variation = 0.0f;  // percent of length and width
};

// Up to count seeds taken from candidates in random order, fewer when the
// candidates run out; none for a count below 1. shape(pick) takes the seed's
// own draws from pick after its position is drawn.
template <class Shape>
std::vector<int> pickDamageSeeds(int count, int seed, const std::vector<int>& candidates, Shape&& shape);

// The scratch of one seed: length, width, then the direction's z, y and x.
DamageScratch drawScratch(RandomGen& pick, const ScratchShape& s);
// The chunk radius of one seed; variation in percent of size.
float drawChunkRadius(RandomGen& pick, float size, float variation);

}  // namespace Quarvex::Shatter

#include "damage/candidate_pool.h"

namespace Quarvex::Shatter {

template <class Shape>
std::vector<int> pickDamageSeeds(int count, int seed, const std::vector<int>& candidates, Shape&& shape) {
  std::vector<int> seeds;
  if (count < 1) return seeds;
  RandomGen master(static_cast<std::uint32_t>(seed));
  RandomGen pick(0u);
  CandidatePool pool(candidates);
  for (int i = 0; i < count && !pool.empty(); ++i) {
    pick.seed(static_cast<std::uint32_t>(master.nextInt(std::int64_t{1} << 31, 0)));
    const int k = pick.nextInt(pool.size(), 0);
    shape(pick);
    seeds.push_back(pool.take(k));
  }
  return seeds;
}

}  // namespace Quarvex::Shatter
