#include "cluster/cut_surface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "base/parallel.h"

namespace Quarvex::Shatter {

namespace {

// Cells along one side: at least one, and a partial cell grows the side to a
// whole one.
void cellsAlong(float& size, float cell, int& n) {
  // A flat region (a side or cell of 0) still gets its one cell, never a
  // count from a division by 0.
  if (!(cell > 0.0f) || !std::isfinite(size / cell)) {
    n = 1;
    return;
  }
  const float ratio = size / cell;
  const float whole = std::trunc(ratio);
  n = std::max(1, static_cast<int>(whole));
  if (ratio - whole > 0.0f) {
    n = static_cast<int>(whole) + 1;
    size = (whole + 1.0f) * cell;
  }
}

template <class Move>
void moveVerts(QVMesh& mesh, const Move& move) {
  parallelFor(0, mesh.getNumVerts(), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) mesh.verts[static_cast<std::size_t>(i)] = QVVertex(move(mesh.verts[static_cast<std::size_t>(i)].pos), 0, -1);
  });
}

// A face lies outside the limits only when its three corners are beyond the
// same side of them. Corners outside on different sides can still span the
// limits: a grid cell larger than the region (a radial grid on an object a
// few units across is one cell) crosses it with every corner outside.
bool outside(const std::array<Point3, 3>& corners, const QVBBox& b) {
  for (int a = 0; a < 3; ++a) {
    bool below = true, above = true;
    for (const Point3& p : corners) {
      below = below && p[a] < b.min()[a];
      above = above && p[a] > b.max()[a];
    }
    if (below || above) return true;
  }
  return false;
}

std::vector<Point3> placedVerts(const CutSurface& grid, const ClusterNoise& noise, const QVMatrix4& m) {
  std::vector<Point3> placed(grid.mesh.verts.size());
  parallelFor(0, grid.mesh.getNumVerts(), kGrainModerate, [&](const QVRange& r) {
    for (int v = r.begin(); v < r.end(); ++v)
      placed[static_cast<std::size_t>(v)] = CutSurface::place(grid.mesh.verts[static_cast<std::size_t>(v)].pos, noise, m);
  });
  return placed;
}

}  // namespace

CutSurface::CutSurface(float w, float h, float k) { layOut(w, h, k, nullptr); }

CutSurface::CutSurface(const CutSurface& g, const QVBBox& limits, const ClusterNoise& noise, const QVMatrix4& m)
    : CutSurface(g, limits, placedVerts(g, noise, m), m) {}

CutSurface::CutSurface(const CutSurface& g, const QVBBox& limits, std::span<const Point3> placed, const QVMatrix4& m)
    : cell(g.cell), width(g.width), height(g.height), nx(g.nx), ny(g.ny), mesh(g.mesh), normal(g.normal) {
  for (std::size_t v = 0; v < mesh.verts.size(); ++v) mesh.verts[v] = QVVertex(placed[v], 0, -1);
  const Point3 n = m.transformVector(normal);
  if (n.Length() > 0.0f) normal = n.Normalize();
  boost::dynamic_bitset<> faces(mesh.faces.size());
  for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
    const QVFace& face = mesh.faces[f];
    std::array<Point3, 3> corners;
    for (int c = 0; c < 3; ++c) corners[static_cast<std::size_t>(c)] = mesh.verts[static_cast<std::size_t>(face.v[c])].pos;
    if (outside(corners, limits)) faces.set(f);
  }
  boost::dynamic_bitset<> freed(mesh.verts.size());
  mesh.deleteFaces(faces, &freed, 0);
  if (freed.any()) mesh.deleteVerts(freed);
  mesh.flags |= kMeshFaces;
}

void CutSurface::buildNoisy(float w, float h, float k, const ClusterNoise& noise, const Point3& n) {
  normal = n;
  layOut(w, h, k, &noise);
}

void CutSurface::layOut(float w, float h, float k, const ClusterNoise* noise) {
  mesh = QVMesh();
  box = QVBBox();
  if (k > w || k > h) k = std::min(w, h);
  cell = k;
  width = w;
  height = h;
  cellsAlong(width, cell, nx);
  cellsAlong(height, cell, ny);
  mesh.setNumVerts((nx + 1) * (ny + 1), true);
  mesh.setNumFaces(2 * nx * ny, true);
  const Point3 origin(-width / 2.0f, -height / 2.0f, 0.0f);
  // Each vertex is placed (and its noise sampled) on its own, so on all workers.
  parallelFor(0, (nx + 1) * (ny + 1), noise ? kGrainModerate : kGrainCheap, [&](const QVRange& range) {
    for (int q = range.begin(); q < range.end(); ++q) {
      const int i = q / (nx + 1), j = q % (nx + 1);
      const Point3 p = origin + Point3(static_cast<float>(j) * cell, static_cast<float>(i) * cell, 0.0f);
      mesh.setVert(q, noise ? noise->displace(p) : p);
    }
  });
  parallelFor(0, nx * ny, kGrainCheap, [&](const QVRange& range) {
    for (int q = range.begin(); q < range.end(); ++q) {
      const int r = q / nx, c = q % nx;
      const int q0 = r * (nx + 1) + c, q1 = q0 + nx + 1, q2 = q0 + nx + 2, q3 = q0 + 1;
      QVFace* a = mesh.getFace(2 * q);
      QVFace* b = mesh.getFace(2 * q + 1);
      // The cell diagonals alternate like a chequerboard.
      if ((r + c) % 2 == 0) {
        a->v = {q0, q1, q2};
        b->v = {q0, q2, q3};
      } else {
        a->v = {q3, q0, q1};
        b->v = {q3, q1, q2};
      }
    }
  });
  mesh.flags |= kMeshFaces;
}

void CutSurface::displace(const ClusterNoise& noise) {
  moveVerts(mesh, [&noise](const Point3& p) { return noise.displace(p); });
}

void CutSurface::transform(const QVMatrix4& m) {
  moveVerts(mesh, [&m](const Point3& p) { return m.transformPoint(p); });
}

void CutSurface::buildIndex() {
  mesh.buildBBox(true);
  mesh.buildTriangleIndex(true);
}

int CutSurface::side(const Point3& p) const {
  if (mesh.hitsRay(QVRay(p, normal), 0.001f, false)) return 1;
  if (mesh.hitsRay(QVRay(p, -normal), 0.001f, false)) return -1;
  return 0;
}

}  // namespace Quarvex::Shatter
