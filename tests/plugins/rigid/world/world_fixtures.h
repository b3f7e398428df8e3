#pragma once
// A world with a stand-in world object behind it and controllers over
// stand-in nodes, run frame by frame as the world object's timer runs it.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "controller_fixtures.h"
#include "simulation/mesh_controller.h"
#include "world/world.h"

namespace rigid_test {

// Fixed pushes for every body and a list of activator boxes.
class FakeWorldObject : public Quarvex::QV_BT_World_API_Interface {
 public:
  void getForcesAt(float t, const glm::vec3& p, int& counter, glm::vec3& spaceWarp, glm::vec3& linear,
                   glm::vec3& angular) override;
  std::vector<Quarvex::QV_BT_Box> getActivatorBoxes(float scale) override;

  glm::vec3 spaceWarp{0.0f};
  glm::vec3 linear{0.0f};
  glm::vec3 angular{0.0f};
  std::vector<Quarvex::QV_BT_Box> boxes;
  std::vector<float> forceTimes;
};

// The triangle mesh of an axis-aligned box with map channel 1.
Quarvex::QV_BT_Mesh BoxMesh(glm::vec3 low, glm::vec3 high);
// The volume enclosed by the listed faces of the mesh.
double MeshVolume(const Quarvex::QV_BT_Mesh& mesh, const std::vector<int>& faceIds);
// Whether every edge of the listed faces is shared by exactly two of them, once each way.
bool Closed(const Quarvex::QV_BT_Mesh& mesh, const std::vector<int>& faceIds);

struct SimObject {
  FakeNode node;
  std::unique_ptr<Quarvex::QV_BT_MeshController> controller;
};

class WorldScene {
 public:
  // Gravity g along -Z, the ground at z = 0.
  explicit WorldScene(float gravity = 100.0f);

  // A controller over mesh with the rigid type, its node at rest.
  SimObject& add(const Quarvex::QV_BT_Mesh& mesh, int rigidType = 1);
  std::vector<Quarvex::QV_BT_MeshController*> controllers();
  // Frame steps from from to to, one per call, clearing the world's flags after each.
  void run(float from, float to);

  Quarvex::QV_BT_World world;
  FakeWorldObject worldObject;
  std::vector<std::unique_ptr<SimObject>> objects;
};

// The lowest z of the object's output mesh at the frame.
float LowestPointAt(Quarvex::QV_BT_MeshController& controller, float frame);

}  // namespace rigid_test
