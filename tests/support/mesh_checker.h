// Invariants every QVMesh should satisfy after an operation, as a list of
// readable violations (empty when the mesh is sound).
//
// Checked for live faces (not flagged deleted): corners inside the vertex
// array, not on deleted vertices, not repeated, not of zero area; every map of
// a family whose bit is set has one map face per mesh face with indices inside
// its values; the derived parts whose bit is set agree with the faces (edges
// name their faces and sides and mirror their visibility, polygons, elements,
// per-vertex lists, box); no live face keeps the slicing mark 0x40.
// Optionally: closed (every edge shared by exactly two faces) and consistently
// wound (each shared edge is run in opposite directions).
#pragma once

#include <string>
#include <vector>

#include "mesh/qvmesh.h"

namespace qvtest {

struct MeshCheckOptions {
  bool closed = true;
  bool consistentWinding = true;
  // Faces with an area at or below this count as degenerate.
  float minArea = 0.0f;
};

std::vector<std::string> checkMesh(const Quarvex::QVMesh& mesh, const MeshCheckOptions& options = {});

// Signed volume enclosed by the live faces (positive for outward winding).
double signedVolume(const Quarvex::QVMesh& mesh);
// Total area of the live faces.
double surfaceArea(const Quarvex::QVMesh& mesh);
// Edges whose two live faces turn back onto each other: their normals lie
// more than about 154 degrees apart (cosine below -0.9). A smooth surface
// has none; a weld that pulls points across each other leaves them.
int countFoldedEdges(const Quarvex::QVMesh& mesh);

}  // namespace qvtest
