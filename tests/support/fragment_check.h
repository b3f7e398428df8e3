// Checks a fragment mesh piece by piece the way a user would: every piece
// (the faces of one lattice element) closed, none of negative volume, and the
// pieces' volumes adding up to the object's.
#pragma once

#include <string>
#include <vector>

#include "mesh/qvmesh.h"

namespace qvtest {

struct FragmentReport {
  int pieces = 0;
  int openPieces = 0;      // pieces with an edge not used exactly once each way
  int negativePieces = 0;  // pieces of negative signed volume
  double volume = 0.0;     // sum of the pieces' signed volumes
  std::vector<int> openElements;  // element ids of the open pieces (first few)
};

// Groups the live faces by the element id of their face data. Linear in the
// faces apart from one sort of their edges.
FragmentReport checkFragments(const Quarvex::QVMesh& mesh);

// "" when the report shows closed pieces of positive volume that add up to
// objectVolume within relTol; otherwise what is wrong, for a test message.
std::string fragmentFault(const FragmentReport& r, double objectVolume, double relTol);

}  // namespace qvtest
