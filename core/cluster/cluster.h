// Clusters and the tree of cluster sets. A cluster groups lattice elements that
// later stages treat as one piece; a set holds the clusters one method made and
// sits in the tree at the chain of methods that produced it, written as a mask
// (the OR of the method bits on its path).
//
// Membership is kept on both sides: a cluster lists its elements and every
// element names its cluster per set mask (as the lattice's ElementGroup, so
// the lattice never includes this layer). Destroying either side unregisters it
// from the other, so no cluster or element is left pointing at freed memory.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "cluster/cluster_params.h"
#include "lattice/element_group.h"
#include "math/qvbbox.h"
#include "math/qvquat.h"

namespace Quarvex {
class QVMesh;
}

namespace Quarvex::Shatter {

class ClusterSet;
class CutSurface;
class ShatterElement;

// Method bits.
inline constexpr unsigned CLUSTER_SET_ROOT = 1;
inline constexpr unsigned CLUSTER_SET_DAMAGE = 2;
inline constexpr unsigned CLUSTER_SET_TEXTURE_MAP = 4;
inline constexpr unsigned CLUSTER_SET_RADIAL = 8;
inline constexpr unsigned CLUSTER_SET_HALF = 16;
inline constexpr unsigned CLUSTER_SET_POINT_CLOUD = 32;
inline constexpr unsigned CLUSTER_SET_DEBRIS = 64;
inline constexpr unsigned CLUSTER_SET_CRUMB = 128;

// Cluster flags.
inline constexpr std::uint32_t CLUSTER_UNSPLIT = 0x00800000u;
inline constexpr std::uint32_t CLUSTER_CRUMB_GROWN = 0x01000000u;
inline constexpr std::uint32_t CLUSTER_UNDECIDED = 0x02000000u;
inline constexpr std::uint32_t CLUSTER_OUTSIDE_GIZMO = 0x04000000u;
inline constexpr std::uint32_t CLUSTER_DEBRIS = 0x08000000u;
inline constexpr std::uint32_t CLUSTER_DAMAGED = 0x10000000u;
inline constexpr std::uint32_t CLUSTER_TINY_DEBRIS = 0x20000000u;
inline constexpr std::uint32_t CLUSTER_ABSORBED = 0x40000000u;

// The side of a cutting surface not yet found for an element (the sides
// found are 1, -1 and 0 for neither).
inline constexpr signed char kUnknownSide = 2;

class Cluster : public ElementGroup {
public:
  explicit Cluster(ClusterSet* owner = nullptr, Cluster* parent = nullptr);
  // Copies every field and registers the copy with each of its elements.
  Cluster(const Cluster& o);
  Cluster& operator=(const Cluster&) = delete;
  // Unregisters this cluster from every element that still names it.
  virtual ~Cluster();

  int getMask() const final;
  int size() const { return static_cast<int>(elements.size()); }
  bool hasFlags(std::uint32_t bits) const { return (flags & bits) != 0; }

  // Appends e, registers this cluster with e and merges e's box.
  void addElement(ShatterElement* e);
  // Erases the first occurrence of e; e keeps naming this cluster and the box
  // stays as it was.
  bool removeElement(ShatterElement* e);
  template <class It>
  void insertElements(It first, It last) {
    elements.insert(elements.begin(), first, last);
  }
  void extendBox(const QVBBox& b) { box.merge(b); }
  void updateBox();
  void mergeInto(Cluster& target);
  void assign(const Cluster& o);
  void assignElements(const Cluster& o);
  void markFaces(boost::dynamic_bitset<>& faces) const;
  void markInnerFaces(const QVMesh& mesh, boost::dynamic_bitset<>& faces,
                      boost::dynamic_bitset<>& verts) const;

  // Splits this cluster, a member of set, along surface (whose index is
  // built) into connected groups of elements on one side, appended to set.
  // Groups under 8 elements and undecided ones join a neighbouring group;
  // smooth evens the group borders. Returns the first new cluster, or the end
  // of set's list when nothing was split. This cluster's element list stays;
  // its members name the groups. Element ids must be below elementCount.
  // known, when given, holds the side of the surface found earlier for each
  // element id (kUnknownSide where none was). A cluster whose box lies on
  // one side of the surface (onOneSide) is never split; crossing says the
  // caller found it does not.
  std::list<Cluster>::iterator splitBySurface(CutSurface& surface, ClusterSet& set, int elementCount,
                                              bool smooth, const std::vector<signed char>* known = nullptr,
                                              bool crossing = false);
  bool onOneSide(const CutSurface& surface) const;
  // splitBySurface, after which this cluster takes the place of the last
  // group; the other groups go to created with splitPass = pass.
  std::list<Cluster>::iterator splitInPlace(CutSurface& surface, ClusterSet& set, int pass,
                                            std::vector<Cluster*>& created, int elementCount, bool smooth);

  // Membership bookkeeping used by the elements themselves.
  void forgetElement(const ShatterElement* e) noexcept final;
  void replaceElement(const ShatterElement* from, ShatterElement* to) noexcept final;
  // Unregisters this cluster from all members and empties the list.
  void clearElements();

  ClusterSet* owner;
  Cluster* parent;
  std::vector<ShatterElement*> elements;
  QVBBox box;
  std::uint32_t flags = 0;
  std::int32_t splitPass = 0;
  QVColor color{0.0f, 0.0f, 0.0f, 1.0f};

private:
  void unregisterAll() noexcept;

  // Elements taken out by removeElement that still name this cluster; they
  // are unregistered with the rest when the cluster goes.
  std::vector<ShatterElement*> detached_;
};

class ClusterSet {
public:
  ClusterSet();
  ClusterSet(int bit, int mask, ClusterSet* parent);
  ClusterSet(const ClusterSet&) = delete;
  ClusterSet& operator=(const ClusterSet&) = delete;
  ~ClusterSet();

  ClusterSet* find(int flags, bool create);
  Cluster* addCluster(Cluster* parent);
  void clear();
  void clearChildren();
  void clearClusters();
  // Empties the element list of every cluster of this set and its descendants,
  // and unregisters those clusters from their elements.
  void clearElements();
  bool hasBits(int bits) const { return (mask & bits) != 0; }
  void resetParams();
  void storeParams(const ClusterParams& p);
  void smoothBorders(int passes);
  // Deep copy of o into this freshly default-constructed set; the copied
  // clusters still point at o's elements until the owner re-binds them.
  void copyFrom(const ClusterSet& o);

  // Calls f on this set and every descendant, breadth first (children in key order).
  template <class F>
  void forEachSet(F&& f);

  std::uint32_t bit = 129;
  std::int32_t mask = 0;
  std::unique_ptr<ClusterParams> params;
  ClusterSet* parent = nullptr;
  std::map<int, ClusterSet> children;
  std::list<Cluster> clusters;
};

// The border smoothing of ClusterSet::smoothBorders over any list of clusters
// of the set of mask.
void smoothClusterBorders(std::list<Cluster>& clusters, int mask, int passes);

template <class F>
void ClusterSet::forEachSet(F&& f) {
  std::vector<ClusterSet*> queue{this};
  for (std::size_t i = 0; i < queue.size(); ++i) {
    f(*queue[i]);
    for (auto& [key, child] : queue[i]->children) queue.push_back(&child);
  }
}

}  // namespace Quarvex::Shatter
