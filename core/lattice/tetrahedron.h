// The tetrahedral lattice's records and its element. Nodes are the lattice
// points; edges and triangles are shared by the tetrahedra that use them, so
// every tetrahedron finds its neighbours across its faces and around its edges.
#pragma once

#include <cstdint>
#include <vector>

#include "lattice/shatter_element.h"
#include "host/geom.h"

namespace Quarvex::Shatter {

class Tetrahedron;

inline constexpr std::uint32_t kNodeTested = 0x4u;
inline constexpr std::uint32_t kNodeInside = 0x40000000u;
inline constexpr std::uint32_t kEdgeComputed = 0x40000000u;

// A lattice point (made by the lattice build).
struct LatticeNode {
  std::int32_t id = -1;
  Point3 position{0.0f, 0.0f, 0.0f};  // lattice space
  Point3 world{0.0f, 0.0f, 0.0f};     // input-mesh space, per fragmenting pass
  std::vector<int> edges;             // edges that start or end here
  std::vector<int> triangles;         // triangles with this node as a corner
  std::uint32_t flags = 0;

  LatticeNode() {
    edges.reserve(6);
    triangles.reserve(6);
  }
  LatticeNode(int i, const Point3& p) : LatticeNode() {
    id = i;
    position = p;
  }
  // Marks the node tested and sets kNodeInside when world lies inside mesh.
  bool testInside(const QVMesh& mesh, float tol);
};

struct LatticeEdge {
  LatticeNode* a = nullptr;
  LatticeNode* b = nullptr;
  std::vector<Tetrahedron*> tetrahedra;  // creation order
  std::vector<int> triangles;
  std::int32_t state = -2;  // per pass: 1 inside, -1 outside, 0 crossing
  std::uint32_t flags = 0;

  // 0 when the end points differ in inside state or the segment meets the
  // surface; else 1 (inside) or -1 (outside). Stores and returns the state.
  int classify(const QVMesh& mesh, float tol);
};

struct LatticeTriangle {
  LatticeNode* corners[3] = {nullptr, nullptr, nullptr};
  std::int32_t edges[3] = {-1, -1, -1};
  Tetrahedron* first = nullptr;
  Tetrahedron* second = nullptr;  // null on the lattice's outer boundary
};

// Corners of edge i and of triangle (side) i, and the edges of triangle i.
inline constexpr int kTetraEdgeCorners[6][2] = {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
inline constexpr int kTetraSideCorners[4][3] = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}};
inline constexpr int kTetraSideEdges[4][3] = {{0, 1, 2}, {3, 4, 0}, {4, 5, 1}, {5, 3, 2}};

class Tetrahedron : public ShatterElement {
public:
  Tetrahedron(std::vector<LatticeEdge>* edgeTable, std::vector<LatticeTriangle>* triangleTable)
      : ShatterElement(-1), triangleTable_(triangleTable), edgeTable_(edgeTable) {}
  Tetrahedron(const Tetrahedron&) = default;
  Tetrahedron(Tetrahedron&&) noexcept = default;
  Tetrahedron& operator=(const Tetrahedron& o) {
    ShatterElement::operator=(o);
    std::copy(o.corners, o.corners + 4, corners);
    std::copy(o.edges, o.edges + 6, edges);
    std::copy(o.triangles, o.triangles + 4, triangles);
    triangleTable_ = o.triangleTable_;
    edgeTable_ = o.edgeTable_;
    return *this;
  }
  ~Tetrahedron() override = default;

  int getNumNeighbours() const override { return 4; }
  ShatterElement* getNeighbour(int i) const override;
  void calcBox(const QVMesh& m) override;

  const Point3& getCorner(int i) const { return corners[i]->world; }
  // Volume of the tetrahedron spanned by the corners' lattice positions.
  float cornerVolume() const;
  // 1 wholly inside the mesh, -1 outside, 0 when the surface meets it; reads
  // the states of its six edges and the corners' mesh positions.
  int classify(const QVMesh& mesh, float tol) const;

  void setTables(std::vector<LatticeEdge>* e, std::vector<LatticeTriangle>* t) {
    edgeTable_ = e;
    triangleTable_ = t;
  }
  std::vector<LatticeEdge>* edgeTable() const { return edgeTable_; }
  std::vector<LatticeTriangle>* triangleTable() const { return triangleTable_; }

  LatticeNode* corners[4] = {nullptr, nullptr, nullptr, nullptr};
  std::int32_t edges[6] = {-1, -1, -1, -1, -1, -1};
  std::int32_t triangles[4] = {-1, -1, -1, -1};

private:
  std::vector<LatticeTriangle>* triangleTable_;
  std::vector<LatticeEdge>* edgeTable_;
};

}  // namespace Quarvex::Shatter
