// Bake of a simulated Rigid modifier into keyed mesh nodes: each baked node
// shows its piece where the modifier shows it at every frame, and hides it
// as Explode Type says while the piece does not exist.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "controller_fixtures.h"
#include "falling_scene.h"
#include "host/crt.h"
#include "host/hold.h"
#include "host/keyctrl.h"
#include "modifier/rigid_bake.h"
#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"
#include "simulation/world_settings.h"
#include "support/host_fixtures.h"
#include "world/world.h"
#include "world_fixtures.h"

namespace {

using namespace Quarvex;

// Two cubes in one Rigid modifier are simulated, baked into separate nodes, and compared corner by
// corner in world space with what the modifier itself outputs. A test calls simulate() first, then
// breakFirstCube() if it needs a break, since that copies keys from the finished track, and last
// bake() with an Explode Type. Bodies 0 and 1 are the cubes and body 2 is the fragment, and baked
// nodes follow that order. The final test checks the parent walk on plain body data, without a
// scene.
constexpr int kFrames = 100;
constexpr int kBreakFrame = 40;

class Bake : public FallingScene {
 protected:
  void SetUp() override {
    FallingScene::SetUp();
    // The node is both turned and moved, so a bake that confused object space with world space
    // would not match the output.
    mod = AddRigidTwoCubes(RotateZMatrix(0.3f) * TransMatrix(Point3(2.0f, -1.0f, 6.0f)), node);
    ASSERT_NE(mod, nullptr);
    node->SetName(L"Box001");
    node->SetWireColor(RGB(10, 20, 30));
  }

  // The world steps frame by frame as the world object's timer drives it.
  void simulate() {
    EvalMesh(node, 0);
    for (int f = 0; f < kFrames; ++f) {
      // Settings are read at the step's start time and must be in the controller before the step
      // runs.
      mod->SyncControllerSettings(f * GetTicksPerFrame());
      world.simulate(false, {mod->controller.get()}, static_cast<float>(f), static_cast<float>(f + 1), 1.0f, false);
      // The changed flags are cleared after each step, so the next one does not take the same
      // settings as new again.
      world.intSettings.setAllChanged(false);
      world.floatSettings.setAllChanged(false);
    }
  }

  // The first cube breaks at 40 into one fragment that moves on as it did.
  void breakFirstCube() {
    QV_BT_MeshController& c = *mod->controller;
    QV_BT_Body* cube = c.bodies.at(0);
    QV_BT_Body* fragment = rigid_test::DemolishIntoFragment(c, cube, static_cast<float>(kBreakFrame));
    // The fragment gets the cube's own keys from 40 on, so it carries on along the cube's path.
    // Earlier keys stay out, because the fragment does not exist then.
    for (const auto& [t, key] : cube->track)
      if (t >= kBreakFrame) fragment->track.setKey(t, key);
  }

  // Modes are 0 for Hide By Visibility, 1 for Hide By Scale and 2 for Do Not Hide.
  INodeTab bake(int mode) {
    mod->pblock->SetValue(kRigidExplodeType, 0, mode);
    INodeTab nodes;
    EXPECT_FALSE(mod->BakeLiveBodies(nodes));
    return nodes;
  }

  static float Visibility(INode* n, int frame) { return n->GetVisibility(frame * GetTicksPerFrame()); }

  // Every corner of the baked node against the same corner of the modifier's
  // output, in world space; the baked faces are the piece's faces in order.
  void expectShowsPiece(INode* baked, const std::vector<int>& faceIds, int frame) {
    const TimeValue t = frame * GetTicksPerFrame();
    const Mesh output = EvalMesh(node, frame);
    const Matrix3 outputTM = node->GetObjectTM(t);
    const Mesh& piece = dynamic_cast<TriObject*>(baked->GetObjectRef())->GetMesh();
    const Matrix3 bakedTM = baked->GetObjectTM(t);
    // A fatal check leaves this helper only. The calling test goes on to its next frame.
    ASSERT_EQ(piece.getNumFaces(), static_cast<int>(faceIds.size()));
    for (int k = 0; k < piece.getNumFaces(); ++k)
      for (int c = 0; c < 3; ++c) {
        const Point3 a = piece.getVert(piece.faces[k].v[c]) * bakedTM;
        // Face k of the piece is face faceIds[k] of the whole output, so the two meshes are
        // matched by this list and not by vertex numbers.
        const Point3 b = output.getVert(output.faces[faceIds[k]].v[c]) * outputTM;
        ASSERT_LT(Length(a - b), 1e-4f * kWallSize) << "frame " << frame << " face " << k;
      }
  }

  static int KeyCountIn(Control* c, int fromFrame, int toFrame) {
    int n = 0;
    for (int i = 0; i < c->NumKeys(); ++i) {
      const TimeValue t = c->GetKeyTime(i);
      // The range includes its first frame and excludes its last: 1 to 40 counts neither a key at
      // 0 nor one at 40.
      n += t >= fromFrame * GetTicksPerFrame() && t < toFrame * GetTicksPerFrame();
    }
    return n;
  }

  static constexpr float kWallSize = 5.0f;
  INode* node = nullptr;
  QV_RIGID_MOD* mod = nullptr;
};

TEST_F(Bake, NeverSimulatedGivesOneUnkeyedCopyOfTheInputPlacedLikeTheSource) {
  EvalMesh(node, 0);
  INodeTab nodes;
  mod->BakeLiveBodies(nodes);
  ASSERT_EQ(nodes.Count(), 1);
  const Mesh& copy = dynamic_cast<TriObject*>(nodes[0]->GetObjectRef())->GetMesh();
  // Without a simulation both cubes stay together in one node: two cubes of 12 triangles each.
  EXPECT_EQ(copy.getNumFaces(), 24);
  EXPECT_EQ(nodes[0]->GetTMController()->NumKeys(), 0);
  EXPECT_TRUE(nodes[0]->GetObjectTM(0).Equals(node->GetObjectTM(0), 1e-5f));
  EXPECT_STREQ(nodes[0]->GetName(), L"Box001_b_0");
  EXPECT_EQ(nodes[0]->GetWireColor(), node->GetWireColor());
}

TEST_F(Bake, UnbrokenPiecesAreKeyedAtEveryFrameOfTheRangeAndFollowTheOutput) {
  simulate();
  const INodeTab nodes = bake(0);
  ASSERT_EQ(nodes.Count(), 2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(std::wstring(nodes[j]->GetName()), L"Box001_b_" + std::to_wstring(j));
    Control* tm = nodes[j]->GetTMController();
    // One key per frame from 0 to 99. The last step ends at frame 100, but that frame lies outside
    // the keyed range.
    EXPECT_EQ(tm->NumKeys(), kFrames);
    EXPECT_TRUE(tm->IsKeyAtTime(0, 0));
    EXPECT_TRUE(tm->IsKeyAtTime((kFrames - 1) * GetTicksPerFrame(), 0));
    EXPECT_FALSE(tm->IsKeyAtTime(kFrames * GetTicksPerFrame(), 0));
    // A piece that exists throughout is never hidden, so it gets no visibility controller.
    EXPECT_EQ(nodes[j]->GetVisController(), nullptr);
    for (int f = 0; f < kFrames; ++f) expectShowsPiece(nodes[j], mod->controller->bodies[j]->getShapeFaceIds(), f);
  }
}

TEST_F(Bake, ABodyBrokenAtFortyHidesAsExplodeTypeSays) {
  simulate();
  breakFirstCube();
  const std::vector<int> cubeFaces = mod->controller->bodies[0]->getShapeFaceIds();
  const std::vector<int> fragmentFaces = mod->controller->bodies[2]->getShapeFaceIds();
  const int tpf = GetTicksPerFrame();

  // Hide By Visibility: the cube until just before 40, its fragment from 40.
  INodeTab nodes = bake(0);
  ASSERT_EQ(nodes.Count(), 3);
  INode* cube = nodes[0];
  INode* fragment = nodes[2];
  for (int f = 0; f < kFrames; ++f) {
    const bool before = f < kBreakFrame;
    ASSERT_FLOAT_EQ(Visibility(cube, f), before ? 1.0f : 0.0f) << f;
    ASSERT_FLOAT_EQ(Visibility(fragment, f), before ? 0.0f : 1.0f) << f;
    expectShowsPiece(before ? cube : fragment, before ? cubeFaces : fragmentFaces, f);
  }
  // One tick before the break the cube is still fully visible. Visibility has to switch in a step,
  // as a ramp between keys would show here as a value below 1.
  EXPECT_FLOAT_EQ(cube->GetVisibility(kBreakFrame * tpf - 1), 1.0f);
  EXPECT_FLOAT_EQ(fragment->GetVisibility(kBreakFrame * tpf - 1), 0.0f);
  // Counting starts at 41, so a closing key at 40 itself is allowed.
  EXPECT_EQ(KeyCountIn(cube->GetTMController(), kBreakFrame + 1, kFrames + 1), 0);
  // The fragment's first key is its rest pose at 40; frame 0 holds the same.
  EXPECT_EQ(KeyCountIn(fragment->GetTMController(), 1, kBreakFrame), 0);
  EXPECT_TRUE(fragment->GetNodeTM(0).Equals(fragment->GetNodeTM(kBreakFrame * tpf), 1e-5f));

  // Hide By Scale: zero scale on the fragment at 0 and just before 40, on the cube at 40.
  nodes = bake(1);
  cube = nodes[0];
  fragment = nodes[2];
  // The length of the matrix's first row is the scale along X: 1 for a piece that is shown, 0 for
  // one that is hidden.
  auto scaleAt = [](INode* n, TimeValue t) { return Length(n->GetNodeTM(t).GetRow(0)); };
  EXPECT_FLOAT_EQ(scaleAt(fragment, 0), 0.0f);
  // Zero at frame 0 alone would let the fragment grow slowly until 40. Holding zero up to the tick
  // before confines the change to a single tick.
  EXPECT_FLOAT_EQ(scaleAt(fragment, kBreakFrame * tpf - 1), 0.0f);
  EXPECT_NEAR(scaleAt(fragment, kBreakFrame * tpf), 1.0f, 1e-5f);
  EXPECT_NEAR(scaleAt(cube, kBreakFrame * tpf - 1), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(scaleAt(cube, kBreakFrame * tpf), 0.0f);
  EXPECT_EQ(cube->GetVisController(), nullptr);
  for (int f = 0; f < kFrames; ++f) expectShowsPiece(f < kBreakFrame ? cube : fragment,
                                                     f < kBreakFrame ? cubeFaces : fragmentFaces, f);

  // Do Not Hide: the cube that broke is not baked.
  nodes = bake(2);
  // Three bodies less the broken cube leave two nodes, and the order closes up: node 0 is now body
  // 1, the second cube.
  ASSERT_EQ(nodes.Count(), 2);
  const Mesh& first = dynamic_cast<TriObject*>(nodes[0]->GetObjectRef())->GetMesh();
  EXPECT_EQ(first.getNumFaces(), static_cast<int>(mod->controller->bodies[1]->getShapeFaceIds().size()));
}

TEST_F(Bake, RandomColoursRepeatForTheSameNumberOfNodes) {
  simulate();
  mod->pblock->SetValue(kRigidExplodeRandColors, 0, 1);
  const INodeTab a = bake(0);
  const INodeTab b = bake(0);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a[0]->GetWireColor(), b[0]->GetWireColor());
  EXPECT_EQ(a[1]->GetWireColor(), b[1]->GetWireColor());
  EXPECT_NE(a[0]->GetWireColor(), a[1]->GetWireColor());
  // The generator is seeded with the number of nodes, here 2, which is why two bakes of equal size
  // agree. The initialisers below run left to right, so the draws come as green, blue, red, each
  // from 0 to 254.
  host::crt_srand(2);
  const int g = host::crt_rand() % 255, bl = host::crt_rand() % 255, r = host::crt_rand() % 255;
  EXPECT_EQ(a[0]->GetWireColor(), RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(bl)));
}

TEST_F(Bake, WithDeleteTheNewNodesAreSelectedAndTheSourceGoesInOneUndoEntry) {
  simulate();
  mod->pblock->SetValue(kRigidExplodeDel, 0, 1);
  EXPECT_EQ(mod->BakeToObjects(), 2);
  EXPECT_TRUE(node->IsDeleted());
  Interface* ip = GetCOREInterface();
  EXPECT_EQ(ip->GetSelNodeCount(), 2);
  EXPECT_STREQ(ip->GetSelNode(0)->GetName(), L"Box001_b_0");
  // One undo must bring the source back, while the baked nodes stay in the scene.
  ASSERT_TRUE(host::Undo());
  EXPECT_FALSE(node->IsDeleted());
  EXPECT_NE(ip->GetINodeByName(L"Box001_b_1"), nullptr);  // made outside the undo entry
}

TEST(BakeParentWalk, StopsAtALinkOutsideTheListOrABodyPassedAlready) {
  std::vector<QV_BT_Body_Data> bodies(3);
  for (QV_BT_Body_Data& b : bodies) {
    // All three bodies appear at 10 and are absent before it, so at 5 the walk has to climb to a
    // parent and at 12 it stays on the body itself.
    b.lifeStart = 10.0f;
    b.stateBefore = 1;  // gone before 10
  }
  std::vector<const QV_BT_Body_Data*> list;
  // The list points into the vector, so bodies must not grow or be reallocated after this.
  for (const QV_BT_Body_Data& b : bodies) list.push_back(&b);
  struct Case {
    std::vector<int> parents;
    int body;
    float n;
    int placing;
  };
  // At 5, parents {-1, 0, 1} lead from 2 over 1 to 0, which has no parent. With {2, 0, 1} the walk
  // reaches 0 and stops, because its parent 2 was passed already. With {1, 0, 7} the parent 7 is
  // outside the list, so body 2 places itself. A body that is its own parent also stops at once.
  for (const Case& c : {Case{{-1, 0, 1}, 2, 5.0f, 0}, Case{{-1, 0, 1}, 2, 12.0f, 2}, Case{{2, 0, 1}, 2, 5.0f, 0},
                        Case{{1, 0, 7}, 2, 5.0f, 2}, Case{{0, 0, 0}, 0, 5.0f, 0}, Case{{-1, 9, -1}, 1, 5.0f, 1}})
    EXPECT_EQ(PlacingBody(list, c.parents, c.body, c.n), c.placing) << c.body << " at " << c.n;
}

}  // namespace
