/*
 * Builds the scene the world tests run in: box meshes, controllers over fake nodes and a world
 * whose forces come from fixed values. A test adds meshes, adjusts the controllers' settings and
 * then calls run, which steps the world frame by frame; track keys and output meshes are read back
 * afterwards. The mesh measures work on lists of face numbers, so one piece of a larger mesh can
 * be checked alone.
 */
#include "world_fixtures.h"

#include <algorithm>
#include <cfloat>
#include <map>
#include <utility>

#include <glm/geometric.hpp>

#include "simulation/world_settings.h"
#include "solids.h"

namespace rigid_test {

using namespace Quarvex;

void FakeWorldObject::getForcesAt(float t, const glm::vec3&, int&, glm::vec3& warp, glm::vec3& lin,
                                  glm::vec3& ang) {
  forceTimes.push_back(t);
  warp += spaceWarp;
  lin += linear;
  ang += angular;
}

std::vector<QV_BT_Box> FakeWorldObject::getActivatorBoxes(float scale) {
  std::vector<QV_BT_Box> scaled = boxes;
  for (QV_BT_Box& box : scaled) {
    box.min *= scale;
    box.max *= scale;
  }
  return scaled;
}

QV_BT_Mesh BoxMesh(glm::vec3 low, glm::vec3 high) {
  const FlatMesh box = Box(low, high);
  QV_BT_Mesh mesh;
  mesh.geometry.verts = box.verts;
  mesh.geometry.faces = box.faces;
  mesh.channels[1] = mesh.geometry;
  mesh.faceInfo.resize(box.faceCount());
  for (QV_BT_FaceInfo& info : mesh.faceInfo) info.smoothingGroups = 1;
  return mesh;
}

double MeshVolume(const QV_BT_Mesh& mesh, const std::vector<int>& faceIds) {
  FlatMesh flat{mesh.geometry.verts, mesh.geometry.faces};
  return Volume(flat, faceIds);
}

bool Closed(const QV_BT_Mesh& mesh, const std::vector<int>& faceIds) {
  std::map<std::pair<int, int>, int> edges;
  // Edges are counted by direction and vertex number: a face 0, 1, 2 gives 0-1, 1-2 and 2-0, and
  // its neighbour across the first must give 1-0. Corners that merely coincide in space do not
  // join.
  for (int f : faceIds)
    for (int c = 0; c < 3; ++c) ++edges[{mesh.geometry.faces[3 * f + c], mesh.geometry.faces[3 * f + (c + 1) % 3]}];
  for (const auto& [edge, count] : edges) {
    if (count != 1) return false;
    auto back = edges.find({edge.second, edge.first});
    if (back == edges.end() || back->second != 1) return false;
  }
  return !faceIds.empty();
}

WorldScene::WorldScene(float gravity) {
  // The world keeps the address of a member, so the scene must stay where it was made.
  world.api = &worldObject;
  world.floatSettings.set(WorldKey::Gravity, gravity);
  world.vectorSettings.set(WorldKey::GravityDirection, glm::vec4(0, 0, -1, 0));
}

SimObject& WorldScene::add(const QV_BT_Mesh& mesh, int rigidType) {
  auto object = std::make_unique<SimObject>();
  object->controller = std::make_unique<QV_BT_MeshController>(&object->node);
  object->controller->inputMesh = mesh;
  object->controller->intSettings.set(2, rigidType);
  objects.push_back(std::move(object));
  return *objects.back();
}

std::vector<QV_BT_MeshController*> WorldScene::controllers() {
  std::vector<QV_BT_MeshController*> list;
  for (auto& object : objects) list.push_back(object->controller.get());
  return list;
}

void WorldScene::run(float from, float to) {
  for (float f = from; f < to; f += 1.0f) {
    world.simulate(false, controllers(), f, f + 1.0f, 1.0f, false);
    // A flag left set would make needsRestart true for the next step; vector flags alone do not,
    // so they are left as they are.
    world.intSettings.setAllChanged(false);
    world.floatSettings.setAllChanged(false);
  }
}

float LowestPointAt(QV_BT_MeshController& controller, float frame) {
  controller.buildMeshAtFrame(frame);
  float lowest = FLT_MAX;
  const std::vector<float>& verts = controller.outputMesh.geometry.verts;
  for (std::size_t i = 2; i < verts.size(); i += 3) lowest = std::min(lowest, verts[i]);
  return lowest;
}

}  // namespace rigid_test
