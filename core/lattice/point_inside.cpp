/*
 * Casts rays from the point and reads inside from an odd hit count, after a box check that spares
 * distant points the ray work.
 */
#include "lattice/point_inside.h"

#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {
namespace {

bool oddCrossings(const Point3& p, const Point3& dir, const QVMesh& mesh, float tol) {
  return mesh.countRayHits(QVRay(p, dir), tol, false) % 2 == 1;
}

}  // namespace

bool isPointInsideMesh(const Point3& p, const QVMesh& mesh, float tol) {
  if ((mesh.flags & kMeshBox) == 0 || mesh.box.isEmpty()) return false;
  for (int a = 0; a < 3; ++a) {
    if (p[a] < mesh.box.min()[a] || p[a] > mesh.box.max()[a]) return false;
  }
  const bool first = oddCrossings(p, Point3(0.0f, 0.6f, 0.8f), mesh, tol);
  const bool second = oddCrossings(p, Point3(0.6f, 0.8f, 0.0f), mesh, tol);
  // Once the first two parities differ, the third one is the majority of the three, so it can be
  // returned as it stands.
  if (first == second) return first;
  return oddCrossings(p, Point3(0.6f, 0.0f, 0.8f), mesh, tol);
}

}  // namespace Quarvex::Shatter
