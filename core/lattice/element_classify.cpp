// Classification of lattice elements against the input mesh, and the closed
// polyhedron of a Voronoi cell.
#include <algorithm>
#include <cmath>
#include <list>
#include <utility>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "lattice/element_planes.h"
#include "lattice/lattice_cell.h"
#include "lattice/pcloud_data.h"
#include "lattice/point_inside.h"
#include "mesh/shatter_face_data.h"
#include "lattice/tetrahedron.h"
#include "mesh/kdtree_triangles_index.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

namespace {

constexpr float kEps = 1.1920929e-7f;

// A triangle clipped by the planes of an element: three corners and at most
// one more per plane, on the stack for all but the largest cells.
using ClipPolygon = boost::container::small_vector<Point3, 16>;

// The part of the convex polygon in with n . p < d - tol, into out.
void clipPolygon(const ClipPolygon& in, ClipPolygon& out, const ElementPlane& pl, float tol) {
  out.clear();
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point3& a = in[i];
    const Point3& b = in[(i + 1) % n];
    const float da = DotProd(pl.n, a) - (pl.d - tol);
    const float db = DotProd(pl.n, b) - (pl.d - tol);
    if (da < 0.0f) out.push_back(a);
    if ((da < 0.0f) != (db < 0.0f)) {
      const float t = da / (da - db);
      out.push_back(a + (b - a) * t);
    }
  }
}

bool faceMeets(const QVMesh& mesh, const QVFace& f, const std::vector<ElementPlane>& planes, const QVBBox& box,
               float tol) {
  if (f.isDeleted()) return false;
  ClipPolygon poly{mesh.verts[f.v[0]].pos, mesh.verts[f.v[1]].pos, mesh.verts[f.v[2]].pos};
  for (int a = 0; a < 3; ++a) {
    const float lo = std::min({poly[0][a], poly[1][a], poly[2][a]});
    const float hi = std::max({poly[0][a], poly[1][a], poly[2][a]});
    if (hi < box.min()[a] - tol || lo > box.max()[a] + tol) return false;
  }
  ClipPolygon next;
  for (const ElementPlane& pl : planes) {
    clipPolygon(poly, next, pl, tol);
    poly.swap(next);
    if (poly.empty()) return false;
  }
  return true;
}

bool searchNode(const KDTreeTrianglesIndex& index, const KDTreeTrianglesIndex::Node* node, const QVMesh& mesh,
                const std::vector<ElementPlane>& planes, const QVBBox& box, float tol) {
  while (node) {
    if (node->isLeaf()) {
      const std::vector<int>& tris = index.triangles();
      for (int i = node->left; i < node->right; ++i)
        if (faceMeets(mesh, mesh.faces[tris[i]], planes, box, tol)) return true;
      return false;
    }
    const bool low = box.min()[node->divfeat] - tol <= node->divlow;
    const bool high = box.max()[node->divfeat] + tol >= node->divhigh;
    if (low && high) {
      if (searchNode(index, node->child1, mesh, planes, box, tol)) return true;
      node = node->child2;
    } else {
      node = low ? node->child1 : (high ? node->child2 : nullptr);
    }
  }
  return false;
}

// True when a corner of a live face in box (widened by tol) lies within tol
// of every plane's inner side.
bool meshVertexWithin(const QVMesh& mesh, const std::vector<ElementPlane>& planes, const QVBBox& box, float tol) {
  const QVBBox wide(box.min() - Point3(tol, tol, tol), box.max() + Point3(tol, tol, tol));
  std::vector<int> candidates;
  mesh.facesInBox(wide, candidates);
  for (int f : candidates) {
    for (int k = 0; k < 3; ++k) {
      const Point3& p = mesh.verts[static_cast<std::size_t>(mesh.faces[static_cast<std::size_t>(f)].v[k])].pos;
      bool inside = true;
      for (const ElementPlane& pl : planes)
        if (DotProd(pl.n, p) - pl.d > tol) {
          inside = false;
          break;
        }
      if (inside) return true;
    }
  }
  return false;
}

Point3 worldOf(const VoroCell& c, int i, const QVMatrix4& tm) {
  return tm.transformPoint(c.getSeed() + c.vertices()[static_cast<std::size_t>(i)]);
}

}  // namespace

bool mapPlaneNormal(const QVMatrix4& inv, const Point3& n, Point3& out) {
  // Row vectors: p' = p L + t, so a normal maps by L^-1 applied as a column.
  Point3 m(inv(0, 0) * n.x + inv(0, 1) * n.y + inv(0, 2) * n.z, inv(1, 0) * n.x + inv(1, 1) * n.y + inv(1, 2) * n.z,
           inv(2, 0) * n.x + inv(2, 1) * n.y + inv(2, 2) * n.z);
  const float len = m.Length();
  if (!(len > kEps)) return false;
  out = m / len;
  return true;
}

namespace {

bool sidePlane(const VoroCell& c, const VoroSide& s, const QVMatrix4& tm, const QVMatrix4& inv, ElementPlane& pl) {
  if (s.vertices.empty() || !mapPlaneNormal(inv, s.normal, pl.n)) return false;
  pl.d = DotProd(pl.n, worldOf(c, s.vertices[0], tm));
  return true;
}

// The plane between cells lo < hi as cell lo places it (facing hi).
bool planeBetween(const VoroCell& any, int lo, int hi, const QVMatrix4& tm, const QVMatrix4& inv, ElementPlane& pl) {
  auto* owner = any.owner();
  if (!owner || lo < 0 || lo >= owner->getNumCells()) return false;
  const VoroCell& c = *owner->getCell(static_cast<unsigned>(lo));
  for (const VoroSide& s : c.sides())
    if (s.neighbour == hi) return sidePlane(c, s, tm, inv, pl);
  return false;
}

}  // namespace

// A side shared with a cell of lower id takes that cell's plane with opposite
// signs, so both cut the surface there at the same points.
std::vector<ElementPlane> cellPlanes(const VoroCell& cell, const QVMatrix4& tm, float minArea) {
  std::vector<ElementPlane> planes;
  QVMatrix4 inv = tm;
  if (!inv.invert()) return planes;
  const auto& sides = cell.sides();
  for (std::size_t j = 0; j < sides.size(); ++j) {
    const VoroSide& s = sides[j];
    if (!(s.area > minArea) || s.vertices.empty()) continue;
    ElementPlane pl;
    if (!sidePlane(cell, s, tm, inv, pl)) continue;
    ElementPlane theirs;
    if (s.neighbour >= 0 && s.neighbour < cell.getId() && planeBetween(cell, s.neighbour, cell.getId(), tm, inv, theirs)) {
      pl.n = -theirs.n;
      pl.d = -theirs.d;
    }
    pl.side = static_cast<int>(j);
    planes.push_back(pl);
  }
  return planes;
}

// Each side's plane is taken through its corners in the order of their node
// ids, so the tetrahedron across it gets the same plane with opposite signs
// and both cut the surface there at the same points.
std::vector<ElementPlane> tetraPlanes(const Tetrahedron& t) {
  std::vector<ElementPlane> planes;
  for (int i = 0; i < 4; ++i) {
    int c[3] = {kTetraSideCorners[i][0], kTetraSideCorners[i][1], kTetraSideCorners[i][2]};
    std::sort(c, c + 3, [&](int x, int y) { return t.corners[x]->id < t.corners[y]->id; });
    const Point3& a = t.getCorner(c[0]);
    const Point3& b = t.getCorner(c[1]);
    const Point3& cc = t.getCorner(c[2]);
    const Point3& opposite = t.getCorner(6 - c[0] - c[1] - c[2]);
    Point3 n = CrossProd(b - a, cc - a);
    const float len = n.Length();
    if (len > kEps) n /= len;
    if (DotProd(n, opposite - a) > 0.0f) n = -n;
    planes.push_back({n, DotProd(n, a), i});
  }
  return planes;
}

// The line where the sides toward cells b and c meet is where the cell, b and
// c meet: all three take it from the planes between the lowest of their ids
// and each of the other two, so they place the points where that line
// pierces the surface alike.
QVConvexCell convexCellOf(const VoroCell& cell, const QVMatrix4& tm, const std::vector<ElementPlane>& planes) {
  QVConvexCell out;
  out.corners.reserve(cell.vertices().size());
  for (std::size_t i = 0; i < cell.vertices().size(); ++i) out.corners.push_back(worldOf(cell, static_cast<int>(i), tm));
  std::vector<int> beyond;
  for (const ElementPlane& pl : planes) {
    const VoroSide& side = cell.sides()[static_cast<std::size_t>(pl.side)];
    out.sides.push_back({pl.n, pl.d, std::vector<int>(side.vertices.begin(), side.vertices.end())});
    beyond.push_back(side.neighbour);
  }
  QVMatrix4 inv = tm;
  if (!inv.invert()) return out;
  const VoroCell* self = &cell;
  out.edgeLine = [self, tm, inv, beyond](std::size_t k, std::size_t q, Point3& a, Point3& b) {
    int ids[3] = {self->getId(), beyond[k], beyond[q]};
    if (ids[1] < 0 || ids[2] < 0 || ids[1] == ids[2]) return false;
    std::sort(ids, ids + 3);
    ElementPlane p, r;
    if (!planeBetween(*self, ids[0], ids[1], tm, inv, p) || !planeBetween(*self, ids[0], ids[2], tm, inv, r)) return false;
    // The point of the line nearest the origin, and one a unit further along.
    const double n1[3] = {p.n.x, p.n.y, p.n.z}, n2[3] = {r.n.x, r.n.y, r.n.z};
    const double u[3] = {n1[1] * n2[2] - n1[2] * n2[1], n1[2] * n2[0] - n1[0] * n2[2], n1[0] * n2[1] - n1[1] * n2[0]};
    const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    if (!(uu > 1e-12)) return false;
    // x = (d1 (n2 x u) + d2 (u x n1)) / |u|^2
    const double a1[3] = {n2[1] * u[2] - n2[2] * u[1], n2[2] * u[0] - n2[0] * u[2], n2[0] * u[1] - n2[1] * u[0]};
    const double a2[3] = {u[1] * n1[2] - u[2] * n1[1], u[2] * n1[0] - u[0] * n1[2], u[0] * n1[1] - u[1] * n1[0]};
    double x[3], len = std::sqrt(uu);
    for (int i = 0; i < 3; ++i) x[i] = (double(p.d) * a1[i] + double(r.d) * a2[i]) / uu;
    a = Point3(float(x[0]), float(x[1]), float(x[2]));
    b = Point3(float(x[0] + u[0] / len), float(x[1] + u[1] / len), float(x[2] + u[2] / len));
    return true;
  };
  return out;
}

QVConvexCell convexCellOf(const Tetrahedron& t, const std::vector<ElementPlane>& planes) {
  QVConvexCell out;
  for (int i = 0; i < 4; ++i) out.corners.push_back(t.getCorner(i));
  for (const ElementPlane& pl : planes) {
    const int* c = kTetraSideCorners[pl.side];
    out.sides.push_back({pl.n, pl.d, {c[0], c[1], c[2]}});
  }
  return out;
}

bool surfaceMeetsElement(const QVMesh& mesh, const std::vector<ElementPlane>& planes, const QVBBox& box, float tol) {
  if (planes.empty() || box.isEmpty()) return false;
  if ((mesh.flags & kMeshBox) && !mesh.box.isEmpty()) {
    for (int a = 0; a < 3; ++a)
      if (box.max()[a] < mesh.box.min()[a] - tol || box.min()[a] > mesh.box.max()[a] + tol) return false;
  }
  const KDTreeTrianglesIndex* index = (mesh.flags & kMeshTriIndex) ? mesh.kdTriangleIndex() : nullptr;
  if (index && index->root()) return searchNode(*index, index->root(), mesh, planes, box, tol);
  for (const QVFace& f : mesh.faces)
    if (faceMeets(mesh, f, planes, box, tol)) return true;
  return false;
}

void VoroCell::classify(const QVMesh& mesh, const QVMatrix4& tm, float tol) {
  const int n = static_cast<int>(vertices().size());
  if (n == 0) {
    setEmpty();
    return;
  }
  QVBBox box;
  Point3 centre(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < n; ++i) {
    const Point3 p = worldOf(*this, i, tm);
    box.extend(p);
    centre += p;
  }
  centre /= static_cast<float>(n);
  // Any face reaching into the cell makes it a cut cell, so no geometry is
  // lost and no cavity is filled; the exact test needs only the faces the
  // triangle index finds in the cell's box.
  if (surfaceMeetsElement(mesh, cellPlanes(*this, tm, 0.0f), box, 0.0f)) {
    removeFlags(static_cast<int>(kElementEmpty));
    addFlags(static_cast<int>(kElementCut));
    return;
  }
  // No surface in the cell: it lies wholly on one side, and one point of it
  // tells which. A cell without volume is empty.
  if (!((box.max() - box.min()).Length() > kEps) || !isPointInsideMesh(centre, mesh, tol)) setEmpty();
}

void VoroCell::buildMesh(QVMesh& out, int material, const QVMatrix4& tm, bool noFaceData) const {
  const int nv = static_cast<int>(vertices().size());
  out.verts.clear();
  out.verts.reserve(static_cast<std::size_t>(nv));
  for (int i = 0; i < nv; ++i) out.verts.emplace_back(worldOf(*this, i, tm), 0, -1);
  int count = 0;
  for (const VoroSide& s : sides())
    if (s.vertices.size() >= 3) count += static_cast<int>(s.vertices.size()) - 2;
  out.faces.clear();
  out.faces.resize(static_cast<std::size_t>(count));
  int f = 0;
  for (std::size_t l = 0; l < sides().size(); ++l) {
    const std::vector<std::int32_t>& sv = sides()[l].vertices;
    const int k = static_cast<int>(sv.size());
    for (int m = 0; m + 2 < k; ++m) {
      QVFace& face = out.faces[static_cast<std::size_t>(f + m)];
      face.v = {sv[0], sv[static_cast<std::size_t>(m + 2)], sv[static_cast<std::size_t>(m + 1)]};
      face.setMatID(static_cast<std::uint32_t>(material) & kFaceMatIDMax);
      face.flags |= kFaceInner | kFaceSelected;
      face.setEdgesVis(m == k - 3, true, m == 0);
      if (!noFaceData) setShatterData(face, QVShatterFaceData(getId(), static_cast<int>(l)));
    }
    if (k >= 3) f += k - 2;
  }
}

int Tetrahedron::classify(const QVMesh& mesh, float tol) const {
  int state = 0;
  for (int i = 0; i < 6; ++i) {
    const int s = (*edgeTable())[static_cast<std::size_t>(edges[i])].state;
    if (s == 0 || (i > 0 && s != state)) return 0;
    state = s;
  }
  const std::vector<ElementPlane> planes = tetraPlanes(*this);
  QVBBox box;
  for (int i = 0; i < 4; ++i) box.extend(getCorner(i));
  // Every edge on one side of the surface still lets a small part of the mesh
  // or a sliver of surface sit within the tetrahedron: it is cut then.
  if (surfaceMeetsElement(mesh, planes, box, tol)) return 0;
  if (state != -1) return state;
  // A mesh part wholly inside the tetrahedron was found above unless its faces
  // lie within tol of the sides; their corners still make the tetrahedron cut.
  if (meshVertexWithin(mesh, planes, box, tol)) return 0;
  return -1;
}

}  // namespace Quarvex::Shatter
