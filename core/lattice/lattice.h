// The engine's lattice state: the tetrahedral grid (nodes, cells, boundary
// faces, and the tetrahedra with their shared edges and triangles), the point
// cloud with its Voronoi cells and the bricks. Copying a lattice re-points
// every pointer between its records into the copy.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "lattice/pcloud_data.h"
#include "lattice/tetrahedron.h"
#include "host/geom.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

// The kinds of lattice; the values are those of the fragment type parameter.
enum class LatticeType : int { Tetrahedral = 0, Voronoi = 1, Brick = 2 };

constexpr bool isKnownLatticeType(LatticeType t) {
  return t == LatticeType::Tetrahedral || t == LatticeType::Voronoi || t == LatticeType::Brick;
}

// A cell face of the tetrahedral grid whose neighbour lies outside the box.
struct BoundaryFace {
  std::int32_t dx, dy, dz;  // outward direction: exactly one is +1 or -1
  std::int32_t i, j, k;     // the cell
};

struct CellKey {
  int i, j, k;
  bool operator==(const CellKey&) const = default;
};

// Inputs of the tetrahedral grid walk, as the lattice build reads them.
struct TetraGridSettings {
  int subType = 0;                 // 0 cubes (8 slots), 1 sheared grid (12 slots)
  int counts[3] = {1, 1, 1};       // cells per axis, truncated from the count parameter
  int seed = 0;                    // fragment_seed
  int noiseScale = 0;              // 0..100: jitter amplitude
  QVMatrix4 rotation{true};        // rotation of the grid about the origin
  // Where the mesh lies in lattice space. The walk also covers the parts of it
  // that stick out of the box (a gizmo scaled below 1); empty: the box alone.
  QVBBox cover;
};

class Lattice {
public:
  using CellList = std::vector<int>;
  using CellMap = std::unordered_map<int, std::unordered_map<int, std::unordered_map<int, CellList>>>;

  Lattice() = default;
  Lattice(const Lattice& o);
  Lattice& operator=(const Lattice&) = delete;
  ~Lattice();

  // Empties the nodes, edges, triangles, cell table, boundary faces and
  // tetrahedra and releases their storage.
  void clearTetrahedra();
  // Destroys the tetrahedra, edges and triangles and empties the nodes' lists;
  // the nodes and cells stay.
  void resetTetrahedra();

  // Walks the grid cells that touch box outward from the cell at the origin
  // and creates their nodes. False, with the grid empty, when a count is below
  // 1, the subtype is not 0 or 1, or the origin lies outside box.
  bool buildTetraGrid(const TetraGridSettings& s, const Point3& latticeSize, const QVBBox& box);

  // Turns every grid cell into 5 (subtype 0) or 12 (subtype 1) tetrahedra,
  // cells in walk order, linked through shared edges and triangles; each gets
  // a group drawn from a generator seeded with seed. cancel is polled after
  // each cell; when it answers true the build stops and returns false.
  bool createTetrahedra(int seed, const std::function<bool()>& cancel = {});

  void buildTetrahedra(int n);
  Tetrahedron* initTetrahedron(LatticeNode* const corners[4], int index, int group);
  int addEdge(LatticeNode* a, LatticeNode* b, Tetrahedron* t);
  int addTriangle(LatticeNode* const c[3], const std::int32_t e[3], Tetrahedron* t);

  // Writes a wholly inside tetrahedron as four inner faces into slot slot of
  // mesh, which the caller has grown by four vertices and faces per slot.
  static void writeTetrahedron(const Tetrahedron& t, QVMesh& mesh, int vertBase, int faceBase, int slot,
                               int material);

  // Element access over the container of the current type.
  ShatterElement* getElement(int i);
  int getNumElements() const;
  // Tetrahedral: grid cells x 5 or 12; point cloud and bricks: their points.
  // After a build refused for the element limit: the count it asked for
  // (saturated to the int range).
  int getNumCells() const;

  // The lower bound on the elements a tetrahedral grid of these settings
  // makes (every cell of the counts, 5 or 12 tetrahedra each), known before
  // anything is built.
  static std::int64_t leastTetraElements(const TetraGridSettings& s);

  const CellList* findCell(int i, int j, int k) const;
  // Tetrahedra per cell of a subtype (0 for an unknown one).
  static int tetrahedraPerCell(int subType);
  static int slotsPerCell(int subType);

  LatticeType type = LatticeType::Tetrahedral;
  int subType = 0;
  Point3 stretch{1.0f, 1.0f, 1.0f};
  std::vector<BoundaryFace> boundaryFaces;
  CellMap cellMap;
  std::vector<CellKey> cellOrder;  // the cells in walk order
  std::vector<LatticeNode> vertices;
  std::vector<LatticeEdge> edges;
  std::vector<LatticeTriangle> triangles;
  std::vector<Tetrahedron> tetrahedra;
  VoroData voroData;
  BrickData brickData;
  // Elements the last build was asked for beyond the element limit; nothing
  // was built then. 0 when the build went ahead.
  std::int64_t refusedElements = 0;

private:
  void repointFrom(const Lattice& o);
  void untangleJitter(int subType, const std::vector<Point3>& gridOf);
};

}  // namespace Quarvex::Shatter
