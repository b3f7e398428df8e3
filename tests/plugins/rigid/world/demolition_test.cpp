// Demolition gates, kinds and products of a controller's bodies.
#include <cfloat>
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "simulation/body.h"
#include "simulation/controller_settings.h"
#include "simulation/world_settings.h"
#include "world_fixtures.h"

#ifdef QV_WITH_CORE_FRACTURE
#include "fracture/fracture_mesh.h"
#include "host/listener.h"
#include "host/strings.h"
#endif

namespace rigid_test {
namespace {

using namespace Quarvex;
namespace Key = ControllerKey;

// Ten cubes as one body of ten pieces, demolishing into separate pieces with
// every gate open, and a hit of impulse 100 on it.
struct TenCubeBody {
  FakeNode node;
  QV_BT_MeshController controller{&node};
  QV_BT_Body* body = nullptr;

  // The settings go in before PrepareLikeTheDriver, after which the controller holds its one body.
  // No world step runs here to fill in the body's variation and impulse or the controller's live
  // count, so they are written by hand for testDemolition.
  TenCubeBody() {
    controller.inputMesh = TenCubes();
    controller.intSettings.set(Key::BodyCount, 1);
    controller.intSettings.set(Key::DemolishToSeparate, 1);
    PrepareLikeTheDriver(controller);
    body = controller.bodies.at(0);
    body->variation = 0.5f;
    body->impulseTotal = 100.0f;
    controller.liveBodyCount = 1;
  }
  bool test(float scale = 1.0f) { return controller.testDemolition(body, 0.0f, false, scale); }
};

struct GateCase {
  const char* name;
  void (*set)(TenCubeBody&);
  bool demolished;
};

// Each row starts from a body that passes every gate, so a refusal comes from what the row
// changed. Pairs of rows pin a limit from both sides, such as impulse 219 and 220 or age 1 and 2.
TEST(Demolition, GateTable) {
  const GateCase cases[] = {
      {"all gates open", [](TenCubeBody&) {}, true},
      {"probability 100 passes variation 0",
       [](TenCubeBody& b) {
         b.body->variation = 0.0f;
         b.controller.intSettings.set(Key::DemolitionProbability, 100);
       },
       true},
      {"probability 0 never demolishes, not even variation 1",
       [](TenCubeBody& b) {
         // Variation counts in favour of demolition: 0 is enough at 100 percent, 0.4 is too little
         // at 50. The highest variation against probability 0 shows that 0 percent is absolute.
         b.body->variation = 1.0f;
         b.controller.intSettings.set(Key::DemolitionProbability, 0);
       },
       false},
      {"probability 50 fails variation 0.4",
       [](TenCubeBody& b) {
         b.body->variation = 0.4f;
         b.controller.intSettings.set(Key::DemolitionProbability, 50);
       },
       false},
      {"impulse per volume below solidity", [](TenCubeBody& b) { b.body->impulseTotal = 219.0f; }, false},
      {"impulse per volume at solidity", [](TenCubeBody& b) { b.body->impulseTotal = 220.0f; }, true},
      {"deeper than the greatest depth", [](TenCubeBody& b) { b.body->demolitionDepth = 2; }, false},
      {"product younger than the delay",
       [](TenCubeBody& b) {
         // The delay binds products only; the scene body of depth 0 further down passes at age 0.
         // Both age rows switch on the kind for deeper bodies, so that they differ in age alone.
         b.body->demolitionDepth = 1;
         b.body->age = 1;
         b.controller.intSettings.set(Key::DemolishDeeperToSeparate, 1);
       },
       false},
      {"product as old as the delay",
       [](TenCubeBody& b) {
         b.body->demolitionDepth = 1;
         b.body->age = 2;
         b.controller.intSettings.set(Key::DemolishDeeperToSeparate, 1);
       },
       true},
      {"scene body has no delay", [](TenCubeBody& b) { b.body->age = 0; }, true},
      {"more live bodies than the limit", [](TenCubeBody& b) { b.controller.liveBodyCount = 4001; }, false},
      {"smaller than the size limit",
       [](TenCubeBody& b) { b.controller.floatSettings.set(Key::SizeLimit, 100.0f); }, false},
      {"slower than the speed limit",
       [](TenCubeBody& b) {
         const btVector3& origin = b.body->getWorldTransform().getOrigin();
         // Speed is the distance from previousPosition to the current origin, not the body's
         // Bullet velocity, which the row leaves alone. Half a unit stays under the limit of 1,
         // and the next row's 1.5 is over it.
         b.body->previousPosition = glm::vec4(origin.x() - 0.5f, origin.y(), origin.z(), 0.0f);
         b.controller.floatSettings.set(Key::SpeedLimit, 1.0f);
       },
       false},
      {"faster than the speed limit",
       [](TenCubeBody& b) {
         const btVector3& origin = b.body->getWorldTransform().getOrigin();
         b.body->previousPosition = glm::vec4(origin.x() - 1.5f, origin.y(), origin.z(), 0.0f);
         b.controller.floatSettings.set(Key::SpeedLimit, 1.0f);
       },
       true},
      {"capture at depth 1 stops every kind",
       [](TenCubeBody& b) {
         b.body->demolitionDepth = 1;
         b.body->age = 5;
         // With only DemolishDeeperToSeparate on, a body of this depth is demolished in the row
         // for a product as old as the delay, and age 5 is past that delay, so the refusal is due
         // to capture being on.
         b.controller.intSettings.set(Key::DemolishToCapture, 1);
         b.controller.intSettings.set(Key::DemolishDeeperToSeparate, 1);
       },
       false},
      {"only fragments on a multi-piece body",
       [](TenCubeBody& b) {
         b.controller.intSettings.set(Key::DemolishToSeparate, 0);
         b.controller.intSettings.set(Key::DemolishToFragments, 1);
       },
       false},
  };
  for (const GateCase& c : cases) {
    TenCubeBody b;
    b.body->impulseTotal = 1000.0f;  // 100 per unit of volume against solidity 22
    // The ten cubes have a volume of 10, so the limit falls at an impulse of 220: 219 / 10 = 21.9
    // is refused and 220 / 10 = 22 passes, which makes the comparison inclusive. The constructor's
    // impulse of 100 would give only 10 and stop at this gate.
    b.controller.floatSettings.set(Key::Solidity, 22.0f);
    c.set(b);
    EXPECT_EQ(b.test(), c.demolished) << c.name;
  }
}

TEST(Demolition, SeparatePiecesMoveOnFromTheBodysPoseAndVelocity) {
  TenCubeBody b;
  b.body->impulseTotal = 1000.0f;
  QV_BT_TrackKey key;
  key.transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 3));
  key.linearVelocity = glm::vec3(1, 2, 3);
  key.angularVelocity = glm::vec3(0, 0, 0.5f);
  // The products take their pose and velocity from the track at the demolition frame, so a key is
  // planted at frame 0, the frame that test() asks about.
  b.body->track.setKey(0.0f, key);
  ASSERT_TRUE(b.test());
  // The demolished body stays in the list with its life ended at the frame, and its products
  // follow it: 1 + 10 = 11. The live count loses the parent and gains the products: 1 - 1 + 10 =
  // 10.
  ASSERT_EQ(b.controller.bodies.size(), 11u);
  EXPECT_EQ(b.body->lifeEnd, 0.0f);
  // The parent's stateAfter and the products' stateBefore agree. They are 2 here, where the pieces
  // are only regrouped and the products do not own their shapes, and 1 in the capture and fracture
  // tests, where the products do own them.
  EXPECT_EQ(b.body->stateAfter, 2);
  EXPECT_EQ(b.body->fragmented, 0);
  EXPECT_EQ(b.controller.liveBodyCount, 10);
  for (std::size_t i = 1; i < b.controller.bodies.size(); ++i) {
    const QV_BT_Body& product = *b.controller.bodies[i];
    EXPECT_EQ(product.parent, b.body);
    EXPECT_TRUE(product.isNew);
    EXPECT_EQ(product.lifeStart, 0.0f);
    EXPECT_EQ(product.stateBefore, 2);
    EXPECT_FALSE(b.controller.ownsPieceShapes(product));
    EXPECT_EQ(product.demolitionDepth, 1);
    EXPECT_EQ(product.rigidType, QV_BT_RigidType::Dynamic);
    // Every piece gets the key's linear velocity as it is; the spin of 0.5 adds nothing for a
    // piece's distance from the centre.
    EXPECT_EQ(product.getLinearVelocity(), btVector3(1, 2, 3));
    // Each piece stays where it was in the body, moved with the body's key.
    const QV_BT_Shape_Extension_Interface* own = ShapeExtension(product.compound());
    const btVector3 origin = product.getWorldTransform().getOrigin();
    EXPECT_NEAR(origin.x(), own->centre.x, 1e-4f);
    EXPECT_NEAR(origin.z(), own->centre.z + 3.0f, 1e-4f);
  }
}

int gFractureCount = 0;
// Takes the place of the fracture engine: it notes the count it was asked for and returns false,
// which means no fragments. The count leaves through a global that the test resets before each
// call, so 0 afterwards means that the fracture was not called at all.
bool RecordCount(QV_BT_Mesh&, int count, float, int, const glm::vec3&) {
  gFractureCount = count;
  return false;
}

TEST(Demolition, FragmentCountFadesWithDepth) {
  // Fragment count 5, variation 0, fade 0.5: 5, int(2.5) = 2, int(1.25) = 1 (no fracture).
  const int expected[] = {5, 2, 0};
  for (int depth = 0; depth < 3; ++depth) {
    FakeNode node;
    QV_BT_MeshController controller(&node);
    controller.inputMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
    controller.intSettings.set(Key::DemolishToFragments, 1);
    // Switched on for the rounds at depth 1 and 2. The depth limit of 5 and the age of 10 keep the
    // depth and delay gates out of the way, so that only the count changes between rounds.
    controller.intSettings.set(Key::DemolishDeeperToFragments, 1);
    controller.intSettings.set(Key::DemolitionDepth, 5);
    controller.intSettings.set(Key::FragmentVariation, 30);
    controller.fractureMesh = RecordCount;
    PrepareLikeTheDriver(controller);
    QV_BT_Body* body = controller.bodies.at(0);
    body->variation = 0.0f;
    body->demolitionDepth = depth;
    body->age = 10;
    body->impulseTotal = 1000.0f;
    gFractureCount = 0;
    EXPECT_FALSE(controller.testDemolition(body, 0.0f, false, 1.0f));
    EXPECT_EQ(gFractureCount, expected[depth]) << "depth " << depth;
  }
}

TEST(Demolition, FractureThatThrowsOrCutsNothingLeavesTheBodyWhole) {
  using Fracture = FractureMeshFunction;
  const Fracture fractures[] = {
      [](QV_BT_Mesh&, int, float, int, const glm::vec3&) -> bool { throw std::runtime_error("engine failed"); },
      [](QV_BT_Mesh& mesh, int, float, int, const glm::vec3&) {
        mesh.geometry = {};
        return false;
      },
  };
  // Static because the fractureFailed lambda captures nothing and can reach only objects of static
  // storage; hence the clear at the start of each round.
  static std::vector<std::string> said;
  // An exception is reported with its text, while a fracture that merely cuts nothing is an
  // ordinary outcome and stays silent.
  const std::vector<std::vector<std::string>> expectedSaid = {{"engine failed"}, {}};
  for (std::size_t f = 0; f < std::size(fractures); ++f) {
    const Fracture fracture = fractures[f];
    said.clear();
    FakeNode node;
    QV_BT_MeshController controller(&node);
    controller.inputMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
    controller.intSettings.set(Key::DemolishToFragments, 1);
    controller.fractureMesh = fracture;
    controller.fractureFailed = [](const char* why) { said.push_back(why); };
    PrepareLikeTheDriver(controller);
    QV_BT_Body* body = controller.bodies.at(0);
    body->impulseTotal = 1000.0f;
    const QV_BT_Mesh before = controller.currentMesh;
    EXPECT_FALSE(controller.testDemolition(body, 0.0f, false, 1.0f));
    EXPECT_EQ(body->lifeEnd, FLT_MAX);
    EXPECT_EQ(controller.bodies.size(), 1u);
    EXPECT_EQ(controller.currentMesh, before);
    EXPECT_EQ(said, expectedSaid[f]);
  }
}

TEST(Demolition, CapturedMeshComesAtTheCurrentMeshScaleWithEveryChannelInStep) {
  FakeNode node;
  node.transformAt = [](float) { return glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)); };
  QV_BT_MeshController controller(&node);
  controller.inputMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
  // Only the face count of this channel matters here, so the geometry serves as normals. The
  // captured mesh lacks this channel and brings a channel 7 that the box lacks, so the demolition
  // has to fill gaps on both sides for the face counts to agree.
  controller.inputMesh.channels[QV_BT_Mesh::kNormalsChannel] = controller.inputMesh.geometry;
  controller.intSettings.set(Key::DemolishToCapture, 1);
  PrepareLikeTheDriver(controller);
  QV_BT_Mesh captured = TenCubes();
  captured.channels.erase(QV_BT_Mesh::kNormalsChannel);
  captured.channels[7] = captured.channels[1];
  controller.capturedMesh = captured;
  QV_BT_Body* body = controller.bodies.at(0);
  body->impulseTotal = 1000.0f;
  ASSERT_TRUE(controller.testDemolition(body, 0.0f, false, 1.0f));
  EXPECT_EQ(controller.bodies.size(), 11u);
  EXPECT_EQ(body->stateAfter, 1);
  EXPECT_EQ(controller.bodies.back()->stateBefore, 1);
  EXPECT_TRUE(controller.ownsPieceShapes(*controller.bodies.back()));
  const QV_BT_Mesh& mesh = controller.currentMesh;
  EXPECT_TRUE(mesh.isConsistent());
  for (const auto& [number, channel] : mesh.channels)
    EXPECT_EQ(channel.faceCount(), mesh.geometry.faceCount()) << "channel " << number;
  // Each captured cube has the size of the scaled box's cubes: 2.
  const auto* compound = dynamic_cast<const QV_BT_CompoundShape*>(controller.bodies.back()->compound());
  EXPECT_NEAR(compound->volume, 8.0f, 1e-3f);
}

TEST(Demolition, ActivatedSinglePieceBodyBecomesOneDynamicBodyOfTheSameDepth) {
  FakeNode node;
  QV_BT_MeshController controller(&node);
  controller.inputMesh = BoxMesh({0, 0, 0}, {1, 1, 1});
  controller.intSettings.set(Key::RigidType, 3);
  PrepareLikeTheDriver(controller);
  QV_BT_Body* body = controller.bodies.at(0);
  body->demolitionDepth = 1;
  body->setLinearVelocity(btVector3(0, 0, -4));
  // Calls demolish directly, past the gates of testDemolition, so no impulse is needed. The last
  // argument true lets a body of a single piece be replaced by one dynamic body; with false, as in
  // the last check, one piece has nothing to separate and the call is refused.
  ASSERT_TRUE(controller.demolish(kDemolishToPieces, body, 2.0f, false, 1.0f, INT_MAX, INT_MAX, true));
  ASSERT_EQ(controller.bodies.size(), 2u);
  const QV_BT_Body& product = *controller.bodies[1];
  EXPECT_EQ(product.demolitionDepth, 1);
  EXPECT_EQ(product.rigidType, QV_BT_RigidType::Dynamic);
  EXPECT_EQ(product.getLinearVelocity(), btVector3(0, 0, -4));  // an inactive body's own velocity
  EXPECT_FALSE(controller.demolish(kDemolishToPieces, controller.bodies[1], 2.0f, false, 1.0f, INT_MAX, INT_MAX,
                                   false));
}

#ifdef QV_WITH_CORE_FRACTURE
TEST(Demolition, OnePieceBoxDroppedOnTheGroundBreaksIntoClosedFragments) {
  WorldScene scene;
  SimObject& box = scene.add(BoxMesh({0, 0, 3}, {2, 2, 5}));
  QV_BT_MeshController& c = *box.controller;
  c.intSettings.set(Key::DemolishToFragments, 1);
  c.intSettings.set(Key::FragmentVariation, 0);
  c.intSettings.set(Key::FragmentCount, 6);
  c.floatSettings.set(Key::Solidity, 0.5f);
  c.fractureMesh = FractureMesh;
  float impactStep = -1.0f;
  for (float f = 0; f < 60 && impactStep < 0; ++f) {
    scene.run(f, f + 1);
    // The recorded frame is the one the breaking step started from, not the one it ended on; the
    // life ends and starts below are compared with it. It stays at -1 if 60 steps pass without a
    // break.
    if (c.bodies.size() > 1) impactStep = f;
  }
  ASSERT_GE(impactStep, 0.0f) << "the box never broke";
  QV_BT_Body* whole = c.bodies.at(0);
  EXPECT_EQ(whole->lifeEnd, impactStep);
  EXPECT_EQ(whole->stateAfter, 1);
  EXPECT_EQ(whole->fragmented, 1);
  const QV_BT_TrackKey atImpact = whole->track.sample(impactStep);
  double volume = 0.0;
  for (std::size_t i = 1; i < c.bodies.size(); ++i) {
    const QV_BT_Body& fragment = *c.bodies[i];
    EXPECT_EQ(fragment.parent, whole);
    EXPECT_EQ(fragment.lifeStart, impactStep);
    EXPECT_EQ(fragment.stateBefore, 1);
    EXPECT_TRUE(c.ownsPieceShapes(fragment));
    EXPECT_EQ(fragment.demolitionDepth, 1);
    const QV_BT_TrackKey first = fragment.track.sample(impactStep);
    EXPECT_EQ(first.linearVelocity, atImpact.linearVelocity);
    const std::vector<int> faces = fragment.getShapeFaceIds();
    EXPECT_TRUE(Closed(c.currentMesh, faces)) << "fragment " << i;
    volume += MeshVolume(c.currentMesh, faces);
  }
  // More than two bodies means the whole and at least two fragments. The fragments together must
  // fill the box of 2 x 2 x 2 = 8 to within one percent, so that nothing is lost or doubled at the
  // cuts.
  EXPECT_GT(c.bodies.size(), 2u);
  EXPECT_NEAR(volume, 8.0, 0.08);
  EXPECT_TRUE(c.currentMesh.isConsistent());
}

TEST(FractureMesh, AFractureThatCutsNothingEmptiesTheGeometry) {
  QV_BT_Mesh mesh = BoxMesh({0, 0, 0}, {1, 1, 1});
  const auto channels = mesh.channels;
  EXPECT_FALSE(FractureMesh(mesh, 1, 0.0f, 1, glm::vec3(0.0f)));
  EXPECT_TRUE(mesh.geometry.faces.empty());
  EXPECT_TRUE(mesh.geometry.verts.empty());
}

TEST(FractureMesh, AnEngineFailureGivesNoFragmentsKeepsTheRecordsAndSaysWhyOnce) {
  QV_BT_Mesh mesh = BoxMesh({0, 0, 0}, {1, 1, 1});
  const QV_BT_Mesh before = mesh;
  the_listener->edit_stream->Clear();
  EXPECT_FALSE(FractureMesh(mesh, -5, 0.0f, 1, glm::vec3(0.0f)));
  const std::wstring said = the_listener->edit_stream->Text();
  EXPECT_EQ(said.find(L"Demolition: a piece made no fragments: "), 0u) << host::wide_to_utf8(said);
  QV_BT_Mesh again = BoxMesh({0, 0, 0}, {1, 1, 1});
  EXPECT_FALSE(FractureMesh(again, -5, 0.0f, 1, glm::vec3(0.0f)));
  // The stream is not cleared between the two calls, so a second report would lengthen the text;
  // equality shows that the same failure is told once.
  EXPECT_EQ(the_listener->edit_stream->Text(), said);
  EXPECT_TRUE(mesh.geometry.faces.empty());
  EXPECT_EQ(mesh.faceInfo, before.faceInfo);
  EXPECT_EQ(mesh.channels, before.channels);
}
#endif

}  // namespace
}  // namespace rigid_test
