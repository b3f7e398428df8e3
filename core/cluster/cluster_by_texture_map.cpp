// Clustering by texture map: every element is sampled at its centre; white
// elements (above the threshold) form connected regions within their parent
// cluster, black ones become one-element debris or join the regions around
// them, and black elements no region reaches form islands of their own.
#include "cluster/cluster_methods.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

Cluster* clusterIn(const ShatterElement& e, int mask) { return static_cast<Cluster*>(e.getCluster(mask)); }

class Classifier {
public:
  Classifier(const ByTxtMapParams& p, const TextureSampling& s) : params_(p), sampling_(s) {
    size_ = s.inputBox.max() - s.inputBox.min();
  }

  bool white(const ShatterElement& e) const {
    const Point3 p = sampling_.mapInverse.transformPoint(e.getCenter());
    Point3 uvw;
    // A flat input has no extent on an axis: every element sits at 0 there.
    for (int a = 0; a < 3; ++a) uvw[a] = size_[a] != 0.0f ? (p[a] - sampling_.inputBox.min()[a]) / size_[a] : 0.0f;
    if (!params_.tile && (uvw.x < 0.0f || uvw.y < 0.0f || uvw.x > 1.0f || uvw.y > 1.0f)) return true;
    return params_.map.evalMono(sampling_.t, uvw) > params_.threshold;
  }

private:
  const ByTxtMapParams& params_;
  const TextureSampling& sampling_;
  Point3 size_;
};

// Grows c over the unassigned neighbours in parent that accept says join.
template <class Accept>
void grow(Cluster& c, const Cluster& parent, int mask, Accept&& accept) {
  for (std::size_t i = 0; i < c.elements.size(); ++i) {
    const ShatterElement* e = c.elements[i];
    for (int k = 0; k < e->getNumNeighbours(); ++k) {
      ShatterElement* nb = e->getNeighbour(k);
      if (nb && !nb->hasCluster(mask) && nb->isInCluster(&parent) && accept(*nb)) c.addElement(nb);
    }
  }
}

bool skippedByDamage(const ClusterSet& set, const Cluster& parent, const MethodContext& ctx) {
  return set.hasBits(static_cast<int>(CLUSTER_SET_DAMAGE)) && parent.hasFlags(CLUSTER_DAMAGED) != ctx.useDamage;
}

}  // namespace

bool clusterByTextureMap(ClusterSet& set, const ByTxtMapParams& fresh, const TextureSampling& sampling,
                         const MethodContext& ctx) {
  set.clear();
  const ClusterSet& parents = *set.parent;
  const int mask = set.mask;
  const Classifier classify(fresh, sampling);
  const int m = static_cast<int>(parents.clusters.size());
  const int share = fresh.blackAsDebris ? m : 2 * m;
  int black = 0;
  bool pressed = ctx.pressed();

  // Pass 1: the white regions; black elements become debris or wait.
  int k = 0;
  for (const Cluster& p : parents.clusters) {
    ctx.progress(share > 0 ? 100 * k++ / share : 0, true);
    if (ctx.pressed()) {
      pressed = true;
      break;
    }
    if (damageRuleTakes(set, p, ctx)) continue;
    for (ShatterElement* e : p.elements) {
      if (e->hasCluster(mask)) continue;
      if (classify.white(*e)) {
        Cluster* c = set.addCluster(nullptr);
        c->addElement(e);
        grow(*c, p, mask, [&](const ShatterElement& nb) { return classify.white(nb); });
      } else {
        ++black;
        if (fresh.blackAsDebris) {
          Cluster* c = set.addCluster(nullptr);
          c->flags |= CLUSTER_DEBRIS;
          c->addElement(e);
        }
      }
    }
  }
  auto* stored = dynamic_cast<ByTxtMapParams*>(set.params.get());
  if (stored) stored->debrisCount = fresh.blackAsDebris ? black : 0;

  // A stop in the first pass ends the method: the set is dropped anyway.
  if (pressed) return false;
  if (!fresh.blackAsDebris) {
    // Pass 2: black elements join the regions they touch, sweep by sweep.
    while (black > 0) {
      bool joined = false;
      for (Cluster& c : set.clusters) {
        if (ctx.pressed()) {
          pressed = true;
          break;
        }
        const Cluster* p = c.elements.empty() ? nullptr : clusterIn(*c.elements.front(), parents.mask);
        if (!p || skippedByDamage(set, *p, ctx)) continue;
        const std::size_t had = c.elements.size();
        for (std::size_t i = 0; i < had; ++i) {
          const ShatterElement* e = c.elements[i];
          for (int n = 0; n < e->getNumNeighbours(); ++n) {
            ShatterElement* nb = e->getNeighbour(n);
            if (nb && !nb->hasCluster(mask) && nb->isInCluster(p)) {
              c.addElement(nb);
              --black;
              joined = true;
            }
          }
        }
      }
      if (!joined) break;
    }
    // Pass 3: what no region reached forms black islands.
    for (const Cluster& p : parents.clusters) {
      if (black <= 0) break;
      if (ctx.pressed()) return false;
      if (skippedByDamage(set, p, ctx)) continue;
      for (ShatterElement* e : p.elements) {
        if (e->hasCluster(mask)) continue;
        Cluster* c = set.addCluster(nullptr);
        c->addElement(e);
        grow(*c, p, mask, [](const ShatterElement&) { return true; });
        black -= c->size();
      }
    }
  }
  if (pressed) return false;
  if (ctx.tetrahedral) set.smoothBorders(2);
  set.storeParams(fresh);
  return true;
}

}  // namespace Quarvex::Shatter
