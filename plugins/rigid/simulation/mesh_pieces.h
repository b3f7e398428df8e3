#pragma once
// Geometry of mesh pieces on the flat arrays of the simulation: vertices as
// x, y, z floats per vertex, faces as three vertex indices per face, a piece
// as a list of face indices.
#include <vector>

#include <glm/vec4.hpp>

namespace Quarvex {

// Replaces groups by the edge-connected groups of the faces, in the order of
// their smallest face index, each listing its faces in depth-first visiting
// order. Faces that share only a vertex fall into different groups.
void ConnectedFaceGroups(std::vector<std::vector<int>>& groups, const std::vector<int>& faces);

// Whether the piece is convex: for every face plane, all of the piece's
// vertices that lie more than eps off it lie on one side. Degenerate faces
// have no plane and test nothing; an empty piece is convex.
bool IsPieceConvex(const std::vector<float>& verts, const std::vector<int>& faces, const std::vector<int>& faceList,
                   float eps);

// The centre of a piece given as three vertex indices per triangle: the
// triangle centroids weighted by sqrt((p - a) p (p - b) (p - c)) with p the
// full perimeter (saved bodies rebuild their centres with exactly these
// weights). When every weight is 0 the plain mean of the corners; (0, 0, 0)
// for no triangles. Fourth component 0.
glm::vec4 SurfaceCentroid(const std::vector<float>& verts, const std::vector<int>& triangles);

}  // namespace Quarvex
