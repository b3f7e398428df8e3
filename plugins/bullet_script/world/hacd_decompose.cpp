// The HACD decomposition of a concave body's mesh with the world's settings.
#include <cstddef>

#include <hacdHACD.h>

#include "world/script_world.h"

namespace Quarvex {

// Each cluster that HACD gives points becomes one hull, and entry n of out.points belongs with
// entry n of out.triangles. A mesh without points or triangles returns an empty set before HACD
// runs.
HullSet ScriptWorld::decomposeHACD(const std::vector<float>& vertices, const std::vector<int>& indices) const {
  HullSet out;
  std::vector<HACD::Vec3<HACD::Real>> points;
  points.reserve(vertices.size() / 3);
  // The i + 2 test drops an incomplete last vertex: 7 floats give points at 0 and 3, and the
  // seventh float is ignored.
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) points.emplace_back(vertices[i], vertices[i + 1], vertices[i + 2]);
  // HACD takes its triangles as long triples.
  std::vector<HACD::Vec3<long>> triangles;
  triangles.reserve(indices.size() / 3);
  for (std::size_t f = 0; f + 2 < indices.size(); f += 3) triangles.emplace_back(indices[f], indices[f + 1], indices[f + 2]);
  if (points.empty() || triangles.empty()) return out;

  HACD::HACD hacd;
  // HACD is handed raw pointers into points and triangles, so both vectors must stay alive and
  // unresized until Compute returns.
  hacd.SetPoints(points.data());
  hacd.SetNPoints(points.size());
  hacd.SetTriangles(triangles.data());
  hacd.SetNTriangles(triangles.size());
  hacd.SetCompacityWeight(settings_.compacityWeight);
  hacd.SetVolumeWeight(settings_.volumeWeight);
  hacd.SetNClusters(static_cast<std::size_t>(settings_.nClusters > 0 ? settings_.nClusters : 1));
  // Four vertices are the fewest that enclose a volume, so a setting of 3 or less becomes 4;
  // likewise a cluster count below 1 becomes 1.
  hacd.SetNVerticesPerCH(static_cast<std::size_t>(settings_.nVerticesPerCH > 3 ? settings_.nVerticesPerCH : 4));
  hacd.SetConcavity(settings_.concavity);
  hacd.SetAddExtraDistPoints(settings_.addExtraDistPoints);
  hacd.SetAddNeighboursDistPoints(settings_.addNeighboursDistPoints);
  hacd.SetAddFacesPoints(settings_.addFacesPoints);
  hacd.Compute(false, false);

  for (std::size_t k = 0; k < hacd.GetNClusters(); ++k) {
    const std::size_t pointCount = hacd.GetNPointsCH(k);
    const std::size_t triangleCount = hacd.GetNTrianglesCH(k);
    // A skipped cluster leaves no gap, so a hull's position in the result can be lower than its
    // cluster number k.
    if (pointCount == 0) continue;
    std::vector<HACD::Vec3<HACD::Real>> hullP(pointCount);
    std::vector<HACD::Vec3<long>> hullT(triangleCount);
    // GetCH fills arrays the caller provides, which is why both vectors are sized from the counts
    // first.
    hacd.GetCH(k, hullP.data(), hullT.data());
    std::vector<float> xyz;
    xyz.reserve(3 * pointCount);
    for (const auto& p : hullP) {
      xyz.push_back(static_cast<float>(p.X()));
      xyz.push_back(static_cast<float>(p.Y()));
      xyz.push_back(static_cast<float>(p.Z()));
    }
    std::vector<int> tri;
    tri.reserve(3 * triangleCount);
    for (const auto& t : hullT) {
      tri.push_back(static_cast<int>(t.X()));
      tri.push_back(static_cast<int>(t.Y()));
      tri.push_back(static_cast<int>(t.Z()));
    }
    out.points.push_back(std::move(xyz));
    out.triangles.push_back(std::move(tri));
  }
  return out;
}

}  // namespace Quarvex
