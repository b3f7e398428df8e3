#pragma once
// One mesh element: a group of faces connected through shared edges. The
// clusterer holds them by value; sorting moves the records, so their sets
// change hands instead of being copied.
#include <set>
#include <vector>

#include "clustering/element_box.h"
#include "host/geom.h"
#include "host/mesh.h"

namespace Kzt::Max {

struct MeshElement {
  // Indices of the element's faces in the mesh.
  std::set<DWORD> faces;
  // Indices of the vertices those faces use.
  std::set<DWORD> verts;
  // Centre of the enlarged box.
  Point3 centre{0.0f, 0.0f, 0.0f};
  // Index of the nearest seed point, -1 before the clustering pass.
  int seedIndex = -1;
  int cluster = -1;
  // Squared distance from centre to that seed point.
  float seedDistanceSq = 0.0f;
  // The centre lies outside the gizmo.
  bool outside = false;
  // Bounding box of the element's vertices, enlarged by 0.01 on every side.
  Point3 boxMin = kEmptyBoxMin;
  Point3 boxMax = kEmptyBoxMax;
  // Surface area of the box: the element's size key.
  float area = 0.0f;
  // Random key of the biased order; drawn only when the bias is below 1.
  float randomKey = 0.0f;
  // Working data of the connectivity split: indices into the element vector
  // of elements of the same cluster whose boxes overlap this one's, each once.
  std::vector<DWORD> neighbours;
  // At least one face of the element is in the mesh's face selection.
  bool selected = false;
};

}  // namespace Kzt::Max
