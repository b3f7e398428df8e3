// Bodies from scene nodes: shapes, sizes, volumes in litres, placement
// relative to the pivot, the node tables, and the geometry behind them.
#include <gtest/gtest.h>

#include <cmath>

#include "host/triobj.h"
#include "host/units.h"
#include "scene_fixture.h"
#include "support/host_fixtures.h"
#include "world/body_geometry.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;
using qvtest::BulletScene;

// Compares by component with an absolute tolerance, so a failure names the axis that is off.
void ExpectVec(const btVector3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x(), x, tol);
  EXPECT_NEAR(v.y(), y, tol);
  EXPECT_NEAR(v.z(), z, tol);
}

// False if any component is infinite or NaN, the usual trace of a division by zero extent or
// volume.
bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

// Reads the placement from the motion state. It is that of the body's centre, in the world's
// scaled units, and not of the node's pivot.
btTransform Placement(const BodyRecord& r) {
  btTransform tm;
  r.motionState->getWorldTransform(tm);
  return tm;
}

// The 10 x 20 x 30 box with its pivot at the middle of its base.
Mesh PivotedBox() { return qvtest::MakeHostBox(Point3(-5, -10, 0), Point3(5, 10, 30)); }

using BulletBodies = BulletScene;

// The box's middle lies 15 above its pivot, so the offset is (0, 0, 15) and the body's origin is
// at z = 3 + 15 = 18. getGlobalPosition takes the offset off again and returns the pivot.
TEST_F(BulletBodies, BoxPivotedAtItsBase) {
  INode* node = AddMeshNode(PivotedBox(), TransMatrix(Point3(1, 2, 3)));
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Box);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  const auto& box = static_cast<const btBoxShape&>(*r->shape);
  ExpectVec(box.getHalfExtentsWithMargin(), 5, 10, 15);
  ExpectVec(r->offset, 0, 0, 15);
  ExpectVec(Placement(*r).getOrigin(), 1, 2, 18);
  // 10 x 20 x 30 is 6000 cubic inches, and at 0.016387064 litres each that makes 98.322384.
  EXPECT_NEAR(world->getVolume(node->GetHandle()), 98.322384f, 1e-3f);
  // A dynamic body weighs one unit of mass per litre.
  EXPECT_NEAR(world->getMass(node->GetHandle()), 98.322384f, 1e-3f);
  ExpectVec(world->getGlobalPosition(node->GetHandle()), 1, 2, 3);
  EXPECT_EQ(session->simulatedNodes(), std::vector<NodeHandle>{node->GetHandle()});
  EXPECT_TRUE(session->kinematicNodes().empty());
}

TEST_F(BulletBodies, VolumeFollowsTheSystemUnit) {
  // The unit must be set before the body is added, because the volume is worked out then and
  // stored.
  ASSERT_TRUE(SetSystemUnitInfo(UNITS_CENTIMETERS, 1.0f));
  INode* node = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(node, BodyType::Static, ShapeKind::Box);
  // The unit is global to the host, so it is put back before the checks. The volume read
  // afterwards is still the one in centimetres.
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  // 6000 cm^3 are 6 litres.
  EXPECT_NEAR(world->getVolume(node->GetHandle()), 6.0f, 1e-3f);
  // A static body keeps its volume but has mass 0, which is how Bullet marks a body that can't
  // move.
  EXPECT_EQ(world->getMass(node->GetHandle()), 0.0f);
}

TEST_F(BulletBodies, SphereOfTheMeanHalfExtent) {
  INode* node = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Sphere);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  // The radius is the mean of the half extents: (5 + 10 + 15) / 3 = 10.
  EXPECT_FLOAT_EQ(static_cast<const btSphereShape&>(*r->shape).getRadius(), 10.0f);
  // Pi is taken as 3.14 here, giving about 68.607 litres. The full value would give about 68.642,
  // outside the tolerance, so both sides must use the same figure.
  EXPECT_NEAR(r->volume, 4.0f / 3.0f * 3.14f * 1000.0f * kLitresPerCubicInch, 1e-3f);
}

TEST_F(BulletBodies, NodeScaleAndScaleFactorScaleSizesAndPosition) {
  // Set before the body is added, so that its shape and placement are made with this factor.
  world->setScaleFactor(0.1f);
  Matrix3 tm = ScaleMatrix(Point3(2, 1, 1));
  tm.SetTrans(Point3(10, 0, 0));
  INode* node = AddMeshNode(PivotedBox(), tm);
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Box);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  // Node scale and world factor multiply: x is 5 * 2 * 0.1 = 1, y is 10 * 0.1 = 1 and z is 15 *
  // 0.1 = 1.5.
  ExpectVec(static_cast<const btBoxShape&>(*r->shape).getHalfExtentsWithMargin(), 1.0f, 1.0f, 1.5f);
  ExpectVec(Placement(*r).getOrigin(), 1.0f, 0, 1.5f);
  // The position is converted back to scene units: 1.0 in the world is 10 in the scene.
  ExpectVec(world->getGlobalPosition(node->GetHandle()), 10, 0, 0);
}

// Asking for Concave on a mesh that is already convex gives a single hull with no compound around
// it. Volume and offset must agree with those of the plain box.
TEST_F(BulletBodies, ConcaveOnConvexMeshGivesHull) {
  INode* node = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Concave);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
  EXPECT_FLOAT_EQ(r->shape->getMargin(), -0.04f);
  EXPECT_NEAR(r->volume, 98.322384f, 1e-2f);
  ExpectVec(r->offset, 0, 0, 15, 1e-3f);
  ExpectVec(Placement(*r).getOrigin(), 0, 0, 15, 1e-3f);
}

TEST_F(BulletBodies, LShapeBecomesCompoundOfHullsKeepingItsVolume) {
  Mesh l = qvtest::MakeHostLShape();
  // Scaling each axis by 10 multiplies the volume by 1000.
  for (Point3& p : l.verts) p *= 10.0f;  // volume 3000
  INode* node = AddMeshNode(l);
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Concave);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->shape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
  const auto& compound = static_cast<const btCompoundShape&>(*r->shape);
  EXPECT_GE(compound.getNumChildShapes(), 2);
  // A btCompoundShape does not own its children, so the record keeps them and must hold one entry
  // per child.
  EXPECT_EQ(r->childShapes.size(), static_cast<std::size_t>(compound.getNumChildShapes()));
  const float expected = 3000.0f * kLitresPerCubicInch;
  // Splitting into hulls is approximate, so 2 percent is allowed, about 1 litre of 49.
  EXPECT_NEAR(r->volume, expected, 0.02f * expected);
  EXPECT_TRUE(Finite(r->offset));
  // The body's origin is the compound's centre, inside the L's box.
  const btVector3 o = Placement(*r).getOrigin();
  EXPECT_GT(o.x(), 0);
  EXPECT_LT(o.x(), 20);
  EXPECT_NEAR(o.z(), 5, 0.5f);
  // Removing the body frees the children with it (the sanitizer build checks the rest).
  session->removeRigidBody(node);
  EXPECT_FALSE(world->hasBody(node->GetHandle()));
}

// A flat quad has no thickness and no volume, so a centre weighted by volume would divide by zero.
// Each shape kind must still give a usable placement.
TEST_F(BulletBodies, FlatQuadGivesFinitePlacementsForEveryShape) {
  for (ShapeKind kind : {ShapeKind::Sphere, ShapeKind::Box, ShapeKind::Concave, ShapeKind::Original, ShapeKind::Convex}) {
    INode* node = AddMeshNode(qvtest::MakeHostQuad(), TransMatrix(Point3(0, 0, 5)));
    session->addRigidBodyToWorld(node, BodyType::Dynamic, kind);
    const BodyRecord* r = world->findRecord(node->GetHandle());
    ASSERT_NE(r, nullptr) << static_cast<int>(kind);
    EXPECT_TRUE(Finite(r->offset)) << static_cast<int>(kind);
    EXPECT_TRUE(Finite(Placement(*r).getOrigin())) << static_cast<int>(kind);
    EXPECT_TRUE(std::isfinite(r->volume));
  }
  // The five bodies share one place, so stepping also checks that their contacts don't produce
  // infinite or NaN positions.
  qvtest::StepWorld(*world, 10);
  for (const auto& [h, r] : world->records()) EXPECT_TRUE(Finite(Placement(r).getOrigin())) << h;
}

TEST_F(BulletBodies, SecondAddChangesNothing) {
  INode* node = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(node, BodyType::Dynamic, ShapeKind::Box);
  // The address identifies the body: if the second add had replaced it, the comparison below would
  // fail.
  const btRigidBody* body = world->findRecord(node->GetHandle())->body.get();
  session->addRigidBodyToWorld(node, BodyType::Kinematic, ShapeKind::Sphere);
  EXPECT_EQ(world->findRecord(node->GetHandle())->body.get(), body);
  EXPECT_EQ(world->getType(node->GetHandle()), BodyType::Dynamic);
  EXPECT_EQ(session->simulatedNodes().size(), 1u);
  EXPECT_TRUE(session->kinematicNodes().empty());
}

TEST_F(BulletBodies, OriginalIsStaticWhateverTheBodyWord) {
  INode* node = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(node, BodyType::Kinematic, ShapeKind::Original);
  const BodyRecord* r = world->findRecord(node->GetHandle());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->type, BodyType::TriangleMesh);
  EXPECT_EQ(r->shape->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  EXPECT_TRUE(r->body->isStaticObject());
  // The session's table goes by the word that was passed, Kinematic, although the body made is a
  // static triangle mesh.
  EXPECT_EQ(session->kinematicNodes(), std::vector<NodeHandle>{node->GetHandle()});
  EXPECT_EQ(world->getVolume(node->GetHandle()), 0.0f);
}

TEST_F(BulletBodies, NodesThatGiveNoBodyLeaveNoTrace) {
  INode* empty = GetCOREInterface()->CreateObjectNode(CreateNewTriObject());
  INode* box = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(empty, BodyType::Dynamic, ShapeKind::Box);
  session->addRigidBodyToWorld(box, BodyType::Kinematic, static_cast<ShapeKind>(2));
  session->addRigidBodyToWorld(nullptr, BodyType::Dynamic, ShapeKind::Box);
  GetCOREInterface()->DeleteNode(box);
  session->addRigidBodyToWorld(box, BodyType::Dynamic, ShapeKind::Box);
  EXPECT_EQ(world->bodyCount(), 0u);
  EXPECT_TRUE(session->simulatedNodes().empty());
  EXPECT_TRUE(session->kinematicNodes().empty());
  // A failed add must also leave no pivot correction, or the session would keep an entry for a
  // node without a body.
  EXPECT_TRUE(session->pivotCorrections().empty());
}

// Measuring must leave no body, table entry or pivot correction behind. The counts of one below
// belong to the kept box.
TEST_F(BulletBodies, VolumeOfNodeWithoutBodyLeavesEverythingAsItWas) {
  Mesh l = qvtest::MakeHostLShape();
  INode* measured = AddMeshNode(l);
  INode* kept = AddMeshNode(PivotedBox());
  session->addRigidBodyToWorld(kept, BodyType::Static, ShapeKind::Box);
  const float volume = session->volumeOf(measured);
  EXPECT_EQ(world->bodyCount(), 1u);
  EXPECT_EQ(session->simulatedNodes(), std::vector<NodeHandle>{kept->GetHandle()});
  EXPECT_EQ(session->pivotCorrections().size(), 1u);
  session->addRigidBodyToWorld(measured, BodyType::Dynamic, ShapeKind::Concave);
  // Without a body the node is measured as a Concave add would do it, so the later body must have
  // the same volume.
  EXPECT_FLOAT_EQ(volume, world->getVolume(measured->GetHandle()));
  // For a node that has a body, the answer agrees with the volume of that body, whatever its
  // shape.
  EXPECT_FLOAT_EQ(session->volumeOf(kept), world->getVolume(kept->GetHandle()));
  EXPECT_EQ(session->volumeOf(nullptr), 0.0f);
}

TEST(BodyGeometry, ConvexityCentroidsAndVolumes) {
  std::vector<float> v;
  std::vector<int> f;
  qvtest::BoxMesh(btVector3(0, 0, 0), btVector3(2, 4, 6), v, f);
  EXPECT_TRUE(isConvex(v, f, 0.001f));
  // With no faces there is no plane for a point to lie outside of, so the mesh counts as convex.
  EXPECT_TRUE(isConvex(v, {}, 0.001f));
  EXPECT_NEAR(signedVolume(v, f), 48.0f, 1e-4f);
  // The last argument is the fallback centre. This mesh has area, so its true middle (1, 2, 3)
  // comes back instead.
  ExpectVec(meshSurfaceCentroid(v, f, btVector3(9, 9, 9)), 1, 2, 3);
  // A dent: one corner pushed inside.
  std::vector<float> dented = v;
  // Coordinates are stored flat, three to a vertex, so vertex 7 starts at index 21. It moves to
  // the box's middle.
  dented[3 * 7 + 0] = 1.0f;
  dented[3 * 7 + 1] = 2.0f;
  dented[3 * 7 + 2] = 3.0f;
  EXPECT_FALSE(isConvex(dented, f, 0.001f));
  // No two points of the box are more than about 7.5 apart, so a tolerance of 10 accepts any dent
  // in it.
  EXPECT_TRUE(isConvex(dented, f, 10.0f));
  // Degenerate input falls back instead of dividing by zero.
  const std::vector<float> line = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  // The three points lie on one line, so the triangle has no area to weight by and the fallback is
  // returned.
  ExpectVec(meshSurfaceCentroid(line, {0, 1, 2}, btVector3(7, 8, 9)), 7, 8, 9);
  ExpectVec(meshSurfaceCentroid(v, {}, btVector3(7, 8, 9)), 7, 8, 9);
  std::vector<float> perHull;
  // Two boxes of 2 x 4 x 6 = 48 add up to 96, and perHull receives one volume for each.
  EXPECT_NEAR(hullVolumes({v, v}, {f, f}, perHull), 96.0f, 1e-3f);
  EXPECT_EQ(perHull.size(), 2u);
  std::vector<float> shifted = v;
  for (std::size_t i = 0; i < shifted.size(); i += 3) shifted[i] += 10.0f;
  // Refills perHull, because compoundCentre takes these volumes as its weights.
  hullVolumes({v, shifted}, {f, f}, perHull);
  // Equal volumes with centres at x = 1 and x = 11 average to 6.
  ExpectVec(compoundCentre({v, shifted}, {f, f}, perHull, btVector3(0, 0, 0)), 6, 2, 3);
  // The total volume is zero, so there is nothing to weight by and the fallback comes back.
  ExpectVec(compoundCentre({line}, {{0, 1, 2}}, {0.0f}, btVector3(4, 5, 6)), 4, 5, 6);
}

}  // namespace
