#pragma once
// The fracture demo's own check of a result: the pieces as a user counts
// them (connected parts), whether each is closed and what they hold.
#include <cstddef>
#include <exception>
#include <latch>
#include <span>
#include <string>
#include <thread>
#include <utility>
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

// About how many bytes of OBJ text the demo's result takes, from what
// makes it: each Voronoi cell or lattice cube adds about 80 faces to the
// input's, and a face takes about 120 bytes with its share of the vertices
// and normals. Only a guess, for laying out the file ahead.
std::size_t ExpectedResultBytes(int inputFaces, std::size_t cells);

// Signed volume of the whole mesh, summed in face order.
double SignedVolume(const Mesh& m);

// Faces sharing a vertex are one piece. Pieces are checked on all cores;
// the figures do not depend on the thread count.
PieceCheck CheckPieces(const Mesh& m);
// The two halves of CheckPieces: the pieces (faceGroups and pieces), then
// which of them are open and the volume they hold (open and volume).
PieceCheck FindPieces(const Mesh& m);
void MeasurePieces(const Mesh& m, PieceCheck& check);

// The check on a thread of its own, beside the write of the result: the
// pieces are found first, since the file's face lines name them, then
// measured. The mesh must outlive it; the destructor waits for the thread.
class CheckBeside {
 public:
  explicit CheckBeside(const Mesh& m);
  ~CheckBeside();
  CheckBeside(const CheckBeside&) = delete;
  CheckBeside& operator=(const CheckBeside&) = delete;

  // The piece of every face and each piece's name ("fragment_N"), once
  // found; throws what finding them threw.
  std::pair<std::span<const int>, std::span<const std::string>> groups();
  // The whole check, once measured; throws what the check threw.
  const PieceCheck& result();
  // How long finding the pieces took, once they are found.
  double findSeconds() const { return findSeconds_; }

 private:
  PieceCheck check_;
  std::vector<std::string> names_;
  std::exception_ptr findFailed_, measureFailed_;
  double findSeconds_ = 0.0;
  std::latch found_{1};
  std::thread thread_;
};

}  // namespace demo
