#pragma once
// What the world driver asks of the world object that owns it: the pushes of
// its force nodes and its activator boxes.
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Quarvex {

// A world-space box: minimum then maximum corner, fourth components 0.
struct QV_BT_Box {
  glm::vec4 min{0.0f};
  glm::vec4 max{0.0f};
};

class QV_BT_World_API_Interface {
 public:
  // Adds to spaceWarp the space warps' force and to linear and angular the
  // bombs' velocities for a body at p (scene units) at t frames after the
  // start frame; counter counts the space warps.
  virtual void getForcesAt(float t, const glm::vec3& p, int& counter, glm::vec3& spaceWarp, glm::vec3& linear,
                           glm::vec3& angular) = 0;
  // The activator boxes, their corners multiplied by scale.
  virtual std::vector<QV_BT_Box> getActivatorBoxes(float scale) = 0;

 protected:
  ~QV_BT_World_API_Interface() = default;
};

}  // namespace Quarvex
