// All that reading an OBJ text gives, as one string, so that two ways of
// reading it can be compared: the refusal, or the mesh written out with its
// groups and material names, its faces' edge flags and the warnings.
#pragma once

#include <cstddef>
#include <string>

namespace qvtest {

// Reads `text` with host::ReadObjTextInSlices(text, sliceBytes).
std::string ObjReading(const std::string& text, std::size_t sliceBytes);

}  // namespace qvtest
