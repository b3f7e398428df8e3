#pragma once
// Measures of a triangle mesh given as flat lists (x, y, z per vertex; three
// vertex indices per triangle) that the body builders need. Indices must be
// in range; meshes need not be closed, but then volumes and centroids are
// whatever the formulas give for the open surface.
#include <vector>

#include <LinearMath/btVector3.h>

namespace Quarvex {

// True when no vertex lies on the outer side of a triangle's plane (the side
// away from the first vertex) by more than tolerance, in the vertices' units.
// A mesh without triangles counts as convex.
bool isConvex(const std::vector<float>& vertices, const std::vector<int>& indices, float tolerance);

// Area-weighted centroid of the triangles. A mesh without area gives
// fallback (the caller's box centre), so no NaN reaches a transform.
btVector3 meshSurfaceCentroid(const std::vector<float>& vertices, const std::vector<int>& indices,
                              const btVector3& fallback);

// Sum over triangles (a, b, e) of a . (b x e) / 6: the enclosed volume of a
// closed mesh wound outward.
float signedVolume(const std::vector<float>& vertices, const std::vector<int>& indices);

// Signed volume of each hull (in hull order) and their sum.
float hullVolumes(const std::vector<std::vector<float>>& hullPoints, const std::vector<std::vector<int>>& hullTriangles,
                  std::vector<float>& perHull);

// Volume-weighted mean of the hulls' surface centroids; fallback when the
// hulls' volumes sum to 0.
btVector3 compoundCentre(const std::vector<std::vector<float>>& hullPoints,
                         const std::vector<std::vector<int>>& hullTriangles, const std::vector<float>& perHull,
                         const btVector3& fallback);

}  // namespace Quarvex
