/*
 * Tests what buildMeshAtFrame writes to outputMesh, first for tracks, lives and products set by
 * hand and at the end for a fall recorded from a Bullet world. A test starts from ten separate
 * cubes, prepares the controller, keys some of its bodies and compares output vertices with the
 * input or the current mesh. Keys hold a movement away from the rest place, so an identity key
 * leaves a body where the mesh has it. Preparing must come before keying, because it creates the
 * bodies.
 */
#include <cfloat>
#include <cmath>
#include <memory>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "controller_fixtures.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"

namespace {

using namespace Quarvex;
using namespace rigid_test;
namespace Key = ControllerKey;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

glm::vec3 Normal(const QV_BT_Mesh& mesh, int face) {
  const QV_BT_MapChannel& normals = mesh.channels.at(QV_BT_Mesh::kNormalsChannel);
  // The channel's faces index its own values, not the mesh's vertices. The first corner is enough
  // here, since the fixtures give the three corners of a face one shared value.
  const int value = normals.faces[3 * face];
  return {normals.verts[3 * value], normals.verts[3 * value + 1], normals.verts[3 * value + 2]};
}

QV_BT_TrackKey Moved(const glm::vec3& by, float angle = 0.0f) {
  QV_BT_TrackKey key;
  // Applied to a point, this turns around z first, by angle in radians, and shifts afterwards.
  key.transform = glm::rotate(glm::translate(glm::mat4(1.0f), by), angle, glm::vec3(0, 0, 1));
  return key;
}

// The node is declared before the controller that is built from its address, so it is constructed
// first and destroyed last.
struct MeshAtFrameTest : ::testing::Test {
  MeshAtFrameTest() : controller(&node) { controller.inputMesh = TenCubes(); }
  FakeNode node;
  QV_BT_MeshController controller;
};

TEST_F(MeshAtFrameTest, TheOutputIsTheInputBeforeAnySimulationAndAfterAnEdit) {
  controller.buildMeshAtFrame(3.0f);
  EXPECT_EQ(controller.outputMesh.geometry.verts, controller.inputMesh.geometry.verts);
  EXPECT_EQ(controller.outputMesh.channels, controller.inputMesh.channels);

  PrepareLikeTheDriver(controller);
  // Each body now has a key 3 units down, so the output would differ from the input if the tracks
  // were still applied after the edit.
  for (QV_BT_Body* body : controller.bodies) body->track.setKey(0.0f, Moved({0, 0, -3}));
  controller.inputMesh.geometry.verts[0] = 0.5f;
  // Compares the edited input with the simulated mesh. A coordinate moved by half a unit is far
  // over the tolerance, so the input no longer matches and the build hands it through.
  controller.validateInputMesh();
  controller.buildMeshAtFrame(3.0f);
  EXPECT_EQ(controller.outputMesh.geometry.verts, controller.inputMesh.geometry.verts);
}

TEST_F(MeshAtFrameTest, FramesClampToTheAnimationRange) {
  PrepareLikeTheDriver(controller);
  QV_BT_Body& body = *controller.bodies[0];
  body.track.setKey(0.0f, Moved({0, 0, 0}));
  body.track.setKey(100.0f, Moved({0, 0, -10}));
  struct Case {
    float frame;
    float z;
  };
  // Between the keys the fall is linear, so frame 50 gives -10 * 50 / 100 = -5. Frames -5 and 250
  // take the values of the nearest end, 0 and -10.
  for (const Case& c : {Case{-5.0f, 0.0f}, Case{0.0f, 0.0f}, Case{50.0f, -5.0f}, Case{100.0f, -10.0f}, Case{250.0f, -10.0f}}) {
    controller.buildMeshAtFrame(c.frame);
    ExpectNear(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 0, c.z));
  }
  // With a later animation start the frame counts from it.
  controller.intSettings.setQuiet(Key::AnimationStart, 20);
  // Frame 70 with start 20 reads the track at 70 - 20 = 50, which is again a fall of 5.
  controller.buildMeshAtFrame(70.0f);
  ExpectNear(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 0, -5));
}

TEST_F(MeshAtFrameTest, AKeyedBodyMovesExactlyItsPieceRigidlyAndTurnsItsNormals) {
  PrepareLikeTheDriver(controller);
  QV_BT_Body& body = *controller.bodies[3];
  const float angle = 0.9f;
  body.track.setKey(10.0f, Moved({1, 2, 3}, angle));
  controller.buildMeshAtFrame(10.0f);
  const QV_BT_Mesh& in = controller.inputMesh;
  const QV_BT_Mesh& out = controller.outputMesh;

  const std::vector<int> moved = BodyVertices(body);
  ASSERT_EQ(moved.size(), 8u);
  const auto* compound = static_cast<const QV_BT_CompoundShape*>(body.compound());
  const glm::mat4 P = glm::translate(glm::mat4(1.0f), compound->centre);
  // A key acts about the compound's centre, so in mesh space the movement is P * key * inverse(P).
  // Without the two P factors the cube would swing around the mesh origin instead of turning in
  // place.
  const glm::mat4 expected = P * Moved({1, 2, 3}, angle).transform * glm::inverse(P);
  for (int v = 0; v < in.geometry.vertexCount(); ++v) {
    // Vertices of the other nine cubes are compared exactly, as even a rounding error would show
    // that they had been transformed.
    const bool ofBody = std::find(moved.begin(), moved.end(), v) != moved.end();
    if (ofBody)
      ExpectNear(Vertex(out, v), glm::vec3(expected * glm::vec4(Vertex(in, v), 1.0f)), 1e-4f);
    else
      EXPECT_EQ(Vertex(out, v), Vertex(in, v)) << v;
  }
  const std::vector<int> faces = body.getShapeFaceIds();
  const std::vector<float> before = EdgeLengths(in, faces), after = EdgeLengths(out, faces);
  for (std::size_t e = 0; e < before.size(); ++e) EXPECT_NEAR(after[e], before[e], 1e-5f);
  // The mat3 drops the translation. The movement is rigid, so its rotation part can turn normals
  // directly, without an inverse transpose.
  for (int f : faces) ExpectNear(Normal(out, f), glm::mat3(expected) * Normal(in, f));
  EXPECT_EQ(Normal(out, 0), Normal(in, 0));
  EXPECT_EQ(out.channels.at(1), in.channels.at(1)) << "map channels are not moved";
  EXPECT_EQ(out.geometry.faces, in.geometry.faces);
}

TEST_F(MeshAtFrameTest, ABodyWithoutKeysStandsAtItsStartKey) {
  PrepareLikeTheDriver(controller);
  // With an empty track the start key alone places the body, whatever the frame.
  controller.bodies[0]->startKey = Moved({0, 5, 0});
  controller.buildMeshAtFrame(40.0f);
  ExpectNear(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 5, 0));
}

TEST_F(MeshAtFrameTest, FragmentsReplaceTheirParentAtTheDemolitionTime) {
  PrepareLikeTheDriver(controller);
  QV_BT_Body* parent = controller.bodies[2];
  parent->track.setKey(0.0f, Moved({0, 0, 0}));
  parent->track.setKey(10.0f, Moved({0, 0, -10}));
  const std::vector<int> parentVertices = BodyVertices(*parent);
  QV_BT_Body* fragment = DemolishIntoFragment(controller, parent, 5.0f);
  fragment->track.setKey(5.0f, Moved({4, 0, 0}));
  const std::vector<int> fragmentVertices = BodyVertices(*fragment);
  // The ten cubes use vertices 0 to 79, so the first copied vertex is 80.
  ASSERT_EQ(fragmentVertices.front(), 80);

  // At frame 3 the parent is still present and has fallen 10 * 3 / 10 = 3.
  controller.buildMeshAtFrame(3.0f);
  const QV_BT_Mesh& out = controller.outputMesh;
  for (int v : parentVertices)
    ExpectNear(Vertex(out, v), Vertex(controller.currentMesh, v) + glm::vec3(0, 0, -3));
  // The fragment's faces are new: collapsed to one point before they exist,
  // the fragment's centre where its first key puts it.
  for (int v : fragmentVertices) EXPECT_EQ(Vertex(out, v), Vertex(out, fragmentVertices.front()));
  ExpectNear(Vertex(out, fragmentVertices.front()), fragment->compound()->centre + glm::vec3(4, 0, 0), 1e-4f);

  controller.buildMeshAtFrame(7.0f);
  // The fragment's single key at 5 also holds at 7, since no later one follows.
  for (int v : fragmentVertices) ExpectNear(Vertex(out, v), Vertex(controller.currentMesh, v) + glm::vec3(4, 0, 0));
  for (int v : parentVertices) EXPECT_EQ(Vertex(out, v), Vertex(out, parentVertices.front()));
  // The parent's faces went onto its centre, not onto its key's offset.
  ExpectNear(Vertex(out, parentVertices.front()), parent->compound()->centre + glm::vec3(0, 0, -7), 1e-4f);
}

TEST_F(MeshAtFrameTest, ClustersTakeOverTheirParentsFacesWhenItSplits) {
  PrepareLikeTheDriver(controller);
  QV_BT_Body* parent = controller.bodies[6];
  parent->track.setKey(0.0f, Moved({0, 1, 0}));
  QV_BT_Body* part = SplitAt(controller, parent, 5.0f);
  part->track.setKey(5.0f, Moved({0, 0, 2}));
  const std::vector<int> vertices = BodyVertices(*parent);
  controller.buildMeshAtFrame(4.0f);
  for (int v : vertices) ExpectNear(Vertex(controller.outputMesh, v), Vertex(controller.inputMesh, v) + glm::vec3(0, 1, 0));
  // Frame 5 already belongs to the part. The split added no faces, so the same vertices change
  // from the parent's key to the part's.
  controller.buildMeshAtFrame(5.0f);
  for (int v : vertices) ExpectNear(Vertex(controller.outputMesh, v), Vertex(controller.inputMesh, v) + glm::vec3(0, 0, 2));
}

TEST_F(MeshAtFrameTest, AQuietRunWithASkipKeepsThePreviousOutputOnce) {
  PrepareLikeTheDriver(controller);
  controller.bodies[0]->track.setKey(0.0f, Moved({0, 0, 0}));
  controller.bodies[0]->track.setKey(10.0f, Moved({0, 0, -10}));
  controller.buildMeshAtFrame(2.0f);
  // A copy, because later builds overwrite outputMesh.
  const QV_BT_Mesh atTwo = controller.outputMesh;
  controller.quiet = 1;
  controller.skipNextBuild = 1;
  controller.buildMeshAtFrame(8.0f);
  EXPECT_EQ(controller.outputMesh.geometry.verts, atTwo.geometry.verts);
  EXPECT_EQ(controller.skipNextBuild, 0);
  // The skip was used up by the call before, so the same frame is now built, with a fall of 8.
  controller.buildMeshAtFrame(8.0f);
  ExpectNear(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 0, -8));
  // Outside a quiet run the skip is dropped.
  controller.quiet = 0;
  controller.skipNextBuild = 1;
  controller.buildMeshAtFrame(2.0f);
  // Equality with the mesh of frame 2 proves a real build, since a skip would have left the one of
  // frame 8.
  EXPECT_EQ(controller.outputMesh.geometry.verts, atTwo.geometry.verts);
}

TEST_F(MeshAtFrameTest, TheOutputIsInTheNodesOwnUnits) {
  node.transformAt = [](float) { return glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)); };
  PrepareLikeTheDriver(controller, 0.0f, 4.0f);
  controller.bodies[0]->track.setKey(0.0f, Moved({0, 0, -8}));
  controller.buildMeshAtFrame(0.0f);
  // Simulated at four times the size, drawn at the node's: the fall is a quarter.
  ExpectNear(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 0, -2));
  // Vertex 79 is in the last cube, which has no key. The node's own offset of 10 must not show up
  // in it either.
  ExpectNear(Vertex(controller.outputMesh, 79), Vertex(controller.inputMesh, 79));
}

// Cubes dropped in a Bullet world onto a ground box: keyed frame by frame as
// the world driver keys them, then replayed without the world.
TEST_F(MeshAtFrameTest, ASimulatedFallReplaysRigidly) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
  world.setGravity(btVector3(0, 0, -98));
  btBoxShape groundShape(btVector3(100, 100, 1));
  btRigidBody ground(0.0f, nullptr, &groundShape);
  btTransform groundAt;
  groundAt.setIdentity();
  // Half a height of 1 around z = -6 puts the top of the ground at -5.
  groundAt.setOrigin(btVector3(0, 0, -6));
  ground.setWorldTransform(groundAt);
  world.addRigidBody(&ground);

  PrepareLikeTheDriver(controller);
  controller.bodies[4]->track.setKey(0.0f, Moved({0, 0, 0}, 0.5f));  // starts turned
  controller.recordFrame(0.0f, false, true, 1.0f);
  for (float t = 0.0f; t < 20.0f; t += 1.0f) {
    // Each frame keeps one order: load settings and state into the bodies, collect the live ones,
    // add them, step, remove them, record. Stepping before the load would run on stale state.
    controller.applyBodySettings(t, false, 1.0f);
    std::vector<btRigidBody*> live;
    controller.collectLiveBodies(live, t);
    for (btRigidBody* body : live) world.addRigidBody(body);
    // With 0 as the substep limit Bullet advances by exactly the time given, here four times 1/100
    // per frame, and does no interpolation of its own.
    for (int s = 0; s < 4; ++s) world.stepSimulation(1.0f / 100.0f, 0);
    for (btRigidBody* body : live) world.removeRigidBody(body);
    // The state after the steps belongs to the next frame, so the loop writes keys 1 to 20 and the
    // call before it wrote key 0.
    controller.recordFrame(t + 1.0f, false, false, 1.0f);
  }
  // The ground is declared after the world and is therefore destroyed before it, so it has to
  // leave the world while it still exists.
  world.removeRigidBody(&ground);

  const QV_BT_Mesh& in = controller.inputMesh;
  // Frame 7.5 lies between two recorded keys. An in-between pose has to be rigid as well; blending
  // matrix entries would shorten the edges of a turning cube.
  for (float frame : {0.0f, 7.5f, 20.0f}) {
    controller.buildMeshAtFrame(frame);
    const QV_BT_Mesh& out = controller.outputMesh;
    for (const QV_BT_Body* body : controller.bodies) {
      const std::vector<int> faces = body->getShapeFaceIds();
      const std::vector<float> before = EdgeLengths(in, faces), after = EdgeLengths(out, faces);
      for (std::size_t e = 0; e < before.size(); ++e) ASSERT_NEAR(after[e], before[e], 1e-3f) << frame;
    }
  }
  // By frame 20 every cube has fallen onto the ground (top at z = -5).
  controller.buildMeshAtFrame(20.0f);
  // A cube lying flat on the ground reaches up to -4, and one balanced on a corner to about -5 +
  // 1.73 = -3.27, so the limit holds for any resting pose.
  for (int v = 0; v < in.geometry.vertexCount(); ++v) EXPECT_LT(Vertex(controller.outputMesh, v).z, -3.0f) << v;
}

}  // namespace
