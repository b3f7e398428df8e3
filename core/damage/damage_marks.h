// The damaged mark of the lattice's elements: cleared on every element with a
// mesh part before a damage pass, set on the elements the pass chose.
#pragma once

#include <vector>

#include "lattice/lattice_cell.h"
#include "lattice/tetrahedron.h"

namespace Quarvex::Shatter {

// Every element that is not empty loses the damaged flag; empty ones keep
// their flag word as it is.
template <class T>
void clearDamageMarks(std::vector<T>& elements);

// Every listed element gains the damaged flag. The indices must be distinct
// and inside elements.
template <class T>
void markListedElements(std::vector<T>& elements, const std::vector<int>& list);

extern template void clearDamageMarks(std::vector<Tetrahedron>&);
extern template void clearDamageMarks(std::vector<VoroCell>&);
extern template void markListedElements(std::vector<Tetrahedron>&, const std::vector<int>&);
extern template void markListedElements(std::vector<VoroCell>&, const std::vector<int>&);

}  // namespace Quarvex::Shatter
