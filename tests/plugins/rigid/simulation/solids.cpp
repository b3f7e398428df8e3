/*
 * Builds small solids as flat arrays and measures them. Prism is the base: Box and LShape are
 * prisms over fixed outlines, and DentedBox reworks the faces of a Box. Volume is signed, so
 * Flipped changes its sign, while Soup gives up shared vertices but keeps shape and winding.
 */
#include "solids.h"

#include <glm/geometric.hpp>

namespace rigid_test {

std::vector<int> FlatMesh::allFaces() const {
  std::vector<int> ids(faceCount());
  for (int i = 0; i < faceCount(); ++i) ids[i] = i;
  return ids;
}

// Vertices 0 to n - 1 form the bottom ring and n to 2n - 1 the top ring, in the same order.
// DentedBox relies on this layout.
FlatMesh Prism(const std::vector<glm::vec2>& polygon, float height, int fanFrom) {
  FlatMesh mesh;
  const int n = static_cast<int>(polygon.size());
  for (float z : {0.0f, height})
    for (const glm::vec2& p : polygon) mesh.verts.insert(mesh.verts.end(), {p.x, p.y, z});
  auto bottom = [](int i) { return i; };
  auto top = [n](int i) { return n + i; };
  for (int k = 1; k + 1 < n; ++k) {
    // Indices wrap around the ring: with n = 6, fanFrom = 3 and k = 3 the triangle is 3, 0, 1.
    const int a = fanFrom, b = (fanFrom + k) % n, c = (fanFrom + k + 1) % n;
    // The bottom cap swaps b and c so that it faces down while the top cap faces up.
    mesh.faces.insert(mesh.faces.end(), {bottom(a), bottom(c), bottom(b)});
    mesh.faces.insert(mesh.faces.end(), {top(a), top(b), top(c)});
  }
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    mesh.faces.insert(mesh.faces.end(), {bottom(i), bottom(j), top(j)});
    mesh.faces.insert(mesh.faces.end(), {bottom(i), top(j), top(i)});
  }
  return mesh;
}

FlatMesh Box(glm::vec3 low, glm::vec3 high) {
  FlatMesh mesh = Prism({{low.x, low.y}, {high.x, low.y}, {high.x, high.y}, {low.x, high.y}}, high.z - low.z);
  // Prism starts at z = 0, so the box is lifted to its base afterwards.
  for (std::size_t i = 2; i < mesh.verts.size(); i += 3) mesh.verts[i] += low.z;
  return mesh;
}

// Corner 3 is the inner corner (1, 1), which sees all the others.
FlatMesh LShape(float height) { return Prism({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, height, 3); }

FlatMesh DentedBox(float depth) {
  FlatMesh mesh = Box(glm::vec3(0.0f), glm::vec3(1.0f));
  // Drop the two top triangles (the second face pair of the cap fan) and fan
  // the top from a centre vertex pressed down.
  const int top[4] = {4, 5, 6, 7};
  std::vector<int> kept;
  for (int f = 0; f < mesh.faceCount(); ++f) {
    const int* c = &mesh.faces[3 * f];
    // Side triangles have at least one bottom vertex, below 4, so this drops just the top cap.
    if (c[0] >= 4 && c[1] >= 4 && c[2] >= 4) continue;
    kept.insert(kept.end(), c, c + 3);
  }
  mesh.faces = kept;
  // Taken before the insert, this is the index the new vertex will get: 8.
  const int centre = static_cast<int>(mesh.verts.size() / 3);
  mesh.verts.insert(mesh.verts.end(), {0.5f, 0.5f, 1.0f - depth});
  for (int i = 0; i < 4; ++i) mesh.faces.insert(mesh.faces.end(), {centre, top[i], top[(i + 1) % 4]});
  return mesh;
}

double Volume(const FlatMesh& mesh, const std::vector<int>& faceList) {
  double sum = 0.0;
  for (int f : faceList) {
    const glm::dvec3 a(mesh.vertex(mesh.faces[3 * f])), b(mesh.vertex(mesh.faces[3 * f + 1])),
        c(mesh.vertex(mesh.faces[3 * f + 2]));
    // This is the signed volume of the tetrahedron from the origin to the face. The sum is the
    // enclosed volume only when the listed faces form a closed surface.
    sum += glm::dot(a, glm::cross(b, c)) / 6.0;
  }
  return sum;
}

FlatMesh Soup(const FlatMesh& mesh) {
  FlatMesh soup;
  for (int index : mesh.faces) {
    // The index is taken before the vertex is appended, so the new indices run 0, 1, 2 and on.
    soup.faces.push_back(static_cast<int>(soup.verts.size() / 3));
    soup.verts.insert(soup.verts.end(), mesh.verts.begin() + 3 * index, mesh.verts.begin() + 3 * index + 3);
  }
  return soup;
}

FlatMesh Flipped(const FlatMesh& mesh) {
  FlatMesh flipped = mesh;
  for (std::size_t i = 0; i + 2 < flipped.faces.size(); i += 3) std::swap(flipped.faces[i], flipped.faces[i + 1]);
  return flipped;
}

}  // namespace rigid_test
