// Where the cuts of one convex cell place the points at which the surface
// crosses its sides.
//
// Each vertex of the piece remembers where it stands on the source mesh: a
// source vertex, a point on a source edge, a point inside a source face, and
// the sides it lies on. A cut that crosses a piece edge lying along a source
// edge places the point from that source edge and the side's plane alone;
// one inside a source face, along the line where two sides meet, from the
// face's plane and that line (the cell's edgeLine, or through the two
// outline corners both sides share). The neighbour across the side cuts the same source edge by the
// same plane (or the same face along the same line) and so gets the same
// point to the bit, whatever other sides cut either piece first, as long as
// both cells give the shared side the same plane with opposite signs and the
// shared line the same corners.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "mesh/convex_clip.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

class QVCutCrossings {
public:
  // piece starts as a copy of source faces; srcVertex names the source
  // vertex of each of its vertices.
  QVCutCrossings(const QVMesh& src, const QVConvexCell& cell, const QVFaceKinship& kinship,
                 std::vector<int> srcVertex);

  // Cuts piece by side k of the cell, keeping the cell's side, as
  // QVMesh::sliceSimpleRemove does (its result), with the shared placement.
  bool cut(QVMesh& piece, std::size_t k, float tol);

private:
  struct Origin {
    int a = -1, b = -1;  // a source vertex (b < 0), or the source edge a < b
    int face = -1;       // the source face a point inside one lies in
    std::uint64_t sides = 0;  // the cell sides the point lies on
  };

  Point3 place(const QVMesh& piece, int edge, std::size_t k, const Point3& interpolated, Origin& made) const;
  Point3 onEdge(int a, int b, std::size_t k, const Point3& fallback) const;
  Point3 onFaceAlongCellEdge(int face, std::size_t k, std::size_t q, const Point3& fallback) const;
  bool edgeLine(std::size_t k, std::size_t q, Point3& c0, Point3& c1) const;

  const QVMesh& src_;
  const QVConvexCell& cell_;
  const QVFaceKinship& kinship_;
  std::vector<Origin> origin_;  // by piece vertex
  float reach_ = 0.0f;          // how far a placed point may lie from the interpolated one
};

}  // namespace Quarvex
