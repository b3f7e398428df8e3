/*
 * Builds tetrahedral grids over small boxes and checks their cells, nodes, shared edges and
 * triangles against counts worked out by hand. In these tests buildTetraGrid comes first and lays
 * out cells and nodes, and createTetrahedra then fills the cells. Later cases compare jittered
 * grids with flat ones, copies with their source, and grids with and without a cover box.
 */
#include <cmath>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "lattice/lattice.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// Spans half the size to either side of the origin, so a size of 3 gives -1.5 to 1.5 on that axis.
QVBBox centredBox(const Point3& size) { return QVBBox(size * -0.5f, size * 0.5f); }

TetraGridSettings grid(int sub, int nx, int ny, int nz, int noise = 0, int seed = 7) {
  TetraGridSettings s;
  s.subType = sub;
  s.counts[0] = nx;
  s.counts[1] = ny;
  s.counts[2] = nz;
  s.noiseScale = noise;
  s.seed = seed;
  return s;
}

// Collects the walked cells in a set, so comparisons do not depend on the order of the walk.
std::set<std::tuple<int, int, int>> cellSet(const Lattice& l) {
  std::set<std::tuple<int, int, int>> cells;
  for (const CellKey& k : l.cellOrder) cells.insert({k.i, k.j, k.k});
  return cells;
}

}  // namespace

TEST(TetraLattice, ThreeCubedWalksTheCellsAroundTheCentre) {
  Lattice l;
  const Point3 size(3, 3, 3);
  ASSERT_TRUE(l.buildTetraGrid(grid(0, 3, 3, 3), size, centredBox(size)));
  // A corner of the grid sits at the centre: cells -2..1 on each axis touch the box.
  std::set<std::tuple<int, int, int>> expected;
  // The box runs from -1.5 to 1.5 and the cells are one unit wide. Cell -2 spans -2 to -1 and cell
  // 1 spans 1 to 2, so four cells per axis are touched although the grid was asked for three.
  for (int i = -2; i <= 1; ++i)
    for (int j = -2; j <= 1; ++j)
      for (int k = -2; k <= 1; ++k) expected.insert({i, j, k});
  EXPECT_EQ(cellSet(l), expected);
  // Four cells in a row have five nodes, and 5 * 5 * 5 = 125 when neighbouring cells share theirs.
  EXPECT_EQ(l.vertices.size(), 125u);
  // Six outer sides of 4 * 4 cell faces each.
  EXPECT_EQ(l.boundaryFaces.size(), 96u);
  int perSide[3][2] = {};
  for (const BoundaryFace& f : l.boundaryFaces) {
    ASSERT_EQ(std::abs(f.dx) + std::abs(f.dy) + std::abs(f.dz), 1);
    const int axis = f.dx != 0 ? 0 : f.dy != 0 ? 1 : 2;
    // Exactly one of the three steps is nonzero, so their sum is the sign of the outward direction
    // along that axis.
    const int d = f.dx + f.dy + f.dz;
    ++perSide[axis][d > 0];
    const int c = axis == 0 ? f.i : axis == 1 ? f.j : f.k;
    // A face that looks outwards must belong to the outermost cell on its side, 1 on the positive
    // and -2 on the negative one.
    EXPECT_EQ(c, d > 0 ? 1 : -2);
  }
  for (auto& axis : perSide) {
    EXPECT_EQ(axis[0], 16);
    EXPECT_EQ(axis[1], 16);
  }
  // Without noise every vertex sits exactly on the grid, each position once.
  std::set<std::tuple<float, float, float>> positions;
  for (const LatticeNode& v : l.vertices) {
    for (int a = 0; a < 3; ++a) EXPECT_EQ(v.position[a], std::round(v.position[a]));
    positions.insert({v.position.x, v.position.y, v.position.z});
  }
  EXPECT_EQ(positions.size(), 125u);
  EXPECT_EQ(l.getNumCells(), 64 * 5);
}

TEST(TetraLattice, TetrahedraFillTheirCells) {
  for (int sub : {0, 1}) {
    Lattice l;
    l.subType = sub;
    // Three different extents give cells of 1, 4/3 and 5/3, so a mix-up of axes would change the
    // sizes.
    const Point3 size(3, 4, 5);
    ASSERT_TRUE(l.buildTetraGrid(grid(sub, 3, 3, 3), size, centredBox(size)));
    ASSERT_TRUE(l.createTetrahedra(5));
    const int cells = static_cast<int>(l.cellOrder.size());
    ASSERT_EQ(static_cast<int>(l.tetrahedra.size()), cells * Lattice::tetrahedraPerCell(sub));
    const Point3 cs(1.0f, 4.0f / 3, 5.0f / 3);
    // The cell of subtype 1 is a sheared brick whose volume is det of its axes.
    const double cellVolume = (sub == 0 ? 1.0 : 0.8 * 0.8 * (140.0 / 245.0)) * cs.x * cs.y * cs.z;
    double sum = 0.0;
    for (const Tetrahedron& t : l.tetrahedra) {
      // The sum alone could hide a flat tetrahedron, since it adds next to nothing; this bound
      // finds it.
      EXPECT_GT(t.cornerVolume(), 1e-4f);
      sum += t.cornerVolume();
    }
    // The tolerance grows with the total, a thousandth of it, because the error of the sum grows
    // with the number of cells.
    EXPECT_NEAR(sum, cells * cellVolume, 1e-3 * cells * cellVolume) << "subtype " << sub;
  }
}

TEST(TetraLattice, OneCubeHasSharedEdgesAndTriangles) {
  Lattice l;
  const Point3 size(1, 1, 1);
  // A box inside one cell touches only that cell.
  ASSERT_TRUE(l.buildTetraGrid(grid(0, 1, 1, 1), size, QVBBox(Point3(0, 0, 0), Point3(1, 1, 1))));
  ASSERT_EQ(l.cellOrder.size(), 1u);
  ASSERT_TRUE(l.createTetrahedra(1));
  ASSERT_EQ(l.tetrahedra.size(), 5u);
  // The cube has 12 edges of its own, and each of its 6 sides is split by one diagonal.
  EXPECT_EQ(l.edges.size(), 18u);
  // Five tetrahedra have 20 sides. The 4 between the central one and the corner ones are stored
  // once instead of twice, which leaves 16.
  EXPECT_EQ(l.triangles.size(), 16u);
  int shared = 0;
  // The comparison counts as 1 or 0. A triangle with a second owner lies between two tetrahedra;
  // one without lies on the outside.
  for (const LatticeTriangle& t : l.triangles) shared += t.second != nullptr;
  EXPECT_EQ(shared, 4);
  // The central tetrahedron neighbours all four corner ones.
  const Tetrahedron& centre = l.tetrahedra[4];
  std::set<int> ids;
  for (int i = 0; i < 4; ++i) {
    ShatterElement* n = centre.getNeighbour(i);
    ASSERT_NE(n, nullptr);
    ids.insert(n->getId());
  }
  EXPECT_EQ(ids, (std::set<int>{0, 1, 2, 3}));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(l.tetrahedra[i].getId(), i);
}

TEST(TetraLattice, SubtypeOneSharesEveryCoincidentPoint) {
  Lattice l;
  const Point3 size(4, 4, 4);
  ASSERT_TRUE(l.buildTetraGrid(grid(1, 3, 3, 3), size, centredBox(size)));
  // Positions are rounded to steps of 1e-4 before they are compared. If two cells had each made
  // their own node for one point, the set would be smaller than the node list.
  std::set<std::tuple<long, long, long>> positions;
  for (const LatticeNode& v : l.vertices)
    positions.insert({std::lround(v.position.x * 1e4), std::lround(v.position.y * 1e4),
                      std::lround(v.position.z * 1e4)});
  EXPECT_EQ(positions.size(), l.vertices.size());
}

TEST(TetraLattice, JitterIsReproducibleAndBounded) {
  const Point3 size(3, 3, 3);
  // a and b share a seed, c has another one, and flat has the same layout without jitter, so nodes
  // can be matched by index.
  Lattice a, b, c, flat;
  ASSERT_TRUE(a.buildTetraGrid(grid(0, 3, 3, 3, 100, 11), size, centredBox(size)));
  ASSERT_TRUE(b.buildTetraGrid(grid(0, 3, 3, 3, 100, 11), size, centredBox(size)));
  ASSERT_TRUE(c.buildTetraGrid(grid(0, 3, 3, 3, 100, 12), size, centredBox(size)));
  ASSERT_TRUE(flat.buildTetraGrid(grid(0, 3, 3, 3, 0, 11), size, centredBox(size)));
  ASSERT_EQ(a.vertices.size(), flat.vertices.size());
  bool differs = false;
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    EXPECT_EQ(a.vertices[i].position, b.vertices[i].position);
    differs = differs || !(a.vertices[i].position == c.vertices[i].position);
    for (int ax = 0; ax < 3; ++ax)
      EXPECT_LE(std::fabs(a.vertices[i].position[ax] - flat.vertices[i].position[ax]), 0.25f + 1e-6f);
  }
  EXPECT_TRUE(differs);
}

// Jitter of a quarter cell per axis could turn a tetrahedron inside out; it
// then overlapped its neighbours and the fragments held more than the object
// (a cube cut by 2 cubes per axis, seed 286, kept 1.00006 of its volume).
// Every jittered tetrahedron keeps the turning its place in the cell has on
// the unjittered grid, and a share of its volume.
TEST(TetraLattice, JitterTurnsNoTetrahedronInsideOut) {
  // Six times this volume is the triple product of the three edges leaving corner 0. Its sign
  // tells the turning, and it flips when a corner passes through the opposite side.
  const auto signedVolume = [](const Tetrahedron& t) {
    const Point3 a = t.corners[1]->position - t.corners[0]->position;
    const Point3 b = t.corners[2]->position - t.corners[0]->position;
    const Point3 c = t.corners[3]->position - t.corners[0]->position;
    return double((a ^ b) % c) / 6.0;
  };
  const Point3 size(4, 4, 4);
  for (int sub : {0, 1}) {
    const std::size_t perCell = static_cast<std::size_t>(Lattice::tetrahedraPerCell(sub));
    Lattice flat;
    flat.subType = sub;
    ASSERT_TRUE(flat.buildTetraGrid(grid(sub, 4, 4, 4), size, centredBox(size)));
    ASSERT_TRUE(flat.createTetrahedra(1));
    // Unjittered, each place in the cell has one turning and one volume.
    for (std::size_t i = 0; i < flat.tetrahedra.size(); ++i)
      ASSERT_NEAR(signedVolume(flat.tetrahedra[i]), signedVolume(flat.tetrahedra[i % perCell]), 1e-5);
    for (int seed = 1; seed <= 40; ++seed) {
      Lattice jittered;
      jittered.subType = sub;
      ASSERT_TRUE(jittered.buildTetraGrid(grid(sub, 4, 4, 4, 100, seed), size, centredBox(size)));
      ASSERT_TRUE(jittered.createTetrahedra(seed));
      for (std::size_t i = 0; i < jittered.tetrahedra.size(); ++i) {
        const double v = signedVolume(jittered.tetrahedra[i]), v0 = signedVolume(flat.tetrahedra[i % perCell]);
        // Multiplying by v0 checks sign and size together. With v0 = -0.2 the limit is 0.00004: v
        // = -0.01 gives 0.002 and passes, while v = 0.01 gives -0.002 and fails.
        EXPECT_GE(v * v0, 1e-3 * v0 * v0) << "subtype " << sub << ", seed " << seed << ", tetrahedron " << i;
      }
    }
  }
}

TEST(TetraLattice, RotationTurnsTheGridAboutTheOrigin) {
  const Point3 size(3, 3, 3);
  TetraGridSettings s = grid(0, 3, 3, 3);
  s.rotation.setRotationZ(0.5f);
  Lattice l;
  ASSERT_TRUE(l.buildTetraGrid(s, size, centredBox(size)));
  Lattice plain;
  ASSERT_TRUE(plain.buildTetraGrid(grid(0, 3, 3, 3), size, centredBox(size)));
  // The rotated grid keeps a vertex at the origin and edge lengths of 1.
  bool origin = false;
  for (const LatticeNode& v : l.vertices) origin = origin || v.position.Length() < 1e-6f;
  EXPECT_TRUE(origin);
  // A turned grid no longer lines up with the box, so more of its cells reach into it.
  EXPECT_GT(l.cellOrder.size(), plain.cellOrder.size());
}

TEST(TetraLattice, CountsBelowOneAndUnknownSubtypesAreRefused) {
  const Point3 size(3, 3, 3);
  // The last entry has valid single counts, but together they make 8,000,000,000 cells, more than
  // a 32-bit integer can hold.
  for (const auto& s : {grid(0, 0, 3, 3), grid(0, 3, -1, 3), grid(1, 3, 3, 0), grid(2, 3, 3, 3),
                        grid(0, 2000, 2000, 2000)}) {
    Lattice l;
    EXPECT_FALSE(l.buildTetraGrid(s, size, centredBox(size)));
    // A refused build must leave nothing half made behind.
    EXPECT_TRUE(l.vertices.empty());
    EXPECT_TRUE(l.cellOrder.empty());
  }
  Lattice off;
  // The counts are valid here, but the box spans 1 to 2 on each axis and leaves out the origin,
  // and the build answers false.
  EXPECT_FALSE(off.buildTetraGrid(grid(0, 3, 3, 3), size, QVBBox(Point3(1, 1, 1), Point3(2, 2, 2))));
}

TEST(TetraLattice, ACopyPointsOnlyIntoItself) {
  Lattice l;
  const Point3 size(2, 2, 2);
  ASSERT_TRUE(l.buildTetraGrid(grid(0, 2, 2, 2), size, centredBox(size)));
  ASSERT_TRUE(l.createTetrahedra(3));
  auto copy = std::make_unique<Lattice>(l);
  l.clearTetrahedra();  // the source's records are gone
  // Tells by address whether an element lies in the storage of a vector, from its first byte up to
  // but not including its end. A pointer still aimed at the source's storage falls outside that
  // range.
  auto inside = [&](const void* p, const auto& vec) {
    const auto* b = reinterpret_cast<const char*>(vec.data());
    const auto* e = b + vec.size() * sizeof(vec[0]);
    return p >= b && p < e;
  };
  for (const Tetrahedron& t : copy->tetrahedra) {
    for (const LatticeNode* c : t.corners) EXPECT_TRUE(inside(c, copy->vertices));
    // The tetrahedra also refer to the edge vector itself, so that reference has to move to the
    // copy as well.
    EXPECT_EQ(t.edgeTable(), &copy->edges);
    for (int i = 0; i < 4; ++i) {
      ShatterElement* n = t.getNeighbour(i);
      // Sides on the outside of the grid have no neighbour, which is right in the copy too.
      if (n != nullptr) {
        EXPECT_TRUE(inside(n, copy->tetrahedra));
      }
    }
  }
  for (const LatticeEdge& e : copy->edges) {
    EXPECT_TRUE(inside(e.a, copy->vertices));
    for (const Tetrahedron* t : e.tetrahedra) EXPECT_TRUE(inside(t, copy->tetrahedra));
  }
}

TEST(TetraLattice, CoverGrowsTheWalkOnlyWhereItSticksOutOfTheBox) {
  const Point3 size(3, 3, 3);
  const QVBBox box = centredBox(size);
  struct Case {
    const char* name;
    QVBBox cover;
    int noise;
    int maxI;  // last cell walked on +x; the other sides stay at -2..1
  };
  // Larger than the box's half extent of 1.5 by about a millionth of it. Rounding of that order
  // must not add a layer of cells.
  const float up = 1.5f * (1.0f + 1.0e-6f);
  // A cover up to x = 2.6 ends within cell 2, which spans 2 to 3, so one more layer is walked on
  // that side only.
  const Case cases[] = {
      {"no cover", QVBBox(), 0, 1},
      {"inside the box", QVBBox(Point3(-1, -1, -1), Point3(1, 1, 1)), 0, 1},
      {"the box up to rounding", QVBBox(Point3(-up, -up, -up), Point3(up, up, up)), 0, 1},
      {"out on +x", QVBBox(Point3(-1, -1, -1), Point3(2.6f, 1.0f, 1.0f)), 0, 2},
      // The jitter may pull the outer nodes in by a quarter cell: the walk
      // keeps a margin for it beyond the cover.
      {"out on +x, jittered", QVBBox(Point3(-1, -1, -1), Point3(2.6f, 1.0f, 1.0f)), 100, 3},
  };
  for (const Case& c : cases) {
    Lattice plain;
    ASSERT_TRUE(plain.buildTetraGrid(grid(0, 3, 3, 3, c.noise), size, box));
    TetraGridSettings g = grid(0, 3, 3, 3, c.noise);
    g.cover = c.cover;
    Lattice l;
    ASSERT_TRUE(l.buildTetraGrid(g, size, box)) << c.name;
    std::set<std::tuple<int, int, int>> expected;
    // The added layer is complete: it has all of j and k from -2 to 1, even though the cover is
    // narrower on those axes.
    for (int i = -2; i <= c.maxI; ++i)
      for (int j = -2; j <= 1; ++j)
        for (int k = -2; k <= 1; ++k) expected.insert({i, j, k});
    EXPECT_EQ(cellSet(l), expected) << c.name;
    if (c.maxI == 1) {
      // Nothing sticks out: the very same grid, node for node.
      ASSERT_EQ(l.vertices.size(), plain.vertices.size()) << c.name;
      // Comparing by index holds the order of the nodes as well as their places.
      for (std::size_t v = 0; v < l.vertices.size(); ++v)
        EXPECT_EQ(l.vertices[v].position, plain.vertices[v].position) << c.name << " node " << v;
    }
  }
}
