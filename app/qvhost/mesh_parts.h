#pragma once
// Cutting meshes into parts and joining them, for OBJ import (a node per
// group) and export (several nodes into one file, a group per element).
#include <vector>

#include "host/matrix3.h"
#include "host/mesh.h"

namespace qvhost {

// The given faces of src as a mesh of their own, in src's order: only the
// vertices, map vertices and specified normals they use (in their order),
// with their channels and selections. Its cost follows the faces given, not
// the size of src, for a mesh whose selections, channels and normals run in
// step with it.
Mesh ExtractFaces(const Mesh& src, const std::vector<int>& faces);
// The same by copying src and deleting the other faces and what they alone
// used; it keeps every specified normal. Linear in src.
Mesh ExtractFacesByDeleting(const Mesh& src, const std::vector<int>& faces);

// The element of every face (faces joined by shared edges, as
// Mesh::ElementFromFace finds them), numbered in order of their first face.
std::vector<int> FaceElements(const Mesh& mesh, int* count = nullptr);

// Appends src, transformed by tm, to dst: vertices, faces, map channel 1 and
// specified normals (turned by tm and renormalised).
void AppendMesh(Mesh& dst, const Mesh& src, const Matrix3& tm);

}  // namespace qvhost
