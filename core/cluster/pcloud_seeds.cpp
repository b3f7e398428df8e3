// Seed points of the clustering by point cloud, kept in the set's parameter
// record from run to run.
#include <cmath>
#include <random>

#include "cluster/cluster_params.h"
#include "lattice/bias_falloff.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

float coordinate(std::mt19937& gen) { return static_cast<float>(gen()) / 4294967296.0f - 0.5f; }

bool inBox(const Point3& p, const QVBBox& b) {
  for (int a = 0; a < 3; ++a)
    if (p[a] < b.min()[a] || p[a] > b.max()[a]) return false;
  return true;
}

// Where the bias moves a seed: the pulled point when it stays in the unit
// box, else the point where the ray toward (bias > 0) or away from the centre
// leaves the box.
Point3 biased(const Point3& p, const Point3& centre, float reach, const ByPCloudParams& f) {
  const Point3 v = centre - p;
  const Point3 q = p + biasOffset(p, p * 2.0f, centre, reach, f.bias);
  if (inBox(q, f.unitBox)) return q;
  Point3 t = v.Length() > 0.0f ? v.Normalize() : v;
  if (f.bias < 0.0f) t = -t;
  float tNear = 0.0f, tFar = 0.0f;
  if (f.unitBox.intersectRay(QVRay(p, t), tNear, tFar)) return p + t * tFar;
  return p;
}

}  // namespace

void ByPCloudParams::updatePoints(const ByPCloudParams& f, bool store) {
  QVMatrix4 inverse = f.gizmo;
  inverse.invert();
  const Point3 m = inverse.transformPoint(f.center);
  const bool keep = seed == f.seed && bias == f.bias && (f.bias == 0.0f || (center == f.center && gizmo == f.gizmo));
  if (!keep) points.clear();
  const std::size_t n = static_cast<std::size_t>(std::max(f.count, 0));
  const std::size_t k = points.size();
  if (k > n) points.resize(n);
  if (k < n) {
    const float reach = biasReach(m, f.unitBox);
    std::mt19937 gen(static_cast<std::uint32_t>(f.seed));
    gen.discard(3 * k);
    for (std::size_t j = k; j < n; ++j) {
      const float r1 = coordinate(gen), r2 = coordinate(gen), r3 = coordinate(gen);
      Point3 local(r3, r2, r1);
      if (f.bias != 0.0f) local = biased(local, m, reach, f);
      points.push_back(PCloudPoint{local, f.gizmo.transformPoint(local)});
    }
  }
  if (!(gizmo == f.gizmo))
    for (std::size_t j = 0; j < std::min(k, n); ++j) points[j].world = f.gizmo.transformPoint(points[j].local);
  if (store) copyFrom(f);
}

int ByPCloudParams::nearestPoint(const ShatterElement& e) const {
  const Point3 x = e.getCenter();
  if (!inBox(gizmoInverse.transformPoint(x), unitBox)) return -1;
  int best = -1;
  float bestDist = 0.0f;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const float d = (points[i].world - x).Length();
    if (best < 0 || d < bestDist) {
      best = static_cast<int>(i);
      bestDist = d;
    }
  }
  return best;
}

}  // namespace Quarvex::Shatter
