// Stepping through the session: pass times, kinematic nodes driven by their
// animation, write-back through the pivot correction, deleted nodes, resets.
#include <gtest/gtest.h>

#include <cmath>

#include "host/control.h"
#include "host/interface.h"
#include "host/notify.h"
#include "scene_fixture.h"
#include "support/host_fixtures.h"

namespace {

using namespace Quarvex;
using qvtest::BulletScene;
using BulletSimulate = BulletScene;

void ExpectPoint(const Point3& p, float x, float y, float z, float tol = 1e-3f) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// The pivot lies in the middle of the box, so the node's position is also the centre of its body.
Mesh CentredBox(float half) { return qvtest::MakeHostBox(Point3(-half, -half, -half), Point3(half, half, half)); }

TEST_F(BulletSimulate, PassTimes) {
  const int tpf = GetTicksPerFrame();
  ASSERT_EQ(tpf, 160);
  struct Case {
    int pass, numPass;
    TimeValue expected;
  };
  // A frame has 160 ticks and pass p of n starts p/n of the way through it: 1 of 2 adds 80, and 2
  // of 3 adds 320 / 3, cut down to 106. With a pass count of 0 or below nothing is added and
  // nothing is divided.
  const Case cases[] = {{1, 2, 10 * tpf + 80}, {0, 1, 10 * tpf}, {3, 0, 10 * tpf}, {2, -4, 10 * tpf}, {2, 3, 10 * tpf + 106}};
  for (const Case& c : cases) EXPECT_EQ(BulletSession::passTime(10 * tpf, c.pass, c.numPass), c.expected) << c.pass;
  GetCOREInterface()->SetTime(10 * tpf);
  session->simulate(1.0f / 60.0f, 1, 2);
  // simulate moves the host's clock to the pass time and leaves it there.
  EXPECT_EQ(GetCOREInterface()->GetTime(), 10 * tpf + 80);
}

// A body that does not move must write back the transform its node had when added. Rotation,
// uneven scale and an object offset are combined because a Bullet transform carries no scale, so
// these have to be restored by the pivot correction.
TEST_F(BulletSimulate, StaticWorldWritesBackTheAddedTransforms) {
  Matrix3 tm = RotateZMatrix(0.5f) * ScaleMatrix(Point3(1, 2, 1));
  tm.SetTrans(Point3(4, 5, 6));
  INode* node = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(3, 2, 1)), tm);
  node->SetObjOffsetPos(Point3(1.0f, -2.0f, 0.5f));  // object off its pivot
  INode* other = AddMeshNode(CentredBox(1), TransMatrix(Point3(-9, 0, 0)));
  const Matrix3 before = node->GetNodeTM(0);
  for (INode* n : {node, other}) session->addRigidBodyToWorld(n, BodyType::Static, ShapeKind::Convex);
  session->simulate(1.0f / 30.0f, 0, 1);
  EXPECT_EQ(GetCOREInterface()->GetTime(), 0);
  EXPECT_TRUE(node->GetNodeTM(0).Equals(before, 1e-4f));
  ExpectPoint(other->GetNodeTM(0).GetTrans(), -9, 0, 0);
}

TEST_F(BulletSimulate, DroppedBoxRestsOnGroundAndNodeFollows) {
  INode* ground = AddMeshNode(qvtest::MakeHostBox(Point3(-50, -50, -10), Point3(50, 50, 0)));
  INode* box = AddMeshNode(qvtest::MakeHostBox(Point3(-2, -2, 0), Point3(2, 2, 4)), TransMatrix(Point3(0, 0, 30)));
  session->addRigidBodyToWorld(ground, BodyType::Static, ShapeKind::Box);
  session->addRigidBodyToWorld(box, BodyType::Dynamic, ShapeKind::Convex);
  for (int frame = 0; frame < 100; ++frame) {
    // Each frame sets the clock again because the second pass leaves it 80 ticks further on, and
    // pass times are counted from the current time.
    GetCOREInterface()->SetTime(frame * GetTicksPerFrame());
    for (int pass = 0; pass < 2; ++pass) session->simulate(1.0f / 60.0f, pass, 2);
  }
  // Read at the time of the last pass, where the final position was written.
  const Point3 pivot = box->GetNodeTM(GetCOREInterface()->GetTime()).GetTrans();
  EXPECT_NEAR(pivot.z, 0.0f, 0.04f);  // its base on the ground top, within 1 % of its size
  EXPECT_GT(world->contactCount(), 0);
  INode* a = session->contactNode(world->contactHandle0(0));
  INode* c = session->contactNode(world->contactHandle1(0));
  EXPECT_TRUE((a == ground && c == box) || (a == box && c == ground));
  // One past the last contact gives a handle that belongs to no node, so the lookup returns null.
  EXPECT_EQ(session->contactNode(world->contactHandle0(world->contactCount())), nullptr);
}

TEST_F(BulletSimulate, KinematicNodeDrivesItsBodyUnderScale) {
  world->setScaleFactor(0.1f);
  INode* mover = AddMeshNode(CentredBox(1));
  INode* faller = AddMeshNode(CentredBox(1), TransMatrix(Point3(50, 0, 100)));
  // With animation on, setting the transform at frame 10 makes a key, so the mover travels from 0
  // to 10 in x instead of being placed there for good.
  AnimateOn();
  mover->SetNodeTM(10 * GetTicksPerFrame(), TransMatrix(Point3(10, 0, 0)));
  AnimateOff();
  session->addRigidBodyToWorld(mover, BodyType::Kinematic, ShapeKind::Box);
  session->addRigidBodyToWorld(faller, BodyType::Dynamic, ShapeKind::Box);
  GetCOREInterface()->SetTime(10 * GetTicksPerFrame());
  session->simulate(1.0f / 30.0f, 0, 1);
  // The second step is needed because the motion states lag one step behind; after a single step
  // the falling node would not show its fall yet.
  session->simulate(1.0f / 30.0f, 0, 1);
  btTransform tm;
  world->findRecord(mover->GetHandle())->motionState->getWorldTransform(tm);
  // Scene position 10 times the scale factor 0.1 is 1 in world units.
  EXPECT_NEAR(tm.getOrigin().x(), 1.0f, 1e-4f);
  // The animation drives the body and not the other way round, so the node keeps its keyed
  // position.
  ExpectPoint(mover->GetNodeTM(10 * GetTicksPerFrame()).GetTrans(), 10, 0, 0);
  // The falling node reads back in scene units (one step behind, as Bullet's
  // motion states are): 98 x 0.1 x dt^2 world units are 10 times that in the scene.
  const Point3 p = faller->GetNodeTM(10 * GetTicksPerFrame()).GetTrans();
  EXPECT_NEAR(p.x, 50.0f, 1e-3f);
  // 98 / 900 is about 0.109, so the node should be near z = 99.891.
  EXPECT_NEAR(p.z, 100.0f - 98.0f / 900.0f, 1e-3f);
}

// The session keeps kinematic nodes in one table and the remaining body types, static ones
// included, in another. Each conversion has to move the handle along with the body type, so that
// it is never in both.
TEST_F(BulletSimulate, ConversionsMoveNodesBetweenTables) {
  INode* node = AddMeshNode(CentredBox(1));
  const NodeHandle h = node->GetHandle();
  session->addRigidBodyToWorld(node, BodyType::Static, ShapeKind::Box);
  session->setAsDynamic(node);  // only a kinematic node becomes dynamic
  EXPECT_EQ(world->getType(h), BodyType::Static);
  session->setAsKinematic(node);
  EXPECT_EQ(world->getType(h), BodyType::Kinematic);
  EXPECT_EQ(session->kinematicNodes(), std::vector<NodeHandle>{h});
  EXPECT_TRUE(session->simulatedNodes().empty());
  session->setAsDynamic(node);
  EXPECT_EQ(world->getType(h), BodyType::Dynamic);
  EXPECT_EQ(session->simulatedNodes(), std::vector<NodeHandle>{h});
  EXPECT_TRUE(session->kinematicNodes().empty());
  session->setSleep(node);
  EXPECT_EQ(world->getType(h), BodyType::Sleeping);
  session->setAsKinematic(node);
  session->setAsStatic(node);
  EXPECT_EQ(world->getType(h), BodyType::Static);
  EXPECT_EQ(session->simulatedNodes(), std::vector<NodeHandle>{h});
  // None of these calls may fail on a null node or touch the node that is still registered.
  for (auto op : {&BulletSession::setAsDynamic, &BulletSession::setAsKinematic, &BulletSession::setAsStatic,
                  &BulletSession::setSleep, &BulletSession::removeRigidBody})
    (session.get()->*op)(nullptr);
  session->removeRigidBody(node);
  EXPECT_EQ(world->bodyCount(), 0u);
  EXPECT_TRUE(session->simulatedNodes().empty());
  // The pivot correction goes with the body; one left behind could be applied to a later node with
  // the same handle.
  EXPECT_TRUE(session->pivotCorrections().empty());
}

TEST_F(BulletSimulate, NodeDeletedWithoutRemovalIsSkipped) {
  INode* a = AddMeshNode(CentredBox(1), TransMatrix(Point3(0, 0, 10)));
  INode* b = AddMeshNode(CentredBox(1), TransMatrix(Point3(5, 0, 10)));
  INode* k = AddMeshNode(CentredBox(1), TransMatrix(Point3(-5, 0, 10)));
  session->addRigidBodyToWorld(a, BodyType::Dynamic, ShapeKind::Box);
  session->addRigidBodyToWorld(b, BodyType::Dynamic, ShapeKind::Box);
  session->addRigidBodyToWorld(k, BodyType::Kinematic, ShapeKind::Box);
  session->simulate(1.0f / 30.0f, 0, 1);
  // Deleted without removeRigidBody, one from each table, so both the write-back and the kinematic
  // update meet a handle whose node is gone.
  GetCOREInterface()->DeleteNode(a);
  GetCOREInterface()->DeleteNode(k);
  for (int i = 0; i < 5; ++i) session->simulate(1.0f / 30.0f, 0, 1);
  // The remaining node must go on falling, so a missing neighbour may not end the update loop
  // early.
  EXPECT_LT(b->GetNodeTM(0).GetTrans().z, 10.0f);
  EXPECT_EQ(session->contactNode(a->GetHandle()), nullptr);
}

TEST_F(BulletSimulate, ResetRemovesBodiesSoNewNodeWithOldHandleGetsItsOwn) {
  world->setScaleFactor(0.5f);
  INode* first = AddMeshNode(CentredBox(1));
  const NodeHandle h = first->GetHandle();
  session->addRigidBodyToWorld(first, BodyType::Static, ShapeKind::Box);
  // The scene reset alone has to clear bodies and tables; the test does not call the session for
  // it.
  host::ResetScene();
  EXPECT_EQ(world->bodyCount(), 0u);
  EXPECT_TRUE(session->simulatedNodes().empty());
  EXPECT_FLOAT_EQ(world->settings().scaleFactor, 0.5f);  // settings stay
  INode* second = AddMeshNode(CentredBox(3));
  // Handles start over after a reset, which is the point of the test: a body left under the old
  // handle would be taken for the new node's.
  ASSERT_EQ(second->GetHandle(), h);
  session->addRigidBodyToWorld(second, BodyType::Dynamic, ShapeKind::Box);
  ASSERT_TRUE(world->hasBody(h));
  EXPECT_EQ(world->getType(h), BodyType::Dynamic);
  // Half size 3 times the factor 0.5 is 1.5; a body left from the first box would give 0.5. The
  // cast relies on ShapeKind::Box having made a btBoxShape.
  EXPECT_NEAR(static_cast<const btBoxShape&>(*world->findRecord(h)->shape).getHalfExtentsWithMargin().x(), 1.5f, 1e-4f);
  // Opening a scene file does the same.
  BroadcastNotification(NOTIFY_FILE_PRE_OPEN);
  EXPECT_EQ(world->bodyCount(), 0u);
  EXPECT_TRUE(session->pivotCorrections().empty());
}

}  // namespace
