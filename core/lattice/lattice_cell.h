// Convex lattice cells around a seed point: Voronoi cells and bricks. A cell
// keeps its polyhedron relative to the seed and reaches its seed and its
// neighbours through the point-cloud data that holds it (its owner).
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/shatter_element.h"
#include "host/geom.h"

namespace Quarvex {
class QVMatrix4;
class QVMesh;
}

namespace Quarvex::Shatter {

template <class TCell>
class PCloudData;

// One side (face) of a cell polyhedron.
struct VoroSide {
  std::vector<std::int32_t> vertices;  // into the cell's vertex list, polygon order
  std::int32_t neighbour = -1;          // id of the cell beyond; -1 on the outer boundary
  Point3 normal{0.0f, 0.0f, 0.0f};      // unit outward normal
  float area = 0.0f;
};

template <class TCell, class TSide>
class Cell : public ShatterElement {
public:
  using Owner = PCloudData<TCell>;

  explicit Cell(Owner* owner) : ShatterElement(-1), owner_(owner) {}
  Cell(const Cell& o) = default;
  Cell(Cell&& o) noexcept = default;
  ~Cell() override = default;

  int getNumNeighbours() const override { return static_cast<int>(sides_.size()); }
  ShatterElement* getNeighbour(int i) const override;

  virtual TSide& getSide(int i) { return sides_[i]; }
  virtual Point3& getVertex(int i) { return vertices_[i]; }
  virtual const Point3& getSeed() const;
  // Assignment that keeps this cell's owner.
  virtual Cell& copyFrom(const Cell& o);
  virtual Point3 getSideNormal(int i) const { return sides_[i].normal; }

  std::vector<Point3>& vertices() { return vertices_; }
  const std::vector<Point3>& vertices() const { return vertices_; }
  std::vector<TSide>& sides() { return sides_; }
  const std::vector<TSide>& sides() const { return sides_; }
  Owner* owner() const { return owner_; }
  void setOwner(Owner* o) { owner_ = o; }

private:
  std::vector<Point3> vertices_;
  std::vector<TSide> sides_;
  Owner* owner_;
};

class VoroCell : public Cell<VoroCell, VoroSide> {
public:
  explicit VoroCell(Owner* owner = nullptr) : Cell(owner) {}
  VoroCell(const VoroCell&) = default;
  VoroCell(VoroCell&&) noexcept = default;
  VoroCell& operator=(const VoroCell& o) {
    copyFrom(o);
    return *this;
  }
  VoroCell& copyFrom(const Cell& o) override {
    Cell::copyFrom(o);
    return *this;
  }

  // Where the cell stands against a closed mesh: sets the cut bit when the
  // surface meets the cell, the empty bit when the cell lies outside, neither
  // when it lies wholly inside. tm maps lattice space to mesh space; the
  // mesh's box and triangle index must be built. Writes only this cell.
  void classify(const QVMesh& mesh, const QVMatrix4& tm, float tol);
  // Replaces out's vertices and faces by the cell's closed polyhedron in mesh
  // space, its faces inner and selected with the given material and, unless
  // noFaceData, tagged with this cell and their side.
  void buildMesh(QVMesh& out, int material, const QVMatrix4& tm, bool noFaceData) const;
};

class BrickCell : public Cell<BrickCell, VoroSide> {
public:
  explicit BrickCell(Owner* owner = nullptr) : Cell(owner) {}
  BrickCell(const BrickCell&) = default;
  BrickCell(BrickCell&&) noexcept = default;
  BrickCell& operator=(const BrickCell& o) {
    copyFrom(o);
    return *this;
  }
  BrickCell& copyFrom(const Cell& o) override {
    Cell::copyFrom(o);
    return *this;
  }
};

// Defined with the point-cloud data, which they need.
extern template class Cell<VoroCell, VoroSide>;
extern template class Cell<BrickCell, VoroSide>;

}  // namespace Quarvex::Shatter
