/*
 * Keeps a lattice cell's state bits, faces and box, and its side of a two-way link with the
 * clusters that list it. The cell stores a cluster at slot mask - 1 and mirrors the mask in
 * clusterMask_, so the two must change together. Moving, removing and destroying also tell the
 * cluster, whereas setting a cluster or copying a cell leaves the cluster's own list alone.
 */
#include "lattice/shatter_element.h"

namespace Quarvex::Shatter {

ShatterElement::ShatterElement(int id) : id_(id) {
  faces_.max_load_factor(1.0f);
  faces_.rehash(8);
}

ShatterElement::ShatterElement(const ShatterElement& o)
    : id_(o.id_),
      flags_(o.flags_),
      faces_(o.faces_),
      clusters_(o.clusters_),
      clusterMask_(o.clusterMask_),
      group_(o.group_),
      box_(o.box_) {}

ShatterElement::ShatterElement(ShatterElement&& o) noexcept
    : id_(o.id_),
      flags_(o.flags_),
      faces_(std::move(o.faces_)),
      clusters_(o.clusters_),
      clusterMask_(o.clusterMask_),
      group_(o.group_),
      box_(o.box_) {
  for (ElementGroup* c : clusters_) {
    if (c != nullptr) c->replaceElement(&o, this);
  }
  // The source must forget its clusters after they have been redirected, or its destructor would
  // call them again.
  o.clusters_.fill(nullptr);
  o.clusterMask_ = 0;
}

ShatterElement& ShatterElement::operator=(const ShatterElement& o) {
  if (this == &o) return *this;
  id_ = o.id_;
  flags_ = o.flags_;
  faces_ = o.faces_;
  clusters_ = o.clusters_;
  clusterMask_ = o.clusterMask_;
  group_ = o.group_;
  box_ = o.box_;
  return *this;
}

ShatterElement::~ShatterElement() { detachFromClusters(); }

void ShatterElement::detachFromClusters() noexcept {
  for (ElementGroup*& c : clusters_) {
    if (c != nullptr) c->forgetElement(this);
    c = nullptr;
  }
  clusterMask_ = 0;
}

// Measures the box and not the cell's own shape: a box of 2 x 3 x 4 gives 24 whatever the cell
// looks like.
float ShatterElement::getVolume() const {
  return (box_.max().x - box_.min().x) * (box_.max().y - box_.min().y) *
         (box_.max().z - box_.min().z);
}

bool ShatterElement::isInCluster(const ElementGroup* x) const {
  return x != nullptr && clusters_[x->getMask() - 1] == x;
}

void ShatterElement::setCut(bool cut) {
  if (cut) {
    flags_ = (flags_ & ~kElementEmpty) | kElementCut;
  } else {
    // Clears the cut and damaged bits but keeps the empty bit: 0x68000000 becomes 0x40000000.
    flags_ &= kElementKeptBits;
  }
}

// x must not be null and its mask must lie in 1 to 255, as it is used unchecked as an index.
void ShatterElement::setCluster(ElementGroup* x) {
  const int m = x->getMask();
  clusters_[m - 1] = x;
  clusterMask_ |= m;
}

void ShatterElement::removeCluster(const ElementGroup* x) {
  const int m = x->getMask();
  if (clusters_[m - 1] == x) {
    clusters_[m - 1] = nullptr;
    clusterMask_ &= ~m;
    // The cluster no longer lists an element that does not name it.
    const_cast<ElementGroup*>(x)->forgetElement(this);
  }
}

void ShatterElement::clearCluster(int mask) {
  if (ElementGroup* c = clusters_[mask - 1]) c->forgetElement(this);
  clusters_[mask - 1] = nullptr;
  clusterMask_ &= ~mask;
}

// Drops the cell's side without telling the clusters, unlike clearCluster, so the destructor then
// has nobody left to notify.
void ShatterElement::clearClusters() {
  clusters_.fill(nullptr);
  clusterMask_ = 0;
}

void ShatterElement::calcBox(const QVMesh& m) {
  if (isEmpty()) return;
  calcBoxFromFaces(m);
}

}  // namespace Quarvex::Shatter
