// The chain of clustering methods in the clustering stage's full run: each
// method that its settings switch on gets the set of its chain, rebuilt only
// when its record differs from the one the set was built with. Esc in a
// method resets and empties that set, drops its bit and reports the abort;
// the sets before it keep their clusters.
#include "QVExceptions.h"
#include "cluster/cluster_methods.h"
#include "engine/cluster_chain.h"
#include "engine/engine_messages.h"
#include "engine/progress.h"
#include "engine/cluster_stage.h"

namespace Quarvex::Shatter {

namespace {

QVMatrix4 inverseOf(QVMatrix4 m) {
  m.invert();
  return m;
}

template <class Params>
bool sameAsStored(const ClusterSet& set, const Params& fresh) {
  const auto* stored = dynamic_cast<const Params*>(set.params.get());
  return stored && stored->sameParams(fresh);
}

}  // namespace

void ClusterStage::runMethodChain(const InputState& input, Lattice& lattice, TimeValue t, const ClusterChainSettings& m,
                                  Cancellation& cancel, ScopedPrompt& prompt) {
  MethodContext ctx;
  ctx.elementCount = lattice.getNumElements();
  ctx.tetrahedral = lattice.type == LatticeType::Tetrahedral;
  ctx.useDamage = m.useDamage;
  ctx.prompt = [](const std::wstring& text) { replacePrompt(text); };
  ctx.escape = [&cancel] { return cancel.requested(); };

  const auto setFor = [this](unsigned bit) -> ClusterSet& {
    clusterBits |= static_cast<int>(bit);
    return *rootClusters.find(clusterBits, true);
  };
  const auto cancelled = [&](ClusterSet& set, unsigned bit) {
    set.resetParams();
    set.clear();
    clusterBits ^= static_cast<int>(bit);
    resetClusterIntervals();
    prompt.pop();
    displayTempPrompt(L"The Clustering process aborted", 2000);
    throw CancelClusteringException(Messages::kClusteringAborted);
  };
  // Builds the set of bit when fresh differs from its record; build answers
  // false on Esc.
  const auto run = [&](unsigned bit, const auto& fresh, const auto& build) {
    ClusterSet& set = setFor(bit);
    if (sameAsStored(set, fresh)) return;
    if (!build(set, fresh)) cancelled(set, bit);
  };

  // The fields the gizmo-bound methods share.
  const auto placed = [&m](ClusterParams& p, int count) {
    p.count = count;
    p.bias = m.bias;
    p.seed = m.seed;
    p.center = m.center;
    p.gizmo = m.clustersGizmo;
    p.useDamage = m.useDamage;
  };

  if (m.texture) {
    ByTxtMapParams p;
    p.useDamage = m.useDamage;
    p.map = m.map;
    p.threshold = m.threshold;
    p.tile = m.tile;
    p.blackAsDebris = m.blackAsDebris;
    p.mapGizmo = m.mapGizmo;
    p.gizmo = m.clustersGizmo;
    TextureSampling sampling;
    sampling.t = t;
    sampling.mapInverse = inverseOf(m.mapGizmo);
    sampling.inputBox = input.inputMesh.box;
    run(CLUSTER_SET_TEXTURE_MAP, p,
        [&](ClusterSet& s, const ByTxtMapParams& f) { return clusterByTextureMap(s, f, sampling, ctx); });
  }
  if (m.radialCount >= 1) {
    ByRadialParams p;
    placed(p, m.radialCount);
    p.strength = clampClusterStrength(m.strength);
    p.noiseScale = m.noiseScale;
    p.chaos = m.chaos;
    p.centerGizmo = m.centerGizmo;
    run(CLUSTER_SET_RADIAL, p, [&](ClusterSet& s, const ByRadialParams& f) { return clusterRadial(s, f, ctx); });
  }
  if (m.halfCount >= 1) {
    ByHalfParams p;
    placed(p, m.halfCount);
    p.chaos = m.chaos;
    p.variation = m.variation;
    p.strength = clampClusterStrength(m.strength);
    p.noiseScale = m.noiseScale;
    p.computePasses();
    run(CLUSTER_SET_HALF, p, [&](ClusterSet& s, const ByHalfParams& f) { return clusterByHalves(s, f, ctx); });
  }
  if (m.pcloudCount >= 1) {
    ByPCloudParams p;
    placed(p, m.pcloudCount);
    p.gizmoInverse = inverseOf(m.clustersGizmo);
    run(CLUSTER_SET_POINT_CLOUD, p,
        [&](ClusterSet& s, const ByPCloudParams& f) { return clusterByPointCloud(s, f, ctx); });
  }
  const bool earlierMethod = clusterBits > 3;
  const bool damageChain = m.useDamage && (clusterBits & static_cast<int>(CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE)) != 0;
  if ((m.amount >= 1 || m.layers >= 1) && (earlierMethod || damageChain)) {
    ByDebrisParams p;
    p.layerCount = m.layers + 1;
    p.amountPercent = m.amount;
    run(CLUSTER_SET_DEBRIS, p, [&](ClusterSet& s, const ByDebrisParams& f) {
      clusterDebrisLayers(s, f, ctx);
      return true;
    });
  }
  if (m.crumbMax >= 2 && debrisIn(static_cast<unsigned>(clusterBits), m.blackAsDebris)) {
    const ByCrumbParams p(m.seed, m.crumbMin, m.crumbMax);
    run(CLUSTER_SET_CRUMB, p, [&](ClusterSet& s, const ByCrumbParams& f) {
      clusterCrumbs(s, f, ctx);
      return true;
    });
  }
}

}  // namespace Quarvex::Shatter
