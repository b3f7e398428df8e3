// The world's supporting nodes: space warps and bombs push, geometry
// activates; each asked for at the frame being simulated.
#include <cmath>

#include "host/plugin.h"
#include "host/wsm.h"
#include "support/host_fixtures.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;

// Used only by the bomb test, which has to load the plug-in before an object of this class can be
// created.
constexpr Class_ID kBombClass(0x21665a78, 0x56a44a2b);

class WorldSupport : public WorldScene {
 protected:
  void SetUp() override {
    WorldScene::SetUp();
    world = AddWorld(&worldNode);
  }
  INode* AddGravity(float strength) {
    auto* warp = static_cast<GravityObject*>(
        static_cast<Animatable*>(host::CreateClassInstance(WSM_OBJECT_CLASS_ID, GRAVITY_CLASS_ID)));
    warp->strength = strength;
    return GetCOREInterface()->CreateObjectNode(warp);
  }
  // The zeros matter, because getForcesAt adds to what it is given instead of overwriting it.
  struct Forces {
    int count = 0;
    glm::vec3 spaceWarp{0.0f}, linear{0.0f}, angular{0.0f};
  };
  Forces ForcesAt(float frame, const glm::vec3& p) {
    Forces f;
    world->getForcesAt(frame, p, f.count, f.spaceWarp, f.linear, f.angular);
    return f;
  }

  QV_BULLET_OBJ* world = nullptr;
  INode* worldNode = nullptr;
};

TEST_F(WorldSupport, GravityWarpAddsItsForceOncePerCallAndCountsIt) {
  INode* gravity = AddGravity(2.0f);
  EXPECT_TRUE(IsForceFieldNode(gravity));
  EXPECT_FALSE(IsActivatorNode(gravity));
  // The null stands for the entry a deleted node leaves behind. It has to be passed over, so the
  // count below is 1 and not 2.
  List(world, kWorldForcesList, {nullptr, gravity});
  Forces f = ForcesAt(3.0f, glm::vec3(1, 2, 3));
  EXPECT_EQ(f.count, 1);
  EXPECT_FLOAT_EQ(f.spaceWarp.z, -2.0f * GravityObject::kForcePerStrength * 1e7f);
  EXPECT_EQ(f.spaceWarp.x, 0.0f);
  EXPECT_EQ(f.linear, glm::vec3(0.0f));
  // A running count: a second call adds once more and goes on counting.
  world->getForcesAt(3.0f, glm::vec3(1, 2, 3), f.count, f.spaceWarp, f.linear, f.angular);
  EXPECT_EQ(f.count, 2);
  EXPECT_FLOAT_EQ(f.spaceWarp.z, -4.0f * GravityObject::kForcePerStrength * 1e7f);
  // A force field obtained from the warp during a call must be released again before the call
  // returns.
  EXPECT_EQ(host::LiveForceFieldCount(), 0);
}

TEST_F(WorldSupport, EmptyListGivesNoForcesAndNoBoxes) {
  Forces f = ForcesAt(0.0f, glm::vec3(0.0f));
  EXPECT_EQ(f.count, 0);
  EXPECT_EQ(f.spaceWarp, glm::vec3(0.0f));
  EXPECT_EQ(f.linear, glm::vec3(0.0f));
  EXPECT_TRUE(world->getActivatorBoxes(1.0f).empty());
}

TEST_F(WorldSupport, ActivatorBoxesCoverTheObjectsInTheWorld) {
  INode* box = AddMeshNode(qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  Matrix3 at(1);
  at.SetTrans(Point3(10, 0, 0));
  box->SetNodeTM(0, at);
  INode* modified = AddRigidBox();  // (-1, -2, -3)..(1, 2, 3) under a modifier
  INode* sphere = AddMeshNode(qvtest::MakeHostSphere(8, 16, 1.0f));
  Matrix3 spun(1);
  spun.RotateZ(std::acos(-1.0f) / 4.0f);
  spun.Scale(Point3(2, 1, 1), TRUE);
  spun.SetTrans(Point3(0, 0, 5));
  sphere->SetNodeTM(0, spun);
  INode* gravity = AddGravity(1.0f);
  for (INode* n : {box, modified, sphere}) EXPECT_TRUE(IsActivatorNode(n));
  EXPECT_FALSE(IsActivatorNode(worldNode));
  EXPECT_FALSE(IsActivatorNode(nullptr));
  // The world's own node and the gravity warp sit between the geometry on purpose: they give no
  // box, and the other three keep their order in the list.
  List(world, kWorldForcesList, {box, worldNode, modified, gravity, sphere});

  const auto boxes = world->getActivatorBoxes(2.0f);
  ASSERT_EQ(boxes.size(), 3u);
  // The argument 2 scales the result. The box spans 9 to 11 in x after its move by 10, which
  // becomes 18 to 22.
  EXPECT_EQ(boxes[0].min, glm::vec4(18, -2, -2, 0));
  EXPECT_EQ(boxes[0].max, glm::vec4(22, 2, 2, 0));
  EXPECT_EQ(boxes[1].min, glm::vec4(-2, -4, -6, 0));
  EXPECT_EQ(boxes[1].max, glm::vec4(2, 4, 6, 0));
  // The sphere's points through its scale and rotation: the box of what it shows.
  const Mesh shown = EvalMesh(sphere, 0);
  Box3 expected;
  // Transforms every vertex and grows the box around the results. Transforming only the corners of
  // the local box would give a looser box for a rotated sphere.
  for (const Point3& p : shown.verts) expected += spun.PointTransform(p);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(boxes[2].min[k], expected.pmin[k] * 2.0f, 1e-4f);
    EXPECT_NEAR(boxes[2].max[k], expected.pmax[k] * 2.0f, 1e-4f);
  }
  // The sphere's width of 2 times the factor 2 gives 4 without its own scale. The further 1.4 sets
  // the bar at 5.6, which only the stretched sphere can pass.
  EXPECT_GT(boxes[2].max.x - boxes[2].min.x, 2.0f * 2.0f * 1.4f);  // wider than the unscaled sphere
}

TEST_F(WorldSupport, BoxesAreTakenAtTheSimulatedFrameNotTheSlider) {
  INode* box = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)));
  AnimateOn();
  Matrix3 later(1);
  later.SetTrans(Point3(30, 0, 0));
  // Set while animating, so the node is at x = 0 on frame 0 and at x = 30 on frame 30.
  box->SetNodeTM(30 * GetTicksPerFrame(), later);
  AnimateOff();
  List(world, kWorldForcesList, {box});
  GetCOREInterface()->SetTime(30 * GetTicksPerFrame(), FALSE);
  // The slider already stands at frame 30. Getting 0 here shows that the box follows stepTime and
  // not the current time.
  world->stepTime = 0;
  EXPECT_EQ(world->getActivatorBoxes(1.0f).at(0).min.x, 0.0f);
  world->stepTime = 30 * GetTicksPerFrame();
  EXPECT_EQ(world->getActivatorBoxes(1.0f).at(0).min.x, 30.0f);
  world->stepTime = TIME_NegInfinity;
}

#ifdef QV_BOMB_MODULE
TEST_F(WorldSupport, TwoBombsAddUpAndAreNoActivators) {
  ASSERT_TRUE(LoadBombModule());
  // Makes a bomb whose push depends only on its position: random and spinning parts are off, and
  // the range is unlimited so that distance cannot cut it to nothing.
  auto bomb = [](const Point3& at) {
    auto* object = static_cast<Object*>(GetCOREInterface()->CreateInstance(GEOMOBJECT_CLASS_ID, kBombClass));
    INode* n = GetCOREInterface()->CreateObjectNode(object);
    Matrix3 tm(1);
    tm.SetTrans(at);
    n->SetNodeTM(0, tm);
    IParamBlock2* pb = object->GetParamBlock(0);
    pb->SetValue(9, 0, 0);      // no chaos
    pb->SetValue(10, 0, 0.0f);  // no spin
    pb->SetValue(11, 0, 0.0f);  // no shock wave
    pb->SetValue(7, 0, 0);      // blast at frame 0
    pb->SetValue(0, 0, 0);      // spherical
    pb->SetValue(3, 0, 2.0f * std::acos(-1.0f));  // all round
    pb->SetValue(12, 0, 0);     // unlimited range
    pb->SetValue(8, 0, 1.0f);   // strength
    return n;
  };
  INode* a = bomb(Point3(-10, 0, 0));
  INode* b = bomb(Point3(0, -10, 0));
  EXPECT_FALSE(IsActivatorNode(a));
  EXPECT_FALSE(IsForceFieldNode(a));
  // Each bomb is measured alone first and then both together, from the same point and at the same
  // frame.
  List(world, kWorldForcesList, {a});
  const Forces one = ForcesAt(0.0f, glm::vec3(0.0f));
  List(world, kWorldForcesList, {b});
  const Forces other = ForcesAt(0.0f, glm::vec3(0.0f));
  List(world, kWorldForcesList, {a, b});
  const Forces both = ForcesAt(0.0f, glm::vec3(0.0f));
  EXPECT_GT(one.linear.x, 0.0f);
  EXPECT_GT(other.linear.y, 0.0f);
  // Exact comparison works because the sums start from zero: adding a and then b to zero gives the
  // same float as a + b.
  EXPECT_EQ(both.linear, one.linear + other.linear);
  EXPECT_EQ(both.angular, one.angular + other.angular);
  // The count covers space warps only, so bombs push without raising it.
  EXPECT_EQ(both.count, 0);
  EXPECT_TRUE(world->getActivatorBoxes(1.0f).empty());
}
#endif

}  // namespace
