#pragma once
// Small closed solids as the simulation's flat arrays, wound outward.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace rigid_test {

struct FlatMesh {
  std::vector<float> verts;
  std::vector<int> faces;

  int faceCount() const { return static_cast<int>(faces.size() / 3); }
  std::vector<int> allFaces() const;
  glm::vec3 vertex(int i) const { return {verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]}; }
};

// The prism over a counter-clockwise polygon in XY from z = 0 to z = height;
// the caps are fans from polygon[fanFrom], which must see every corner.
FlatMesh Prism(const std::vector<glm::vec2>& polygon, float height, int fanFrom = 0);
FlatMesh Box(glm::vec3 low, glm::vec3 high);
// An L over (0,0)..(2,2) with the (1,1)..(2,2) square cut away, volume 3 x height.
FlatMesh LShape(float height);
// The unit cube with its top pressed down to depth at the centre.
FlatMesh DentedBox(float depth);
// Enclosed volume by the divergence theorem over the listed faces.
double Volume(const FlatMesh& mesh, const std::vector<int>& faceList);
// Every face with three vertices of its own at the same coordinates.
FlatMesh Soup(const FlatMesh& mesh);
// Faces with the first two corners swapped.
FlatMesh Flipped(const FlatMesh& mesh);

}  // namespace rigid_test
