/*
 * Checks how collision shapes are built from flat vertex and face arrays: single convex hulls,
 * compounds that gather children, and concave shapes made of hull parts. The solids come from the
 * rigid_test builders, and the results are compared with volumes and centres worked out by hand.
 * Convex and concave shapes come from create, whose result is tested before use, while a compound
 * is filled by setting pendingChildren and then calling buildChildren.
 */
#include "simulation/shapes.h"

#include <cmath>

#include <gtest/gtest.h>

#include "solids.h"

namespace {

using namespace Quarvex;
using rigid_test::FlatMesh;

void ExpectVec(const glm::vec3& got, const glm::vec3& expected, float eps) {
  EXPECT_NEAR(got.x, expected.x, eps);
  EXPECT_NEAR(got.y, expected.y, eps);
  EXPECT_NEAR(got.z, expected.z, eps);
}

// Returns the size of the bounding box and, if low is given, its lowest corner. The identity
// transform keeps the box in the shape's own frame, so the corner tells where the points lie
// relative to the shape's origin.
btVector3 Extent(const btCollisionShape& shape, btVector3* low = nullptr) {
  btVector3 min, max;
  shape.getAabb(btTransform::getIdentity(), min, max);
  if (low) *low = min;
  return max - min;
}

TEST(Shapes, UnitCubeHullHasVolumeOneAtItsCentroid) {
  // The cube stands away from the origin so that points left in mesh coordinates would show: x
  // from 2 to 3 must give centre 2.5 and a low corner of -0.5.
  const FlatMesh cube = rigid_test::Box(glm::vec3(2, 0, 0), glm::vec3(3, 1, 1));
  const std::vector<int> faceIds = cube.allFaces();
  auto shape = QV_BT_ConvexShape::create(cube.verts, cube.faces, faceIds, false);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->getShapeKind(), QV_BT_ShapeKind::Convex);
  EXPECT_NEAR(shape->volume, 1.0f, 1e-5f);
  ExpectVec(shape->centre, glm::vec3(2.5f, 0.5f, 0.5f), 1e-5f);
  EXPECT_EQ(shape->faceIds, faceIds);
  EXPECT_EQ(shape->vertexIds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Bullet widens a hull's bounding box by the margin, so the extents checked below depend on it
  // being zero.
  EXPECT_EQ(shape->getMargin(), 0.0f);
  EXPECT_EQ(shape->getNumPoints(), 8);
  btVector3 low;
  const btVector3 extent = Extent(*shape, &low);
  EXPECT_NEAR(extent.x(), 1.0f, 1e-5f);
  EXPECT_NEAR(low.x(), -0.5f, 1e-5f);  // points relative to the centre
}

TEST(Shapes, InwardWindingGivesNoShapeUntilFlipped) {
  const FlatMesh inward = rigid_test::Flipped(rigid_test::Box(glm::vec3(0), glm::vec3(1, 2, 3)));
  // Taken with its sign, the volume inside inward faces is -6, and no shape comes back. With the
  // last argument true the same faces give 1 * 2 * 3 = 6.
  EXPECT_FALSE(QV_BT_ConvexShape::create(inward.verts, inward.faces, inward.allFaces(), false));
  auto flipped = QV_BT_ConvexShape::create(inward.verts, inward.faces, inward.allFaces(), true);
  ASSERT_TRUE(flipped);
  EXPECT_NEAR(flipped->volume, 6.0f, 1e-4f);
}

TEST(Shapes, FlatOrTinyPiecesHaveNoShape) {
  // A box squashed into its base plane, either way round.
  FlatMesh flat = rigid_test::Box(glm::vec3(0), glm::vec3(1));
  // Vertices are x, y, z triples, so starting at 2 in steps of 3 clears the z values alone. The
  // faces stay in place but enclose nothing.
  for (std::size_t i = 2; i < flat.verts.size(); i += 3) flat.verts[i] = 0.0f;
  EXPECT_FALSE(QV_BT_ConvexShape::create(flat.verts, flat.faces, flat.allFaces(), false));
  EXPECT_FALSE(QV_BT_ConvexShape::create(flat.verts, flat.faces, flat.allFaces(), true));
  // The volume threshold is absolute: a cube of side 0.009 falls below it.
  const FlatMesh tiny = rigid_test::Box(glm::vec3(0), glm::vec3(0.009f));
  EXPECT_FALSE(QV_BT_ConvexShape::create(tiny.verts, tiny.faces, tiny.allFaces(), false));
  // An empty face list selects no part of the mesh and gives no shape either.
  EXPECT_FALSE(QV_BT_ConvexShape::create(tiny.verts, tiny.faces, {}, false));
}

TEST(Shapes, CompoundCentreIsTheVolumeWeightedMeanOfItsChildren) {
  const FlatMesh a = rigid_test::Box(glm::vec3(0), glm::vec3(1));
  const FlatMesh b = rigid_test::Box(glm::vec3(4, 0, 0), glm::vec3(5, 1, 1));
  auto first = QV_BT_ConvexShape::create(a.verts, a.faces, a.allFaces(), false);
  auto second = QV_BT_ConvexShape::create(b.verts, b.faces, b.allFaces(), false);
  ASSERT_TRUE(first && second);

  QV_BT_CompoundShape compound;
  EXPECT_EQ(compound.getShapeKind(), QV_BT_ShapeKind::Compound);
  // The compound gets raw pointers while first and second keep ownership. They are declared before
  // it, so they are destroyed after it.
  compound.pendingChildren = {first.get()};
  compound.buildChildren();
  EXPECT_EQ(compound.centre, first->centre);
  EXPECT_EQ(compound.volume, first->volume);
  EXPECT_TRUE(compound.pendingChildren.empty());

  // A second call adds to the children already built. Two volumes of 1 with centres at x 0.5 and
  // 4.5 give (0.5 + 4.5) / 2 = 2.5.
  compound.pendingChildren = {second.get()};
  compound.buildChildren();
  ExpectVec(compound.centre, glm::vec3(2.5f, 0.5f, 0.5f), 1e-5f);
  EXPECT_NEAR(compound.volume, 2.0f, 1e-5f);
  ASSERT_EQ(compound.getNumChildShapes(), 2);
  // Children added in one call sit at their centres relative to the final centre.
  QV_BT_CompoundShape both;
  both.pendingChildren = {first.get(), second.get()};
  both.buildChildren();
  // The final centre lies at x 2.5, so children centred at 0.5 and 4.5 sit at -2 and 2.
  EXPECT_NEAR(both.getChildTransform(0).getOrigin().x(), -2.0f, 1e-5f);
  EXPECT_NEAR(both.getChildTransform(1).getOrigin().x(), 2.0f, 1e-5f);
  EXPECT_EQ(both.getMargin(), 0.0f);
}

TEST(Shapes, ChildWithoutVolumeLeavesTheCompoundAsItWas) {
  const FlatMesh flat = rigid_test::Box(glm::vec3(0), glm::vec3(1, 1, 0));
  auto empty = QV_BT_ConcaveShape::create(flat.verts, flat.faces, flat.allFaces(), false);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->getNumChildShapes(), 0);
  EXPECT_EQ(empty->volume, 0.0f);

  const FlatMesh cube = rigid_test::Box(glm::vec3(1), glm::vec3(2));
  auto solid = QV_BT_ConvexShape::create(cube.verts, cube.faces, cube.allFaces(), false);
  QV_BT_CompoundShape compound;
  // The empty child comes first, while the total volume is still 0. A weighted mean taken there
  // would divide 0 by 0, and the NaN would spread to the later centres and child transforms.
  compound.pendingChildren = {empty.get(), solid.get()};
  compound.buildChildren();
  EXPECT_EQ(compound.centre, solid->centre);
  EXPECT_EQ(compound.volume, solid->volume);
  ASSERT_EQ(compound.getNumChildShapes(), 2);
  EXPECT_TRUE(std::isfinite(compound.getChildTransform(0).getOrigin().x()));
}

TEST(Shapes, ConcaveShapeOwnsItsHullPartsAndKeepsThePieceFaces) {
  const FlatMesh lShape = rigid_test::LShape(1.0f);
  std::vector<int> faceIds = lShape.allFaces();
  // Reversing the ids shows that their order is kept as passed; a sorted copy would not match.
  std::reverse(faceIds.begin(), faceIds.end());
  for (bool highQuality : {false, true}) {
    auto shape = QV_BT_ConcaveShape::create(lShape.verts, lShape.faces, faceIds, highQuality);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getShapeKind(), QV_BT_ShapeKind::Concave);
    EXPECT_EQ(shape->faceIds, faceIds);
    // The L outline has six corners, so its prism has 12 vertices.
    EXPECT_EQ(shape->vertexIds.size(), 12u);
    ASSERT_GE(shape->getNumChildShapes(), 1);
    float partVolume = 0.0f;
    for (int i = 0; i < shape->getNumChildShapes(); ++i) {
      // The hull parts carry no ids of the source mesh; these belong to the concave shape that
      // holds them.
      const auto* part = dynamic_cast<const QV_BT_ConvexShape*>(shape->getChildShape(i));
      ASSERT_TRUE(part);
      EXPECT_TRUE(part->faceIds.empty());
      EXPECT_TRUE(part->vertexIds.empty());
      partVolume += part->volume;
    }
    EXPECT_EQ(shape->volume, partVolume);
    // At height 1 the L has volume 3, so the parts together must reach 2.85.
    EXPECT_GE(shape->volume, 3.0f * 0.95f) << "high quality " << highQuality;
    EXPECT_TRUE(std::isfinite(shape->centre.x));
  }
}

}  // namespace
