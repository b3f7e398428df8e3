/*
 * Measures triangle meshes held as flat arrays, with x, y, z per vertex and three indices per
 * triangle: convexity, surface centroid and signed volume, the last two also for a set of hulls.
 * No state is kept between calls. hullVolumes produces the weights that compoundCentre takes, so
 * it has to run first. Indices are used unchecked and must lie within the vertices.
 */
#include "world/body_geometry.h"

#include <cmath>
#include <cstddef>

namespace Quarvex {

namespace {

btVector3 vertexAt(const std::vector<float>& v, int i) {
  const std::size_t k = 3 * static_cast<std::size_t>(i);
  return {v[k], v[k + 1], v[k + 2]};
}

}  // namespace

// For each triangle, vertex 0 marks the inner side of its plane, and a vertex beyond the tolerance
// on the other side makes the mesh concave. Winding does not matter, as only signs are compared: r
// = -2 and d = 0.5 give a negative product, so the answer is false.
bool isConvex(const std::vector<float>& vertices, const std::vector<int>& indices, float tolerance) {
  if (indices.size() < 3 || vertices.size() < 3) return true;
  const btVector3 v0 = vertexAt(vertices, 0);
  const std::size_t count = vertices.size() / 3;
  for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
    const btVector3 a = vertexAt(vertices, indices[f]);
    const btVector3 b = vertexAt(vertices, indices[f + 1]);
    const btVector3 e = vertexAt(vertices, indices[f + 2]);
    btVector3 n = (b - a).cross(e - a);
    const btScalar len = n.length();
    if (!(len > 0)) continue;  // a degenerate triangle has no side to be on
    n /= len;
    const btScalar r = n.dot(v0 - a);
    if (std::fabs(r) <= tolerance) continue;
    for (std::size_t i = 0; i < count; ++i) {
      const btScalar d = n.dot(vertexAt(vertices, static_cast<int>(i)) - a);
      if (d * r < 0 && std::fabs(d) > tolerance) return false;
    }
  }
  return true;
}

btVector3 meshSurfaceCentroid(const std::vector<float>& vertices, const std::vector<int>& indices,
                              const btVector3& fallback) {
  // Areas from the cross product: Heron's formula goes negative under the
  // root on slivers.
  double total = 0.0;
  double sum[3] = {0.0, 0.0, 0.0};
  for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
    const btVector3 a = vertexAt(vertices, indices[f]);
    const btVector3 b = vertexAt(vertices, indices[f + 1]);
    const btVector3 e = vertexAt(vertices, indices[f + 2]);
    const double area = 0.5 * static_cast<double>((b - a).cross(e - a).length());
    const btVector3 c = (a + b + e) * 0.33333334f;
    total += area;
    for (int k = 0; k < 3; ++k) sum[k] += area * static_cast<double>(c[k]);
  }
  // Written as a negated comparison so that a NaN total also takes the fallback.
  if (!(total > 0.0) || !std::isfinite(total)) return fallback;
  return {static_cast<btScalar>(sum[0] / total), static_cast<btScalar>(sum[1] / total),
          static_cast<btScalar>(sum[2] / total)};
}

// Adds up the tetrahedra between the origin and each triangle; the sign follows the winding, and
// the sum is a true volume only for a closed mesh. The triangle (1,0,0), (0,1,0), (0,0,1) adds
// 1/6.
float signedVolume(const std::vector<float>& vertices, const std::vector<int>& indices) {
  double sum = 0.0;
  for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
    const btVector3 a = vertexAt(vertices, indices[f]);
    const btVector3 b = vertexAt(vertices, indices[f + 1]);
    const btVector3 e = vertexAt(vertices, indices[f + 2]);
    sum += static_cast<double>(a.dot(b.cross(e))) / 6.0;
  }
  return static_cast<float>(sum);
}

float hullVolumes(const std::vector<std::vector<float>>& hullPoints, const std::vector<std::vector<int>>& hullTriangles,
                  std::vector<float>& perHull) {
  perHull.clear();
  float total = 0.0f;
  for (std::size_t k = 0; k < hullPoints.size() && k < hullTriangles.size(); ++k) {
    perHull.push_back(signedVolume(hullPoints[k], hullTriangles[k]));
    total += perHull.back();
  }
  return total;
}

btVector3 compoundCentre(const std::vector<std::vector<float>>& hullPoints,
                         const std::vector<std::vector<int>>& hullTriangles, const std::vector<float>& perHull,
                         const btVector3& fallback) {
  double total = 0.0;
  for (float v : perHull) total += v;
  // Signed volumes can cancel out, and the weights below divide by their sum.
  if (total == 0.0 || !std::isfinite(total)) return fallback;
  btVector3 centre(0, 0, 0);
  for (std::size_t k = 0; k < perHull.size(); ++k) {
    // A hull without area has no volume either: its weight is 0.
    const btVector3 own = meshSurfaceCentroid(hullPoints[k], hullTriangles[k], fallback);
    // Hulls of volume 1 and 3 centred at x = 0 and x = 4 weigh 0.25 and 0.75, giving x = 3.
    centre += own * static_cast<btScalar>(perHull[k] / total);
  }
  return centre;
}

}  // namespace Quarvex
