// The read-only exports that let a plug-in draw an engine's lattice and count
// its results. They read what the last pass left and change nothing.
#include <stdexcept>

#include "IQVShatter.h"
#include "cluster/cluster.h"
#include "engine/qvshatter.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::IQVShatter {

namespace {

// Throws on a null handle, so a query that calls this first may use the handle directly
// afterwards. The result refers into the engine and holds only as long as the engine lives.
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

// Neighbouring cells of the cube grid mirror each other, so the same outward direction needs
// another row depending on whether i + j + k is even. For dx = 1, cell (1, 2, 3) has the even sum
// 6 and takes row 2, while cell (1, 2, 4) takes row 0. The z faces use the same rows for both
// parities.
int cubeOutlineRow(const Shatter::BoundaryFace& f) {
  const int even = (f.i + f.j + f.k) % 2 == 0 ? 1 : 0;
  if (f.dx == 1) return 2 * even;
  if (f.dx == -1) return 2 * even + 1;
  if (f.dy == 1) return even ? 1 : 2;
  if (f.dy == -1) return even ? 0 : 3;
  return f.dz == -1 ? 4 : 5;
}

// Cells of the sheared grid are not mirrored, so the direction alone selects the row.
int shearOutlineRow(const Shatter::BoundaryFace& f) {
  if (f.dx == 1) return 0;
  if (f.dx == -1) return 1;
  if (f.dy == 1) return 2;
  if (f.dy == -1) return 3;
  return f.dz == -1 ? 4 : 5;
}

Point3 times(const Point3& a, const Point3& b) { return Point3(a.x * b.x, a.y * b.y, a.z * b.z); }

Box3 toBox3(const QVBBox& b) {
  Box3 out;
  out.pmin = b.min();
  out.pmax = b.max();
  return out;
}

// The set of a chain, or its deepest existing ancestor. A lookup without
// creation leaves the tree as it is, so the const view may be walked.
const Shatter::ClusterSet& setOf(Handle& h, unsigned bits) {
  auto& root = const_cast<Shatter::ClusterSet&>(h->clusterState().rootClusters);
  return *root.find(static_cast<int>(bits), false);
}

// Gives null when the set has no parameters or has those of another kind. This matters because
// setOf may return an ancestor of the set asked for, whose parameters must not be read as the
// wanted kind.
template <class Params>
const Params* paramsOf(const Shatter::ClusterSet& set) {
  return dynamic_cast<const Params*>(set.params.get());
}

template <class Params>
int debrisCountOf(const Shatter::ClusterSet& set) {
  const Params* p = paramsOf<Params>(set);
  return p ? p->debrisCount : 0;
}

}  // namespace

// Writes cells and fragments in any case, but debris only when the chain has a texture map, debris
// or crumb level; otherwise the caller's value stays. A null handle throws from the first line,
// outside the try block, and is not mistaken for an engine without fragments.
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

  using namespace Shatter;
  const unsigned bits = h->passState().chainBits;
  if ((bits & (CLUSTER_SET_TEXTURE_MAP | CLUSTER_SET_DEBRIS | CLUSTER_SET_CRUMB)) == 0) return;
  const ClusterSet& set = setOf(h, bits);
  // The chain cut off at the texture map level, used to find that set when the full chain goes
  // deeper.
  const unsigned mapChain = bits & (CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE | CLUSTER_SET_TEXTURE_MAP);
  debris = 0;
  // A crumb level is counted alone. Without one, the debris level adds the texture map's own
  // debris: 5 from debris and 3 from the map give 8.
  if (bits & CLUSTER_SET_CRUMB) {
    debris += debrisCountOf<ByCrumbParams>(set);
  } else if (bits & CLUSTER_SET_DEBRIS) {
    debris += debrisCountOf<ByDebrisParams>(set);
    if (bits & CLUSTER_SET_TEXTURE_MAP) debris += debrisCountOf<ByTxtMapParams>(setOf(h, mapChain));
  } else {
    // The set found may already be the texture map's; if the chain ended elsewhere, it is looked
    // up by the shortened chain.
    const ClusterSet& mapSet = set.bit == CLUSTER_SET_TEXTURE_MAP ? set : setOf(h, mapChain);
    debris += debrisCountOf<ByTxtMapParams>(mapSet);
  }
}

namespace IQVLattice {

int GetType(Handle& h) { return static_cast<int>(latticeOf(h).type); }
int GetSubType(Handle& h) { return latticeOf(h).subType; }
Point3 GetWidth(Handle& h) { return fragmentOf(h).cellWidth; }

// The factor that brings lattice coordinates back to the size of the input. The build enlarges the
// tetrahedral grid and shrinks the point cloud, so for a stored 0.5 the grid gets 0.5 and the
// cloud 2.
Point3 GetStretch(Handle& h) {
  const Shatter::Lattice& l = latticeOf(h);
  if (l.type == Shatter::LatticeType::Tetrahedral) return l.stretch;
  if (l.type == Shatter::LatticeType::Voronoi) return Point3(1.0f / l.stretch.x, 1.0f / l.stretch.y, 1.0f / l.stretch.z);
  return Point3(1.0f, 1.0f, 1.0f);
}

Box3 GetVertBox(Handle& h) { return toBox3(fragmentOf(h).vertBox); }
Box3 GetInputMeshBox(Handle& h) { return toBox3(h->inputState().inputMesh.box); }

int GetNumVoroPoints(Handle& h) { return latticeOf(h).voroData.getNumPoints(); }
int GetNumVoroCells(Handle& h) { return latticeOf(h).voroData.getNumCells(); }
// An index out of range reads as the origin rather than past the points.
Point3 GetVoroPoint(Handle& h, int i) {
  const auto& points = latticeOf(h).voroData.points();
  if (static_cast<unsigned>(i) >= points.size()) return Point3(0.0f, 0.0f, 0.0f);
  return points[static_cast<unsigned>(i)];
}

bool GetVoroPoints(Handle& h, std::vector<Point3>& points) {
  points = latticeOf(h).voroData.points();
  return true;
}

int GetNumVorocellSides(Handle& h, int cell) {
  const Shatter::VoroData& v = latticeOf(h).voroData;
  // The cast turns a negative index into a huge one, so a single comparison rejects both ends of
  // the range.
  if (static_cast<unsigned>(cell) >= static_cast<unsigned>(v.getNumCells())) return -1;
  const Shatter::VoroCell& c = v.cells()[static_cast<unsigned>(cell)];
  return c.isEmpty() ? -1 : static_cast<int>(c.sides().size());
}

// The points are filled in only after the checks have passed, so a false result leaves the
// caller's vector unchanged.
bool GetVorocellPoints(Handle& h, int cell, int side, std::vector<Point3>& points) {
  const Shatter::VoroData& v = latticeOf(h).voroData;
  if (static_cast<unsigned>(cell) >= static_cast<unsigned>(v.getNumCells())) return false;
  const Shatter::VoroCell& c = v.cells()[static_cast<unsigned>(cell)];
  if (c.isEmpty() || static_cast<unsigned>(side) >= c.sides().size()) return false;
  const Shatter::VoroSide& s = c.sides()[static_cast<unsigned>(side)];
  if (s.vertices.size() < 2) return false;
  // Cell and point share one index, and the cell's vertices are stored relative to that point, so
  // it is added to each of them.
  const Point3 seed = v.points()[static_cast<unsigned>(cell)];
  points.resize(s.vertices.size());
  for (std::size_t k = 0; k < s.vertices.size(); ++k)
    points[k] = c.vertices()[static_cast<std::size_t>(s.vertices[k])] + seed;
  return true;
}

// Counts the outer faces of the grid, not its cells; GetTetracellPoints takes an index into the
// same list.
int GetNumTetraCells(Handle& h) { return static_cast<int>(latticeOf(h).boundaryFaces.size()); }

// Gives the closed outline of one outer face, with the first corner repeated at the end: 5 points
// for four corners, 7 for six. A false result from inside the loop can leave part of the outline
// in points.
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
    // Rows 2 and 3 are padded with zeros after their fifth entry, so the count has to stop before
    // the padding.
    count = r == 2 || r == 3 ? 5 : 7;
  }
  points.clear();
  for (int k = 0; k < count; ++k) {
    // The table holds positions in the cell's corner list, and that list holds the vertex numbers.
    // Both steps are checked, since a list may be shorter than the outline expects.
    const int slot = row[k];
    if (slot >= static_cast<int>(corners->size())) return false;
    const int node = (*corners)[static_cast<std::size_t>(slot)];
    if (node < 0 || node >= static_cast<int>(l.vertices.size())) return false;
    // The grid was built divided by the stretch, so multiplying restores the size: 200 * 0.5 =
    // 100.
    points.push_back(times(l.vertices[static_cast<std::size_t>(node)].position, l.stretch));
  }
  return true;
}

}  // namespace IQVLattice

namespace IQVCluster {

bool GetPCloud(Handle& h, std::vector<Point3>& points) {
  using namespace Shatter;
  const unsigned bits = h->passState().chainBits;
  if ((bits & CLUSTER_SET_POINT_CLOUD) == 0) return false;
  // Levels outside this mask are dropped, so the lookup aims at the point cloud's own set and not
  // at one further down the chain.
  const unsigned chain = bits & (CLUSTER_SET_ROOT | CLUSTER_SET_DAMAGE | CLUSTER_SET_TEXTURE_MAP | CLUSTER_SET_RADIAL |
                                 CLUSTER_SET_HALF | CLUSTER_SET_POINT_CLOUD);
  const ByPCloudParams* p = paramsOf<ByPCloudParams>(setOf(h, chain));
  if (!p) return false;
  points.clear();
  points.reserve(p->points.size());
  for (const PCloudPoint& q : p->points) points.push_back(q.local);
  return true;
}

}  // namespace IQVCluster

namespace IQVFragment {

// Answers -1 for a null handle instead of throwing, and likewise when there is no final mesh, the
// index is out of range or the face carries no data.
int GetElementFromFace(Handle& h, int face) {
  if (!h) return -1;
  const QVMesh* mesh = h->passState().finalMesh;
  if (!mesh || static_cast<unsigned>(face) >= static_cast<unsigned>(mesh->getNumFaces())) return -1;
  const QVFace& f = mesh->faces[static_cast<unsigned>(face)];
  if (!f.data) return -1;
  return Shatter::faceElement(f);
}

}  // namespace IQVFragment

}  // namespace Quarvex::IQVShatter
