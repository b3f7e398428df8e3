/*
 * Checks rigid bodies built over compound shapes, and the keyed transform tracks that are sampled
 * by frame. CubeBody builds a piece, a compound and a body in that order, and the body tests then
 * read mass, start transform and type from the result. Where motion matters, HeightAfterSteps puts
 * the body into a fresh SmallWorld and steps it under gravity. The track tests need no world: they
 * compare keys made by Key, exactly through SameKey or within a tolerance. Constructing a body
 * advances the global bodyCounter, so its value depends on what ran earlier.
 */
#include "simulation/body.h"

#include <memory>
#include <random>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "solids.h"

namespace {

using namespace Quarvex;
using rigid_test::FlatMesh;

// A compound of one cube and the body over it, deleted in the controller's
// order: compound, motion state, body.
struct CubeBody {
  explicit CubeBody(glm::vec3 low = glm::vec3(0), float side = 1.0f, const glm::mat4& start = glm::mat4(1.0f)) {
    const FlatMesh cube = rigid_test::Box(low, low + glm::vec3(side));
    piece = QV_BT_ConvexShape::create(cube.verts, cube.faces, cube.allFaces(), false);
    compound = std::make_unique<QV_BT_CompoundShape>();
    compound->pendingChildren = {piece.get()};
    // The children must be built before the body is constructed, because the body takes its mass
    // from the compound.
    compound->buildChildren();
    body = std::make_unique<QV_BT_Body>(compound.get(), start, nullptr);
  }
  // Members are destroyed in reverse order: the body goes first, while the compound and the piece
  // it refers to by raw pointer still exist.
  std::unique_ptr<QV_BT_ConvexShape> piece;
  std::unique_ptr<QV_BT_CompoundShape> compound;
  std::unique_ptr<QV_BT_Body> body;
};

TEST(Body, VariationIsDrawnFromTheBodyCounter) {
  // Seeds 0 to 7 of the Mersenne Twister give first outputs with these remainders mod 101.
  const float expected[] = {0.64f, 0.23f, 0.14f, 0.20f, 0.39f, 0.79f, 0.63f, 0.49f};
  for (int counter = 0; counter < 8; ++counter) EXPECT_EQ(DrawBodyVariation(counter), expected[counter]);

  // Outputs from 42524428 x 101 up are drawn again.
  std::vector<std::uint32_t> draws = {4294967295u, 42524428u * 101u, 42524428u * 101u - 1, 7};
  std::size_t next = 0;
  auto generator = [&] { return draws[next++]; };
  EXPECT_EQ(DrawVariation(generator), static_cast<float>(((42524428u * 101u - 1) % 101u) * 0.01));
  EXPECT_EQ(next, 3u);

  // Other tests create bodies too, so the checks are relative to the current count. A body draws
  // with the value before its own increment.
  const int before = bodyCounter;
  CubeBody first, second;
  EXPECT_EQ(bodyCounter, before + 2);
  EXPECT_EQ(first.body->variation, DrawBodyVariation(before));
  EXPECT_EQ(second.body->variation, DrawBodyVariation(before + 1));
}

TEST(Body, ConstructionTakesMassFromTheCompoundAndStartsAtTheTransform) {
  const glm::mat4 start = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
  CubeBody cube(glm::vec3(0), 2.0f, start);
  const QV_BT_Body& body = *cube.body;
  // A side of 2 gives volume 8, and the mass equals the volume.
  EXPECT_NEAR(1.0f / body.getInvMass(), 8.0f, 1e-4f);
  EXPECT_GT(body.getLocalInertia().x(), 0.0f);
  btTransform placed;
  body.getMotionState()->getWorldTransform(placed);
  EXPECT_EQ(placed.getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(body.rigidType, QV_BT_RigidType::Dynamic);
  EXPECT_EQ(body.fragmented, -1);
  EXPECT_TRUE(body.noStartKey);
  EXPECT_TRUE(body.track.empty());
  EXPECT_EQ(body.parent, nullptr);
  EXPECT_EQ(body.getShapeFaceIds(), cube.piece->faceIds);

  QV_BT_Body_Data life;
  life.lifeStart = 5.0f;
  life.lifeEnd = 10.0f;
  life.stateBefore = 2;
  life.stateAfter = 1;
  // Life includes its start and excludes its end: 4.9 gives stateBefore, 5.0 gives 0 for alive,
  // and 10.0 already gives stateAfter.
  EXPECT_EQ(life.presenceAt(4.9f), 2);
  EXPECT_EQ(life.presenceAt(5.0f), 0);
  EXPECT_EQ(life.presenceAt(10.0f), 1);
}

TEST(Body, ShapeFaceIdsOfAConcaveChildAreThePieceFaces) {
  const FlatMesh lShape = rigid_test::LShape(1.0f);
  auto concave = QV_BT_ConcaveShape::create(lShape.verts, lShape.faces, lShape.allFaces(), false);
  QV_BT_CompoundShape compound;
  compound.pendingChildren = {concave.get()};
  compound.buildChildren();
  QV_BT_Body body(&compound, glm::mat4(1.0f), nullptr);
  EXPECT_EQ(body.getShapeFaceIds(), lShape.allFaces());
  EXPECT_NEAR(1.0f / body.getInvMass(), concave->volume, 1e-5f);

  // Without a compound there are no face ids to collect and no volume to take a mass from, so even
  // the dynamic type leaves the inverse mass at 0.
  QV_BT_Body bare(nullptr, glm::mat4(1.0f), nullptr);
  EXPECT_TRUE(bare.getShapeFaceIds().empty());
  bare.setRigidType(1);
  EXPECT_EQ(bare.getInvMass(), 0.0f);
}

TEST(Body, RigidTypesSetMassAndKinematicState) {
  CubeBody cube;
  QV_BT_Body& body = *cube.body;
  body.setRigidType(0);
  EXPECT_EQ(body.getInvMass(), 0.0f);
  EXPECT_TRUE(body.isStaticObject());
  EXPECT_FALSE(body.isKinematicObject());

  body.setRigidType(2);
  EXPECT_EQ(body.rigidType, QV_BT_RigidType::Kinematic);
  EXPECT_TRUE(body.isKinematicObject());
  // Bullet would otherwise put a resting body to sleep, and a kinematic body has to stay active to
  // follow its motion state.
  EXPECT_EQ(body.getActivationState(), DISABLE_DEACTIVATION);

  // Each type is entered from kinematic, since the kinematic flag and the disabled deactivation
  // must both be undone. A leftover flag would keep a dynamic body from falling.
  for (int type : {1, 3, 0}) {
    body.setRigidType(2);
    body.setRigidType(type);
    EXPECT_EQ(static_cast<int>(body.rigidType), type);
    EXPECT_FALSE(body.isKinematicObject()) << "type " << type;
    EXPECT_NE(body.getActivationState(), DISABLE_DEACTIVATION) << "type " << type;
    EXPECT_EQ(body.getInvMass(), type == 0 ? 0.0f : 1.0f);
  }
  // A value outside those tried above is stored as given, and the body has no mass.
  body.setRigidType(7);
  EXPECT_EQ(static_cast<int>(body.rigidType), 7);
  EXPECT_EQ(body.getInvMass(), 0.0f);
}

// A ground plane at z = 0 and gravity along -z.
struct SmallWorld {
  SmallWorld()
      : dispatcher(&configuration),
        world(&dispatcher, &broadphase, &solver, &configuration),
        ground(btVector3(0, 0, 1), 0),
        groundBody(0.0f, nullptr, &ground) {
    world.setGravity(btVector3(0, 0, -10));
    world.addRigidBody(&groundBody);
  }
  ~SmallWorld() {
    // Walking backwards keeps the index valid while the array shrinks. The tested body belongs to
    // the caller and outlives this world, so it is unlinked here and not deleted.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
      world.removeCollisionObject(world.getCollisionObjectArray()[i]);
  }
  // The world holds pointers to the four members before it, so they must be declared first; they
  // are then built before it and destroyed after it.
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btStaticPlaneShape ground;
  btRigidBody groundBody;
};

float HeightAfterSteps(QV_BT_Body& body, int steps) {
  SmallWorld small;
  small.world.addRigidBody(&body);
  // With zero substeps allowed, Bullet advances by exactly the time passed, one step per call,
  // without interpolation.
  for (int i = 0; i < steps; ++i) small.world.stepSimulation(1.0f / 60.0f, 0);
  return body.getWorldTransform().getOrigin().z();
}

TEST(Body, BodySetKinematicThenDynamicFallsUnderGravity) {
  const glm::mat4 raised = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 5));
  CubeBody dynamic(glm::vec3(0), 1.0f, raised);
  dynamic.body->setRigidType(2);
  dynamic.body->setRigidType(1);
  // Thirty steps are half a second, in which free fall at 10 covers about 1.29, from 5 down to
  // about 3.7.
  EXPECT_LT(HeightAfterSteps(*dynamic.body, 30), 4.5f);

  CubeBody kinematic(glm::vec3(0), 1.0f, raised);
  kinematic.body->setRigidType(2);
  // Exact equality holds because gravity does not move a kinematic body.
  EXPECT_EQ(HeightAfterSteps(*kinematic.body, 30), 5.0f);

  // It comes to rest on the ground with its centre half a side up.
  CubeBody settled(glm::vec3(0), 1.0f, glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 1)));
  // The cube was built from 0 to 1, yet its origin rests at 0.5, so the body's origin is the
  // cube's centre. The tolerance leaves room for contact settling.
  EXPECT_NEAR(HeightAfterSteps(*settled.body, 240), 0.5f, 0.05f);
}

QV_BT_TrackKey Key(float angle, glm::vec3 translation, int age) {
  QV_BT_TrackKey key;
  // The rotation applies first, so the fourth column is the plain translation that the tests read
  // back.
  key.transform = glm::translate(glm::mat4(1.0f), translation) * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0, 0, 1));
  key.linearVelocity = translation * 2.0f;
  key.angularVelocity = glm::vec3(0, 0, angle);
  key.age = age;
  return key;
}

bool SameKey(const QV_BT_TrackKey& a, const QV_BT_TrackKey& b) {
  return a.transform == b.transform && a.linearVelocity == b.linearVelocity &&
         a.angularVelocity == b.angularVelocity && a.age == b.age;
}

TEST(Track, SamplingWithNoneOneAndTwoKeys) {
  QV_BT_TransformTrack track;
  EXPECT_TRUE(SameKey(track.sample(3.0f), QV_BT_TrackKey{}));

  const QV_BT_TrackKey at5 = Key(0.3f, {1, 2, 3}, 4);
  track.setKey(5.0f, at5);
  EXPECT_TRUE(SameKey(track.sample(0.0f), at5));
  EXPECT_TRUE(SameKey(track.sample(100.0f), at5));

  track.clear();
  const QV_BT_TrackKey at0 = Key(0.0f, {0, 0, 0}, 1);
  const QV_BT_TrackKey at10 = Key(0.0f, {10, -4, 2}, 9);
  track.setKey(0.0f, at0);
  // This key has a rotation and no translation, so any trace of it after the overwrite would show
  // in the sample at 5.
  track.setKey(10.0f, Key(1.0f, {}, 0));
  track.setKey(10.0f, at10);  // overwrites
  EXPECT_EQ(track.size(), 2u);
  const QV_BT_TrackKey middle = track.sample(5.0f);
  EXPECT_EQ(middle.transform[3], glm::vec4(5, -2, 1, 1));
  EXPECT_EQ(glm::mat3(middle.transform), glm::mat3(1.0f));
  // The velocities are twice the translations, so halfway between zero and (20, -8, 4) is (10, -4,
  // 2). The age is not blended: it stays 1, from the earlier key.
  EXPECT_EQ(middle.linearVelocity, glm::vec3(10, -4, 2));
  EXPECT_EQ(middle.age, 1);
  EXPECT_TRUE(SameKey(track.sample(-1.0f), at0));
  EXPECT_TRUE(SameKey(track.sample(0.0f), at0));
  EXPECT_TRUE(SameKey(track.sample(10.0f), at10));
  EXPECT_TRUE(SameKey(track.sample(20.0f), at10));
}

TEST(Track, BlendBetweenRotationsKeepsOrthonormalColumns) {
  const float quarter = glm::radians(90.0f);
  const QV_BT_TrackKey a = Key(0.0f, {0, 0, 0}, 3);
  const QV_BT_TrackKey b = Key(quarter, {4, 0, 0}, 8);
  for (float f : {0.1f, 0.25f, 0.5f, 0.9f}) {
    const QV_BT_TrackKey key = QV_BT_TrackKey::lerp(a, b, f);
    const glm::mat3 r(key.transform);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(glm::dot(r[i], r[j]), i == j ? 1.0f : 0.0f, 1e-5f);
    // The angle must grow evenly, for example 22.5 degrees at 0.25. Blending matrix entries
    // directly would shorten the columns: halfway, the first would be (0.5, 0.5, 0).
    EXPECT_NEAR(std::atan2(r[0][1], r[0][0]), f * quarter, 1e-5f);
    EXPECT_NEAR(key.transform[3].x, 4.0f * f, 1e-6f);
    EXPECT_EQ(key.transform[3].w, 1.0f);
    EXPECT_EQ(key.transform[0].w, 0.0f);
    EXPECT_EQ(key.age, 3);
  }
  // Even at 1 the blend keeps the age of a, 3 and not 8. Sampling a track exactly on its last key
  // differs, as it returns that key with its own age.
  EXPECT_TRUE(SameKey(QV_BT_TrackKey::lerp(a, b, 1.0f), QV_BT_TrackKey{b.transform, b.linearVelocity, b.angularVelocity, 3}));
  EXPECT_TRUE(SameKey(QV_BT_TrackKey::lerp(a, b, 0.0f), a));
}

}  // namespace
