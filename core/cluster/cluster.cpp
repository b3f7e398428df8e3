/*
 * Moves lattice elements between clusters and keeps the tree of sets those clusters live in. A
 * change of membership touches two places, the cluster's element list and the cluster the element
 * names for the set's mask. A set finds its descendants by method bits, hands out clusters at
 * stable addresses and can even out their borders. Copying a whole tree is the exception: its new
 * clusters list elements that do not name them yet.
 */
#include "cluster/cluster.h"

#include <algorithm>

#include "lattice/shatter_element.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

namespace {

// The cluster an element names for mask: only clusters register with elements.
Cluster* clusterOf(const ShatterElement& e, int mask) { return static_cast<Cluster*>(e.getCluster(mask)); }

}  // namespace

Cluster::Cluster(ClusterSet* o, Cluster* p) : owner(o), parent(p) {}

// The elements end up naming the copy, while o still lists them. detached_ starts empty, because
// its elements were registered with o.
Cluster::Cluster(const Cluster& o)
    : owner(o.owner),
      parent(o.parent),
      elements(o.elements),
      box(o.box),
      flags(o.flags),
      splitPass(o.splitPass),
      color(o.color) {
  for (ShatterElement* e : elements) e->setCluster(this);
}

Cluster::~Cluster() { unregisterAll(); }

void Cluster::unregisterAll() noexcept {
  // Taken out first: removeCluster makes the cluster forget the element.
  std::vector<ShatterElement*> listed;
  listed.swap(elements);
  std::vector<ShatterElement*> detached;
  detached.swap(detached_);
  for (ShatterElement* e : listed) e->removeCluster(this);
  for (ShatterElement* e : detached) e->removeCluster(this);
}

int Cluster::getMask() const { return owner->mask; }

void Cluster::addElement(ShatterElement* e) {
  elements.push_back(e);
  e->setCluster(this);
  box.merge(e->getBox());
  // Now that e is listed again it is released through elements, so the detached entry is no longer
  // needed.
  std::erase(detached_, e);
}

bool Cluster::removeElement(ShatterElement* e) {
  const auto it = std::find(elements.begin(), elements.end(), e);
  if (it == elements.end()) return false;
  elements.erase(it);
  // Only an element that still names this cluster and is no longer listed goes to detached_, so
  // that the destructor can release it. With elements {a, a}, the first removal detaches nothing
  // and the second detaches a.
  if (e->getCluster(getMask()) == this &&
      std::find(elements.begin(), elements.end(), e) == elements.end())
    detached_.push_back(e);
  return true;
}

void Cluster::forgetElement(const ShatterElement* e) noexcept {
  std::erase(elements, e);
  std::erase(detached_, e);
}

void Cluster::replaceElement(const ShatterElement* from, ShatterElement* to) noexcept {
  std::replace(elements.begin(), elements.end(), const_cast<ShatterElement*>(from), to);
  std::replace(detached_.begin(), detached_.end(), const_cast<ShatterElement*>(from), to);
}

void Cluster::clearElements() {
  unregisterAll();
  elements.clear();
}

void Cluster::updateBox() {
  box.reset();
  for (ShatterElement* e : elements) box.merge(e->getBox());
}

// target must be another cluster, since its list grows during the loop. This cluster keeps its own
// list and box, although its elements now name target.
void Cluster::mergeInto(Cluster& target) {
  for (ShatterElement* e : elements) {
    e->setCluster(&target);
    target.elements.push_back(e);
  }
  // The grown target may be cuttable where the smaller one was not, so halving can try it again.
  target.flags &= ~CLUSTER_UNSPLIT;
  target.box.merge(box);
}

void Cluster::assign(const Cluster& o) {
  if (this == &o) return;
  const std::vector<ShatterElement*> incoming = o.elements;
  // getMask reads owner, so the old elements are released before owner changes. parent and
  // splitPass keep their values.
  unregisterAll();
  owner = o.owner;
  box = o.box;
  flags = o.flags;
  color = o.color;
  elements = incoming;
  for (ShatterElement* e : elements) e->setCluster(this);
}

// Unlike assign, leaves owner and color alone, so the cluster stays in its own set.
void Cluster::assignElements(const Cluster& o) {
  if (this == &o) return;
  const std::vector<ShatterElement*> incoming = o.elements;
  unregisterAll();
  box = o.box;
  flags = o.flags;
  elements = incoming;
  for (ShatterElement* e : elements) e->setCluster(this);
}

void Cluster::markFaces(boost::dynamic_bitset<>& faces) const {
  for (ShatterElement* e : elements) {
    for (const auto& [side, face] : e->faces()) {
      if (face >= 0 && static_cast<std::size_t>(face) < faces.size()) faces.set(face);
    }
  }
}

// A face is inner when it belongs to a side whose neighbour is also in this cluster. faces needs a
// bit for each face of mesh, and verts one for each vertex those faces use.
void Cluster::markInnerFaces(const QVMesh& mesh, boost::dynamic_bitset<>& faces,
                             boost::dynamic_bitset<>& verts) const {
  for (ShatterElement* e : elements) {
    const int n = e->getNumNeighbours();
    for (int i = 0; i < n; ++i) {
      ShatterElement* nb = e->getNeighbour(i);
      if (nb == nullptr || !nb->isInCluster(this)) continue;
      const auto range = static_cast<const ShatterElement*>(e)->getFacesOfSide(i);
      for (auto it = range.first; it != range.second; ++it) {
        const int f = it->second;
        if (f < 0 || f >= mesh.getNumFaces()) continue;
        faces.set(f);
        for (int c = 0; c < 3; ++c) verts.set(mesh.getFace(f)->v[c]);
      }
    }
  }
}

// ---------------------------------------------------------------------------

ClusterSet::ClusterSet() = default;

ClusterSet::ClusterSet(int b, int m, ClusterSet* p)
    : bit(static_cast<std::uint32_t>(b)), mask(m), params(makeClusterParams(b)), parent(p) {}

ClusterSet::~ClusterSet() {
  params.reset();
  clusters.clear();
  children.clear();
}

// Follows the lowest method bit in flags above this set's own, one tree level per bit. Without
// create, the deepest existing set on the path is returned. A created child is returned at once,
// so a call adds at most one level: from a childless root (bit 1, mask 1), flags 41 = 1 + 8 + 32
// first gives the set of mask 9, and a second call gives mask 41.
ClusterSet* ClusterSet::find(int flags, bool create) {
  unsigned b = 0;
  for (unsigned candidate = bit << 1; candidate != 0 && candidate <= 128; candidate <<= 1) {
    if (candidate > bit && (static_cast<unsigned>(flags) & candidate) != 0) {
      b = candidate;
      break;
    }
  }
  if (bit >= 128 || b == 0) return this;
  const auto it = children.find(static_cast<int>(b));
  if (it != children.end()) return it->second.find(flags, create);
  if (!create) return this;
  auto [pos, inserted] = children.try_emplace(static_cast<int>(b), static_cast<int>(b),
                                              static_cast<int>(b) | mask, this);
  return &pos->second;
}

Cluster* ClusterSet::addCluster(Cluster* parentCluster) {
  // A std::list keeps the returned pointer valid while further clusters are added.
  clusters.emplace_back(this, parentCluster);
  return &clusters.back();
}

void ClusterSet::clear() {
  children.clear();
  clearClusters();
}

void ClusterSet::clearChildren() { children.clear(); }

void ClusterSet::clearClusters() { clusters.clear(); }

void ClusterSet::clearElements() {
  forEachSet([](ClusterSet& s) {
    for (Cluster& c : s.clusters) c.clearElements();
  });
}

void ClusterSet::resetParams() {
  if (params) params->reset();
}

void ClusterSet::storeParams(const ClusterParams& p) {
  if (params) params->copyFrom(p);
}

void ClusterSet::smoothBorders(int passes) { smoothClusterBorders(clusters, mask, passes); }

void smoothClusterBorders(std::list<Cluster>& clusters, int mask, int passes) {
  for (int pass = 0; pass < passes; ++pass) {
    for (Cluster& x : clusters) {
      if (x.size() < 4) continue;
      bool lost = false;
      std::size_t idx = 0;
      while (idx < x.elements.size()) {
        ShatterElement* e = x.elements[idx];
        const int nn = e->getNumNeighbours();
        int n = 0;
        bool border = false;
        Cluster* y = nullptr;
        for (int i = 0; i < nn; ++i) {
          ShatterElement* nb = e->getNeighbour(i);
          Cluster* nc = nb == nullptr ? nullptr : clusterOf(*nb, mask);
          if (nc == nullptr) {
            if (border) break;
            border = true;
          } else if (nc == &x) {
            continue;
          } else if (y == nullptr) {
            y = nc;
            n = 1;
          } else if (nc == y) {
            ++n;
          } else {
            break;
          }
        }
        // e moves when at least three neighbours are in y, or two are and a side is open.
        // Neighbours y, y, y, x move it, as do y, y, none, x; y, y, x, x leave it. A break above
        // keeps the counts reached so far.
        if (y != nullptr && (n > 2 || (border && n > 1))) {
          y->addElement(e);
          // addElement has already made e name y, so a plain erase is enough. idx stays, because
          // the next element slides into its place.
          x.elements.erase(x.elements.begin() + static_cast<std::ptrdiff_t>(idx));
          lost = true;
          // A cluster of 5 stops at 4 and one of 4 stops at 3, so smoothing cannot empty a
          // cluster.
          if (x.elements.size() <= 4) break;
        } else {
          ++idx;
        }
      }
      // Merging can only enlarge a box, so the loss of elements needs a full recount.
      if (lost) x.updateBox();
    }
  }
}

void ClusterSet::copyFrom(const ClusterSet& o) {
  mask = o.mask;
  bit = o.bit;
  params.reset();
  if (o.params) {
    params = makeClusterParams(o.bit);
    if (params) params->copyFrom(*o.params);
  }
  // Parallel lists: copies[i] is the copy of sources[i], which lets pointers into o be translated.
  std::vector<const Cluster*> sources;
  std::vector<Cluster*> copies;
  for (const Cluster& src : o.clusters) {
    Cluster& c = clusters.emplace_back(this, nullptr);
    c.elements = src.elements;  // not registered: the owner re-binds them
    c.box = src.box;
    c.flags = src.flags;
    c.splitPass = src.splitPass;
    c.color = src.color;
    sources.push_back(&src);
    copies.push_back(&c);
  }
  if (params && o.params)
    copyMethodState(*o.params, *params, [&](const Cluster* c) -> Cluster* {
      const auto it = std::find(sources.begin(), sources.end(), c);
      return it == sources.end() ? nullptr : copies[static_cast<std::size_t>(it - sources.begin())];
    });
  // Parents are linked once all copies exist, whatever their order in the list. A parent outside
  // o's own clusters leaves the copy's parent null.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (sources[i]->parent == nullptr) continue;
    const auto it = std::find(sources.begin(), sources.end(), sources[i]->parent);
    if (it != sources.end()) copies[i]->parent = copies[static_cast<std::size_t>(it - sources.begin())];
  }
  // With the same keys in both maps, the two iterators below advance in step; this relies on
  // children being empty at the start.
  for (const auto& [key, child] : o.children) children.try_emplace(key);
  auto mine = children.begin();
  for (auto theirs = o.children.begin(); theirs != o.children.end(); ++theirs, ++mine) {
    mine->second.parent = this;
    mine->second.copyFrom(theirs->second);
  }
}

}  // namespace Quarvex::Shatter
