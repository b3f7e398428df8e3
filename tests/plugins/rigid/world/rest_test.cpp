// Bodies that fall or stand on the ground come to rest there: after ten
// simulated seconds nothing moves faster than a thousandth of the scene's
// size per second, and no point is under the ground by more than the
// collision margin.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "simulation/body.h"
#include "simulation/controller_settings.h"
#include "world_fixtures.h"
#ifdef QV_WITH_CORE_FRACTURE
#include "fracture/fracture_mesh.h"
#endif

namespace rigid_test {
namespace {

using namespace Quarvex;

// Bullet seconds per frame at time scale 1.
constexpr float kFrameSeconds = 1.0f / 40.0f;
constexpr float kTenSeconds = 10.0f / kFrameSeconds;

QV_BT_Mesh Appended(std::vector<QV_BT_Mesh> parts) {
  QV_BT_Mesh all = parts.front();
  for (std::size_t p = 1; p < parts.size(); ++p) {
    const int base = all.geometry.vertexCount();
    const QV_BT_Mesh& part = parts[p];
    all.geometry.verts.insert(all.geometry.verts.end(), part.geometry.verts.begin(), part.geometry.verts.end());
    for (int index : part.geometry.faces) all.geometry.faces.push_back(base + index);
    QV_BT_MeshData& map = all.channels[1];
    const int mapBase = map.vertexCount();
    const QV_BT_MeshData& partMap = part.channels.at(1);
    map.verts.insert(map.verts.end(), partMap.verts.begin(), partMap.verts.end());
    for (int index : partMap.faces) map.faces.push_back(mapBase + index);
    all.faceInfo.insert(all.faceInfo.end(), part.faceInfo.begin(), part.faceInfo.end());
  }
  return all;
}

// n x n x n cubes of side 1, gap apart, the lowest layer at height z.
QV_BT_Mesh CubeStack(int n, float gap, float z) {
  std::vector<QV_BT_Mesh> cubes;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const glm::vec3 low(i * (1 + gap), j * (1 + gap), z + k * (1 + gap));
        cubes.push_back(BoxMesh(low, low + glm::vec3(1.0f)));
      }
  return Appended(cubes);
}

struct Motion {
  float deepest = 0.0f;  // under the ground at the last frame
  float fastest = 0.0f;  // vertex speed per second over the last frame
};

// Runs the scene for ten simulated seconds from frame 0 and follows every
// vertex of its output meshes.
Motion RunTenSeconds(WorldScene& scene) {
  Motion motion;
  std::vector<std::vector<float>> before(scene.objects.size());
  const int frames = static_cast<int>(kTenSeconds);
  for (int frame = 0; frame <= frames; ++frame) {
    if (frame > 0) scene.run(static_cast<float>(frame - 1), static_cast<float>(frame));
    for (std::size_t o = 0; o < scene.objects.size(); ++o) {
      QV_BT_MeshController& controller = *scene.objects[o]->controller;
      controller.buildMeshAtFrame(static_cast<float>(frame));
      const std::vector<float>& verts = controller.outputMesh.geometry.verts;
      if (frame < frames) {
        before[o] = verts;
        continue;
      }
      for (std::size_t i = 2; i < verts.size(); i += 3) motion.deepest = std::max(motion.deepest, -verts[i]);
      if (before[o].size() == verts.size()) {
        for (std::size_t i = 0; i + 2 < verts.size(); i += 3) {
          const float d = std::hypot(verts[i] - before[o][i], verts[i + 1] - before[o][i + 1],
                                     verts[i + 2] - before[o][i + 2]);
          motion.fastest = std::max(motion.fastest, d / kFrameSeconds);
        }
      }
    }
  }
  return motion;
}

struct RestCase {
  std::string name;
  float size;    // the scene's size, which the speed limit is a share of
  float margin;  // the collision margin of the pieces
  std::function<void(WorldScene&)> build;
};

class Rest : public ::testing::TestWithParam<RestCase> {};

TEST_P(Rest, EverythingSettlesOnTheGroundAndNothingSinksIntoIt) {
  const RestCase& row = GetParam();
  WorldScene scene;
  row.build(scene);
  for (const auto& object : scene.objects) {
    object->controller->floatSettings.set(ControllerKey::Margin, row.margin);
    // The output holds still after the animation's end: the run must reach its last frame.
    object->controller->intSettings.set(ControllerKey::AnimationEnd, static_cast<int>(kTenSeconds));
  }
  const Motion motion = RunTenSeconds(scene);
  // The collision margin, or where it is 0 what the solver leaves of a
  // resting contact: a tenth of a percent of the scene.
  const float margin = std::max(row.margin, 1e-3f * row.size);
  EXPECT_LE(motion.deepest, margin);
  EXPECT_LT(motion.fastest, 1e-3f * row.size);
  for (const auto& object : scene.objects)
    for (const QV_BT_Body* body : object->controller->bodies) EXPECT_GT(body->getWorldTransform().getOrigin().z(), 0.0f);
}

std::vector<RestCase> RestCases() {
  std::vector<RestCase> rows = {
      {"BoxOnTheGround", 2.0f, 0.0f, [](WorldScene& s) { s.add(BoxMesh({0, 0, 0}, {2, 2, 2})); }},
      // A stack's weight presses its lowest layer into the ground: the
      // margin keeps the pieces' faces out of it.
      {"StackOfCubes", 3.0f, 0.01f, [](WorldScene& s) { s.add(CubeStack(3, 0.0f, 0.0f)); }},
      {"PileDroppedFromHeight", 4.0f, 0.01f, [](WorldScene& s) { s.add(CubeStack(3, 0.3f, 10.0f)); }},
  };
#ifdef QV_WITH_CORE_FRACTURE
  rows.push_back({"ColumnOfVoronoiPieces", 10.0f, 0.0f, [](WorldScene& s) {
                    QV_BT_Mesh column = BoxMesh({0, 0, 0}, {1, 1, 10});
                    ASSERT_TRUE(FractureMesh(column, 10, 0.0f, 1, glm::vec3(0.0f)));
                    s.add(column);
                  }});
  // Pieces on the faces of a wall rest on sloping faces of their
  // neighbours, and friction alone must hold them there; the wall's weight
  // presses its lowest pieces into the ground.
  rows.push_back({"StandingWallOfVoronoiPieces", 10.0f, 0.0f, [](WorldScene& s) {
                    QV_BT_Mesh wall = BoxMesh({0, 0, 0}, {20, 2, 10});
                    ASSERT_TRUE(FractureMesh(wall, 40, 0.0f, 1, glm::vec3(0.0f)));
                    s.add(wall);
                  }});
#endif
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Scenes, Rest, ::testing::ValuesIn(RestCases()),
                         [](const ::testing::TestParamInfo<RestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rigid_test

