// Cutting surfaces of the radial and half clustering methods: a regular
// triangle grid in its own XY plane, roughened by the clustering noise, moved
// into place and clipped to the region of interest. A point's side is found by
// rays along the surface normal.
#pragma once

#include <span>

#include "cluster/cluster_noise.h"
#include "host/geom.h"
#include "math/qvbbox.h"
#include "math/qvmatrix4.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

class CutSurface {
public:
  // A flat grid of cells of about cell x cell over width x height (rounded up
  // to whole cells), centred on the origin, normal +Z.
  CutSurface(float width, float height, float cell);
  // grid displaced by noise, then mapped by m (row vectors) and clipped: faces
  // whose three corners all lie beyond one side of limits go.
  CutSurface(const CutSurface& grid, const QVBBox& limits, const ClusterNoise& noise, const QVMatrix4& m);
  // The same with grid's vertices so displaced and mapped already: placed
  // holds place() of each.
  CutSurface(const CutSurface& grid, const QVBBox& limits, std::span<const Point3> placed, const QVMatrix4& m);
  // Where a grid vertex at p goes, displaced by noise and mapped by m.
  static Point3 place(const Point3& p, const ClusterNoise& noise, const QVMatrix4& m) {
    return m.transformPoint(noise.displace(p));
  }

  // Rebuilds the grid in place with every vertex displaced by noise as it is made.
  void buildNoisy(float width, float height, float cell, const ClusterNoise& noise, const Point3& normal);

  void displace(const ClusterNoise& noise);
  void transform(const QVMatrix4& m);
  // Builds what side() needs (the mesh's box and triangle index); call after
  // placing or building the surface.
  void buildIndex();
  // +1 when the ray from p along the normal meets the surface, else -1 when
  // the ray along the reversed normal does, else 0.
  int side(const Point3& p) const;

  float cell = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int nx = 1;
  int ny = 1;
  QVMesh mesh;
  QVBBox box;
  Point3 normal{0.0f, 0.0f, 1.0f};

private:
  // Lays the grid out; noise (when given) displaces each vertex as it is made.
  void layOut(float width, float height, float cell, const ClusterNoise* noise);
};

}  // namespace Quarvex::Shatter
