#pragma once
// Why a mesh is not a closed solid, in words for the user: the input check of
// the modify pass refuses such a mesh and reports the finding beside its own
// short message.
//
// Inputs: any mesh (untrusted: corner indices are checked against the vertex
// count). No derived part is needed or built.
#include <string>

#include "mesh/qvmesh.h"

namespace Quarvex {

// The first face that has the same three corners as an earlier face, in the
// same winding (corners at the same position are the same corner), and that
// earlier face; {-1, -1} when every face is its own. Faces over the same
// corners in opposite windings are not repeats: two solids that touch along
// a face have them.
struct RepeatedFace {
  int first = -1;
  int repeat = -1;
  bool found() const { return repeat >= 0; }
};
RepeatedFace findRepeatedFace(const QVMesh& m);

// What the check finds, most telling first: no faces, too few faces, a
// corner outside the vertices, a face given twice, open edges. Empty when it
// finds none of them.
std::string describeMeshFaults(const QVMesh& m);

}  // namespace Quarvex
