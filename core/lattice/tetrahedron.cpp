/*
 * Answers where lattice nodes, edges and cells lie relative to the mesh, working on world
 * positions. Nodes must be tested before edges are classified, because an edge reads the inside
 * flags of its two ends and does not compute them. Neighbours are looked up through the shared
 * triangle table.
 */
#include "lattice/tetrahedron.h"

#include <cmath>

#include "lattice/point_inside.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

ShatterElement* Tetrahedron::getNeighbour(int i) const {
  if (triangleTable_ == nullptr || triangles[i] < 0) return nullptr;
  const LatticeTriangle& t = (*triangleTable_)[static_cast<std::size_t>(triangles[i])];
  return t.first == this ? t.second : t.first;
}

void Tetrahedron::calcBox(const QVMesh& m) {
  if (isEmpty()) return;
  // A cut cell is bounded by its mesh faces, an uncut one by its corners.
  if (isCut()) {
    calcBoxFromFaces(m);
    return;
  }
  getBox().reset();
  for (const LatticeNode* c : corners) {
    if (c != nullptr) getBox().extend(c->world);
  }
}

bool LatticeNode::testInside(const QVMesh& mesh, float tol) {
  flags |= kNodeTested;
  const bool inside = isPointInsideMesh(world, mesh, tol);
  if (inside) {
    flags |= kNodeInside;
  } else {
    flags &= ~kNodeInside;
  }
  return inside;
}

int LatticeEdge::classify(const QVMesh& mesh, float tol) {
  const bool ia = (a->flags & kNodeInside) != 0;
  const bool ib = (b->flags & kNodeInside) != 0;
  if (ia != ib) {
    state = 0;
  } else {
    const Point3 d = b->world - a->world;
    const float len = d.Length();
    float first = 0.0f;
    // Ends on the same side can still have surface between them. Dividing by len makes the
    // direction unit length, so first compares directly with len; the len test guards that
    // division.
    const bool crossed = len > 0.0f && mesh.firstRayHit(QVRay(a->world, d / len), tol, false, first) && first < len;
    state = crossed ? 0 : (ia ? 1 : -1);
  }
  flags |= kEdgeComputed;
  return state;
}

float Tetrahedron::cornerVolume() const {
  const Point3 a = corners[1]->position - corners[0]->position;
  const Point3 b = corners[2]->position - corners[0]->position;
  const Point3 c = corners[3]->position - corners[0]->position;
  // A sixth of the absolute triple product, so corner order does not matter; three perpendicular
  // unit edges give 1/6.
  return std::fabs((a ^ b) % c) / 6.0f;
}

}  // namespace Quarvex::Shatter
