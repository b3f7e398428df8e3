/*
 * Answers for a four-cornered lattice cell which element lies across a side, what box encloses it
 * and how large it is; a cut cell takes its box from its faces, an uncut one from its corners.
 */
#include "engine/tetrahedron.h"

#include <cmath>

#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

ShatterElement* Tetrahedron::getNeighbour(int i) const {
  if (triangleTable_ == nullptr || triangles[i] < 0) return nullptr;
  const LatticeTriangle& t = (*triangleTable_)[static_cast<std::size_t>(triangles[i])];
  return t.first == this ? t.second : t.first;
}

void Tetrahedron::calcBox(const QVMesh& m) {
  if (isEmpty()) return;
  if (isCut()) {
    calcBoxFromFaces(m);
    return;
  }
  getBox().reset();
  for (const LatticeNode* c : corners) {
    if (c != nullptr) getBox().extend(c->world);
  }
}

float Tetrahedron::cornerVolume() const {
  const Point3 a = corners[1]->position - corners[0]->position;
  const Point3 b = corners[2]->position - corners[0]->position;
  const Point3 c = corners[3]->position - corners[0]->position;
  // A sixth of the triple product: perpendicular edges of 1, 2 and 3 give 1.
  return std::fabs((a ^ b) % c) / 6.0f;
}

}  // namespace Quarvex::Shatter
