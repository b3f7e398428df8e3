/*
 * Exercises the seeded draw of a cluster centre, the building of one collision shape per piece,
 * and the grouping of shapes into compounds. The draw is checked against scripted generator
 * outputs and then against a reference Mersenne Twister. Shapes are held by unique_ptr, and
 * grouping receives raw pointers to them.
 */
#include "simulation/piece_grouping.h"

#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "solids.h"

namespace {

using namespace Quarvex;

// An index is output % m, but outputs from the largest multiple of m up to 2^32 are drawn again so
// that remainders stay equally likely. For m = 10 that multiple is 4294967290: it is rejected, and
// 4294967289 gives 9.
TEST(ClusterCentreDraw, RejectsTheUnevenTopOfTheRange) {
  struct Case {
    std::uint32_t m;
    std::vector<std::uint32_t> outputs;
    std::uint32_t index;
    std::size_t drawn;
  };
  const Case cases[] = {
      {1, {}, 0, 0},                                  // one element: no draw
      {3, {4294967295u, 7u}, 1, 2},                   // 2^32 - 1 lies in the uneven top for 3
      {3, {1431655765u * 3u - 1u}, (1431655765u * 3u - 1u) % 3u, 1},
      {3, {1431655765u * 3u, 5u}, 2, 2},              // the first rejected output
      {2, {4294967295u}, 1, 1},                       // 2^32 - 1 mod 2 = 1: nothing rejected
      {10, {4294967290u, 4294967289u}, 9, 2},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    // at() throws once the script runs out, so one draw too many fails the test.
    auto generator = [&] { return c.outputs.at(next++); };
    EXPECT_EQ(DrawIndexBelow(generator, c.m), c.index) << c.m;
    EXPECT_EQ(next, c.drawn) << c.m;
  }
}

TEST(ClusterCentreDraw, PicksFromAGeneratorSeededWithSeedPlusCount) {
  std::vector<int> remaining = {0, 1, 2, 3, 4, 5, 6};
  std::mt19937 reference(100u + 7u);
  const std::uint32_t n = DrawIndexBelow(reference, 7);
  // Each value equals its position, so the value picked can be compared directly with the index
  // drawn.
  EXPECT_EQ(pickClusterCentre(remaining, 100), static_cast<int>(n));
  EXPECT_EQ(remaining.size(), 6u);
  std::vector<int> last = {42};
  EXPECT_EQ(pickClusterCentre(last, -5), 42);
  EXPECT_TRUE(last.empty());
}

TEST(PieceGrouping, AnEmptyShapeListKeepsTheCompounds) {
  const rigid_test::FlatMesh cube = rigid_test::Box(glm::vec3(0), glm::vec3(1));
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  buildPieceShapes(shapes, cube.verts, cube.faces, {cube.allFaces()}, 0, true);
  std::vector<std::unique_ptr<QV_BT_CompoundShape>> compounds;
  groupPieces({shapes[0].get()}, compounds, INT_MAX, 10, 0);
  ASSERT_EQ(compounds.size(), 1u);
  const QV_BT_CompoundShape* kept = compounds[0].get();
  groupPieces({}, compounds, INT_MAX, 10, 0);
  groupPieces({nullptr}, compounds, INT_MAX, 10, 0);
  ASSERT_EQ(compounds.size(), 1u);
  // Comparing addresses shows the same object survived, not an equal one built anew.
  EXPECT_EQ(compounds[0].get(), kept);
}

TEST(PieceGrouping, UnknownMeshTypesAndFlatPiecesGetNoShape) {
  const rigid_test::FlatMesh cube = rigid_test::Box(glm::vec3(0), glm::vec3(1));
  // Which entries are null, in order.
  auto nulls = [](const std::vector<std::unique_ptr<btCollisionShape>>& list) {
    std::vector<bool> null;
    for (const std::unique_ptr<btCollisionShape>& shape : list) null.push_back(shape == nullptr);
    return null;
  };
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  buildPieceShapes(shapes, cube.verts, cube.faces, {cube.allFaces()}, 7, true);
  // A piece without a shape still takes its slot as a null entry, which keeps the list in step
  // with the pieces.
  EXPECT_EQ(nulls(shapes), std::vector<bool>{true});
  // Inward winding gets a hull on the flipped retry.
  const rigid_test::FlatMesh inward = rigid_test::Flipped(cube);
  buildPieceShapes(shapes, inward.verts, inward.faces, {inward.allFaces()}, 0, true);
  ASSERT_EQ(shapes.size(), 1u);
  ASSERT_NE(shapes[0], nullptr);
  EXPECT_NEAR(ShapeExtension(shapes[0].get())->volume, 1.0f, 1e-4f);
  const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  buildPieceShapes(shapes, square, {0, 1, 2, 0, 2, 3}, {{0, 1}}, 0, true);
  // The four corners are coplanar, so the piece has no volume and gets null even with the mesh
  // type that worked for the cube.
  EXPECT_EQ(nulls(shapes), std::vector<bool>{true});
}

}  // namespace
