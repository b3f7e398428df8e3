#pragma once
// Bodies over boxes for the connectivity tests: one controller behind a fake
// node, one body per box, at the box's centre.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "connectivity/connectivity.h"
#include "controller_fixtures.h"
#include "simulation/mesh_controller.h"

namespace connect_test {

struct BoxSpec {
  glm::vec3 low;
  glm::vec3 high;
};

class BoxScene {
 public:
  // rigidType 3 inactive, 2 kinematic.
  explicit BoxScene(const std::vector<BoxSpec>& boxes, int rigidType = 3);
  // Unit cubes with their low corners at lows.
  static std::vector<BoxSpec> UnitCubes(const std::vector<glm::vec3>& lows);

  Quarvex::QV_BT_Body* body(std::size_t i) const { return controller.bodies.at(i); }
  // The controller's bodies as a list of their own.
  std::vector<Quarvex::QV_BT_Body*> bodies() const { return controller.bodies.pointers(); }

  rigid_test::FakeNode node;
  Quarvex::QV_BT_MeshController controller{&node};
};

// A brick wall of rows x columns bricks 2 x 1 x 1, every other row offset by
// half a brick, so bricks meet in whole and in partial faces.
std::vector<BoxSpec> BrickWall(int rows, int columns);

// A box around point p with half size h, as the engine takes boxes.
Quarvex::QV_BT_Box BoxAround(glm::vec3 p, float h);

}  // namespace connect_test
