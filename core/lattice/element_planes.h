// Side planes of a convex lattice element in mesh space, and the test whether
// any face of a mesh reaches into such an element.
#pragma once

#include <vector>

#include "host/geom.h"
#include "math/qvbbox.h"
#include "mesh/convex_clip.h"

namespace Quarvex {
class QVMatrix4;
class QVMesh;
}  // namespace Quarvex

namespace Quarvex::Shatter {

class Tetrahedron;
class VoroCell;

// n . p = d with n the unit outward normal: the element lies where n . p <= d.
struct ElementPlane {
  Point3 n;
  float d = 0.0f;
  int side = -1;
};

// The outward normal of a lattice-space plane mapped by tm: the inverse
// transpose of tm's linear part, so planes follow non-uniform scale exactly.
// False when tm is singular or the normal vanishes.
bool mapPlaneNormal(const QVMatrix4& inverseTm, const Point3& n, Point3& out);

// The planes of every side of the cell whose area exceeds minArea, in side
// order, placed by tm (lattice to mesh space).
std::vector<ElementPlane> cellPlanes(const VoroCell& cell, const QVMatrix4& tm, float minArea);
// The four side planes of the tetrahedron through its corners' mesh positions,
// oriented away from the opposite corner.
std::vector<ElementPlane> tetraPlanes(const Tetrahedron& t);

// The element as a convex cell in mesh space with the given planes as its
// sides (in their order): the outline of each plane's side through the
// element's corners. Cut with these, a piece's cap i lies on planes[i].
QVConvexCell convexCellOf(const VoroCell& cell, const QVMatrix4& tm, const std::vector<ElementPlane>& planes);
QVConvexCell convexCellOf(const Tetrahedron& t, const std::vector<ElementPlane>& planes);

// True when some live face of mesh has a part strictly inside the element
// (deeper than tol behind every plane). box bounds the element; the mesh's
// triangle index narrows the search when it is built.
bool surfaceMeetsElement(const QVMesh& mesh, const std::vector<ElementPlane>& planes, const QVBBox& box, float tol);

}  // namespace Quarvex::Shatter
