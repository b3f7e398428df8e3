#pragma once
// One cluster of the cluster map: its elements with their faces and
// vertices, and the union of their boxes.
#include <vector>

#include "clustering/mesh_element.h"

namespace Kzt::Max {

struct ElementCluster {
  // Pointers into the clusterer's element vector, farthest from the box
  // centre first; valid until the vector is rebuilt or reordered.
  std::vector<MeshElement*> elements;
  // Union of the elements' faces, ascending. Rebuilt on every pass, so kept
  // in a sorted vector rather than a tree.
  std::vector<DWORD> faces;
  // The vertices this cluster owns: its elements' vertices that no cluster
  // before it in map order holds. Faces that touch only at a corner belong
  // to different elements, so a corner may lie in two clusters; it goes to
  // the first, so whoever moves cluster vertices moves each vertex once and
  // the mesh keeps its vertex count and order. Ascending.
  std::vector<DWORD> verts;
  Point3 boxMin = kEmptyBoxMin;
  Point3 boxMax = kEmptyBoxMax;
};

}  // namespace Kzt::Max
