// Radial clustering: count noisy surfaces that all contain the centre
// gizmo's Z axis, turned about it in equal steps over half a turn, cut every
// cluster inside the clusters gizmo like a cake.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "cluster/cluster_methods.h"
#include "cluster/cluster_noise.h"
#include "base/parallel.h"
#include "base/side_run.h"
#include "cluster/cut_surface.h"
#include "lattice/random_gen.h"
#include "lattice/shatter_element.h"
#include "math/qvquat.h"

namespace Quarvex::Shatter {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;
constexpr int kSmallCluster = 8;  // clusters below this are not cut

QVMatrix4 inverseOf(QVMatrix4 m) {
  m.invert();
  return m;
}

}  // namespace

int radialChaosDegrees(RandomGen& rng, int chaos) {
  if (chaos < 1) return 0;
  return std::clamp(static_cast<int>(rng.next() % 90u) - 45, -chaos, chaos);
}

bool clusterRadial(ClusterSet& set, const ByRadialParams& fresh, const MethodContext& ctx) {
  set.clear();
  presplitByGizmo(set, inverseOf(fresh.gizmo), ctx);

  const int count = fresh.count;
  const float step = kPi / static_cast<float>(count);
  const QVMatrix4& Gc = fresh.centerGizmo;
  const Point3 cp = fresh.center;
  QVAffineParts parts;
  Gc.decompose(parts);
  QVMatrix4 R = parts.q.toMatrix();
  R.preRotateX(kPi / 2.0f);

  QVBBox b0;
  for (const Cluster& c : set.clusters) b0.merge(c.box);
  const Point3 s0 = b0.max() - b0.min();
  const Point3 dir = R.transformVector(Point3(0.0f, 0.0f, 1.0f)).Normalize();
  QVBBox bs = b0;
  for (int a = 0; a < 3; ++a) {
    if (cp[a] < bs.min()[a] || cp[a] < (bs.min()[a] + bs.max()[a]) * 0.5f)
      bs.min()[a] = 2.0f * cp[a] - bs.max()[a];
    else
      bs.max()[a] = 2.0f * cp[a] - bs.min()[a];
  }
  const Point3 s1 = bs.max() - bs.min();
  const float side = std::sqrt(3.0f) * 1.1f * s1[s1.MaxComponent()];
  const QVBBox clip(b0.min() - s1 * 0.1f, b0.max() + s1 * 0.1f);

  ClusterNoise noise(fresh.seed, s0[s0.MinComponent()] * (5.0f + (fresh.noiseScale - 1.0f) * 4.5454545f),
                     dir * ((s0.x + s0.y + s0.z) / 3.0f * fresh.strength), true, 1.0f, 6);
  CutSurface grid(side, side, 5.0f);
  grid.normal = R.transformVector(grid.normal).Normalize();
  R.translate(cp);
  grid.transform(R);

  const QVMatrix4 GcInverse = inverseOf(Gc);
  RandomGen rng(static_cast<std::uint32_t>(fresh.seed));
  // No surface depends on the cuts before it: each one's turn and noise
  // are drawn in order, then all are built side by side, one per worker.
  std::vector<QVMatrix4> turns;
  std::vector<ClusterNoise> noises;
  for (int j = 0; j < count; ++j) {
    const float a = static_cast<float>(radialChaosDegrees(rng, fresh.chaos)) * kDegree;
    QVMatrix4 Rj(true);
    Rj.setRotation(Point3(0.0f, 0.0f, 1.0f), static_cast<float>(j) * step + a);
    turns.push_back(GcInverse * Rj * Gc);
    noises.push_back(noise);
    noise.seed += 1;
    noise.w = static_cast<float>(noise.seed & 511);
  }
  // The noise (six octaves along each axis) is most of a surface's cost:
  // the vertices of all surfaces are placed at once on all workers, then
  // each surface is clipped and indexed on a worker of its own.
  const int nv = grid.mesh.getNumVerts();
  std::vector<std::vector<Point3>> placed(static_cast<std::size_t>(std::max(count, 0)), std::vector<Point3>(static_cast<std::size_t>(nv)));
  patientFor(0, std::max(count, 0) * nv, kGrainModerate, [&](const QVRange& r) {
    for (int q = r.begin(); q < r.end(); ++q) {
      const std::size_t j = static_cast<std::size_t>(q / nv), v = static_cast<std::size_t>(q % nv);
      placed[j][v] = CutSurface::place(grid.mesh.verts[v].pos, noises[j], turns[j]);
    }
  });
  std::vector<std::optional<CutSurface>> surfaces(static_cast<std::size_t>(std::max(count, 0)));
  patientForEach(0, count, [&](int j) {
    const std::size_t at = static_cast<std::size_t>(j);
    surfaces[at].emplace(grid, clip, std::span<const Point3>(placed[at]), turns[at]);
    surfaces[at]->buildIndex();
  });
  std::vector<signed char> known;
  for (int j = 0; j < count; ++j) {
    if (ctx.pressed()) return false;
    CutSurface& surface = *surfaces[static_cast<std::size_t>(j)];
    // Every surface cuts all clusters: the sides of all their elements are
    // found at once on all workers, not cluster by cluster.
    const auto cut = [&](const Cluster& c) {
      return !c.hasFlags(CLUSTER_OUTSIDE_GIZMO) && c.hasFlags(CLUSTER_DAMAGED) == ctx.useDamage &&
             c.size() >= kSmallCluster;
    };
    // Which clusters the surface crosses (up to sixteen ray casts each) is
    // found once, on all workers.
    std::vector<Cluster*> candidates;
    for (Cluster& c : set.clusters)
      if (cut(c)) candidates.push_back(&c);
    std::vector<char> crosses(candidates.size(), 0);
    patientFor(0, static_cast<int>(candidates.size()), kGrainCostly, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i)
        crosses[static_cast<std::size_t>(i)] = candidates[static_cast<std::size_t>(i)]->onOneSide(surface) ? 0 : 1;
    });
    std::vector<const ShatterElement*> todo;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (crosses[i])
        for (const ShatterElement* e : candidates[i]->elements)
          if (e->getId() >= 0 && e->getId() < ctx.elementCount) todo.push_back(e);
    known.assign(static_cast<std::size_t>(std::max(ctx.elementCount, 0)), kUnknownSide);
    // Up to two ray casts each: one element per chunk, or a few hundred
    // elements would make too few chunks for the workers.
    patientFor(0, static_cast<int>(todo.size()), kGrainCostly, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const ShatterElement* e = todo[static_cast<std::size_t>(i)];
        known[static_cast<std::size_t>(e->getId())] = static_cast<signed char>(surface.side(e->getCenter()));
      }
    });
    const int c0 = static_cast<int>(set.clusters.size());
    int k = 0;
    for (auto it = set.clusters.begin(); it != set.clusters.end() && k < c0;) {
      ctx.progress(static_cast<int>((static_cast<float>(j) + static_cast<float>(k) / static_cast<float>(c0)) * 100.0f /
                                    static_cast<float>(count)),
                   true);
      if (!cut(*it)) {
        ++it;
        continue;
      }
      // The clusters there were come first, in their order; groups a split
      // appended are tested as they come.
      const std::size_t at = static_cast<std::size_t>(k);
      const bool tested = at < candidates.size() && candidates[at] == &*it;
      const auto first = tested && !crosses[at]
                             ? set.clusters.end()
                             : it->splitBySurface(surface, set, ctx.elementCount, ctx.tetrahedral, &known, tested);
      if (first != set.clusters.end()) {
        for (auto n = first; n != set.clusters.end(); ++n) n->parent = nullptr;
        it = set.clusters.erase(it);
      } else {
        ++it;
      }
      ++k;
    }
  }
  if (ctx.tetrahedral) set.smoothBorders(2);
  set.storeParams(fresh);
  return true;
}

}  // namespace Quarvex::Shatter
