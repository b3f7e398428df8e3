// What the clustering methods share: the progress texts, the damage rule and
// the split of the parent clusters by the clusters gizmo.
#include <array>
#include <cwchar>

#include "cluster/cluster_methods.h"
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

namespace {

// A group of 7 elements is merged away when it has a neighbour, while a group of 8 stays.
constexpr int kSmallGroup = 8;  // gizmo groups below this join a neighbour

// The faces of the box count as inside: a coordinate of exactly 0.5 passes.
bool inUnitBox(const Point3& p) {
  for (int a = 0; a < 3; ++a)
    if (p[a] < -0.5f || p[a] > 0.5f) return false;
  return true;
}

// Testing the corners is enough: the gizmo's unit box is convex, so when all eight mapped corners
// lie in it, the whole box does. The bits of c pick max or min per axis, so c = 5 takes max x, min
// y and max z.
bool boxInsideGizmo(const QVBBox& b, const QVMatrix4& gizmoInverse) {
  for (int c = 0; c < 8; ++c) {
    const Point3 corner(c & 1 ? b.max().x : b.min().x, c & 2 ? b.max().y : b.min().y, c & 4 ? b.max().z : b.min().z);
    if (!inUnitBox(gizmoInverse.transformPoint(corner))) return false;
  }
  return true;
}

Cluster* clusterIn(const ShatterElement& e, int mask) { return static_cast<Cluster*>(e.getCluster(mask)); }

// Splits parent into connected groups of elements on one side of the gizmo's
// boundary, then lets the small groups join a neighbouring cluster.
void splitAtGizmo(ClusterSet& set, const Cluster& parent, const QVMatrix4& gizmoInverse) {
  const int mask = set.mask;
  const auto inside = [&](const ShatterElement& e) { return inUnitBox(gizmoInverse.transformPoint(e.getCenter())); };
  const std::size_t before = set.clusters.size();
  for (ShatterElement* start : parent.elements) {
    // An earlier flood has already taken this element into a group, so each group starts from an
    // element that is still free.
    if (start->hasCluster(mask)) continue;
    const bool in = inside(*start);
    Cluster* c = set.addCluster(nullptr);
    c->flags = (in ? 0u : CLUSTER_OUTSIDE_GIZMO) | (parent.flags & CLUSTER_DAMAGED);
    // A group can't outgrow its parent, so this one reservation covers every element the flood
    // appends.
    c->elements.reserve(parent.elements.size());
    c->addElement(start);
    // The list serves as the queue of the flood fill: addElement appends to it while the loop
    // walks it, so the size is read again on each pass and elements are reached by index.
    for (std::size_t i = 0; i < c->elements.size(); ++i) {
      const ShatterElement* e = c->elements[i];
      for (int k = 0; k < e->getNumNeighbours(); ++k) {
        ShatterElement* nb = e->getNeighbour(k);
        if (nb && !nb->hasCluster(mask) && nb->isInCluster(&parent) && inside(*nb) == in) c->addElement(nb);
      }
    }
  }
  // Starts at the first group this call appended, so clusters made from earlier parents are never
  // merged away here, though they can take in a small group.
  auto it = std::next(set.clusters.begin(), static_cast<std::ptrdiff_t>(before));
  while (it != set.clusters.end()) {
    if (it->size() >= kSmallGroup) {
      ++it;
      continue;
    }
    Cluster* into = nullptr;
    for (const ShatterElement* e : it->elements) {
      // The first neighbour found in another cluster of the set wins. Its side of the gizmo isn't
      // compared, so a small inside group may join an outside cluster.
      for (int k = 0; k < e->getNumNeighbours() && !into; ++k) {
        const ShatterElement* nb = e->getNeighbour(k);
        Cluster* other = nb ? clusterIn(*nb, mask) : nullptr;
        if (other && other != &*it) into = other;
      }
      if (into) break;
    }
    // A small group that touches no other cluster stays a cluster of its own.
    if (!into) {
      ++it;
      continue;
    }
    it->mergeInto(*into);
    it = set.clusters.erase(it);
  }
}

}  // namespace

void MethodContext::progress(int percent, bool stoppable) const {
  if (!prompt) return;
  wchar_t text[256];
  std::swprintf(text, 256, stoppable ? L"Clustering process...%d%% [Hold Esc to cancel the process]"
                                     : L"Clustering process...%d%%",
                percent);
  prompt(text);
}

Cluster& copyUnchanged(ClusterSet& set, const Cluster& parent) {
  Cluster* c = set.addCluster(nullptr);
  c->assignElements(parent);
  return *c;
}

bool damageRuleTakes(ClusterSet& set, const Cluster& parent, const MethodContext& ctx) {
  if (!set.hasBits(static_cast<int>(CLUSTER_SET_DAMAGE)) || parent.hasFlags(CLUSTER_DAMAGED) == ctx.useDamage)
    return false;
  if (ctx.useDamage) copyUnchanged(set, parent);
  return true;
}

// Reads the damage flag directly, whether or not the chain holds the damage set, unlike
// damageRuleTakes. With useDamage off, damaged parents are left out; with it on, intact ones are
// copied and only damaged ones can be split.
void presplitByGizmo(ClusterSet& set, const QVMatrix4& gizmoInverse, const MethodContext& ctx) {
  const ClusterSet& parents = *set.parent;
  const bool afterMap = parents.hasBits(static_cast<int>(CLUSTER_SET_TEXTURE_MAP));
  for (const Cluster& p : parents.clusters) {
    const bool damaged = p.hasFlags(CLUSTER_DAMAGED);
    if (!ctx.useDamage && damaged) continue;
    // Parents that come from a chain with the texture map are copied whole, wherever the gizmo
    // lies.
    if ((ctx.useDamage && !damaged) || afterMap || boxInsideGizmo(p.box, gizmoInverse)) {
      copyUnchanged(set, p);
      continue;
    }
    splitAtGizmo(set, p, gizmoInverse);
  }
}

}  // namespace Quarvex::Shatter
