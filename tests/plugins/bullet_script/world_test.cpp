// The script world on its own: settings, gravity and scale, mass and
// density, conversions, sleep, removal, stepping and contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world_fixture.h"

namespace {

using namespace Quarvex;
using qvtest::AddBoxBody;
using qvtest::StepWorld;

void ExpectVec(const btVector3& v, float x, float y, float z, float tol = 1e-4f) {
  EXPECT_NEAR(v.x(), x, tol);
  EXPECT_NEAR(v.y(), y, tol);
  EXPECT_NEAR(v.z(), z, tol);
}

// Gravity is set and read in scene units, while the Bullet world holds it times the scale factor:
// -98 at scale 0.01 becomes -0.98. Changing the scale must therefore rewrite Bullet's gravity, and
// a later setGravity must apply the scale already in force.
TEST(ScriptWorldSettings, DefaultsAndGravityUnderScale) {
  ScriptWorld world;
  const WorldSettings& s = world.settings();
  EXPECT_EQ(s.maxSubSteps, 100);
  EXPECT_FLOAT_EQ(s.scaleFactor, 1.0f);
  EXPECT_FLOAT_EQ(s.margin, -0.04f);
  EXPECT_EQ(s.nClusters, 1);
  EXPECT_EQ(s.nVerticesPerCH, 100);
  EXPECT_FLOAT_EQ(s.subStepDivisor, 1.0f);
  ExpectVec(world.getGravity(), 0, 0, -98);
  world.setScaleFactor(0.01f);
  ExpectVec(world.dynamicsWorld().getGravity(), 0, 0, -0.98f);
  ExpectVec(world.getGravity(), 0, 0, -98, 1e-3f);
  world.setGravity(btVector3(0, 0, -10));
  ExpectVec(world.dynamicsWorld().getGravity(), 0, 0, -0.1f);
  ExpectVec(world.getGravity(), 0, 0, -10, 1e-4f);
}

// Each bad value gets a fresh world, so a value wrongly accepted cannot hide behind the next one.
// NaN needs its own case because it fails every ordered comparison, including a plain test for
// zero or less.
TEST(ScriptWorldSettings, ScaleFactorThatIsNotPositiveAndFiniteChangesNothing) {
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    ScriptWorld world;
    world.setScaleFactor(bad);
    EXPECT_FLOAT_EQ(world.settings().scaleFactor, 1.0f) << bad;
    ExpectVec(world.dynamicsWorld().getGravity(), 0, 0, -98);
  }
}

TEST(ScriptWorldSettings, SubStepDivisorTakesOnlyPositiveValues) {
  ScriptWorld world;
  // The valid value goes in first: reading 4 at the end shows that zero and negative values are
  // ignored, not that they reset the divisor to its default of 1.
  world.setSubStepDivisor(4.0f);
  world.setSubStepDivisor(0.0f);
  world.setSubStepDivisor(-2.0f);
  EXPECT_FLOAT_EQ(world.getSubStepDivisor(), 4.0f);
}

TEST(ScriptWorldSettings, EffectiveMargin) {
  struct Case {
    float margin, scale, expected;
  };
  // The size of the margin is margin times scale but at least 0.04, and the sign is kept, with
  // zero counting as positive. In the last case 0.5 x 0.01 = 0.005 is raised to 0.04.
  const Case cases[] = {{0.01f, 1, 0.04f}, {-0.01f, 1, -0.04f}, {0.0f, 1, 0.04f}, {0.5f, 1, 0.5f},
                        {-0.04f, 1, -0.04f}, {-0.5f, 1, -0.5f}, {0.5f, 0.01f, 0.04f}};
  for (const Case& c : cases) {
    ScriptWorld world;
    world.setMargin(c.margin);
    world.setScaleFactor(c.scale);
    EXPECT_FLOAT_EQ(world.effectiveMargin(), c.expected) << c.margin << " x " << c.scale;
  }
}

// Handle 7 is never added. Setters, conversions and removal must pass over it without creating a
// record, and getters must answer with zeros.
TEST(ScriptWorldBodies, HandleWithoutRecordDoesNothingAndReadsZero) {
  ScriptWorld world;
  world.setMass(7, 3.0f);
  world.setLinearVelocity(7, btVector3(1, 2, 3));
  world.makeDynamic(7);
  world.removeBody(7);
  EXPECT_FALSE(world.hasBody(7));
  EXPECT_EQ(world.getMass(7), 0.0f);
  EXPECT_EQ(world.getDensity(7), 0.0f);
  ExpectVec(world.getLinearVelocity(7), 0, 0, 0);
  ExpectVec(world.getGlobalPosition(7), 0, 0, 0);
  ExpectVec(world.getNodeGravity(7), 0, 0, 0);
}

// Which conversion changes which type; TriangleMesh never changes.
TEST(ScriptWorldBodies, TypeTransitionsUnderEachConversion) {
  enum Op { Dyn, Kin, Sta, Sleep };
  struct Case {
    BodyType from;
    Op op;
    BodyType to;
  };
  const Case cases[] = {
      {BodyType::Static, Dyn, BodyType::Dynamic},     {BodyType::Static, Kin, BodyType::Kinematic},
      {BodyType::Static, Sta, BodyType::Static},      {BodyType::Static, Sleep, BodyType::Static},
      {BodyType::Dynamic, Dyn, BodyType::Dynamic},    {BodyType::Dynamic, Kin, BodyType::Kinematic},
      {BodyType::Dynamic, Sta, BodyType::Static},     {BodyType::Dynamic, Sleep, BodyType::Sleeping},
      {BodyType::Kinematic, Dyn, BodyType::Dynamic},  {BodyType::Kinematic, Kin, BodyType::Kinematic},
      {BodyType::Kinematic, Sta, BodyType::Static},   {BodyType::Kinematic, Sleep, BodyType::Kinematic},
      {BodyType::Sleeping, Dyn, BodyType::Dynamic},   {BodyType::Sleeping, Kin, BodyType::Kinematic},
      {BodyType::Sleeping, Sta, BodyType::Static},    {BodyType::Sleeping, Sleep, BodyType::Sleeping},
  };
  for (const Case& c : cases) {
    ScriptWorld world;
    AddBoxBody(world, 1, c.from, btVector3(0, 0, 50), btVector3(1, 1, 1));
    ASSERT_EQ(world.getType(1), c.from);
    switch (c.op) {
      case Dyn: world.makeDynamic(1); break;
      case Kin: world.makeKinematic(1); break;
      case Sta: world.makeStatic(1); break;
      case Sleep: world.putToSleep(1); break;
    }
    EXPECT_EQ(world.getType(1), c.to) << static_cast<int>(c.from) << " op " << c.op;
    // The body is looked up after the conversion, so the flags checked are those Bullet has now
    // and not those from before the change.
    const btRigidBody& b = *world.findRecord(1)->body;
    EXPECT_EQ(b.isKinematicObject(), c.to == BodyType::Kinematic);
    // Mass is positive exactly for Dynamic and Sleeping: a sleeping body is still a moving one to
    // Bullet, while Static and Kinematic bodies report zero.
    EXPECT_EQ(world.getMass(1) > 0, c.to == BodyType::Dynamic || c.to == BodyType::Sleeping);
  }
  ScriptWorld world;
  std::vector<float> v;
  std::vector<int> f;
  qvtest::BoxMesh(btVector3(-1, -1, -1), btVector3(1, 1, 1), v, f);
  world.addTriangleMesh(2, qvtest::Rows(btVector3(0, 0, 0)), btVector3(-1, -1, -1), btVector3(1, 1, 1), v, f);
  for (auto op : {&ScriptWorld::makeDynamic, &ScriptWorld::makeKinematic, &ScriptWorld::putToSleep}) {
    (world.*op)(2);
    EXPECT_EQ(world.getType(2), BodyType::TriangleMesh);
    EXPECT_EQ(world.getMass(2), 0.0f);
  }
}

// setMass on a body that cannot move is kept as a density, mass over volume. The mass itself reads
// zero through Static and Kinematic, and comes back as density times volume once the body is
// dynamic.
TEST(ScriptWorldBodies, MassOfStaticBodyWaitsForItToMove) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Static, btVector3(0, 0, 0), btVector3(1, 1, 1));
  const float volume = world.getVolume(1);
  ASSERT_GT(volume, 0.0f);
  world.setMass(1, 10.0f);
  EXPECT_EQ(world.getMass(1), 0.0f);
  EXPECT_NEAR(world.getDensity(1), 10.0f / volume, 1e-5f);
  world.makeKinematic(1);
  EXPECT_EQ(world.getMass(1), 0.0f);
  world.makeDynamic(1);
  EXPECT_NEAR(world.getMass(1), 10.0f, 1e-4f);
}

TEST(ScriptWorldBodies, DensityScalesMass) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Dynamic, btVector3(0, 0, 0), btVector3(1, 2, 3));
  const float m1 = world.getMass(1);
  // AddBoxBody passes a density of 1, so the starting mass equals the volume, whatever the half
  // extents are.
  EXPECT_NEAR(m1, world.getVolume(1), 1e-5f);
  world.setDensity(1, 2.0f);
  EXPECT_NEAR(world.getMass(1), 2 * m1, 1e-4f);
}

// With zero volume, 5 / 0 would make the density infinite, so setMass has to leave it at 1. The
// conversions then compute the mass again from that density, and it must come out as zero rather
// than NaN.
TEST(ScriptWorldBodies, MassOnBodyOfNoVolumeKeepsDensity) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Static, btVector3(0, 0, 0), btVector3(1, 1, 0));  // flat
  ASSERT_EQ(world.getVolume(1), 0.0f);
  world.setMass(1, 5.0f);
  EXPECT_FLOAT_EQ(world.getDensity(1), 1.0f);
  world.makeKinematic(1);
  world.makeDynamic(1);
  EXPECT_TRUE(std::isfinite(world.getMass(1)));
  EXPECT_EQ(world.getMass(1), 0.0f);
}

// Bullet gives a body the world's gravity when it is added and again when the world's gravity
// changes. Each call between the checks could overwrite the body's own gravity in that way, so the
// world has to put it back every time.
TEST(ScriptWorldGravity, OwnGravitySurvivesReAddAndWorldChanges) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Dynamic, btVector3(0, 0, 50), btVector3(1, 1, 1));
  world.setNodeGravity(1, btVector3(0, 0, -5));
  ExpectVec(world.getNodeGravity(1), 0, 0, -5);
  world.setMass(1, 3.0f);
  ExpectVec(world.getNodeGravity(1), 0, 0, -5);
  world.setDensity(1, 2.0f);
  world.makeKinematic(1);
  world.makeDynamic(1);
  ExpectVec(world.getNodeGravity(1), 0, 0, -5);
  world.setGravity(btVector3(0, 0, -20));
  ExpectVec(world.getNodeGravity(1), 0, 0, -5);
  world.setScaleFactor(0.5f);
  ExpectVec(world.getNodeGravity(1), 0, 0, -5);
  // The body falls with its own gravity: v = g t after one second.
  StepWorld(world, 30);
  EXPECT_NEAR(world.getLinearVelocity(1).z(), -5.0f, 0.05f);
}

// A sleeping body keeps its own gravity in the world's books while the Bullet body has none, so it
// hangs in the air without support. On contact the stored gravity is handed to Bullet and the type
// turns to Dynamic.
TEST(ScriptWorldGravity, SleepingBodyStaysAsleepThroughGravityChangesAndWakesOnContact) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Static, btVector3(0, 0, -1), btVector3(10, 10, 1));  // ground, top at 0
  AddBoxBody(world, 2, BodyType::Dynamic, btVector3(0, 0, 3), btVector3(1, 1, 1));    // bottom at 2
  world.putToSleep(2);
  // These three calls each touch gravity. The stored value must follow them, but Bullet's must
  // stay zero, or the body would begin to fall in the two seconds of stepping below.
  world.setNodeGravity(2, btVector3(0, 0, -50));
  world.setGravity(btVector3(0, 0, -98));
  world.setScaleFactor(1.0f);
  ExpectVec(world.getNodeGravity(2), 0, 0, -50);
  ExpectVec(world.findRecord(2)->body->getGravity(), 0, 0, 0);
  StepWorld(world, 60);
  EXPECT_EQ(world.getType(2), BodyType::Sleeping);
  ExpectVec(world.getGlobalPosition(2), 0, 0, 3);
  // A dynamic box dropped onto it touches it: it wakes and falls with its own gravity.
  AddBoxBody(world, 3, BodyType::Dynamic, btVector3(0, 0, 6), btVector3(1, 1, 1));
  // Stepping singly ends the loop on the step where the body wakes. The limit of 120 steps keeps a
  // body that never wakes from hanging the test. The dropped box starts one unit above the
  // sleeper, so contact comes within a few steps.
  for (int i = 0; i < 120 && world.getType(2) == BodyType::Sleeping; ++i) StepWorld(world, 1);
  EXPECT_EQ(world.getType(2), BodyType::Dynamic);
  ExpectVec(world.findRecord(2)->body->getGravity(), 0, 0, -50);
  StepWorld(world, 90);
  EXPECT_NEAR(world.getGlobalPosition(2).z(), 1.0f, 0.1f);  // resting on the ground
}

// Bullet's setActivationState does not leave DISABLE_DEACTIVATION, the state kinematic bodies are
// normally kept in. makeDynamic has to bring the body back to ACTIVE_TAG, or the later putToSleep
// would have no effect.
TEST(ScriptWorldGravity, OnceKinematicBodyCanSleepAgain) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Kinematic, btVector3(0, 0, 0), btVector3(1, 1, 1));
  world.makeDynamic(1);
  // This reference is used across putToSleep and the steps, so it relies on those calls keeping
  // the same Bullet body.
  const btRigidBody& b = *world.findRecord(1)->body;
  EXPECT_EQ(b.getActivationState(), ACTIVE_TAG);
  world.putToSleep(1);
  EXPECT_EQ(b.getActivationState(), WANTS_DEACTIVATION);
  StepWorld(world, 90);  // Bullet lets a still body sleep after two seconds
  EXPECT_EQ(b.getActivationState(), ISLAND_SLEEPING);
  ExpectVec(world.getGlobalPosition(1), 0, 0, 0);
}

TEST(ScriptWorldStep, DroppedBoxComesToRestOnGroundBox) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Static, btVector3(0, 0, -5), btVector3(50, 50, 5));  // top at 0
  AddBoxBody(world, 2, BodyType::Dynamic, btVector3(0, 0, 20), btVector3(2, 3, 4));
  // The box's bottom starts at 16, and a fall of 16 at 98 takes about 0.57 s; the rest of the five
  // seconds lets it settle.
  StepWorld(world, 150);
  const btVector3 p = world.getGlobalPosition(2);
  EXPECT_NEAR(p.z(), 4.0f, 0.08f);  // within 1 % of its size of the ground top
  EXPECT_LT(world.getLinearVelocity(2).length(), 0.5f);
  // The contacts are between the two boxes, midway between their surfaces.
  ASSERT_GT(world.contactCount(), 0);
  for (int i = 0; i < world.contactCount(); ++i) {
    const NodeHandle a = world.contactHandle0(i), b = world.contactHandle1(i);
    // Which body Bullet lists first in a contact is not fixed, so both orders are accepted.
    EXPECT_TRUE((a == 1 && b == 2) || (a == 2 && b == 1));
    EXPECT_NEAR(world.contactPoint(i).z(), 0.0f, 0.1f);
    EXPECT_GE(world.contactImpulse(i), 0.0f);
  }
}

// The filter hides contacts whose impulse is below the threshold, and count and indices then refer
// to what is left. It works on the contacts of the last step, with no new step needed.
TEST(ScriptWorldStep, ContactFilterAndIndicesOutOfRange) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Static, btVector3(0, 0, -5), btVector3(50, 50, 5));
  AddBoxBody(world, 2, BodyType::Dynamic, btVector3(0, 0, 1.0f), btVector3(1, 1, 1));
  StepWorld(world, 60);
  const int all = world.contactCount();
  ASSERT_GT(all, 0);
  float highest = 0.0f;
  // The strongest impulse is read before a filter is set, while every index up to the full count
  // is valid.
  for (int i = 0; i < all; ++i) highest = std::max(highest, world.contactImpulse(i));
  // A resting unit box weighs 8 x 98 / 30 per step over its four corners: far below 5000.
  world.setContactFilter(5000.0f);
  EXPECT_EQ(world.contactCount(), 0);
  // The threshold is inclusive: set to the strongest impulse, it must still leave that contact.
  world.setContactFilter(highest);
  EXPECT_GE(world.contactCount(), 1);
  EXPECT_LT(world.contactCount(), all + 1);
  for (int i = 0; i < world.contactCount(); ++i) EXPECT_GE(world.contactImpulse(i), highest);
  // The count itself is the first index out of range. Such reads give zeros, and handle 0 stands
  // for no body.
  for (int bad : {world.contactCount(), world.contactCount() + 7, -1}) {
    EXPECT_EQ(world.contactImpulse(bad), 0.0f);
    ExpectVec(world.contactPoint(bad), 0, 0, 0);
    EXPECT_EQ(world.contactHandle0(bad), 0u);
    EXPECT_EQ(world.contactHandle1(bad), 0u);
  }
  // Removing the bodies must also drop the last step's contacts, which would otherwise name
  // handles that no longer exist.
  world.removeAll();
  EXPECT_EQ(world.bodyCount(), 0u);
  EXPECT_EQ(world.contactCount(), 0);
}

// The box runs from (0, 0, 0) to (1, 2, 3), so its centre lies at (4, 5, 6.5) in the world, away
// from the placement's origin (3, 4, 5). The row written back must be that origin, with the x axis
// still scaled by 2.
TEST(ScriptWorldStep, StaticWorldWritesBackTheAddedPlacement) {
  ScriptWorld world;
  const ObjectRows M = qvtest::Rows(btVector3(3, 4, 5), btVector3(2, 1, 1));
  world.addBox(1, BodyType::Static, M, btVector3(0, 0, 0), btVector3(1, 2, 3), 1.0f);
  SteppedRows rows;
  world.step(rows, 1.0f / 30.0f);
  ASSERT_EQ(rows.count(1), 1u);
  for (int i = 0; i < 4; ++i) ExpectVec(rows[1][i], M[i].x(), M[i].y(), M[i].z());
}

TEST(ScriptWorldStep, ScaleFactorScalesSizesAndReadsBackInSceneUnits) {
  ScriptWorld world;
  world.setScaleFactor(0.1f);
  world.addBox(1, BodyType::Dynamic, qvtest::Rows(btVector3(10, 20, 30)), btVector3(-5, -5, -5), btVector3(5, 5, 5),
               1.0f);
  const BodyRecord& r = *world.findRecord(1);
  const auto& box = static_cast<const btBoxShape&>(*r.shape);
  // Bullet's box shape stores its half extents less the collision margin, so the margin is added
  // back before comparing with 5 x 0.1 = 0.5.
  ExpectVec(box.getHalfExtentsWithoutMargin() + btVector3(box.getMargin(), box.getMargin(), box.getMargin()), 0.5f,
            0.5f, 0.5f);
  btTransform tm;
  r.motionState->getWorldTransform(tm);
  ExpectVec(tm.getOrigin(), 1, 2, 3);
  ExpectVec(world.getGlobalPosition(1), 10, 20, 30);
  // Motion states lag one step behind (Bullet interpolates them): after two
  // steps the read-back is one step's fall, 9.8 x dt^2 world units, 10 times
  // that in scene units.
  SteppedRows rows;
  world.step(rows, 1.0f / 30.0f);
  world.step(rows, 1.0f / 30.0f);
  EXPECT_NEAR(rows[1][3].x(), 10.0f, 1e-4f);
  // In scene units this is 30 - 0.1089 = 29.891.
  EXPECT_NEAR(rows[1][3].z(), 30.0f - 98.0f / 900.0f, 1e-3f);
}

TEST(ScriptWorldStep, KinematicBodyFollowsItsTarget) {
  ScriptWorld world;
  AddBoxBody(world, 1, BodyType::Kinematic, btVector3(0, 0, 0), btVector3(1, 1, 1));
  // One target is for a kinematic body, one for a handle without a record and one for a static
  // mesh. Only the first may move anything, and the other two must not stop it from being applied.
  KinematicTargets targets;
  targets[1] = qvtest::Rows(btVector3(5, 0, 0));
  targets[99] = qvtest::Rows(btVector3(1, 1, 1));  // no record: skipped
  std::vector<float> v;
  std::vector<int> f;
  qvtest::BoxMesh(btVector3(-1, -1, -1), btVector3(1, 1, 1), v, f);
  world.addTriangleMesh(2, qvtest::Rows(btVector3(0, 0, -9)), btVector3(-1, -1, -1), btVector3(1, 1, 1), v, f);
  targets[2] = qvtest::Rows(btVector3(7, 7, 7));  // static: stays
  world.driveKinematic(targets);
  StepWorld(world, 1);
  ExpectVec(world.getGlobalPosition(1), 5, 0, 0);
  ExpectVec(world.getGlobalPosition(2), 0, 0, -9);
}

}  // namespace
