// Clustering by halves: every pass cuts one cluster in two through the middle
// of its box. Which cluster is picked at random for a share of the passes and
// otherwise the largest, or the one nearest to (farthest from) the centre.
// More passes continue from the stored result; fewer passes merge the last
// splits back.
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "base/parallel.h"
#include "cluster/cluster_methods.h"
#include "cluster/cluster_noise.h"
#include "cluster/cluster_order.h"
#include "cluster/cut_surface.h"
#include "lattice/random_gen.h"

namespace Quarvex::Shatter {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kDegree = 0.017453292f;
constexpr float kEps = 1.1920929e-7f;
constexpr int kSmallCluster = 8;  // clusters below this are not cut

int randomLimit(int q, int variation) {
  float v = static_cast<float>(q * variation) / 100.0f;
  if (v > 0.0f && v < 1.0f) v = 1.0f;
  return static_cast<int>(v);
}

int sizeLimit(int q, int random, float bias) {
  return static_cast<int>(static_cast<float>(q - random) * (1.0f - std::fabs(bias)));
}

// A tilt of at least chaos / 2 degrees either way.
float chaosAngle(RandomGen& rng, int chaos) {
  float e = static_cast<float>(static_cast<std::int64_t>(rng.next()) % chaos);
  const float h = static_cast<float>(chaos / 2);
  if (h > e) e = -e - h;
  return e * kDegree;
}

QVMatrix4 inverseOf(QVMatrix4 m) {
  m.invert();
  return m;
}

// The surface through the middle of k's box, across its longest side or,
// after radial clustering, across the direction from the centre.
CutSurface halvingSurface(const Cluster& k, const ByHalfParams& p, int pass, bool afterRadial, float a1, float a2) {
  const Point3 s = k.box.max() - k.box.min();
  const int axis = s.x > s.y && s.x > s.z ? 0 : (s.y > s.x && s.y > s.z ? 1 : 2);
  const float L = s[axis];
  QVMatrix4 M(true);
  if (afterRadial) {
    const Point3 d = ((k.box.min() + k.box.max()) * 0.5f - p.center).Normalize();
    Point3 turn = CrossProd(Point3(0.0f, 0.0f, 1.0f), d);
    if (turn.Length() > kEps) {
      const float c = DotProd(d, Point3(0.0f, 0.0f, 1.0f));
      float angle = std::acos(c);
      if (std::isnan(angle)) angle = c > 0.0f ? 0.0f : kPi;
      M.setRotation(turn.Normalize(), angle);
    }
  } else if (axis == 0) {
    M.setRotationY(a1 + kHalfPi).rotateZ(a2);
  } else if (axis == 1) {
    M.setRotationX(a1 + kHalfPi).rotateZ(a2);
  } else {
    M.setRotationX(a1).rotateY(a2);
  }
  const QVBBox local = k.box.transformed(inverseOf(M));
  const Point3 ls = local.max() - local.min();

  ClusterNoise noise(p.seed, 1.0f, Point3(0.0f, 0.0f, 0.0f), true, 1.0f, 6);
  const float span = L * (5.0f + (p.noiseScale - 1.0f) * 4.5454545f);
  noise.frequency = span != 0.0f ? 1.0f / span : 0.00001f;
  noise.amplitude = Point3(0.0f, 0.0f, L * p.strength);
  noise.w = static_cast<float>((p.seed + pass) & 511);

  // A one-cell grid, laid out again at full size with the noise.
  CutSurface surface(0.0f, 0.0f, 5.0f);
  surface.buildNoisy(1.1f * ls.x, 1.1f * ls.y, 5.0f, noise, M.transformPoint(Point3(0.0f, 0.0f, 1.0f)).Normalize());
  Point3 centre = (local.min() + local.max()) * 0.5f;
  if (noise.amplitude.z > 0.0f && !surface.mesh.verts.empty()) {
    double z = 0.0;
    for (const auto& v : surface.mesh.verts) z += v.pos.z;
    centre.z -= static_cast<float>(z / static_cast<double>(surface.mesh.verts.size()));
  }
  M.translate(M.transformPoint(centre));
  surface.transform(M);
  surface.buildIndex();
  return surface;
}

}  // namespace

bool clusterByHalves(ClusterSet& set, const ByHalfParams& fresh, const MethodContext& ctx) {
  auto* stored = dynamic_cast<ByHalfParams*>(set.params.get());
  if (!stored) return true;
  const int n = fresh.count;
  set.clearChildren();
  ByHalfParams sameCount = fresh;
  sameCount.count = stored->count;
  if (sameCount.sameParams(*stored) && !set.clusters.empty()) {
    if (n < stored->count) {
      while (!set.clusters.empty() && set.clusters.back().splitPass > n && set.clusters.back().parent) {
        set.clusters.back().mergeInto(*set.clusters.back().parent);
        set.clusters.pop_back();
      }
      ByHalfParams done = fresh;
      done.computePasses();
      set.storeParams(done);
      return true;
    }
  } else {
    set.clearClusters();
    presplitByGizmo(set, inverseOf(fresh.gizmo), ctx);
    stored->count = stored->randomPasses = stored->orderedPasses = 0;
  }

  int a = stored->randomPasses, b = stored->orderedPasses;
  const bool afterRadial = set.hasBits(static_cast<int>(CLUSTER_SET_RADIAL));
  RandomGen rng(static_cast<std::uint32_t>(fresh.seed + 100));
  // Pass p always takes draws 2p and 2p + 1, however many passes ran before.
  if (fresh.chaos != 0)
    for (int i = 0; i < 2 * stored->count; ++i) rng.next();
  std::vector<Cluster*> list;
  for (int p = stored->count; p < n; ++p) {
    ctx.progress(p * 100 / n, true);
    const int random = randomLimit(p + 1, fresh.variation);
    const int bySize = sizeLimit(p + 1, random, fresh.bias);
    list.clear();
    for (Cluster& c : set.clusters)
      if (c.hasFlags(CLUSTER_DAMAGED) == ctx.useDamage && !c.hasFlags(CLUSTER_OUTSIDE_GIZMO)) list.push_back(&c);
    if (ctx.pressed()) return false;
    float a1 = 0.0f, a2 = 0.0f;
    if (fresh.chaos != 0) {
      a1 = chaosAngle(rng, fresh.chaos);
      a2 = chaosAngle(rng, fresh.chaos);
    }
    if (a < random) {
      std::mt19937 g(static_cast<std::uint32_t>(fresh.seed + p));
      std::shuffle(list.begin(), list.end(), g);
      ++a;
    } else if (b >= bySize) {
      sortClusters(list, ClusterCenterDistance(&fresh));
    } else {
      sortClusters(list, ClusterBoxGreater());
      ++b;
    }
    const std::size_t candidates = list.size();
    for (std::size_t i = 0; i < candidates; ++i) {
      Cluster* k = list[i];
      if (k->size() < kSmallCluster || k->hasFlags(CLUSTER_UNSPLIT)) continue;
      // A surface over one cluster has a few hundred faces: it is built as
      // one task, so that its loops run on that worker instead of each
      // waking all of them for a few microseconds of work.
      std::optional<CutSurface> built;
      parallelForEach(0, 1, [&](int) { built.emplace(halvingSurface(*k, fresh, p, afterRadial, a1, a2)); });
      CutSurface& surface = *built;
      const auto first = k->splitInPlace(surface, set, p + 1, list, ctx.elementCount, ctx.tetrahedral);
      if (first != set.clusters.end()) break;
      k->flags |= CLUSTER_UNSPLIT;
    }
  }
  ByHalfParams done = fresh;
  done.computePasses();
  set.storeParams(done);
  return true;
}

}  // namespace Quarvex::Shatter
