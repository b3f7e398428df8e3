#pragma once
// Pieces of a mesh to collision shapes, and piece shapes to the compound
// shapes that become bodies: every piece alone, all as one, or clusters of
// neighbouring pieces around seeded centres with the farthest pieces of each
// split off.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <glm/vec3.hpp>

#include "simulation/shapes.h"

namespace Quarvex {

// One shape per piece, in piece order: 0 a convex hull (tried again with the
// winding flipped), 1 and 2 a concave shape of low and high quality; with
// convexShortcut a concave request for a piece convex within 0.001 gets a
// hull. A piece without volume, or an unknown mesh type, gets null.
void buildPieceShapes(std::vector<std::unique_ptr<btCollisionShape>>& shapes, const std::vector<float>& verts,
                      const std::vector<int>& faces, const std::vector<std::vector<int>>& pieces, int meshType,
                      bool convexShortcut);

// A cluster while grouping: its centre and its members by distance.
struct PieceCluster {
  glm::vec3 centre{0.0f};
  std::multimap<float, btCollisionShape*> members;
};

// An index below m (m >= 1) from the generator's 32-bit outputs: the first
// output r with r / m < (2^32 - 1) / m, or any output when that rejects
// nothing, gives r mod m; m = 1 draws nothing.
template <typename Generator>
std::uint32_t DrawIndexBelow(Generator& generator, std::uint32_t m) {
  if (m <= 1) return 0;
  constexpr std::uint32_t kTop = 0xffffffffu;
  if (kTop % m == m - 1) return static_cast<std::uint32_t>(generator()) % m;
  std::uint32_t r = static_cast<std::uint32_t>(generator());
  while (r / m >= kTop / m) r = static_cast<std::uint32_t>(generator());
  return r % m;
}

// Removes one entry of remaining (shape indices in ascending order) with a
// Mersenne Twister seeded with seed + remaining.size() and returns it.
int pickClusterCentre(std::vector<int>& remaining, int seed);

// Gives shape to the first cluster whose centre is nearest its piece centre.
void assignToNearestCentre(std::vector<PieceCluster>& clusters, btCollisionShape* shape);

// Replaces compounds (deleting the old ones) by count compounds of the shapes,
// or one per shape when count is at least the number of shapes; with
// clusters, percentage of each cluster's farthest members become compounds of
// their own. Null shapes are left out; without any shape compounds stays as
// it is. The compounds do not own the shapes.
void groupPieces(const std::vector<btCollisionShape*>& shapes,
                 std::vector<std::unique_ptr<QV_BT_CompoundShape>>& compounds, int count, int percentage, int seed);

}  // namespace Quarvex
