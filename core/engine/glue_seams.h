// The seams of glued pieces: where the faces between a piece's fragments
// went, each fragment's surface ends in an open border, and the border of
// the fragment across the deleted side runs along the same curve the other
// way, with points of its own. Stitching zips the two: copies of one point
// join, and a point without a copy on the other border splits the edge it
// lies on. Nothing moves farther than the two borders lie apart and no face
// goes for being small, so a weld distance of any size keeps every piece
// whole: the distance only bounds how far apart two borders may lie and
// still be stitched.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// Per vertex, the fragments that meet there across the sides glue deleted,
// each side's own fragment included; ascending.
using Meets = std::vector<std::vector<int>>;

// Stitches the seams of every piece (element ids) of two or more fragments,
// pieces in parallel: their vertices are their own. A piece holding most of
// the faces is stitched alone, with its own loops in parallel. Borders still open
// afterwards whose points are all selected (vertices of deleted inner
// faces) are closed with a fan; open borders of the input stay open.
// Vertices left without faces are removed.
void stitchSeams(QVMesh& mesh, const std::vector<std::vector<int>>& pieces, int numElements, float distance,
                 const Meets& meets);

// Of faces given by their corners, those not yet gone that cancel: faces on
// the same three corners running opposite ways pair up, on each set of
// corners in face order, each face in one pair at most. Marks them gone;
// true when any did. Corners are below vertices.
bool cancelOpposite(std::span<const std::array<int, 3>> corners, std::vector<char>& gone, std::size_t vertices);

}  // namespace Quarvex::Shatter
