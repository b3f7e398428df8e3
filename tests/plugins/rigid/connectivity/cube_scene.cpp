/*
 * Joins the boxes into one mesh, hands it to a controller and has that prepared into bodies; the
 * other functions work out box lists and single boxes for the tests.
 */
#include "cube_scene.h"

#include <climits>

#include "simulation/controller_settings.h"
#include "solids.h"

namespace connect_test {

using namespace Quarvex;

BoxScene::BoxScene(const std::vector<BoxSpec>& boxes, int rigidType) {
  QV_BT_Mesh mesh;
  for (const BoxSpec& spec : boxes) {
    const rigid_test::FlatMesh box = rigid_test::Box(spec.low, spec.high);
    // The box's faces count from 0, so they are shifted by the vertices already in the mesh; read
    // after the insert, the base would be too high.
    const int base = mesh.geometry.vertexCount();
    mesh.geometry.verts.insert(mesh.geometry.verts.end(), box.verts.begin(), box.verts.end());
    for (int index : box.faces) mesh.geometry.faces.push_back(base + index);
    mesh.faceInfo.resize(static_cast<std::size_t>(mesh.geometry.faceCount()));
  }
  controller.inputMesh = mesh;
  controller.intSettings.set(ControllerKey::BodyCount, INT_MAX);
  controller.intSettings.set(ControllerKey::RigidType, rigidType);
  rigid_test::PrepareLikeTheDriver(controller);
}

std::vector<BoxSpec> BoxScene::UnitCubes(const std::vector<glm::vec3>& lows) {
  std::vector<BoxSpec> boxes;
  for (const glm::vec3& low : lows) boxes.push_back({low, low + glm::vec3(1.0f)});
  return boxes;
}

std::vector<BoxSpec> BrickWall(int rows, int columns) {
  std::vector<BoxSpec> boxes;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Odd rows start half a brick later: row 1, column 0 spans x 1 to 3, over the bricks at 0 to
      // 2 and 2 to 4 below it.
      const glm::vec3 low(2.0f * c + (r % 2 ? 1.0f : 0.0f), 0.0f, static_cast<float>(r));
      boxes.push_back({low, low + glm::vec3(2.0f, 1.0f, 1.0f)});
    }
  return boxes;
}

QV_BT_Box BoxAround(glm::vec3 p, float h) {
  return {glm::vec4(p - glm::vec3(h), 0.0f), glm::vec4(p + glm::vec3(h), 0.0f)};
}

}  // namespace connect_test
