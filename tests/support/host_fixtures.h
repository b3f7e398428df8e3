#pragma once
// Small host meshes built in code, closed and wound outward (a face's
// corners run counter-clockwise seen from outside), plus host-side checks
// the fixtures and the host tests use.
//
// Boxes: each side has material id = side index (-x, +x, -y, +y, -z, +z
// -> 0..5), smoothing group 1 << side, its outer edges visible and the
// diagonal of its two triangles invisible.
#include <set>
#include <string>
#include <utility>

#include "host/geom.h"
#include "host/mesh.h"

namespace qvtest {

// Box from min to max: 8 vertices, 12 faces.
Mesh MakeHostBox(const Point3& min, const Point3& max);
// The box from (0, 0, 0) to (1, 1, 1).
Mesh MakeHostUnitCube();
// The unit cube without its two +z faces (10 faces, open at the top).
Mesh MakeHostOpenBox();
// The unit cube and a second one moved by (3, 0, 0): 16 vertices, 24 faces, two elements.
Mesh MakeHostTwoCubes();
// The L-shaped prism: the square (0,0)-(2,2) without its (1,1)-(2,2) quarter,
// from z = 0 to z = 1 (volume 3, 12 vertices, 20 faces). Caps have material 0,
// walls material 1; smoothing group 0 everywhere.
Mesh MakeHostLShape();
// UV sphere of radius r at the origin: poles on the z axis, rings >= 2 bands
// from pole to pole, segments >= 3 around; smoothing group 1, material 0.
Mesh MakeHostSphere(int rings, int segments, float radius = 1.0f);
// Torus about the z axis: tube centre at distance major from the axis, tube
// radius minor; segments >= 3 around the axis, sides >= 3 around the tube
// (2 * segments * sides faces); smoothing group 1, material 0.
Mesh MakeHostTorus(int segments, int sides, float major, float minor);
// w x h unit squares in z = 0 (vertex (row i, column j) at (j, i) with
// index i * (w + 1) + j), each two triangles (a, b, c) and (c, d, a) from
// its lower left corner a counter-clockwise, facing +z with the diagonal
// hidden, material 0, and map channel 1 holding the positions; the squares
// in holes (column, row) are left out. Open, not closed.
Mesh MakeHostGrid(int w, int h, const std::set<std::pair<int, int>>& holes = {});
// The unit cube read from OBJ text with texture coordinates (channel 1, one
// square per side) and one specified normal per side.
Mesh MakeHostMappedCube();

// Signed volume (positive for a closed mesh wound outward).
double HostSignedVolume(const Mesh& m);
// Total face area.
double HostSurfaceArea(const Mesh& m);
// True when every face indexes existing, distinct vertices and every
// directed edge is matched by exactly one opposite edge (closed, consistently
// wound, manifold). On failure, why says the first problem found.
bool HostMeshIsClosed(const Mesh& m, std::string* why = nullptr);
// True when the mesh holds together (closed or not): face corners index
// existing vertices; every used map channel has one map face per face with
// indices in its vertex count; specified normals have one face per face and
// ids within their normals; the vertex and face selections are sized to the
// vertices and faces. On failure, why says the first problem found.
bool HostMeshIsConsistent(const Mesh& m, std::string* why = nullptr);

}  // namespace qvtest
