// Small QVMesh fixtures built in code, closed ones wound outwards (counter-
// clockwise seen from outside, so their signed volume is positive).
//
// Every fixture has built-parts word kMeshFaces (plus the bits of the maps
// added by the helpers below); quads are split into two faces whose shared
// diagonal is invisible.
#pragma once

#include "mesh/qvmesh.h"

namespace qvtest {

// Unit cube [0,1]^3: 8 vertices, 12 faces; vertex x + 2y + 4z sits at (x, y, z).
// Faces of one side share a smoothing group and carry the side's material id
// (0 -z, 1 +z, 2 -y, 3 +y, 4 -x, 5 +x).
Quarvex::QVMesh makeUnitCube();
// The unit cube without its two top (+z) faces: an open box with a square rim.
Quarvex::QVMesh makeOpenBox();
// Two unit cubes, the second moved by (3, 0, 0): 16 vertices, 24 faces.
Quarvex::QVMesh makeTwoDisjointCubes();
// A closed L-shaped prism of height 1 over (0,0) (2,0) (2,1) (1,1) (1,2) (0,2):
// 12 vertices, 20 faces, volume 3.
Quarvex::QVMesh makeLShape();
// UV sphere of the given radius around the origin with `segments` (>= 3)
// vertices per ring and `rings` (>= 2) bands from pole to pole:
// 2 + segments * (rings - 1) vertices, 2 * segments * (rings - 1) faces.
Quarvex::QVMesh makeUVSphere(int segments, int rings, float radius = 1.0f);

// Adds a texture map under `channel` with one value per vertex (its x and y)
// and map faces equal to the mesh faces; sets kMeshUVWMaps.
void addVertexUVMap(Quarvex::QVMesh& mesh, int channel);
// Adds a colour map under `channel`, one colour per vertex; sets kMeshColorMaps.
void addVertexColorMap(Quarvex::QVMesh& mesh, int channel);

}  // namespace qvtest
