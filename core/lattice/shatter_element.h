// ShatterElement: one cell of the fracture lattice (a tetrahedron, a Voronoi
// cell or a brick). After fragmenting it owns, by side, the faces of the
// fragment mesh that lie in it, its box in mesh space, a state word and one
// non-owning pointer per cluster-set mask to the cluster that lists it, seen
// only as an ElementGroup: the lattice knows nothing of the cluster types.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "lattice/element_group.h"
#include "math/qvbbox.h"

namespace Quarvex {
class QVMesh;
}

namespace Quarvex::Shatter {

// State word bits.
inline constexpr std::uint32_t kElementEmpty = 0x40000000u;
inline constexpr std::uint32_t kElementCut = 0x20000000u;
inline constexpr std::uint32_t kElementDamaged = 0x08000000u;
inline constexpr std::uint32_t kElementKeptBits = 0xC0000000u;  // survive setEmpty and setCut(false)

inline constexpr int kClusterSlots = 255;  // masks 1 to 255

class ShatterElement {
public:
  using FaceMap = std::unordered_multimap<std::int32_t, std::int32_t>;
  using FaceRange = std::pair<FaceMap::iterator, FaceMap::iterator>;
  using ConstFaceRange = std::pair<FaceMap::const_iterator, FaceMap::const_iterator>;

  explicit ShatterElement(int id = -1);
  // Copies share the cluster pointers; nothing is registered with the clusters.
  ShatterElement(const ShatterElement& o);
  // A move takes the registration over: the clusters that list the source
  // list the new element instead, so relocating elements keeps clusters valid.
  ShatterElement(ShatterElement&& o) noexcept;
  ShatterElement& operator=(const ShatterElement& o);
  // Removes this element (and only this element) from the clusters that list it.
  virtual ~ShatterElement();

  virtual int getNumNeighbours() const = 0;
  virtual ShatterElement* getNeighbour(int i) const = 0;
  // Box of the vertices of the listed faces in m; an empty element keeps its box.
  virtual void calcBox(const QVMesh& m);

  virtual int getId() const { return id_; }
  virtual QVBBox& getBox() { return box_; }
  virtual bool hasFlags(int mask) const { return (flags_ & static_cast<std::uint32_t>(mask)) != 0; }
  virtual bool isEmpty() const { return (flags_ & kElementEmpty) != 0; }
  virtual bool isCut() const { return (flags_ & kElementCut) != 0; }
  virtual bool isInSets(int mask) const { return (clusterMask_ & mask) != 0; }
  virtual bool hasCluster(int mask) const { return clusters_[mask - 1] != nullptr; }
  virtual int getGroup() const { return group_; }
  virtual int getClusterMask() const { return clusterMask_; }
  virtual Point3 getCenter() const { return (box_.max() + box_.min()) * 0.5f; }
  virtual float getVolume() const;
  virtual int getNumFaces() const { return static_cast<int>(faces_.size()); }
  virtual ConstFaceRange getFacesOfSide(int side) const { return faces_.equal_range(side); }
  virtual FaceRange getFacesOfSide(int side) { return faces_.equal_range(side); }
  virtual FaceMap& getFaces() { return faces_; }
  virtual bool isInCluster(const ElementGroup* x) const;
  virtual ElementGroup* getCluster(int mask) const { return clusters_[mask - 1]; }
  virtual void setId(int id) { id_ = id; }
  virtual void setGroup(int g) { group_ = g; }
  virtual void addFlags(int mask) { flags_ |= static_cast<std::uint32_t>(mask); }
  virtual void setEmpty() { flags_ = (flags_ & kElementKeptBits) | kElementEmpty; }
  virtual void clearEmpty() { flags_ &= ~kElementEmpty; }
  virtual void setCut(bool cut);
  virtual void addFace(int side, int face) { faces_.emplace(side, face); }
  virtual void clearFaces() { faces_.clear(); }
  virtual void removeFlags(int mask) { flags_ &= ~static_cast<std::uint32_t>(mask); }
  virtual void clearFlags() { flags_ = 0; }
  virtual void setCluster(ElementGroup* x);
  virtual void removeCluster(const ElementGroup* x);
  virtual void clearCluster(int mask);
  virtual void clearClusters();

  const QVBBox& box() const { return box_; }
  const FaceMap& faces() const { return faces_; }
  std::uint32_t flags() const { return flags_; }

protected:
  // The base calcBox, for subclasses that override it.
  void calcBoxFromFaces(const QVMesh& m);

private:
  void detachFromClusters() noexcept;

  std::int32_t id_;
  std::uint32_t flags_ = 0;
  FaceMap faces_;
  std::array<ElementGroup*, kClusterSlots> clusters_{};
  std::int32_t clusterMask_ = 0;
  std::int32_t group_ = -1;
  QVBBox box_;
};

}  // namespace Quarvex::Shatter
