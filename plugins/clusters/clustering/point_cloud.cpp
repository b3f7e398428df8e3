/*
 * Fills the seed point list and tests points against the gizmo. The shape and the seed must be set
 * before either generator runs. The uniform one draws in the unit shape and maps the result out
 * through placement, while the per-element one draws directly in mesh space and maps back through
 * the gizmo's inverse to test.
 */
#include "clustering/point_cloud.h"

#include <algorithm>

#include "host/crt.h"

namespace Kzt::Max {

namespace {

// The runtime's rand scaled in single precision, as the draws always were.
constexpr float kTwoOverRandMax = 6.10370189e-05f;
constexpr float kOneOverRandMax = 3.05185094e-05f;

float SignedDraw() { return static_cast<float>(host::crt_rand()) * kTwoOverRandMax - 1.0f; }
float UnitDraw() { return static_cast<float>(host::crt_rand()) * kOneOverRandMax; }

}  // namespace

void PointCloud::SetBox(const Matrix3& placementTM, const Matrix3& gizmoTM, const Point3& size) {
  placement = placementTM;
  gizmo = gizmoTM;
  gizmoInverse = Inverse(gizmoTM);
  isBox = true;
  // The gizmo matrix carries no size, so the size goes into the corners: (10, 20, 4) gives (-5,
  // -10, -2) to (5, 10, 2).
  boxMin = size * -0.5f;
  boxMax = size * 0.5f;
}

void PointCloud::SetSphere(const Matrix3& placementTM, const Matrix3& gizmoTM, float radius) {
  placement = placementTM;
  gizmo = gizmoTM;
  gizmoInverse = Inverse(gizmoTM);
  isBox = false;
  radiusSq = radius * radius;
}

void PointCloud::GenerateUniform(int count) {
  host::crt_srand(static_cast<unsigned int>(seed));
  points.assign(static_cast<std::size_t>(std::max(count, 0)), Point3());
  for (Point3& out : points) {
    Point3 p;
    for (;;) {
      p.x = SignedDraw();
      p.y = SignedDraw();
      p.z = SignedDraw();
      if (isBox) break;
      const double sum = static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                         static_cast<double>(p.z) * p.z;
      // Points of the cube outside the ball are redrawn, which keeps the density even; (0.8, 0.8,
      // 0.8) sums to 1.92 and is rejected.
      if (static_cast<float>(sum) <= 1.0f) break;
    }
    out = placement.PointTransform(p);
  }
}

void PointCloud::GeneratePerElement(int count, const std::vector<MeshElement>& elements) {
  host::crt_srand(static_cast<unsigned int>(seed));
  const std::size_t m = std::min(static_cast<std::size_t>(std::max(count, 0)), elements.size());
  points.resize(m);
  std::size_t k = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const MeshElement& e = elements[i];
    // All three draws are made before the test, so a rejected point does not shift the numbers
    // later elements get.
    const float rx = UnitDraw();
    const float ry = UnitDraw();
    const float rz = UnitDraw();
    const Point3 d = e.boxMax - e.boxMin;
    const Point3 p(e.boxMin.x + d.x * rx, e.boxMin.y + d.y * ry, e.boxMin.z + d.z * rz);
    // Kept points close up: if element 1 misses, point 1 comes from element 2, so a seed index is
    // not an element index.
    if (Contains(p)) points[k++] = p;
  }
  points.resize(k);
}

void PointCloud::SetCustom(const Tab<Point3>& custom) {
  points.assign(custom.begin(), custom.end());
}

bool PointCloud::Contains(const Point3& p) const {
  const Point3 q = gizmoInverse.PointTransform(p);
  if (isBox) {
    for (int a = 0; a < 3; ++a) {
      // In double the tolerance survives large coordinates; in float, 100 + 1e-6 is still 100. The
      // negated comparisons also reject NaN.
      const double c = q[a];
      if (!(c + 1e-6 >= boxMin[a]) || !(c - 1e-6 <= boxMax[a])) return false;
    }
    return true;
  }
  return q.x * q.x + q.y * q.y + q.z * q.z <= radiusSq;
}

}  // namespace Kzt::Max
