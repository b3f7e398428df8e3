/*
 * Builds meshes by appending vertices and then faces through addTriangle and addQuad, which set
 * smoothing group, material and edge visibility. The order of appending matters: cubes number
 * their corners from the current vertex count, and makeLShape later changes faces by their index.
 * The map helpers read the vertices and faces present at the time, so they are to be called on a
 * finished mesh.
 */
#include "support/qvmesh_fixtures.h"

#include <cmath>
#include <stdexcept>

namespace qvtest {

using Quarvex::QVFace;
using Quarvex::QVMesh;
using Quarvex::QVVertex;

namespace {

// e0, e1 and e2 are the visibility of the sides a-b, b-c and c-a.
void addTriangle(QVMesh& m, int a, int b, int c, int smGroup, int matID, bool e0, bool e1, bool e2) {
  QVFace f(a, b, c, smGroup);
  f.setMatID(static_cast<uint32_t>(matID));
  f.setEdgesVis(e0, e1, e2);
  m.faces.push_back(f);
}

// Quad a b c d (counter-clockwise seen from outside) as (a, b, c) and (a, c, d).
void addQuad(QVMesh& m, int a, int b, int c, int d, int smGroup, int matID) {
  // The diagonal is side 2 (c-a) of the first triangle and side 0 (a-c) of the second, so those
  // two are hidden.
  addTriangle(m, a, b, c, smGroup, matID, true, true, false);
  addTriangle(m, a, c, d, smGroup, matID, false, true, true);
}

void addCube(QVMesh& m, const Point3& offset, bool withTop) {
  const int base = m.getNumVerts();
  // The bits of i are the coordinates: corner 5 is binary 101 and lands at (1, 0, 1) plus the
  // offset.
  for (int i = 0; i < 8; ++i)
    m.verts.emplace_back(Point3(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)) + offset);
  // The row number becomes the material id and the smoothing bit, so reordering rows changes both;
  // side 3 gets group 8.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (int side = 0; side < 6; ++side) {
    if (side == 1 && !withTop) continue;
    const int* q = quads[side];
    addQuad(m, base + q[0], base + q[1], base + q[2], base + q[3], 1 << side, side);
  }
}

}  // namespace

QVMesh makeUnitCube() {
  QVMesh m(Quarvex::kMeshFaces);
  addCube(m, Point3(0, 0, 0), true);
  return m;
}

QVMesh makeOpenBox() {
  QVMesh m(Quarvex::kMeshFaces);
  addCube(m, Point3(0, 0, 0), false);
  return m;
}

QVMesh makeTwoDisjointCubes() {
  QVMesh m(Quarvex::kMeshFaces);
  addCube(m, Point3(0, 0, 0), true);
  addCube(m, Point3(3, 0, 0), true);
  return m;
}

QVMesh makeLShape() {
  QVMesh m(Quarvex::kMeshFaces);
  // The outline runs counter-clockwise seen from +z. Level 0 takes vertices 0 to 5 and level 1
  // takes 6 to 11, so adding 6 moves a corner to the top.
  const float outline[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  for (int level = 0; level < 2; ++level)
    for (const auto& p : outline) m.verts.emplace_back(Point3(p[0], p[1], float(level)));
  // The reflex corner 3 sees the whole outline: fan the caps from it.
  const int fan[4][2] = {{4, 5}, {5, 0}, {0, 1}, {1, 2}};
  for (const auto& t : fan) {
    addTriangle(m, 3 + 6, t[0] + 6, t[1] + 6, 1, 0, false, true, false);  // top, seen from +z
    addTriangle(m, 3, t[1], t[0], 2, 0, false, true, false);              // bottom, reversed
  }
  // The fan's outline edges are the cap's visible ones.
  m.faces[0].setEdgesVis(true, true, false);
  // Top and bottom faces alternate, so 0 and 1 come from the first fan step and 6 and 7 from the
  // last. Face 1 is (3, 5, 4), and only its side 3-5 runs inside the cap.
  m.faces[1].setEdgesVis(false, true, true);
  m.faces[6].setEdgesVis(false, true, true);
  m.faces[7].setEdgesVis(true, true, false);
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    addQuad(m, i, j, j + 6, i + 6, 4, 1);
  }
  return m;
}

QVMesh makeUVSphere(int segments, int rings, float radius) {
  if (segments < 3 || rings < 2) throw std::invalid_argument("makeUVSphere needs segments >= 3, rings >= 2");
  QVMesh m(Quarvex::kMeshFaces);
  const double pi = 3.14159265358979323846;
  m.verts.emplace_back(Point3(0.0f, 0.0f, radius));
  for (int i = 1; i < rings; ++i) {
    const double theta = pi * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double phi = 2.0 * pi * j / segments;
      m.verts.emplace_back(Point3(float(radius * std::sin(theta) * std::cos(phi)),
                                  float(radius * std::sin(theta) * std::sin(phi)), float(radius * std::cos(theta))));
    }
  }
  m.verts.emplace_back(Point3(0.0f, 0.0f, -radius));
  const int south = m.getNumVerts() - 1;
  // Vertex 0 is the north pole and the rings follow it. The remainder closes the seam: with 8
  // segments, ring(1, 8) is vertex 1 again, and ring(2, 0) is 9.
  const auto ring = [&](int i, int j) { return 1 + (i - 1) * segments + (j % segments); };
  for (int j = 0; j < segments; ++j) addTriangle(m, 0, ring(1, j), ring(1, j + 1), 1, 0, true, true, true);
  // With two rings there is no band of quads and both pole fans share the single ring; 4 segments
  // then give 6 vertices and 8 faces.
  for (int i = 1; i + 1 < rings; ++i)
    for (int j = 0; j < segments; ++j) addQuad(m, ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1), 1, 0);
  for (int j = 0; j < segments; ++j)
    addTriangle(m, south, ring(rings - 1, j + 1), ring(rings - 1, j), 1, 0, true, true, true);
  return m;
}

// Value i belongs to vertex i, so mesh corners serve directly as map indices. Clearing first makes
// a repeated call replace the channel's content.
void addVertexUVMap(QVMesh& mesh, int channel) {
  Quarvex::QVMap<Quarvex::QVPoint3>& map = mesh.getUVWMap(channel);
  map.clear();
  map.setName("uvwmap_" + std::to_string(channel));
  for (const QVVertex& v : mesh.verts) map.addVert(Quarvex::QVPoint3(v.pos.x, v.pos.y, 0.0f));
  for (const QVFace& f : mesh.faces) map.addFace(f.v);
  mesh.setUVWMapped();
}

// Positions are used as colours without clamping: a vertex at (1, 0, 1) gets (1, 0, 1, 1).
void addVertexColorMap(QVMesh& mesh, int channel) {
  Quarvex::QVMap<Quarvex::QVColor>& map = mesh.colorMaps[channel];
  map.clear();
  map.setName("colormap_" + std::to_string(channel));
  for (const QVVertex& v : mesh.verts) map.addVert(Quarvex::QVColor(v.pos.x, v.pos.y, v.pos.z, 1.0f));
  for (const QVFace& f : mesh.faces) map.addFace(f.v);
  mesh.flags |= Quarvex::kMeshColorMaps;
}

}  // namespace qvtest
