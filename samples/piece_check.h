#pragma once
// The fracture demo's own check of a result: the pieces as a user counts
// them (connected parts), whether each is closed and what they hold.
#include <vector>

#include "host/mesh.h"

namespace demo {

struct PieceCheck {
  // The piece of every face, numbered in order of each piece's first face.
  std::vector<int> faceGroups;
  int pieces = 0;
  // Pieces with a side that does not meet exactly one other side running the other way.
  int open = 0;
  // The pieces' signed volumes summed in piece order.
  double volume = 0.0;
};

// Signed volume of the whole mesh, summed in face order.
double SignedVolume(const Mesh& m);

// Faces sharing a vertex are one piece. Pieces are checked on all cores;
// the figures do not depend on the thread count.
PieceCheck CheckPieces(const Mesh& m);
// The two halves of CheckPieces: the pieces (faceGroups and pieces), then
// which of them are open and the volume they hold (open and volume).
PieceCheck FindPieces(const Mesh& m);
void MeasurePieces(const Mesh& m, PieceCheck& check);

}  // namespace demo
