/*
 * Builds the lattice that divides an object into elements, stores it and hands the elements out.
 * buildTetraGrid walks cells outward from the origin, giving each its nodes and reusing those of
 * neighbours; createTetrahedra then turns the same cells, in the same order, into tetrahedra
 * linked through common edges and triangles. Nodes and tetrahedra are linked by address, edges and
 * triangles by index, so the vertices and tetrahedra vectors must not reallocate once linking has
 * begun, and a copy has to redirect its pointers. Element queries switch on type between the
 * tetrahedra, the Voronoi data and the brick data.
 */
#include "lattice/lattice.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>

#include "lattice/random_gen.h"
#include "mesh/shatter_face_data.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {
namespace {

// Slot positions in cell units. Subtype 0 by the cell's parity.
constexpr float kCubeSlots[2][8][3] = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
    {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};
constexpr int kCubeSlotsInt[2][8][3] = {
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}},
    {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 1}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}}};

constexpr float kSevenths[7] = {0.0f, 0.14285715f, 0.2857143f, 0.42857143f,
                                0.5714286f, 0.71428573f, 0.85714287f};
const float kShearSlots[12][3] = {
    {0, 0.2f, kSevenths[3]},   {0.2f, 0.6f, kSevenths[2]}, {0, 1, kSevenths[3]},
    {0, 0.8f, 1},              {0.2f, 0.4f, kSevenths[6]}, {0, 0, 1},
    {0.8f, 0, kSevenths[1]},   {1, 0.4f, 0},               {0.8f, 0.8f, kSevenths[1]},
    {1, 1, kSevenths[4]},      {0.8f, 0.6f, kSevenths[5]}, {1, 0.2f, kSevenths[4]}};

// A step to a neighbour and the slot q there that is the same point. Slot 0 lists {0, 0, -1, 5}:
// the cell one step down in k is offset by (0, 0.2, -4/7), which takes its slot 5 at (0, 0, 1) to
// (0, 0.2, 3/7), slot 0's own place. Changing kShearSlots or cellOrigin means redoing this table.
struct SharedSlot {
  int dx, dy, dz, q;
};
// Subtype 1: the slots a neighbour shares with each slot, in consultation order.
const std::vector<SharedSlot> kShearShared[12] = {
    {{0, 0, -1, 5}, {-1, -1, -1, 10}, {0, -1, -1, 3}, {0, -1, 0, 2}, {-1, -1, 0, 8}, {-1, 0, 0, 6}},
    {{0, 0, -1, 4}, {-1, -1, -1, 9}, {-1, 0, -1, 11}, {-1, 0, 0, 7}},
    {{-1, 0, 0, 8}, {-1, 1, 0, 6}, {0, 1, 0, 0}, {0, 0, -1, 3}, {-1, 0, -1, 10}, {0, 1, -1, 5}},
    {{0, 0, 1, 2}, {-1, 0, 1, 8}, {0, 1, 1, 0}, {-1, 1, 1, 6}, {0, 1, 0, 5}, {-1, 0, 0, 10}},
    {{-1, 0, 0, 11}, {-1, -1, 0, 9}, {0, 0, 1, 1}, {-1, 0, 1, 7}},
    {{0, 0, 1, 0}, {-1, -1, 1, 8}, {-1, 0, 1, 6}, {0, -1, 1, 2}, {-1, -1, 0, 10}, {0, -1, 0, 3}},
    {{0, -1, -1, 10}, {1, 0, -1, 5}, {1, -1, -1, 3}, {1, 0, 0, 0}, {1, -1, 0, 2}, {0, -1, 0, 8}},
    {{1, 0, 0, 1}, {0, 0, -1, 11}, {0, -1, -1, 9}, {1, 0, -1, 4}},
    {{0, 0, -1, 10}, {1, 0, -1, 3}, {1, 1, -1, 5}, {1, 0, 0, 2}, {0, 1, 0, 6}, {1, 1, 0, 0}},
    {{0, 1, 0, 11}, {1, 1, 0, 4}, {1, 1, 1, 1}, {0, 1, 1, 7}},
    {{0, 0, 1, 8}, {1, 0, 1, 2}, {1, 1, 1, 0}, {0, 1, 1, 6}, {1, 0, 0, 3}, {1, 1, 0, 5}},
    {{0, -1, 0, 9}, {1, 0, 0, 4}, {0, 0, 1, 7}, {1, 0, 1, 1}}};

// Four tetrahedra cut off alternate corners of the cube and the fifth fills the middle between
// slots 0, 2, 5 and 7. Odd cells use mirrored slots, so the diagonals on a face match those of the
// neighbour behind it; with one slot layout for both parities they would cross.
constexpr int kCubeTetra[5][4] = {{0, 5, 7, 4}, {7, 5, 2, 6}, {0, 7, 2, 3}, {0, 2, 5, 1}, {2, 5, 7, 0}};
constexpr int kShearTetra[12][4] = {{0, 4, 11, 5}, {0, 11, 7, 6}, {4, 11, 10, 1}, {0, 4, 1, 11},
                                    {1, 4, 3, 10}, {7, 8, 10, 1}, {10, 9, 3, 2}, {8, 9, 10, 2},
                                    {1, 3, 2, 10}, {1, 2, 8, 10}, {0, 1, 7, 11}, {7, 10, 11, 1}};

// In subtype 1 the cells are sheared: a step in i moves the origin by (0.8, -0.2, -2/7), in j by
// (0, 0.8, 0) and in k by (0, -0.2, 4/7), in units of the cell size.
Point3 cellOrigin(int subType, int i, int j, int k) {
  if (subType == 0) return Point3(i, j, k);
  const float fi = static_cast<float>(i), fj = static_cast<float>(j), fk = static_cast<float>(k);
  return Point3(0.8f * fi, 0.8f * fj - 0.2f * fi - 0.2f * fk, (140.0f * fk - 70.0f * fi) / 245.0f);
}

Point3 slotOffset(int subType, int parity, int slot) {
  const float* t = subType == 0 ? kCubeSlots[parity][slot] : kShearSlots[slot];
  return Point3(t[0], t[1], t[2]);
}

// The remainder of a negative sum is negative, so 2 is added before the second remainder: a sum of
// -3 gives -1, then 1.
int parityOf(int i, int j, int k) { return ((i + j + k) % 2 + 2) % 2; }

// The box the walk must cover: box, grown on each side where cover sticks out
// of it, and on every side by reach, the most the jitter may pull an
// outermost node inward: the jittered tetrahedra then still cover all of box
// and every part of the mesh in it. A cover side that only differs from the
// box by rounding keeps the box's own bound.
QVBBox walkRegion(const QVBBox& box, const QVBBox& cover, float reach) {
  const Point3 grow(reach, reach, reach);
  QVBBox r(box.min() - grow, box.max() + grow);
  if (cover.isEmpty()) return r;
  // A cover with an infinite side is ignored as a whole, since it would let the walk go on without
  // end.
  for (int a = 0; a < 3; ++a) {
    if (!std::isfinite(cover.min()[a]) || !std::isfinite(cover.max()[a])) return r;
  }
  for (int a = 0; a < 3; ++a) {
    // The tolerance grows with the coordinates: for bounds near 100 it is 0.001, so a cover
    // reaching 100.0005 leaves a box side at 100 alone.
    const float tol = 1.0e-5f * std::max({std::fabs(box.min()[a]), std::fabs(box.max()[a]),
                                          std::fabs(cover.min()[a]), std::fabs(cover.max()[a])});
    if (cover.min()[a] < box.min()[a] - tol) r.min()[a] = cover.min()[a] - reach;
    if (cover.max()[a] > box.max()[a] + tol) r.max()[a] = cover.max()[a] + reach;
  }
  return r;
}

}  // namespace

int Lattice::tetrahedraPerCell(int st) { return st == 0 ? 5 : st == 1 ? 12 : 0; }
int Lattice::slotsPerCell(int st) { return st == 0 ? 8 : st == 1 ? 12 : 0; }

Lattice::Lattice(const Lattice& o)
    : type(o.type),
      subType(o.subType),
      stretch(o.stretch),
      boundaryFaces(o.boundaryFaces),
      cellMap(o.cellMap),
      cellOrder(o.cellOrder),
      vertices(o.vertices),
      edges(o.edges),
      triangles(o.triangles),
      tetrahedra(o.tetrahedra),
      voroData(o.voroData),
      brickData(o.brickData),
      refusedElements(o.refusedElements) {
  // The copied nodes, edges, triangles and tetrahedra still hold addresses inside o until this
  // runs.
  repointFrom(o);
}

Lattice::~Lattice() = default;

// Turns each pointer into its index in o's vector and takes the same entry here, so a pointer to
// o.vertices[7] becomes &vertices[7]. The vectors must already be copied and o unchanged since.
// Lists of edge and triangle indices stay valid as they are.
void Lattice::repointFrom(const Lattice& o) {
  auto node = [&](const LatticeNode* p) -> LatticeNode* {
    return p == nullptr ? nullptr : &vertices[static_cast<std::size_t>(p - o.vertices.data())];
  };
  auto tet = [&](const Tetrahedron* p) -> Tetrahedron* {
    return p == nullptr ? nullptr : &tetrahedra[static_cast<std::size_t>(p - o.tetrahedra.data())];
  };
  for (Tetrahedron& t : tetrahedra) {
    for (LatticeNode*& c : t.corners) c = node(c);
    t.setTables(&edges, &triangles);
  }
  for (LatticeEdge& e : edges) {
    e.a = node(e.a);
    e.b = node(e.b);
    for (Tetrahedron*& t : e.tetrahedra) t = tet(t);
  }
  for (LatticeTriangle& tr : triangles) {
    for (LatticeNode*& c : tr.corners) c = node(c);
    tr.first = tet(tr.first);
    tr.second = tet(tr.second);
  }
}

void Lattice::clearTetrahedra() {
  tetrahedra.clear();
  tetrahedra.shrink_to_fit();
  vertices.clear();
  vertices.shrink_to_fit();
  edges.clear();
  edges.shrink_to_fit();
  triangles.clear();
  triangles.shrink_to_fit();
  cellMap.clear();
  cellOrder.clear();
  cellOrder.shrink_to_fit();
  boundaryFaces.clear();
  boundaryFaces.shrink_to_fit();
}

// Keeps the nodes and cells so that createTetrahedra can run again on the same grid. The nodes'
// lists must be emptied too: they hold indices into edges and triangles, and addEdge would follow
// them into the emptied tables.
void Lattice::resetTetrahedra() {
  for (LatticeNode& n : vertices) {
    n.edges.clear();
    n.triangles.clear();
  }
  tetrahedra.clear();
  triangles.clear();
  edges.clear();
}

// Looks up without inserting, because an entry in cellMap means the cell was already queued. An
// empty list means it is queued but not yet walked.
const Lattice::CellList* Lattice::findCell(int i, int j, int k) const {
  const auto a = cellMap.find(i);
  if (a == cellMap.end()) return nullptr;
  const auto b = a->second.find(j);
  if (b == a->second.end()) return nullptr;
  const auto c = b->second.find(k);
  return c == b->second.end() ? nullptr : &c->second;
}

bool Lattice::buildTetraGrid(const TetraGridSettings& s, const Point3& latticeSize,
                             const QVBBox& box) {
  // The old grid goes first, so a false return leaves no usable grid behind.
  clearTetrahedra();
  const int slots = slotsPerCell(s.subType);
  // A count below 1 has no cell size and the walk would never end.
  if (slots == 0 || s.counts[0] < 1 || s.counts[1] < 1 || s.counts[2] < 1) return false;
  // The element count of the grid (about (count + 1)^3 cells, 5 or 12 tetrahedra
  // each) must stay an int; larger grids could not be counted, let alone built.
  const double cellsEstimate = static_cast<double>(s.counts[0] + 1) * (s.counts[1] + 1) * (s.counts[2] + 1) *
                               (s.subType == 0 ? 1.0 : 3.0);
  // Counts of 10 per axis estimate 11 * 11 * 11 * 5 = 6655 elements in subtype 0. Subtype 1
  // triples the cells because its steps span only 0.8 * 0.8 * 4/7, about 0.37 of a cell volume,
  // which makes some 2.7 cells per unit.
  if (cellsEstimate * tetrahedraPerCell(s.subType) > 2147483647.0) return false;
  const Point3 cs(latticeSize.x / static_cast<float>(s.counts[0]),
                  latticeSize.y / static_cast<float>(s.counts[1]),
                  latticeSize.z / static_cast<float>(s.counts[2]));
  // Written as a negated test so that a NaN size fails as well as a zero or negative one.
  if (!(cs.x > 0.0f && cs.y > 0.0f && cs.z > 0.0f) || !std::isfinite(cs.x) ||
      !std::isfinite(cs.y) || !std::isfinite(cs.z))
    return false;

  RandomGen gen(static_cast<std::uint32_t>(s.seed));
  const bool jitter = s.noiseScale > 0;
  // The smallest cell side sets the strength on all axes: a noiseScale of 50 in subtype 0 with
  // sides 2, 3 and 4 gives 0.5 * 0.25 * 2 = 0.25.
  const float amp = jitter ? static_cast<float>(s.noiseScale) / 100.0f *
                                 (s.subType == 0 ? 0.25f : 0.2f) * std::min({cs.x, cs.y, cs.z})
                           : 0.0f;

  for (int a = 0; a < 3; ++a) {
    // The walk starts at cell (0, 0, 0), so the box has to contain the origin on each axis.
    if (!(box.min()[a] <= 0.0f && 0.0f <= box.max()[a])) return false;
  }
  const QVBBox region = walkRegion(box, s.cover, 2.0f * amp);

  // The reserve follows the counts but never asks for absurd amounts up front.
  const double want = static_cast<double>(slots) * (latticeSize.x / cs.x) *
                      (latticeSize.y / cs.y) * (latticeSize.z / cs.z);
  vertices.reserve(static_cast<std::size_t>(std::min(want, 1.0e6)));

  const QVMatrix4& R = s.rotation;
  const bool rotated = !R.isIdentity();
  // Bounds of one cell about its centre, moved to each candidate below. Under rotation they are
  // the axis-aligned bounds of the eight turned corners: a unit cell turned 45 degrees about z
  // reaches 0.707 instead of 0.5 in x and y.
  QVBBox cellBox(cs * -0.5f, cs * 0.5f);
  if (rotated) {
    QVBBox b;
    for (int c = 0; c < 8; ++c) {
      const Point3 p((c & 1) ? cs.x * 0.5f : -cs.x * 0.5f, (c & 2) ? cs.y * 0.5f : -cs.y * 0.5f,
                     (c & 4) ? cs.z * 0.5f : -cs.z * 0.5f);
      b.extend(R.transformVector(p));
    }
    cellBox = b;
  }

  std::vector<Point3> gridOf;  // each node's place before the jitter
  std::deque<CellKey> queue;
  // A cell enters cellMap when it is queued and gets its list when it is walked, so no cell is
  // queued twice and the walk ends once no new cell overlaps the region.
  cellMap[0][0][0];
  queue.push_back({0, 0, 0});
  struct Remembered {
    int dx, dy, dz;
    const CellList* list;
  };
  std::vector<Remembered> remembered;
  while (!queue.empty()) {
    const CellKey key = queue.front();
    queue.pop_front();
    cellOrder.push_back(key);
    // This reference and the remembered pointers stay in use while neighbours are inserted below,
    // so the map type must keep references valid across insertion.
    CellList& list = cellMap[key.i][key.j][key.k];
    list.assign(static_cast<std::size_t>(slots), -1);
    const Point3 o = cellOrigin(s.subType, key.i, key.j, key.k);
    const Point3 base = R.transformVector(o * cs);

    remembered.clear();
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 && dy == 0 && dz == 0) continue;
          const int ni = key.i + dx, nj = key.j + dy, nk = key.k + dz;
          if (const CellList* nl = findCell(ni, nj, nk)) {
            // Only walked neighbours have nodes to share. One that is still queued will find this
            // cell when its own turn comes.
            if (!nl->empty()) remembered.push_back({dx, dy, dz, nl});
            continue;
          }
          const Point3 centre = R.transformVector((cellOrigin(s.subType, ni, nj, nk) + 0.5f) * cs);
          const Point3 bmin = cellBox.min() + centre, bmax = cellBox.max() + centre;
          // The comparisons are strict, so a cell that merely touches the region is left out: with
          // the region ending at 2, a cell spanning 2 to 3 is not walked.
          bool overlap = true;
          for (int a = 0; a < 3; ++a)
            overlap = overlap && region.min()[a] < bmax[a] && bmin[a] < region.max()[a];
          if (overlap) {
            cellMap[ni][nj][nk];
            queue.push_back({ni, nj, nk});
          } else if ((dx != 0) + (dy != 0) + (dz != 0) == 1) {
            // Only steps along a single axis cross a cell face, so (1, 0, 0) is recorded and (1,
            // 1, 0) is not.
            boundaryFaces.push_back({dx, dy, dz, key.i, key.j, key.k});
          }
        }
      }
    }

    // Sharing with the neighbours already walked.
    const int par = parityOf(key.i, key.j, key.k);
    for (int p = 0; p < slots; ++p) {
      if (s.subType == 0) {
        // A neighbour's slot matches when the step plus its offset equals this slot's offset. In
        // an even cell, slot 3 at (1, 0, 0) meets slot 1 at (0, 0, 0) of the odd neighbour one
        // step along i, since 1 + 0 = 1. Without this, both cells would create a node there and
        // their tetrahedra would share no faces.
        const int* tp = kCubeSlotsInt[par][p];
        for (const Remembered& r : remembered) {
          const int npar = parityOf(key.i + r.dx, key.j + r.dy, key.k + r.dz);
          for (int q = 0; q < 8 && list[p] < 0; ++q) {
            const int* tq = kCubeSlotsInt[npar][q];
            if (r.dx + tq[0] == tp[0] && r.dy + tq[1] == tp[1] && r.dz + tq[2] == tp[2])
              list[p] = (*r.list)[q];
          }
          if (list[p] >= 0) break;
        }
      } else {
        // The sheared positions are inexact floats, so sharing comes from the table instead of
        // from comparing offsets. The first walked neighbour in the row supplies the index.
        for (const SharedSlot& sh : kShearShared[p]) {
          const auto it = std::find_if(remembered.begin(), remembered.end(), [&](const Remembered& r) {
            return r.dx == sh.dx && r.dy == sh.dy && r.dz == sh.dz;
          });
          if (it != remembered.end()) {
            list[p] = (*it->list)[sh.q];
            break;
          }
        }
      }
    }

    for (int p = 0; p < slots; ++p) {
      if (list[p] >= 0) continue;
      const int index = static_cast<int>(vertices.size());
      list[p] = index;
      Point3 pos = R.transformVector(slotOffset(s.subType, par, p) * cs) + base;
      if (jitter) {
        // Only new nodes draw, three numbers each in slot order, so changing the walk or slot
        // order changes the whole jitter. Separate variables fix the order of the draws, which
        // constructor arguments would not. gridOf grows in step with vertices and shares its
        // indices.
        const float d1 = gen.nextUnit(), d2 = gen.nextUnit(), d3 = gen.nextUnit();
        gridOf.push_back(pos);
        pos += Point3(d3 * amp, d2 * amp, d1 * amp);
      }
      vertices.emplace_back(index, pos);
    }
  }
  // This may move the nodes, which is harmless here because pointers to them are taken only later,
  // in createTetrahedra.
  vertices.shrink_to_fit();
  if (jitter) untangleJitter(s.subType, gridOf);
  return true;
}

// Jitter of up to a quarter cell per axis can turn a tetrahedron inside out
// (or flat): it would then overlap its neighbours and the fragments would
// hold more than the object. The nodes of such a tetrahedron have their
// jitter halved until every tetrahedron keeps its turning and some volume;
// the unjittered grid has both, so this ends. The draws are unchanged.
void Lattice::untangleJitter(int subType, const std::vector<Point3>& gridOf) {
  const int perCell = tetrahedraPerCell(subType);
  const auto volume = [](const Point3& a, const Point3& b, const Point3& c, const Point3& d) {
    const Point3 u = b - a, v = c - a, w = d - a;
    return double(u.x) * (double(v.y) * w.z - double(v.z) * w.y) - double(u.y) * (double(v.x) * w.z - double(v.z) * w.x) +
           double(u.z) * (double(v.x) * w.y - double(v.y) * w.x);
  };
  // Below this share of its unjittered volume a tetrahedron counts as flat.
  constexpr double kLeastShare = 1e-3;
  constexpr int kHalvings = 24;
  std::vector<char> tangled(vertices.size());
  for (int round = 0; round <= kHalvings; ++round) {
    std::fill(tangled.begin(), tangled.end(), 0);
    bool any = false;
    for (const CellKey& key : cellOrder) {
      const CellList& list = *findCell(key.i, key.j, key.k);
      for (int k = 0; k < perCell; ++k) {
        const int* row = subType == 0 ? kCubeTetra[k] : kShearTetra[k];
        std::size_t n[4];
        Point3 p[4], grid[4];
        for (int c = 0; c < 4; ++c) {
          n[c] = static_cast<std::size_t>(list[static_cast<std::size_t>(row[c])]);
          p[c] = vertices[n[c]].position;
          grid[c] = gridOf[n[c]];
        }
        const double v = volume(p[0], p[1], p[2], p[3]), v0 = volume(grid[0], grid[1], grid[2], grid[3]);
        // Asks whether v / v0 exceeds the least share, without dividing and for either sign of v0.
        // With v0 = -6, a v of -3 passes (18 > 0.036) while a v of 3 has turned over and fails.
        if (v * v0 > kLeastShare * v0 * v0) continue;
        // Nodes are only marked during the sweep and moved afterwards, so one shared by several
        // bad tetrahedra is halved once per round and the cell order does not matter.
        for (std::size_t c : n) tangled[c] = 1;
        any = true;
      }
    }
    if (!any) return;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      if (!tangled[i]) continue;
      Point3& p = vertices[i].position;
      // An offset of 0.2 becomes 0.1, then 0.05. The last round puts the marked nodes exactly on
      // their grid places.
      p = round == kHalvings ? gridOf[i] : gridOf[i] + (p - gridOf[i]) * 0.5f;
    }
  }
}

void Lattice::buildTetrahedra(int n) {
  const Tetrahedron tmpl(&edges, &triangles);
  tetrahedra.clear();
  // All tetrahedra are allocated at once because edges and triangles will store their addresses.
  // Edges and triangles are not cleared here, so a rebuild on the same grid needs resetTetrahedra
  // first.
  tetrahedra.resize(static_cast<std::size_t>(std::max(n, 0)), tmpl);
  edges.reserve(static_cast<std::size_t>(std::max(n, 0)) * 5);
  triangles.reserve(static_cast<std::size_t>(std::max(n, 0)) * 4);
}

int Lattice::addEdge(LatticeNode* a, LatticeNode* b, Tetrahedron* t) {
  // Searching a's list is enough, since an edge is registered at both ends, and it matches in
  // either direction. The result is an index because adding edges may move the table.
  for (int idx : a->edges) {
    LatticeEdge& e = edges[static_cast<std::size_t>(idx)];
    if ((e.a == a || e.a == b) && (e.b == a || e.b == b)) {
      e.tetrahedra.push_back(t);
      return idx;
    }
  }
  const int idx = static_cast<int>(edges.size());
  LatticeEdge& e = edges.emplace_back();
  e.a = a;
  e.b = b;
  e.tetrahedra.push_back(t);
  a->edges.push_back(idx);
  b->edges.push_back(idx);
  return idx;
}

int Lattice::addTriangle(LatticeNode* const c[3], const std::int32_t e[3], Tetrahedron* t) {
  auto isCorner = [c](const LatticeNode* p) { return p == c[0] || p == c[1] || p == c[2]; };
  for (int idx : c[0]->triangles) {
    LatticeTriangle& tr = triangles[static_cast<std::size_t>(idx)];
    if (isCorner(tr.corners[0]) && isCorner(tr.corners[1]) && isCorner(tr.corners[2])) {
      // The first tetrahedron creates the triangle and the one across it is recorded here. Corner
      // order is ignored in the match, so the stored corners and edges keep the order of the first
      // one's side.
      tr.second = t;
      return idx;
    }
  }
  const int idx = static_cast<int>(triangles.size());
  LatticeTriangle& tr = triangles.emplace_back();
  for (int k = 0; k < 3; ++k) {
    tr.corners[k] = c[k];
    tr.edges[k] = e[k];
  }
  tr.first = t;
  for (int k = 0; k < 3; ++k) c[k]->triangles.push_back(idx);
  for (int k = 0; k < 3; ++k) edges[static_cast<std::size_t>(e[k])].triangles.push_back(idx);
  return idx;
}

Tetrahedron* Lattice::initTetrahedron(LatticeNode* const corners[4], int index, int group) {
  Tetrahedron& t = tetrahedra[static_cast<std::size_t>(index)];
  t.setId(index);
  t.setGroup(group);
  std::copy(corners, corners + 4, t.corners);
  // Edges come before sides: each side passes three of these edge indices to addTriangle, which
  // registers the triangle with them.
  for (int i = 0; i < 6; ++i)
    t.edges[i] = addEdge(corners[kTetraEdgeCorners[i][0]], corners[kTetraEdgeCorners[i][1]], &t);
  for (int i = 0; i < 4; ++i) {
    LatticeNode* c[3] = {corners[kTetraSideCorners[i][0]], corners[kTetraSideCorners[i][1]],
                         corners[kTetraSideCorners[i][2]]};
    const std::int32_t e[3] = {t.edges[kTetraSideEdges[i][0]], t.edges[kTetraSideEdges[i][1]],
                               t.edges[kTetraSideEdges[i][2]]};
    t.triangles[i] = addTriangle(c, e, &t);
  }
  return &t;
}

bool Lattice::createTetrahedra(int seed, const std::function<bool()>& cancel) {
  const int perCell = tetrahedraPerCell(subType);
  // For a tetrahedral lattice this is walked cells times tetrahedra per cell. refusedElements must
  // be 0 here, as getNumCells would otherwise return that count instead.
  const int n = getNumCells();
  buildTetrahedra(n);
  if (perCell == 0) return true;
  std::mt19937 gen(static_cast<std::uint32_t>(seed));
  int base = 0;
  for (const CellKey& key : cellOrder) {
    const CellList* list = findCell(key.i, key.j, key.k);
    for (int k = 0; k < perCell; ++k) {
      const int* row = subType == 0 ? kCubeTetra[k] : kShearTetra[k];
      LatticeNode* corners[4];
      for (int c = 0; c < 4; ++c) corners[c] = &vertices[static_cast<std::size_t>((*list)[row[c]])];
      // One draw per tetrahedron in walk order, masked to 31 bits so the group is never negative.
      // This generator is separate from the jitter's, so another seed here regroups the tetrahedra
      // without moving a node.
      const int group = static_cast<int>(gen() & 0x7FFFFFFFu);
      // Ids follow the walk: in subtype 1, row 4 of the third cell becomes 2 * 12 + 4 = 28.
      initTetrahedron(corners, base + k, group);
    }
    base += perCell;
    // Asked after each cell. On cancel the remaining tetrahedra exist but have no corners assigned
    // by this run, so the caller must not use the result as a full lattice.
    if (cancel && cancel()) return false;
  }
  return true;
}

void Lattice::writeTetrahedron(const Tetrahedron& t, QVMesh& mesh, int vertBase, int faceBase, int slot,
                               int material) {
  // Each tetrahedron owns four vertices and four faces: slot 3 with a vertBase of 100 fills
  // vertices 112 to 115. The mesh must already have room for them.
  const int vb = vertBase + 4 * slot;
  const int fb = faceBase + 4 * slot;
  for (int k = 0; k < 4; ++k) {
    QVVertex& v = *mesh.getVert(vb + k);
    // Reads the node's world position, not the lattice position that the grid walk set, so world
    // must be filled in before writing.
    v.pos = t.corners[k]->world;
    v.flags = 0;
    v.index = -1;
  }
  for (int k = 0; k < 4; ++k) {
    QVFace& f = *mesh.getFace(fb + k);
    const int* c = kTetraSideCorners[k];
    f.v = {vb + c[0], vb + c[1], vb + c[2]};
    f.setMatID(static_cast<std::uint32_t>(material) & kFaceMatIDMax);
    f.flags |= kFaceInner | kFaceSelected | kFaceEdgeVisMask;
    QVShatterFaceData d(t.getId(), k, -1);
    // Neighbouring tetrahedra share no mesh vertices, so each face carries its corners' node ids,
    // in the same order as f.v, as the link back to the common nodes.
    for (int j = 0; j < 3; ++j) d.aux[j] = t.corners[c[j]]->id;
    setShatterData(f, d);
  }
}

ShatterElement* Lattice::getElement(int i) {
  switch (type) {
    case LatticeType::Tetrahedral: return &tetrahedra[static_cast<std::size_t>(i)];
    case LatticeType::Voronoi: return voroData.getCell(static_cast<unsigned>(i));
    case LatticeType::Brick: return brickData.getCell(static_cast<unsigned>(i));
    default: return nullptr;
  }
}

// Counts the elements that exist now. For a tetrahedral lattice this is 0 between buildTetraGrid
// and createTetrahedra, while getNumCells already gives the number to come.
int Lattice::getNumElements() const {
  switch (type) {
    case LatticeType::Tetrahedral: return static_cast<int>(tetrahedra.size());
    case LatticeType::Voronoi: return voroData.getNumCells();
    case LatticeType::Brick: return brickData.getNumCells();
    default: return 0;
  }
}

// Works from the settings alone, before a grid is built, and leaves out the extra border cells:
// counts of 10 per axis in subtype 0 give 5000. A negative count is taken as 0.
std::int64_t Lattice::leastTetraElements(const TetraGridSettings& s) {
  std::int64_t n = tetrahedraPerCell(s.subType);
  for (int a = 0; a < 3; ++a) {
    n *= std::max(s.counts[a], 0);
    if (n > (std::int64_t(1) << 40)) return std::int64_t(1) << 40;  // beyond any limit
  }
  return n;
}

int Lattice::getNumCells() const {
  if (refusedElements > 0) return static_cast<int>(std::min<std::int64_t>(refusedElements, 2147483647));
  switch (type) {
    case LatticeType::Tetrahedral: return static_cast<int>(cellOrder.size()) * tetrahedraPerCell(subType);
    case LatticeType::Voronoi: return voroData.getNumPoints();
    case LatticeType::Brick: return brickData.getNumPoints();
    default: return 0;
  }
}

}  // namespace Quarvex::Shatter
