// One fragment cut whose plane runs exactly through vertices, edges or faces
// of the piece: the piece must come out closed, without flaps or a second
// layer over its cap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parallel_slice.h"
#include "mesh/qvmesh.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

// Unit cube whose sides are split at z = 0.5: a ring of vertices and edges
// lies in that plane.
QVMesh cubeWithMiddleRing() {
  QVMesh m(kMeshFaces);
  const float sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (float z : {0.0f, 0.5f, 1.0f})
    for (const auto& c : sq) m.verts.emplace_back(Point3(c[0], c[1], z), 0, -1);
  auto tri = [&](int a, int b, int c) { m.faces.emplace_back(a, b, c, 1); };
  tri(0, 2, 1);
  tri(0, 3, 2);
  tri(8, 9, 10);
  tri(8, 10, 11);
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < 4; ++i) {
      const int a = level * 4 + i, b = level * 4 + (i + 1) % 4;
      tri(a, b, b + 4);
      tri(a, b + 4, a + 4);
    }
  return m;
}

struct Case {
  const char* name;
  int shape;  // 0 cube with a middle ring, 1 unit cube, 2 L-shape
  Point3 n;
  float d;
  double volume;
};

}  // namespace

TEST(OnPlaneCut, PiecesStayClosedWhenThePlaneRunsThroughMeshFeatures) {
  const Case cases[] = {
      {"through the ring, keep the top", 0, {0, 0, 1}, 0.5f, 0.5},
      {"through the ring, keep the bottom", 0, {0, 0, -1}, -0.5f, 0.5},
      {"along the face diagonals x + y = 1", 1, {1, 1, 0}, 1.0f, 0.5},
      {"along the face diagonals x + y = 1, other side", 1, {-1, -1, 0}, -1.0f, 0.5},
      {"along x = y", 1, {1, -1, 0}, 0.0f, 0.5},
      {"on the bottom face, keep the solid", 1, {0, 0, 1}, 0.0f, 1.0},
      {"on the bottom face, keep the outside", 1, {0, 0, -1}, 0.0f, 0.0},
      {"on the top face, keep the outside", 0, {0, 0, 1}, 1.0f, 0.0},
      {"L: on the arm's top y = 1, keep y >= 1", 2, {0, 1, 0}, 1.0f, 1.0},
      {"L: on the arm's top y = 1, keep y <= 1", 2, {0, -1, 0}, -1.0f, 2.0},
      {"L: on the step x = 1, keep x >= 1", 2, {1, 0, 0}, 1.0f, 1.0},
      {"L: on the step x = 1, keep x <= 1", 2, {-1, 0, 0}, -1.0f, 2.0},
      {"L: on the bottom, keep the outside", 2, {0, 0, -1}, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMesh piece = c.shape == 0 ? cubeWithMiddleRing() : c.shape == 1 ? qvtest::makeUnitCube() : qvtest::makeLShape();
    cutPieceByPlane(piece, c.n, c.d, true, 0, 0, 0.001f, 0.001f);
    piece.purgeDeleted();
    if (c.volume == 0.0) {
      EXPECT_EQ(piece.getNumFaces(), 0);
      continue;
    }
    const std::vector<std::string> problems = qvtest::checkMesh(piece);
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems, first: " << problems.front();
    EXPECT_NEAR(qvtest::signedVolume(piece), c.volume, 1e-5);
  }
}
