// Debris layers: whole layers of border elements, plus a share of one more,
// are peeled off every cluster and become one-element debris clusters. The
// layers are cached per cluster, so a change of the settings alone only
// moves elements between their cluster and its debris.
#include <algorithm>

#include "cluster/cluster_methods.h"
#include "cluster/cluster_order.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

// Elements of layer k (1-based) of size s that the settings turn into debris.
int usedOf(int k, int s, int layers, int amount) {
  if (k < layers) return s;
  if (k == layers) return s * amount / 100;
  return 0;
}

using Layers = std::vector<std::vector<ShatterElement*>>;

// The next layer of c: its elements that touch another cluster of the set.
std::vector<ShatterElement*> borderOf(const Cluster& c, int mask) {
  std::vector<ShatterElement*> layer;
  for (ShatterElement* e : c.elements) {
    for (int n = 0; n < e->getNumNeighbours(); ++n) {
      const ShatterElement* nb = e->getNeighbour(n);
      if (nb && nb->hasCluster(mask) && !nb->isInCluster(&c)) {
        layer.push_back(e);
        break;
      }
    }
  }
  sortElementsByNeighbours(layer, ElementNeighbourCount(&c));
  return layer;
}

// Gives c back the debris of its elements past the new share of a layer.
void shrink(ClusterSet& set, Cluster& c, const Layers& layers, ByDebrisParams& stored, const ByDebrisParams& fresh) {
  for (int i = 1; i <= stored.layerCount && i <= static_cast<int>(layers.size()); ++i) {
    const int s = static_cast<int>(layers[static_cast<std::size_t>(i - 1)].size());
    const int now = usedOf(i, s, fresh.layerCount, fresh.amountPercent);
    if (now >= usedOf(i, s, stored.layerCount, stored.amountPercent)) continue;
    const ShatterElement* first = layers[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(now)];
    auto it = std::find_if(set.clusters.begin(), set.clusters.end(), [&](const Cluster& d) {
      return d.size() == 1 && d.elements.front() == first;
    });
    while (it != set.clusters.end()) {
      if (it->parent != &c) {
        ++it;
        continue;
      }
      for (ShatterElement* e : it->elements) c.addElement(e);
      it = set.clusters.erase(it);
      --stored.debrisCount;
    }
    return;
  }
}

void grow(ClusterSet& set, Cluster& c, Layers& layers, ByDebrisParams& stored, const ByDebrisParams& fresh) {
  for (int i = 1; i <= fresh.layerCount; ++i) {
    if (static_cast<int>(layers.size()) < i) {
      layers.emplace_back();
      if (!c.elements.empty()) layers.back() = borderOf(c, set.mask);
    }
    const std::vector<ShatterElement*>& layer = layers[static_cast<std::size_t>(i - 1)];
    const int s = static_cast<int>(layer.size());
    const int now = usedOf(i, s, fresh.layerCount, fresh.amountPercent);
    const int before = usedOf(i, s, stored.layerCount, stored.amountPercent);
    for (int j = before; j < now; ++j) {
      ShatterElement* e = layer[static_cast<std::size_t>(j)];
      c.removeElement(e);
      Cluster* d = set.addCluster(&c);
      d->flags |= CLUSTER_DEBRIS;
      d->addElement(e);
    }
    if (now > before) stored.debrisCount += now - before;
  }
}

}  // namespace

void clusterDebrisLayers(ClusterSet& set, const ByDebrisParams& fresh, const MethodContext& ctx) {
  auto* stored = dynamic_cast<ByDebrisParams*>(set.params.get());
  if (!stored) return;
  set.clearChildren();
  if (set.clusters.empty()) {
    // A set emptied since the last run keeps nothing of it: no cache, no debris.
    stored->layersByCluster.clear();
    stored->debrisCount = stored->layerCount = stored->amountPercent = 0;
    for (const Cluster& p : set.parent->clusters) copyUnchanged(set, p).flags &= ~CLUSTER_DAMAGED;
  }
  const bool shrinking = fresh.layerCount < stored->layerCount ||
                         (fresh.layerCount == stored->layerCount && fresh.amountPercent < stored->amountPercent);
  const int m = static_cast<int>(set.parent->clusters.size());
  int k = 0;
  for (auto it = set.clusters.begin(); it != set.clusters.end(); ++it, ++k) {
    ctx.progress(m > 0 ? 100 * k / m : 0, false);
    if (it->parent) break;  // from here on the debris that earlier runs appended
    if (it->hasFlags(CLUSTER_DEBRIS)) continue;
    Layers& layers = stored->layersByCluster[&*it];
    if (shrinking)
      shrink(set, *it, layers, *stored, fresh);
    else
      grow(set, *it, layers, *stored, fresh);
  }
  set.storeParams(fresh);
}

}  // namespace Quarvex::Shatter
