/*
 * Turns lists of mesh faces into collision shapes and gathers such shapes into compounds. The
 * builder fills one slot per piece; the grouping drops null slots and makes one compound, one per
 * shape, or clusters. For clusters, centres are drawn from the shape list, every shape is filed
 * under its nearest centre sorted by distance, and the far end of each cluster is split off.
 * Compounds hold plain pointers, so the shapes must stay alive for as long as the compounds are
 * used.
 */
#include "simulation/piece_grouping.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <random>

#include <glm/geometric.hpp>

#include "simulation/mesh_pieces.h"

namespace Quarvex {

void buildPieceShapes(std::vector<std::unique_ptr<btCollisionShape>>& shapes, const std::vector<float>& verts,
                      const std::vector<int>& faces, const std::vector<std::vector<int>>& pieces, int meshType,
                      bool convexShortcut) {
  shapes.clear();
  shapes.resize(pieces.size());
  // The counter lets several workers share the pieces; here the calling
  // thread is the only one.
  std::mutex counterLock;
  std::size_t nextPiece = 0;
  for (;;) {
    std::size_t i;
    {
      std::lock_guard<std::mutex> hold(counterLock);
      i = nextPiece++;
    }
    if (i >= pieces.size()) break;
    // A fresh copy for each piece, so the shortcut taken for one piece does not turn the later
    // ones into hulls.
    int type = meshType;
    if (convexShortcut && (type == 1 || type == 2) && IsPieceConvex(verts, faces, pieces[i], 0.001f)) type = 0;
    switch (type) {
      case 0: {
        auto shape = QV_BT_ConvexShape::create(verts, faces, pieces[i], false);
        if (!shape) shape = QV_BT_ConvexShape::create(verts, faces, pieces[i], true);
        shapes[i] = std::move(shape);
        break;
      }
      case 1:
      case 2:
        shapes[i] = QV_BT_ConcaveShape::create(verts, faces, pieces[i], type == 2);
        break;
      default:
        break;
    }
  }
}

// Needs a non-empty list. The generator is made anew on each call, but the list shrinks by one
// each time, so the seeds differ: with 10 shapes and seed 5 they are 15, 14, 13.
int pickClusterCentre(std::vector<int>& remaining, int seed) {
  const auto m = static_cast<std::uint32_t>(remaining.size());
  std::mt19937 generator(static_cast<std::uint32_t>(seed) + m);
  const std::uint32_t n = DrawIndexBelow(generator, m);
  const int picked = remaining[n];
  // Erasing keeps the rest in ascending order and stops an index from being drawn twice; swapping
  // in the last entry would change what later draws pick.
  remaining.erase(remaining.begin() + n);
  return picked;
}

void assignToNearestCentre(std::vector<PieceCluster>& clusters, btCollisionShape* shape) {
  const glm::vec3 centre = ShapeExtension(shape)->centre;
  PieceCluster* nearest = nullptr;
  float nearestDistance = 0.0f;
  for (PieceCluster& cluster : clusters) {
    const float distance = glm::distance(centre, cluster.centre);
    // The strict comparison leaves a tie with the earlier cluster.
    if (!nearest || distance < nearestDistance) {
      nearest = &cluster;
      nearestDistance = distance;
    }
  }
  if (nearest) nearest->members.emplace(nearestDistance, shape);
}

namespace {

std::unique_ptr<QV_BT_CompoundShape> MakeCompound(std::vector<btCollisionShape*> children) {
  auto compound = std::make_unique<QV_BT_CompoundShape>();
  compound->pendingChildren = std::move(children);
  compound->buildChildren();
  return compound;
}

}  // namespace

void groupPieces(const std::vector<btCollisionShape*>& allShapes,
                 std::vector<std::unique_ptr<QV_BT_CompoundShape>>& compounds, int count, int percentage, int seed) {
  const int p = std::clamp(percentage, 0, 100);
  std::vector<btCollisionShape*> shapes;
  shapes.reserve(allShapes.size());
  for (btCollisionShape* shape : allShapes)
    if (shape && ShapeExtension(shape)) shapes.push_back(shape);
  if (shapes.empty()) return;

  int y = std::max(count, 1);
  // INT_MAX marks one compound per shape: 5 shapes with count 5 or 8 end here. Past this point a
  // clustered count is below the number of shapes, so the centre draws cannot run out.
  if (y > 1 && static_cast<std::size_t>(y) >= shapes.size()) y = INT_MAX;
  compounds.clear();

  if (y == 1) {
    compounds.push_back(MakeCompound(shapes));
    return;
  }
  if (y == INT_MAX) {
    for (btCollisionShape* shape : shapes) compounds.push_back(MakeCompound({shape}));
    return;
  }

  // Centres are drawn from the shapes in list order, so a seed repeats its
  // clusters for the same pieces.
  std::vector<int> remaining(shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) remaining[i] = static_cast<int>(i);
  std::vector<PieceCluster> clusters(static_cast<std::size_t>(y));
  for (PieceCluster& cluster : clusters) cluster.centre = ShapeExtension(shapes[pickClusterCentre(remaining, seed)])->centre;
  for (btCollisionShape* shape : shapes) assignToNearestCentre(clusters, shape);

  std::vector<btCollisionShape*> loose;
  for (PieceCluster& cluster : clusters) {
    // The cast rounds down: 7 members at 50 percent give 3, a single member at 50 percent gives 0.
    const int n = static_cast<int>(static_cast<float>(cluster.members.size()) * static_cast<float>(p) * 0.01f);
    for (int k = 0; k < n; ++k) {
      const auto farthest = std::prev(cluster.members.end());
      loose.push_back(farthest->second);
      cluster.members.erase(farthest);
    }
  }
  for (const PieceCluster& cluster : clusters) {
    // A cluster is empty when all its members were split off, or when its centre coincides with
    // that of an earlier cluster, which then wins every tie.
    if (cluster.members.empty()) continue;
    std::vector<btCollisionShape*> children;
    children.reserve(cluster.members.size());
    for (const auto& member : cluster.members) children.push_back(member.second);
    compounds.push_back(MakeCompound(std::move(children)));
  }
  for (btCollisionShape* shape : loose) compounds.push_back(MakeCompound({shape}));
}

}  // namespace Quarvex
