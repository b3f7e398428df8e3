#pragma once
// Splitting a concave piece into convex parts with HACD (hierarchical
// approximate convex decomposition).
#include <vector>

namespace Quarvex {

struct HACDSettings {
  int verticesPerHull;
  float compacityWeight;
  int minClusters;
  float concavity;
  float volumeWeight;
  bool addExtraDistPoints;
  bool addNeighboursDistPoints;
  bool addFacesPoints;
};

// The two presets of the concave shape builder (mesh types 1 and 2).
inline constexpr HACDSettings kHACDLowQuality{100, 0.1f, 2, 100.0f, 0.0f, false, false, false};
inline constexpr HACDSettings kHACDHighQuality{100, 0.01f, 2, 1.0f, 0.0f, true, true, true};

// Appends one entry per convex part to both outputs (x, y, z per hull point;
// three point indices per hull triangle); they stay parallel. Corners with
// identical coordinates become one point, so HACD sees the piece's connected
// surface; triangles that collapse there are left out. No parts when HACD
// finds none.
void ConvexDecompose(const std::vector<float>& verts, const std::vector<int>& faces, const std::vector<int>& faceList,
                     std::vector<std::vector<float>>& hullPoints, std::vector<std::vector<int>>& hullTriangles,
                     const HACDSettings& settings);

}  // namespace Quarvex
