// The read-only exports that let a plug-in draw an engine's lattice and count
// its results. They read what the last pass left and change nothing.
#include <stdexcept>

#include "IQVShatter.h"
#include "engine/qvshatter.h"

namespace Quarvex::IQVShatter {

namespace {

const Shatter::FragmentState& fragmentOf(Handle& h) {
  if (!h) throw std::invalid_argument("null engine handle");
  return h->fragmentState();
}

const Shatter::Lattice& latticeOf(Handle& h) { return fragmentOf(h).lattice; }

// Corner numbers of each outer face's outline, closed; row by outward direction.
constexpr int kCubeOutline[6][5] = {{0, 4, 7, 3, 0}, {1, 5, 6, 2, 1}, {2, 3, 7, 6, 2},
                                    {0, 1, 5, 4, 0}, {0, 1, 2, 3, 0}, {4, 5, 6, 7, 4}};
// The sheared grid's x and z faces have six corners, its y faces four.
constexpr int kShearOutline[6][7] = {{6, 7, 8, 9, 10, 11, 6}, {0, 1, 2, 3, 4, 5, 0}, {2, 3, 9, 8, 2, 0, 0},
                                     {0, 5, 11, 6, 0, 0, 0},   {0, 1, 2, 8, 7, 6, 0}, {3, 4, 5, 11, 10, 9, 3}};

int cubeOutlineRow(const Shatter::BoundaryFace& f) {
  const int even = (f.i + f.j + f.k) % 2 == 0 ? 1 : 0;
  if (f.dx == 1) return 2 * even;
  if (f.dx == -1) return 2 * even + 1;
  if (f.dy == 1) return even ? 1 : 2;
  if (f.dy == -1) return even ? 0 : 3;
  return f.dz == -1 ? 4 : 5;
}

int shearOutlineRow(const Shatter::BoundaryFace& f) {
  if (f.dx == 1) return 0;
  if (f.dx == -1) return 1;
  if (f.dy == 1) return 2;
  if (f.dy == -1) return 3;
  return f.dz == -1 ? 4 : 5;
}

Point3 times(const Point3& a, const Point3& b) { return Point3(a.x * b.x, a.y * b.y, a.z * b.z); }

}  // namespace

void GetStatistics(Handle& h, int t, int& cells, int& fragments, int& debris) {
  const Shatter::FragmentState& f = fragmentOf(h);
  int on = 0;
  try {
    Interval local = FOREVER;
    IQVParams::getParam<int>(h, ParamId::fragment_go, t, on, local, 0);
  } catch (const std::exception&) {
    on = 0;  // an engine that cannot say counts no fragments
  }
  cells = f.lattice.getNumCells();
  fragments = on ? f.fragmentCount : 0;
  // No clustering with debris runs in this engine yet, so debris stays as given.
  (void)debris;
}

namespace IQVLattice {

int GetType(Handle& h) { return latticeOf(h).type; }
int GetSubType(Handle& h) { return latticeOf(h).subType; }
Point3 GetWidth(Handle& h) { return fragmentOf(h).cellWidth; }

Point3 GetStretch(Handle& h) {
  const Shatter::Lattice& l = latticeOf(h);
  if (l.type == 0) return l.stretch;
  if (l.type == 1) return Point3(1.0f / l.stretch.x, 1.0f / l.stretch.y, 1.0f / l.stretch.z);
  return Point3(1.0f, 1.0f, 1.0f);
}

Box3 GetVertBox(Handle& h) {
  const QVBBox& b = fragmentOf(h).vertBox;
  Box3 out;
  out.pmin = b.min();
  out.pmax = b.max();
  return out;
}

int GetNumVoroPoints(Handle& h) { return latticeOf(h).voroData.getNumPoints(); }
int GetNumVoroCells(Handle& h) { return latticeOf(h).voroData.getNumCells(); }
Point3 GetVoroPoint(Handle& h, int i) { return latticeOf(h).voroData.points()[static_cast<unsigned>(i)]; }

bool GetVoroPoints(Handle& h, std::vector<Point3>& points) {
  points = latticeOf(h).voroData.points();
  return true;
}

int GetNumVorocellSides(Handle& h, int cell) {
  const Shatter::VoroData& v = latticeOf(h).voroData;
  if (static_cast<unsigned>(cell) >= static_cast<unsigned>(v.getNumCells())) return -1;
  const Shatter::VoroCell& c = v.cells()[static_cast<unsigned>(cell)];
  return c.isEmpty() ? -1 : static_cast<int>(c.sides().size());
}

bool GetVorocellPoints(Handle& h, int cell, int side, std::vector<Point3>& points) {
  const Shatter::VoroData& v = latticeOf(h).voroData;
  if (static_cast<unsigned>(cell) >= static_cast<unsigned>(v.getNumCells())) return false;
  const Shatter::VoroCell& c = v.cells()[static_cast<unsigned>(cell)];
  if (c.isEmpty() || static_cast<unsigned>(side) >= c.sides().size()) return false;
  const Shatter::VoroSide& s = c.sides()[static_cast<unsigned>(side)];
  if (s.vertices.size() < 2) return false;
  const Point3 seed = v.points()[static_cast<unsigned>(cell)];
  points.resize(s.vertices.size());
  for (std::size_t k = 0; k < s.vertices.size(); ++k)
    points[k] = c.vertices()[static_cast<std::size_t>(s.vertices[k])] + seed;
  return true;
}

int GetNumTetraCells(Handle& h) { return static_cast<int>(latticeOf(h).boundaryFaces.size()); }

bool GetTetracellPoints(Handle& h, int cell, std::vector<Point3>& points) {
  const Shatter::Lattice& l = latticeOf(h);
  if (l.subType != 0 && l.subType != 1) return false;
  if (static_cast<unsigned>(cell) >= l.boundaryFaces.size()) return false;
  const Shatter::BoundaryFace& f = l.boundaryFaces[static_cast<unsigned>(cell)];
  const Shatter::Lattice::CellList* corners = l.findCell(f.i, f.j, f.k);
  if (!corners) return false;
  const int* row = nullptr;
  int count = 0;
  if (l.subType == 0) {
    row = kCubeOutline[cubeOutlineRow(f)];
    count = 5;
  } else {
    const int r = shearOutlineRow(f);
    row = kShearOutline[r];
    count = r == 2 || r == 3 ? 5 : 7;
  }
  points.clear();
  for (int k = 0; k < count; ++k) {
    const int slot = row[k];
    if (slot >= static_cast<int>(corners->size())) return false;
    const int node = (*corners)[static_cast<std::size_t>(slot)];
    if (node < 0 || node >= static_cast<int>(l.vertices.size())) return false;
    points.push_back(times(l.vertices[static_cast<std::size_t>(node)].position, l.stretch));
  }
  return true;
}

}  // namespace IQVLattice

namespace IQVCluster {
// The point-cloud clustering is not part of any pass this engine runs yet.
bool GetPCloud(Handle& h, std::vector<Point3>&) {
  (void)fragmentOf(h);
  return false;
}
}  // namespace IQVCluster

}  // namespace Quarvex::IQVShatter
