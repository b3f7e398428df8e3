/*
 * Compares, copies and resets the settings of each clustering method, and creates the record for a
 * method bit. Comparison looks at settings only; results such as debris counts, seed points and
 * cached layers stay out of it. What copyFrom leaves behind, copyMethodState carries over when a
 * whole cluster tree is copied, so a new result field needs a place in one of the two.
 */
#include "cluster/cluster_params.h"

#include <cmath>

namespace Quarvex::Shatter {

ClusterParams::~ClusterParams() = default;

// The centre keeps its value; the other base fields return to their initial ones.
void ClusterParams::reset() {
  count = 0;
  bias = -2.0f;
  seed = -1;
  useDamage = false;
  gizmo = QVMatrix4(true);
}

// The reference cast throws std::bad_cast for a record of another kind, before any field has
// changed; the other copyFrom overrides do the same. debrisCount is left as it was.
void ByTxtMapParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByTxtMapParams&>(other);
  useDamage = o.useDamage;
  map = o.map;
  threshold = o.threshold;
  blackAsDebris = o.blackAsDebris;
  tile = o.tile;
  mapGizmo = o.mapGizmo;
  gizmo = o.gizmo;
}

// Replaces the base reset without calling it, so the gizmos, useDamage and the other flags keep
// their values.
void ByTxtMapParams::reset() {
  threshold = -1.0f;
  map = TexmapHolder();
}

bool ByTxtMapParams::sameParams(const ByTxtMapParams& o) const {
  return useDamage == o.useDamage && blackAsDebris == o.blackAsDebris && tile == o.tile &&
         map.map == o.map.map && threshold == o.threshold && mapGizmo == o.mapGizmo &&
         gizmo == o.gizmo;
}

void ByRadialParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByRadialParams&>(other);
  count = o.count;
  seed = o.seed;
  chaos = o.chaos;
  useDamage = o.useDamage;
  centerGizmo = o.centerGizmo;
  strength = o.strength;
  noiseScale = o.noiseScale;
  gizmo = o.gizmo;
}

bool ByRadialParams::sameParams(const ByRadialParams& o) const {
  return count == o.count && chaos == o.chaos && seed == o.seed && useDamage == o.useDamage &&
         strength == o.strength && noiseScale == o.noiseScale && centerGizmo == o.centerGizmo &&
         gizmo == o.gizmo;
}

void ByHalfParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByHalfParams&>(other);
  *this = o;
}

// The centre matters only with a bias: at bias 0, moving it alone still counts as the same
// parameters. The two pass counts are not compared, being derived from fields that are.
bool ByHalfParams::sameParams(const ByHalfParams& o) const {
  return count == o.count && seed == o.seed && bias == o.bias && useDamage == o.useDamage &&
         chaos == o.chaos && variation == o.variation && strength == o.strength &&
         noiseScale == o.noiseScale && (center == o.center || bias == 0.0f) && gizmo == o.gizmo;
}

// Splits count into random passes and passes in sorted order, both rounded down. With count 10,
// variation 25 and bias -0.5, v is 2.5, giving 2 random passes, and half of the remaining 8 gives
// 4 ordered ones.
void ByHalfParams::computePasses() {
  float v = static_cast<float>(variation * count) / 100.0f;
  // A small variation still yields one random pass: count 10 with variation 5 gives 0.5, which
  // would otherwise truncate to 0.
  if (v > 0.0f && v < 1.0f) v = 1.0f;
  randomPasses = static_cast<int>(v);
  orderedPasses =
      static_cast<int>((1.0f - std::fabs(bias)) * static_cast<float>(count - randomPasses));
}

// The points stay untouched, so storing new settings doesn't discard the seeds.
void ByPCloudParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByPCloudParams&>(other);
  count = o.count;
  bias = o.bias;
  seed = o.seed;
  useDamage = o.useDamage;
  center = o.center;
  gizmo = o.gizmo;
  gizmoInverse = o.gizmoInverse;
}

bool ByPCloudParams::sameParams(const ByPCloudParams& o) const {
  return count == o.count && seed == o.seed && bias == o.bias && useDamage == o.useDamage &&
         (center == o.center || bias == 0.0f) && gizmo == o.gizmo;
}

// Leaves debrisCount and layersByCluster alone: clusterDebrisLayers updates both in the stored
// record itself, and the fresh record it stores at the end carries neither.
void ByDebrisParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByDebrisParams&>(other);
  amountPercent = o.amountPercent;
  layerCount = o.layerCount;
}

bool ByDebrisParams::sameParams(const ByDebrisParams& o) const {
  return layerCount == o.layerCount && amountPercent == o.amountPercent;
}

ByCrumbParams::ByCrumbParams(int s, int minSz, int maxSz) : minSize(minSz), maxSize(maxSz) {
  seed = s;
}

// debrisCount is copied here, unlike in the debris layers record, because clusterCrumbs counts
// into a separate record and then stores that one.
void ByCrumbParams::copyFrom(const ClusterParams& other) {
  const auto& o = dynamic_cast<const ByCrumbParams&>(other);
  seed = o.seed;
  minSize = o.minSize;
  maxSize = o.maxSize;
  debrisCount = o.debrisCount;
}

bool ByCrumbParams::differs(const ByCrumbParams& o) const {
  return minSize != o.minSize || maxSize != o.maxSize || seed != o.seed;
}

// Does nothing when the two records differ in kind. Radial, half and crumb records have no branch
// here.
void copyMethodState(const ClusterParams& from, ClusterParams& to, const std::function<Cluster*(const Cluster*)>& clusterOf) {
  if (const auto* f = dynamic_cast<const ByTxtMapParams*>(&from)) {
    if (auto* t = dynamic_cast<ByTxtMapParams*>(&to)) t->debrisCount = f->debrisCount;
  } else if (const auto* f = dynamic_cast<const ByPCloudParams*>(&from)) {
    if (auto* t = dynamic_cast<ByPCloudParams*>(&to)) t->points = f->points;
  } else if (const auto* f = dynamic_cast<const ByDebrisParams*>(&from)) {
    if (auto* t = dynamic_cast<ByDebrisParams*>(&to)) {
      t->debrisCount = f->debrisCount;
      t->layersByCluster.clear();
      // The cache is keyed by cluster address, so each key is translated to the copied cluster;
      // layers whose cluster has no copy are dropped.
      for (const auto& [cluster, layers] : f->layersByCluster)
        if (Cluster* mine = clusterOf(cluster)) t->layersByCluster.emplace(mine, layers);
    }
  }
}

// The whole value is matched, so a mask of two bits such as 12 also gives null.
std::unique_ptr<ClusterParams> makeClusterParams(unsigned bit) {
  switch (bit) {
    case 4: return std::make_unique<ByTxtMapParams>();
    case 8: return std::make_unique<ByRadialParams>();
    case 16: return std::make_unique<ByHalfParams>();
    case 32: return std::make_unique<ByPCloudParams>();
    case 64: return std::make_unique<ByDebrisParams>();
    case 128: return std::make_unique<ByCrumbParams>();
    default: return nullptr;
  }
}

}  // namespace Quarvex::Shatter
