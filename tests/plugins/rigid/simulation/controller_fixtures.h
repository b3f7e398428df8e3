#pragma once
// A stand-in for the Rigid modifier behind a mesh controller, and the meshes
// the controller tests simulate.
#include <functional>
#include <vector>

#include <glm/mat4x4.hpp>

#include "simulation/controller_api.h"
#include "simulation/mesh_controller.h"
#include "simulation/mesh_record.h"

namespace rigid_test {

// The node's transform per frame offset (identity unless set), a fixed anchor
// box, a moved flag and the connectivity object that lists it (none by default).
class FakeNode : public Quarvex::QV_BT_MeshController_API_Interface {
 public:
  glm::mat4 getNodeTransform(float frameOffset, float scale) override;
  void getNodeBounds(float frameOffset, float scale, glm::vec4& min, glm::vec4& max) override;
  bool hasNodeMoved(float) override { return moved; }
  Quarvex::QV_BT_Connectivity_API_Interface* findConnectivity() override { return connectivity; }

  std::function<glm::mat4(float)> transformAt;
  bool moved = false;
  Quarvex::QV_BT_Connectivity_API_Interface* connectivity = nullptr;
  int transformCalls = 0;
};

// Ten separate unit cubes, cube k at (3 (k mod 5), 3 (k / 5), 0): 80
// vertices, 120 faces; map channel 1 holds each vertex's position, channel
// -1 one normal per face; face k of a cube has material id k.
Quarvex::QV_BT_Mesh TenCubes();
// The mesh with one more piece: a flat square (two triangles) at z = 5.
Quarvex::QV_BT_Mesh WithFlatSquare(Quarvex::QV_BT_Mesh mesh);
// Four faces closed around one tetrahedron, with a normals channel.
Quarvex::QV_BT_Mesh Tetrahedron();

// A controller over the mesh, prepared at t = 0 with one body per piece, its
// changed flags cleared and the scale marked unchanged, as the world driver
// leaves it.
void PrepareLikeTheDriver(Quarvex::QV_BT_MeshController& controller, float t = 0.0f, float scale = 1.0f);

// The vertex indices of the body's pieces.
std::vector<int> BodyVertices(const Quarvex::QV_BT_Body& body);

// A demolition of body at time s by hand: its faces are copied to the end of
// the current mesh as one fragment piece with a shape, compound and body of
// its own (parent body, life from s, collapsed before); the parent ends at s
// and is collapsed after. Returns the fragment body.
Quarvex::QV_BT_Body* DemolishIntoFragment(Quarvex::QV_BT_MeshController& controller, Quarvex::QV_BT_Body* body,
                                          float s);
// A split of body at s into one cluster of all its pieces: a new compound
// over the same piece shapes, code 2 on both sides. Returns the new body.
Quarvex::QV_BT_Body* SplitAt(Quarvex::QV_BT_MeshController& controller, Quarvex::QV_BT_Body* body, float s);

// The length of every edge of the listed faces, in face order.
std::vector<float> EdgeLengths(const Quarvex::QV_BT_Mesh& mesh, const std::vector<int>& faceIds);
glm::vec3 Vertex(const Quarvex::QV_BT_Mesh& mesh, int i);

}  // namespace rigid_test
