/*
 * Builds placements, box bodies and box meshes for the world tests, and advances a ScriptWorld in
 * fixed steps, dropping the rows each step fills.
 */
#include "world_fixture.h"

namespace qvtest {

using namespace Quarvex;

ObjectRows Rows(const btVector3& t, const btVector3& s) {
  return {btVector3(s.x(), 0, 0), btVector3(0, s.y(), 0), btVector3(0, 0, s.z()), t};
}

void AddBoxBody(ScriptWorld& world, NodeHandle h, BodyType type, const btVector3& centre, const btVector3& half) {
  world.addBox(h, type, Rows(centre), -half, half, 1.0f);
}

void BoxMesh(const btVector3& min, const btVector3& max, std::vector<float>& vertices, std::vector<int>& indices) {
  vertices.clear();
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose max over min on x, y and z, so corner 5 is (max x, min y, max
    // z); the index list below depends on this numbering.
    vertices.push_back((i & 1) ? max.x() : min.x());
    vertices.push_back((i & 2) ? max.y() : min.y());
    vertices.push_back((i & 4) ? max.z() : min.z());
  }
  indices = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 1, 5, 0, 5, 4,
             2, 6, 7, 2, 7, 3,  0, 4, 6, 0, 6, 2,  1, 3, 7, 1, 7, 5};
}

void StepWorld(ScriptWorld& world, int n, float dt) {
  SteppedRows rows;
  for (int i = 0; i < n; ++i) world.step(rows, dt);
}

}  // namespace qvtest
