/*
 * Tests how the mesh controller turns its input mesh into pieces, compounds and bodies, pushes
 * settings into the bodies, records their keys and takes a simulation back by rewinding. The tests
 * follow its lists: piece shapes, the compounds over them, the bodies on the compounds, and a
 * track of mesh sizes that tells how far demolitions had grown the current mesh at a time. A
 * typical test prepares, records frames or demolishes a body, and reads the lists back. Where
 * reuse matters the changed flags are cleared first, because prepare rebuilds what a raised flag
 * makes stale.
 */
#include "simulation/mesh_controller.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <memory>
#include <set>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "controller_fixtures.h"
#include "simulation/controller_settings.h"
#include "simulation/transform_utils.h"

namespace {

using namespace Quarvex;
using namespace rigid_test;
namespace Key = ControllerKey;

// Negative, so it cannot be mistaken for the index of a real face.
constexpr int kMarker = -7;

// Leaves the controller unprepared, so a test can still change settings that the first prepare
// will use. The node comes before the controller that is built from its address and so outlives
// it.
struct ControllerTest : ::testing::Test {
  ControllerTest() : controller(&node) { controller.inputMesh = TenCubes(); }

  // Marks every shape so that a test can tell kept shapes from rebuilt ones
  // (a new shape may reuse a deleted one's address).
  void markShapesAndTracks() {
    for (btCollisionShape* shape : controller.pieceShapes) ShapeExtension(shape)->faceIds.push_back(kMarker);
    for (QV_BT_CompoundShape* compound : controller.compoundShapes) compound->faceIds.push_back(kMarker);
    // The key makes a track of size 1 out of an empty one, which allBodiesKeepTracks looks for. A
    // rebuilt body starts with an empty track.
    for (QV_BT_Body* body : controller.bodies) body->track.setKey(3.0f, QV_BT_TrackKey{});
  }
  static bool marked(const btCollisionShape* shape) {
    const std::vector<int>& ids = ShapeExtension(shape)->faceIds;
    // The marker is appended, so a look at the last id is enough.
    return !ids.empty() && ids.back() == kMarker;
  }
  bool allPiecesMarked() const {
    for (const btCollisionShape* shape : controller.pieceShapes)
      if (!marked(shape)) return false;
    // An empty list counts as not marked; otherwise losing every piece would pass as having kept
    // them all.
    return !controller.pieceShapes.empty();
  }
  bool allCompoundsMarked() const {
    for (const QV_BT_CompoundShape* compound : controller.compoundShapes)
      if (!marked(compound)) return false;
    return !controller.compoundShapes.empty();
  }
  bool allBodiesKeepTracks() const {
    for (const QV_BT_Body* body : controller.bodies)
      if (body->track.size() != 1) return false;
    // The same guard as for the pieces: no bodies at all does not count as kept tracks.
    return !controller.bodies.empty();
  }
  // The faces of each body, as sets, in body order.
  std::vector<std::set<int>> bodyFaces() const {
    std::vector<std::set<int>> faces;
    for (const QV_BT_Body* body : controller.bodies) {
      const std::vector<int> ids = body->getShapeFaceIds();
      faces.emplace_back(ids.begin(), ids.end());
    }
    return faces;
  }

  FakeNode node;
  QV_BT_MeshController controller;
};

TEST_F(ControllerTest, DefaultsAndKeysWithoutDefault) {
  EXPECT_EQ(controller.intSettings[Key::RigidType].value, 1);
  EXPECT_EQ(controller.intSettings[Key::BodyCount].value, INT_MAX);
  EXPECT_EQ(controller.intSettings[Key::Percentage].value, 10);
  EXPECT_EQ(controller.intSettings[Key::AnimationEnd].value, 100);
  EXPECT_FLOAT_EQ(controller.floatSettings[Key::Friction].value, 0.82f);
  EXPECT_FLOAT_EQ(controller.floatSettings[Key::DampingAngular].value, 0.2f);
  // The two match settings start unchanged, while MeshType starts as changed.
  EXPECT_FALSE(controller.intSettings[Key::InputMatches].changed);
  EXPECT_FALSE(controller.intSettings[Key::ScaleMatches].changed);
  EXPECT_TRUE(controller.intSettings[Key::MeshType].changed);
  for (int key : {13}) EXPECT_EQ(controller.intSettings.count(key), 0u) << key;
  for (int key : {51, 52}) EXPECT_EQ(controller.floatSettings.count(key), 0u) << key;
  EXPECT_EQ(controller.blobVersion, -1.0f);
}

// Settings for one prepare and the number of bodies it should give.
struct GroupingCase {
  const char* name;
  int count;
  int percentage;
  std::size_t bodies;
};

TEST_F(ControllerTest, PrepareGivesTenPiecesAndOneBodyPerCompound) {
  // With a count of 1 all pieces stay in one body even at 10 percent, and INT_MAX ends at the ten
  // pieces there are. The three clusters are asked for with 0 percent, so no split-off pieces add
  // to the 3.
  const GroupingCase cases[] = {
      {"one body", 1, 10, 1}, {"three clusters", 3, 0, 3}, {"one per piece", 10, 10, 10}, {"INT_MAX", INT_MAX, 10, 10}};
  for (const GroupingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new controller for each case, so no pieces or flags carry over from the one before.
    QV_BT_MeshController fresh(&node);
    fresh.inputMesh = TenCubes();
    fresh.intSettings.set(Key::BodyCount, c.count);
    fresh.intSettings.set(Key::Percentage, c.percentage);
    fresh.prepare(0.0f, 1.0f);
    EXPECT_EQ(fresh.pieces.size(), 10u);
    EXPECT_EQ(fresh.pieceShapes.size(), 10u);
    ASSERT_EQ(fresh.bodies.size(), c.bodies);
    // Every face is carried by exactly one body.
    std::multiset<int> faces;
    for (const QV_BT_Body* body : fresh.bodies) {
      for (int f : body->getShapeFaceIds()) faces.insert(f);
      EXPECT_EQ(body->rigidType, QV_BT_RigidType::Dynamic);
      EXPECT_EQ(body->controller, &fresh);
      // At rest the body's origin is its compound's centre.
      const auto* compound = static_cast<const QV_BT_CompoundShape*>(body->compound());
      const btVector3& origin = body->getWorldTransform().getOrigin();
      EXPECT_NEAR(origin.x(), compound->centre.x, 1e-5f);
      EXPECT_NEAR(origin.y(), compound->centre.y, 1e-5f);
    }
    // The multiset counts repeats and the set does not. Both at 120, ten cubes of 12 faces, rules
    // out a lost face as well as a doubled one.
    EXPECT_EQ(faces.size(), 120u);
    EXPECT_EQ(std::set<int>(faces.begin(), faces.end()).size(), 120u);
    // A rewind to the start cuts the mesh back to these sizes, so they must be those of the mesh
    // before any demolition.
    EXPECT_EQ(fresh.startSizes, QV_BT_MeshSizes::of(fresh.inputMesh));
    EXPECT_EQ(fresh.intSettings[Key::InputMatches].value, 1);
  }
}

TEST_F(ControllerTest, PercentageSplitsOffEachClustersFarthestPieces) {
  controller.intSettings.set(Key::BodyCount, 3);
  controller.intSettings.set(Key::Seed, 5);
  // At 0 percent nothing is split off, so this first run shows the clusters whole. The second
  // controller uses the same count and seed and so forms the same clusters before it splits them.
  controller.intSettings.set(Key::Percentage, 0);
  controller.prepare(0.0f, 1.0f);
  ASSERT_EQ(controller.compoundShapes.size(), 3u);
  std::vector<std::vector<const QV_BT_Shape_Extension_Interface*>> clusters;
  for (const QV_BT_CompoundShape* compound : controller.compoundShapes) {
    clusters.emplace_back();
    for (int i = 0; i < compound->getNumChildShapes(); ++i) clusters.back().push_back(ShapeExtension(compound->getChildShape(i)));
  }

  QV_BT_MeshController split(&node);
  split.inputMesh = TenCubes();
  split.intSettings.set(Key::BodyCount, 3);
  split.intSettings.set(Key::Seed, 5);
  split.intSettings.set(Key::Percentage, 50);
  split.prepare(0.0f, 1.0f);
  std::size_t loose = 0;
  // Half of a cluster, rounded down, is split off at 50 percent: one of 5 pieces gives up 2 and
  // keeps 3.
  for (const auto& cluster : clusters) loose += cluster.size() / 2;
  ASSERT_EQ(split.bodies.size(), 3 + loose);
  // The kept members are the nearest half of each cluster (children in
  // ascending distance), the rest single-piece bodies.
  for (std::size_t c = 0; c < 3; ++c) {
    // The three reduced clusters keep their places at the front of the list, and the split-off
    // pieces follow from index 3.
    const QV_BT_CompoundShape& kept = *split.compoundShapes[c];
    ASSERT_EQ(static_cast<std::size_t>(kept.getNumChildShapes()), clusters[c].size() - clusters[c].size() / 2);
    // Shapes of two controllers are different objects, so they are matched by the faces they
    // carry.
    for (int i = 0; i < kept.getNumChildShapes(); ++i)
      EXPECT_EQ(ShapeExtension(kept.getChildShape(i))->faceIds, clusters[c][static_cast<std::size_t>(i)]->faceIds);
  }
  for (std::size_t b = 3; b < split.compoundShapes.size(); ++b)
    EXPECT_EQ(split.compoundShapes[b]->getNumChildShapes(), 1);
}

TEST_F(ControllerTest, ASeedRepeatsItsClusters) {
  std::vector<std::vector<std::set<int>>> runs;
  // Seed 11 runs twice and those two runs must agree. Another seed is not bound to give other
  // clusters, so nothing is demanded of the run with 12.
  for (int seed : {11, 11, 12}) {
    QV_BT_MeshController fresh(&node);
    fresh.inputMesh = TenCubes();
    fresh.intSettings.set(Key::BodyCount, 3);
    fresh.intSettings.set(Key::Seed, seed);
    fresh.prepare(0.0f, 1.0f);
    runs.emplace_back();
    for (const QV_BT_Body* body : fresh.bodies) {
      const std::vector<int> ids = body->getShapeFaceIds();
      runs.back().emplace_back(ids.begin(), ids.end());
    }
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ControllerTest, PrepareRebuildsOnlyWhatAChangeMadeStale) {
  PrepareLikeTheDriver(controller);
  // Done after the flags are cleared, so from here on a missing mark or an empty track means that
  // something was rebuilt.
  markShapesAndTracks();

  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(allPiecesMarked());
  EXPECT_TRUE(allCompoundsMarked());
  EXPECT_TRUE(allBodiesKeepTracks()) << "an unchanged prepare keeps every body with its track";

  // The rigid type belongs to the bodies alone: they are made anew and lose their tracks, while
  // pieces and compounds stay.
  controller.intSettings.set(Key::RigidType, 2);
  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(allPiecesMarked());
  EXPECT_TRUE(allCompoundsMarked());
  EXPECT_FALSE(allBodiesKeepTracks());
  for (const QV_BT_Body* body : controller.bodies) EXPECT_EQ(body->rigidType, QV_BT_RigidType::Kinematic);
  // Cleared by hand, since a flag still raised would make the next prepare repeat this rebuild and
  // hide what the next change causes.
  controller.intSettings.setAllChanged(false);

  markShapesAndTracks();
  // The seed steers the grouping only, so the compounds and the bodies on them are new, but the
  // pieces below are kept.
  controller.intSettings.set(Key::Seed, 9);
  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(allPiecesMarked()) << "a seed change keeps the pieces";
  EXPECT_EQ(controller.compoundShapes.size(), 10u);
  for (const QV_BT_CompoundShape* compound : controller.compoundShapes) EXPECT_FALSE(marked(compound));
  EXPECT_FALSE(allBodiesKeepTracks());
  controller.intSettings.setAllChanged(false);

  markShapesAndTracks();
  controller.intSettings.set(Key::MeshType, 0);  // the same value: no change
  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(allPiecesMarked());
  // The mesh type shapes the pieces themselves, the lowest layer, so they cannot be reused.
  controller.intSettings.set(Key::MeshType, 1);
  controller.prepare(0.0f, 1.0f);
  for (const btCollisionShape* shape : controller.pieceShapes) EXPECT_FALSE(marked(shape));
  // Convex pieces asked to be concave take the convex shortcut.
  for (const btCollisionShape* shape : controller.pieceShapes)
    EXPECT_EQ(ShapeExtension(shape)->getShapeKind(), QV_BT_ShapeKind::Convex);
}

TEST_F(ControllerTest, AnEditedInputOrANewScaleRebuildsFromTheInput) {
  PrepareLikeTheDriver(controller);
  markShapesAndTracks();
  // A new scale is announced through this setting. At 0 it makes prepare start over from the
  // input, which also empties the track of mesh sizes.
  controller.intSettings.setQuiet(Key::ScaleMatches, 0);
  controller.prepare(0.0f, 2.0f);
  EXPECT_FALSE(allPiecesMarked());
  EXPECT_EQ(controller.meshSizeTrack.size(), 0u);
  // The current mesh is the input at simulation scale.
  EXPECT_EQ(Vertex(controller.currentMesh, 6), 2.0f * Vertex(controller.inputMesh, 6));
  // The node stands at identity, so what remains is the scale of 2 on the three axes.
  EXPECT_EQ(controller.nodeTransform, glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
}

TEST_F(ControllerTest, APieceWithoutVolumeStaysOutOfBodiesAndAtRest) {
  controller.inputMesh = WithFlatSquare(TenCubes());
  PrepareLikeTheDriver(controller);
  // The square counts as an eleventh piece, but without volume it gets no shape, and without a
  // shape no body.
  EXPECT_EQ(controller.pieces.size(), 11u);
  EXPECT_EQ(controller.pieceShapes.size(), 10u);
  ASSERT_EQ(controller.bodies.size(), 10u);
  QV_BT_TrackKey moved;
  moved.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -4));
  // Every body is moved, so a vertex still at its input place belongs to none of them.
  for (QV_BT_Body* body : controller.bodies) body->track.setKey(0.0f, moved);
  controller.buildMeshAtFrame(0.0f);
  // Vertices 80 to 83 are the square's, appended behind the 80 of the cubes.
  for (int v = 80; v < 84; ++v) EXPECT_EQ(Vertex(controller.outputMesh, v), Vertex(controller.inputMesh, v));
  EXPECT_EQ(Vertex(controller.outputMesh, 0), Vertex(controller.inputMesh, 0) + glm::vec3(0, 0, -4));

  // The blob has no record of it either.
  std::vector<char> blob;
  controller.serialize(blob);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  EXPECT_EQ(back.pendingPieces.size(), 10u);
  // The controller read from the blob was never prepared, yet it must build the same output, with
  // the square at rest again.
  back.buildMeshAtFrame(0.0f);
  EXPECT_EQ(back.outputMesh, controller.outputMesh);

  // Grouping all pieces into one body still leaves the flat square out.
  controller.intSettings.set(Key::BodyCount, 1);
  controller.prepare(0.0f, 1.0f);
  ASSERT_EQ(controller.bodies.size(), 1u);
  // Ten cubes of 12 faces make 120; with the square's two triangles it would be 122.
  EXPECT_EQ(controller.bodies[0]->getShapeFaceIds().size(), 120u);
}

TEST_F(ControllerTest, AnEmptyInputAfterASimulationLeavesNothingOnDeletedShapes) {
  PrepareLikeTheDriver(controller);
  controller.recordFrame(0.0f, false, true, 1.0f);
  controller.recordFrame(1.0f, false, false, 1.0f);
  // With recorded frames and a fragment the controller holds tracks, added shapes and a grown
  // mesh, so there is more to clear away than a plain prepare leaves.
  DemolishIntoFragment(controller, controller.bodies[3], 1.0f);
  controller.inputMesh = QV_BT_Mesh{};
  // Has to run before prepare: it finds that the empty input differs from the simulated mesh and
  // sets InputMatches to 0, which sends prepare back to the input.
  controller.validateInputMesh();
  EXPECT_EQ(controller.intSettings[Key::InputMatches].value, 0);
  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(controller.pieces.empty());
  EXPECT_TRUE(controller.pieceShapes.empty());
  EXPECT_TRUE(controller.compoundShapes.empty());
  EXPECT_TRUE(controller.bodies.empty());
  // Building must cope with having no bodies and no faces, and gives an empty mesh.
  controller.buildMeshAtFrame(5.0f);
  EXPECT_TRUE(controller.outputMesh.geometry.verts.empty());
  EXPECT_TRUE(controller.outputMesh.geometry.faces.empty());
  // Preparing again over nothing stays empty.
  controller.prepare(0.0f, 1.0f);
  EXPECT_TRUE(controller.bodies.empty());
}

TEST_F(ControllerTest, ApplyBodySettingsPushesTheSettingsIntoEveryLiveBody) {
  const float scale = 2.0f;
  controller.floatSettings.set(Key::Density, 2.5f);
  controller.intSettings.set(Key::Variation, 40);
  controller.floatSettings.set(Key::Friction, 0.5f);
  controller.floatSettings.set(Key::Restitution, 0.3f);
  controller.floatSettings.set(Key::Margin, 0.05f);
  controller.floatSettings.set(Key::DampingLinear, 0.1f);
  controller.floatSettings.set(Key::DampingAngular, 0.3f);
  controller.floatSettings.set(Key::SleepingLinear, 2.0f);
  controller.floatSettings.set(Key::SleepingAngular, 3.0f);
  controller.floatSettings.set(Key::StartImpulse, 2.0f);
  // The node moves by 0.01 along x per frame, which is the movement the start impulse is taken
  // from.
  node.transformAt = [](float offset) { return glm::translate(glm::mat4(1.0f), glm::vec3(0.01f * offset, 0, 0)); };
  PrepareLikeTheDriver(controller, 0.0f, scale);
  // Set after prepare, which gave every body the controller's own type.
  controller.bodies[1]->setRigidType(0);
  controller.bodies[2]->setRigidType(2);
  controller.bodies[9]->lifeStart = 5.0f;  // not live at 0: untouched
  controller.bodies[9]->stateBefore = 2;
  controller.applyBodySettings(0.0f, false, scale);

  // The movement of 0.01 becomes 0.02 at scale 2; times the start impulse of 2 and the factor 50
  // that makes a velocity of 2.
  const float impulse = 0.01f * scale * 2.0f * 50.0f;
  for (std::size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const QV_BT_Body& body = *controller.bodies[i];
    const auto& compound = static_cast<const QV_BT_CompoundShape&>(*body.compound());
    // A unit cube at scale 2 has a volume of 2 * 2 * 2 = 8, so at density 2.5 its mass is 20
    // before the variation.
    EXPECT_NEAR(compound.volume, 8.0f, 1e-4f);
    // Variation is a percentage and each body has its own share of it: a share of 0.5 gives f = 40
    // * 0.5 * 0.01 + 1 = 1.2. The same f scales mass, friction and restitution, while damping and
    // sleeping thresholds are left as set.
    const float f = 40.0f * body.variation * 0.01f + 1.0f;
    if (body.rigidType == QV_BT_RigidType::Static)
      EXPECT_EQ(body.getInvMass(), 0.0f);
    else
      EXPECT_NEAR(1.0f / body.getInvMass(), 2.5f * compound.volume * f, 1e-3f);
    EXPECT_FLOAT_EQ(body.getFriction(), 0.5f * f);
    EXPECT_FLOAT_EQ(body.getRollingFriction(), 0.5f * f);
    EXPECT_FLOAT_EQ(body.getRestitution(), 0.3f * f);
    EXPECT_FLOAT_EQ(body.getLinearDamping(), 0.1f);
    EXPECT_FLOAT_EQ(body.getAngularDamping(), 0.3f);
    EXPECT_FLOAT_EQ(body.getLinearSleepingThreshold(), 2.0f);
    EXPECT_FLOAT_EQ(body.getAngularSleepingThreshold(), 3.0f);
    // The margin is a length, so it grows with the simulation scale: 0.05 becomes 0.1.
    for (int c = 0; c < compound.getNumChildShapes(); ++c)
      EXPECT_FLOAT_EQ(compound.getChildShape(c)->getMargin(), 0.05f * scale);
    // Static and kinematic bodies do not take the start impulse.
    const float expected = body.rigidType == QV_BT_RigidType::Dynamic ? impulse : 0.0f;
    EXPECT_NEAR(body.getLinearVelocity().x(), expected, 1e-5f);
  }
  EXPECT_EQ(controller.bodies[9]->getFriction(), 0.5f);  // Bullet's default, as constructed

  // Later steps get no start impulse.
  controller.applyBodySettings(1.0f, false, scale);
  EXPECT_EQ(controller.bodies[0]->getLinearVelocity().x(), 0.0f);
}

TEST_F(ControllerTest, RecordFrameKeysTheBodyRelativeToItsNode) {
  // The node is moved and turned, and differently at each time, so a key stored in world space
  // would not match the one that was set.
  node.transformAt = [](float offset) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3 + offset)), 0.3f, glm::vec3(0, 0, 1));
  };
  PrepareLikeTheDriver(controller);
  QV_BT_TrackKey key;
  key.transform = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, -1)), 0.7f, glm::vec3(1, 0, 0));
  key.linearVelocity = glm::vec3(1, 2, 3);
  key.angularVelocity = glm::vec3(0, 1, 0);
  key.age = 4;
  for (QV_BT_Body* body : controller.bodies) body->track.setKey(2.0f, key);
  // Loads the key at 2 into the body by way of the node's transform; recordFrame then takes the
  // node out again and overwrites the key. The round trip has to give back what was put in.
  controller.applyBodySettings(2.0f, false, 1.0f);
  controller.recordFrame(2.0f, false, false, 1.0f);
  for (const QV_BT_Body* body : controller.bodies) {
    const QV_BT_TrackKey& recorded = body->track.at(2.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(recorded.transform[c][r], key.transform[c][r], 1e-5f);
    // Compared exactly although the node is turned: velocities and age pass through unchanged, and
    // only the transform picks up rounding.
    EXPECT_EQ(recorded.linearVelocity, key.linearVelocity);
    EXPECT_EQ(recorded.angularVelocity, key.angularVelocity);
    EXPECT_EQ(recorded.age, 4);
  }
  EXPECT_EQ(controller.meshSizeTrack.at(2.0f), QV_BT_MeshSizes::of(controller.currentMesh));
}

TEST_F(ControllerTest, RecordFrameKeysOnlyNewBodiesAndInitialWritesStartKeys) {
  PrepareLikeTheDriver(controller);
  QV_BT_TrackKey start;
  start.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 7));
  controller.bodies[0]->startKey = start;
  // The start key counts once this is false. The initial recordFrame then writes it as the key at
  // that time, while a body without one gets an identity key.
  controller.bodies[0]->noStartKey = false;
  controller.recordFrame(0.0f, false, true, 1.0f);
  EXPECT_EQ(controller.bodies[0]->track.at(0.0f).transform, start.transform);
  EXPECT_EQ(controller.bodies[1]->track.at(0.0f).transform, glm::mat4(1.0f));

  controller.bodies[4]->isNew = true;
  controller.bodies[5]->isNew = true;
  controller.bodies[5]->lifeStart = 3.0f;  // new but not yet live
  controller.bodies[5]->stateBefore = 1;
  // The second argument limits the keys to new bodies. Body 4 is new and live and gets one; body 5
  // is new but starts at 3; the others are not new.
  controller.recordFrame(1.0f, true, false, 1.0f);
  for (std::size_t i = 0; i < controller.bodies.size(); ++i) {
    EXPECT_EQ(controller.bodies[i]->track.count(1.0f), i == 4 ? 1u : 0u) << i;
    // The mark goes from every body, also from body 5, which received no key.
    EXPECT_FALSE(controller.bodies[i]->isNew);
  }
}

TEST_F(ControllerTest, RecordBodyTransformsCapturesStartKeysAndLives) {
  PrepareLikeTheDriver(controller);
  controller.bodies[2]->lifeEnd = 8.0f;
  controller.bodies[2]->stateAfter = 2;
  controller.bodies[3]->lifeStart = 9.0f;
  controller.bodies[3]->stateBefore = 1;
  // At 1 body 2 is live, so it gets a start key, and its later end at 8 is saved along with it.
  // Body 3 starts at 9 and is passed over.
  controller.recordBodyTransforms(1.0f, 1.0f);
  EXPECT_FALSE(controller.bodies[2]->noStartKey);
  EXPECT_EQ(controller.bodies[2]->savedLife.lifeEnd, 8.0f);
  EXPECT_EQ(controller.bodies[2]->savedLife.stateAfter, 2);
  EXPECT_TRUE(controller.bodies[3]->noStartKey);
}

struct RewindTest : ControllerTest {
  // Frames 0 to 4 recorded; body 0 demolished into a fragment at 2.
  void simulate() {
    PrepareLikeTheDriver(controller);
    controller.recordFrame(0.0f, false, true, 1.0f);
    for (float t = 1.0f; t <= 4.0f; t += 1.0f) {
      if (t == 2.0f) {
        fragment = DemolishIntoFragment(controller, controller.bodies[0], 2.0f);
        // Keys the fragment alone at the time it appears. The full record of the same time follows
        // and also stores the grown mesh sizes.
        controller.recordFrame(2.0f, true, false, 1.0f);
      }
      controller.recordFrame(t, false, false, 1.0f);
    }
  }
  // Borrowed from the controller's bodies, so it must not be used after a rewind that removes the
  // fragment.
  QV_BT_Body* fragment = nullptr;
};

TEST_F(RewindTest, RewindingToTheStartRemovesProductsAndCutsTheMesh) {
  simulate();
  ASSERT_EQ(controller.bodies.size(), 11u);
  // Makes sure that the mesh has really grown, since the cut below would otherwise prove nothing.
  ASSERT_GT(controller.currentMesh.geometry.faces.size(), controller.startSizes.faceIndexCount);
  // This time lies before every recorded one, so the rewind goes back to the state after prepare:
  // the sizes track is emptied and the mesh is cut to startSizes.
  controller.rewindTo(-FLT_MAX, false);
  EXPECT_EQ(controller.bodies.size(), 10u);
  EXPECT_EQ(controller.pieceShapes.size(), 10u);
  EXPECT_EQ(controller.compoundShapes.size(), 10u);
  EXPECT_TRUE(controller.meshSizeTrack.empty());
  EXPECT_EQ(QV_BT_MeshSizes::of(controller.currentMesh), controller.startSizes);
  for (const QV_BT_Body* body : controller.bodies) {
    EXPECT_TRUE(body->track.empty());
    // The demolished body is open-ended again, with code 0 after its life and -1 in fragmented, as
    // if it had never been cut.
    EXPECT_EQ(body->lifeEnd, FLT_MAX);
    EXPECT_EQ(body->stateAfter, 0);
    EXPECT_EQ(body->fragmented, -1);
  }
}

TEST_F(RewindTest, RewindingAtOrAfterTheLastTimeChangesNothing) {
  simulate();
  const QV_BT_MeshSizes sizes = QV_BT_MeshSizes::of(controller.currentMesh);
  // The last recorded time is 4. Keys 0 to 4 make five entries, and neither time has anything
  // behind it to remove.
  for (float t : {4.0f, 10.0f}) {
    controller.rewindTo(t, false);
    EXPECT_EQ(controller.bodies.size(), 11u);
    EXPECT_EQ(controller.meshSizeTrack.size(), 5u);
    EXPECT_EQ(QV_BT_MeshSizes::of(controller.currentMesh), sizes);
    EXPECT_EQ(controller.bodies[1]->track.size(), 5u);
  }
}

TEST_F(RewindTest, AProductMadeAtTheRewindTimeGoesAndItsParentLivesOn) {
  simulate();
  QV_BT_Body* parent = controller.bodies[0];
  // The cut at 2 treats keys and products differently: keys recorded at 2 stay, while a body whose
  // life starts at 2 goes.
  controller.rewindTo(2.0f, false);
  EXPECT_EQ(controller.bodies.size(), 10u);
  EXPECT_EQ(parent->lifeEnd, FLT_MAX);
  // A presence of 0 means present, here at a time when the parent had been gone before the rewind.
  EXPECT_EQ(parent->presenceAt(3.0f), 0);
  EXPECT_EQ(controller.meshSizeTrack.rbegin()->first, 2.0f);
  EXPECT_EQ(QV_BT_MeshSizes::of(controller.currentMesh), controller.sizesAt(2.0f));
  EXPECT_EQ(controller.bodies[1]->track.rbegin()->first, 2.0f);
}

TEST_F(RewindTest, AChainOfProductsMadeAtOneTimeGoesWhole) {
  simulate();
  // The fragment is demolished again in the re-run of its own step.
  QV_BT_Body* grandchild = DemolishIntoFragment(controller, fragment, 2.0f);
  QV_BT_Body* parent = controller.bodies[0];
  ASSERT_EQ(grandchild->parent, fragment);
  controller.recordFrame(2.0f, true, false, 1.0f);
  // Both generations start at the rewind time and must go together, or the grandchild would be
  // left with a deleted parent. The first parent then lives on.
  controller.rewindTo(2.0f, false);
  EXPECT_EQ(controller.bodies.size(), 10u);
  EXPECT_EQ(controller.pieceShapes.size(), 10u);
  EXPECT_EQ(controller.compoundShapes.size(), 10u);
  EXPECT_EQ(parent->lifeEnd, FLT_MAX);
}

TEST_F(RewindTest, StartKeysKeepTheFacesThatDemolitionsAdded) {
  simulate();
  // The fragment is live at 3 and gets a start key, which lets it outlast the rewind. Its faces
  // are needed as long as it exists, so the mesh is not cut.
  controller.recordBodyTransforms(3.0f, 1.0f);
  const QV_BT_MeshSizes grown = QV_BT_MeshSizes::of(controller.currentMesh);
  controller.rewindTo(-FLT_MAX, false);
  EXPECT_EQ(QV_BT_MeshSizes::of(controller.currentMesh), grown);
  EXPECT_EQ(controller.bodies.size(), 11u) << "the fragment holds a start key";
}

TEST_F(RewindTest, AKeptBodyLosesTheLinkToARemovedParent) {
  simulate();
  // The fragment is demolished at 3; a relax at 4 gives its product, not the
  // fragment (gone by then), a start key.
  QV_BT_Body* child = DemolishIntoFragment(controller, fragment, 3.0f);
  controller.recordFrame(3.0f, true, false, 1.0f);
  controller.recordBodyTransforms(4.0f, 1.0f);
  // Checks the setting the test depends on: of the two products only the later one may hold a
  // start key.
  ASSERT_TRUE(fragment->noStartKey);
  ASSERT_FALSE(child->noStartKey);
  // Rewinds to before both demolitions. The fragment has nothing to keep it and is deleted, while
  // its child stays for its start key.
  controller.rewindTo(1.0f, false);
  ASSERT_EQ(controller.bodies.size(), 11u);
  EXPECT_EQ(controller.bodies.back(), child);
  // A link left in place would point at a deleted body, which serialize would then have to look
  // up.
  EXPECT_EQ(child->parent, nullptr);
  std::vector<char> blob;
  controller.serialize(blob);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  // In the blob -1 stands for having no parent.
  EXPECT_EQ(back.pendingBodies.back().parentIndex, -1);
}

TEST_F(RewindTest, AKeptBodyKeepsThePieceItSharesWithARemovedFragment) {
  simulate();
  // A split of the fragment at 3 stands on the fragment's own piece; a relax
  // at 4 gives the split, not the fragment (gone by then), a start key.
  QV_BT_Body* split = SplitAt(controller, fragment, 3.0f);
  controller.recordFrame(3.0f, true, false, 1.0f);
  controller.recordBodyTransforms(4.0f, 1.0f);
  ASSERT_TRUE(fragment->noStartKey);
  ASSERT_FALSE(split->noStartKey);
  // The demolition gave the piece to the fragment, whereas the split merely points at it. Removing
  // the owner is thus what puts the piece at risk.
  ASSERT_TRUE(controller.ownsPieceShapes(*fragment));
  // Remembered to find the same object in the list after the rewind; comparing counts would not
  // show a replaced piece.
  const btCollisionShape* shared = split->compound()->getChildShape(0);
  controller.rewindTo(1.0f, false);
  ASSERT_EQ(controller.bodies.size(), 11u);
  EXPECT_EQ(controller.bodies.back(), split);
  // The fragment's compound goes with it; the piece stays, now the controller's.
  EXPECT_EQ(controller.compoundShapes.size(), 11u);
  EXPECT_EQ(controller.pieceShapes.size(), 11u);
  // Exactly one entry: the piece was neither deleted with its owner nor listed a second time.
  EXPECT_EQ(std::count(controller.pieceShapes.begin(), controller.pieceShapes.end(), shared), 1);
  // Ownership does not pass to the split body.
  EXPECT_FALSE(controller.ownsPieceShapes(*split));
  // Builds through the split, and so through the shared piece, now that the fragment is gone.
  controller.buildMeshAtFrame(5.0f);
  EXPECT_TRUE(controller.outputMesh.isConsistent());
  std::vector<char> blob;
  controller.serialize(blob);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  EXPECT_EQ(back.pendingPieces.size(), 11u);
}

TEST_F(ControllerTest, SizesAtAndTruncation) {
  // Builds sizes that differ by their vertex number, so a result shows which entry it came from.
  auto sizes = [](int vertices) { return QV_BT_MeshSizes{vertices, 3 * vertices, {}}; };
  // An empty track gives empty sizes.
  EXPECT_EQ(controller.sizesAt(3.0f), QV_BT_MeshSizes{});
  controller.meshSizeTrack = {{10.0f, sizes(10)}};
  EXPECT_EQ(controller.sizesAt(0.0f), sizes(10));
  controller.meshSizeTrack = {{10.0f, sizes(10)}, {20.0f, sizes(20)}};
  // The answer is the last entry at or before the time: 15 gives that of 10. A time before the
  // first entry, such as 5, gets the first.
  EXPECT_EQ(controller.sizesAt(15.0f), sizes(10));
  EXPECT_EQ(controller.sizesAt(10.0f), sizes(10));
  EXPECT_EQ(controller.sizesAt(25.0f), sizes(20));
  EXPECT_EQ(controller.sizesAt(5.0f), sizes(10));

  const std::map<float, QV_BT_MeshSizes> track = controller.meshSizeTrack;
  // The entry at 20 goes and a new one at 15 takes the sizes that held there, those of 10. True
  // tells that something was cut.
  EXPECT_TRUE(controller.truncateSizesAfter(15.0f));
  EXPECT_EQ(controller.meshSizeTrack, (std::map<float, QV_BT_MeshSizes>{{10.0f, sizes(10)}, {15.0f, sizes(10)}}));
  controller.meshSizeTrack = track;
  // No entry lies after 20, so the track stays as it is.
  EXPECT_FALSE(controller.truncateSizesAfter(20.0f));
  EXPECT_EQ(controller.meshSizeTrack, track);
  // Both entries lie after 5 and none comes before it, so the track ends empty and no entry is
  // added at 5. The call after that finds nothing to cut.
  EXPECT_TRUE(controller.truncateSizesAfter(5.0f));
  EXPECT_TRUE(controller.meshSizeTrack.empty());
  EXPECT_FALSE(controller.truncateSizesAfter(5.0f));
}

// One change to the simulated mesh and the value InputMatches should have afterwards.
struct ValidationCase {
  const char* name;
  void (*edit)(QV_BT_Mesh&);
  int expected;
};

TEST_F(ControllerTest, ValidateInputMeshComparesWithTheSimulatedMesh) {
  // Vertices may move by up to 0.001. Channels are compared by which ones exist and not by their
  // values, so edited values still match, while swapping channel 1 for channel 2 fails even though
  // the number of channels stays the same.
  const ValidationCase cases[] = {
      {"unchanged", [](QV_BT_Mesh&) {}, 1},
      {"vertex moved by exactly 0.001", [](QV_BT_Mesh& m) { m.geometry.verts[0] += 0.001f; }, 1},
      {"vertex moved by more", [](QV_BT_Mesh& m) { m.geometry.verts[0] += 0.0011f; }, 0},
      {"channel added", [](QV_BT_Mesh& m) { m.channels[2] = m.channels[1]; }, 0},
      {"channel removed", [](QV_BT_Mesh& m) { m.channels.erase(1); }, 0},
      {"channel replaced by another", [](QV_BT_Mesh& m) { m.channels[2] = m.channels[1]; m.channels.erase(1); }, 0},
      {"face changed", [](QV_BT_Mesh& m) { std::swap(m.geometry.faces[30], m.geometry.faces[31]); }, 0},
      {"fewer faces", [](QV_BT_Mesh& m) { m.geometry.faces.resize(m.geometry.faces.size() - 3); m.faceInfo.pop_back(); }, 0},
      {"fewer vertices", [](QV_BT_Mesh& m) { m.geometry.verts.resize(m.geometry.verts.size() - 3); }, 0},
      {"more faces", [](QV_BT_Mesh& m) { m.geometry.faces.insert(m.geometry.faces.end(), {0, 1, 2}); }, 0},
      {"channel values edited", [](QV_BT_Mesh& m) { m.channels[1].verts[0] = 42.0f; }, 1},
  };
  PrepareLikeTheDriver(controller);
  const QV_BT_Mesh simulated = controller.inputMesh;
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Restored for each case so that the edits do not add up.
    controller.inputMesh = simulated;
    c.edit(controller.inputMesh);
    controller.validateInputMesh();
    EXPECT_EQ(controller.intSettings[Key::InputMatches].value, c.expected);
    // The result is written without raising the flag, so validating does not count as a change of
    // settings.
    EXPECT_FALSE(controller.intSettings[Key::InputMatches].changed);
  }
}

TEST_F(ControllerTest, ValidationUndoesTheSimulationScale) {
  node.transformAt = [](float) { return glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)); };
  // The current mesh is now kept at three times the size. Compared with the input as it stands,
  // nearly all vertices would be off by more than the tolerance.
  PrepareLikeTheDriver(controller, 0.0f, 3.0f);
  controller.validateInputMesh();
  EXPECT_EQ(controller.intSettings[Key::InputMatches].value, 1);
}

TEST_F(ControllerTest, CapturedMeshAndFaceVertexIds) {
  controller.setCapturedMesh(true);
  EXPECT_EQ(controller.capturedMesh.geometry.verts, controller.inputMesh.geometry.verts);
  controller.setCapturedMesh(false);
  EXPECT_TRUE(controller.capturedMesh.geometry.verts.empty());
  EXPECT_TRUE(controller.capturedMesh.channels.empty());

  const std::vector<int>& faces = controller.inputMesh.geometry.faces;
  // Face 3 takes entries 9 to 11 and face 0 takes 0 to 2, in the order asked for. Ids outside the
  // 120 faces, 500 and -1, are skipped.
  EXPECT_EQ(controller.faceVertexIds({3, 0, 500, -1}),
            (std::vector<int>{faces[9], faces[10], faces[11], faces[0], faces[1], faces[2]}));
}

TEST_F(ControllerTest, CollectLiveBodiesListsThoseLiveAtT) {
  PrepareLikeTheDriver(controller);
  controller.bodies[0]->lifeEnd = 2.0f;
  controller.bodies[0]->stateAfter = 1;
  controller.bodies[1]->lifeStart = 4.0f;
  controller.bodies[1]->stateBefore = 2;
  controller.bodies[2]->lifeEnd = 3.5f;  // still live at 3
  controller.bodies[2]->stateAfter = 2;
  std::vector<btRigidBody*> list;
  controller.collectLiveBodies(list, 3.0f);
  // Of ten bodies, 0 has ended at 2 and 1 does not start before 4, which leaves eight. The list
  // keeps the order of the bodies, so body 2 comes first.
  EXPECT_EQ(controller.liveBodyCount, 8);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], controller.bodies[2]);
  const QV_BT_Body& body = *controller.bodies[2];
  // Collecting also notes where each body stands before the world moves it.
  EXPECT_EQ(body.previousPosition.x, body.getWorldTransform().getOrigin().x());
}

}  // namespace
