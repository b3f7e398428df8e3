// The Rigid modifier on a stand-in scene: its modify pass, the Override
// values, the animation range, finding and adding the modifier, and the
// node queries of the simulation.
#include <algorithm>

#include <glm/gtc/matrix_access.hpp>

#include "common/object_node.h"
#include "host/interface.h"
#include "host/macrorec.h"
#include "host/polyobj.h"
#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"
#include "support/host_fixtures.h"

namespace {

// Tests the modifier itself, without its rollouts: the modify pass, the parameters it writes, and
// the functions by which the simulation finds nodes, transforms, worlds and connectivity objects.
// Most tests place a modifier on a box, change parameters or node transforms, and evaluate the
// node to run a pass. That pass hands the input mesh and the playback range to the mesh
// controller, which the later tests inspect directly. Modifiers that sit on no node are deleted by
// the test that made them.
class RigidModifier : public RigidScene {};

TEST_F(RigidModifier, FreshModifierShowsItsInputForOneFrameOnly) {
  const Mesh box = qvtest::MakeHostBox(Point3(-1, -2, -3), Point3(1, 2, 3));
  INode* node = AddRigidBox();
  const Mesh out = EvalMesh(node, 0);
  EXPECT_EQ(out.verts, box.verts);
  EXPECT_EQ(out.faces, box.faces);
  const ObjectState& os = node->EvalWorldState(0);
  // The result is valid at time 0 alone, so the host has to run the modifier again for any other
  // time. A wider interval would freeze the first frame's mesh.
  EXPECT_EQ(os.obj->ChannelValidity(0, GEOM_CHAN_NUM), Interval(0, 0));
  EXPECT_EQ(os.obj->ChannelValidity(0, TOPO_CHAN_NUM), Interval(0, 0));
}

TEST_F(RigidModifier, PolygonMeshesAreTriangulatedPatchesLeftAsTheyWere) {
  auto* poly = new PolyObject;
  poly->mesh = qvtest::MakeHostUnitCube();
  INode* polyNode = GetCOREInterface()->CreateObjectNode(poly);
  ASSERT_TRUE(AddRigidModifier(polyNode));
  const ObjectState& os = polyNode->EvalWorldState(0);
  auto* out = dynamic_cast<PolyObject*>(os.obj);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->mesh.faces, poly->mesh.faces);
  EXPECT_EQ(out->mesh.verts, poly->mesh.verts);

  auto* patch = new PatchObject;
  patch->mesh = qvtest::MakeHostUnitCube();
  // A smoothing group is set on one face, so that a pass which rebuilt the faces would show up in
  // the comparison.
  patch->mesh.faces[0].setSmGroup(0x40);
  INode* patchNode = GetCOREInterface()->CreateObjectNode(patch);
  ASSERT_TRUE(AddRigidModifier(patchNode));
  auto* patchOut = dynamic_cast<PatchObject*>(patchNode->EvalWorldState(0).obj);
  ASSERT_NE(patchOut, nullptr);
  EXPECT_EQ(patchOut->mesh.faces, patch->mesh.faces);
}

// Override switches the advanced parameters between two sets of values. While it is off, the pass
// writes the world's values into the block; when it goes off after an edit, the edited values are
// kept aside and return with the next switch on. Each step evaluates at a new time, which makes
// the modify pass run again.
TEST_F(RigidModifier, OverrideOnEditOffOnBringsTheEditedValuesBack) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  IParamBlock2* pb = mod->pblock;
  mod->worldValues = {0.5f, 2.0f, true, 0.1f, 0.3f, 700, 1.5f, 1.25f, true};
  EvalMesh(node, 0);
  // Override off: the rollout shows the world's values.
  EXPECT_EQ(pb->GetFloat(kRigidMargin), 0.5f);
  EXPECT_EQ(pb->GetInt(kRigidDeactivationTime), 700);
  EXPECT_EQ(pb->GetInt(kRigidHideCorrupted), 1);
  // The first pass with Override on keeps what the rollout shows.
  pb->SetValue(kRigidOverride, 0, 1);
  EvalMesh(node, 1);
  // Nothing has been edited yet, so switching Override on must not make the displayed value jump.
  EXPECT_EQ(pb->GetFloat(kRigidMargin), 0.5f);
  pb->SetValue(kRigidMargin, 0, 3.0f);
  pb->SetValue(kRigidSleepingAngular, 0, 4.0f);
  EvalMesh(node, 2);
  EXPECT_EQ(pb->GetFloat(kRigidMargin), 3.0f);
  pb->SetValue(kRigidOverride, 0, 0);
  EvalMesh(node, 3);
  // The world's margin is back in the block, although 3.0 was typed while Override was on.
  EXPECT_EQ(pb->GetFloat(kRigidMargin), 0.5f);
  EXPECT_EQ(pb->GetFloat(kRigidSleepingAngular), 1.25f);
  pb->SetValue(kRigidOverride, 0, 1);
  EvalMesh(node, 4);
  // Both edits return, which shows that the pass with Override off did not overwrite the kept
  // values.
  EXPECT_EQ(pb->GetFloat(kRigidMargin), 3.0f);
  EXPECT_EQ(pb->GetFloat(kRigidSleepingAngular), 4.0f);
}

// The pass writes the world's values into the block itself. With animation on and the time at
// frame 20, an ordinary write would leave keys the user never asked for.
TEST_F(RigidModifier, EvaluatingUnderAutoKeyMakesNoKeys) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  mod->worldValues = {0.5f, 2.0f, false, 0.1f, 0.3f, 700, 1.5f, 1.25f, true};
  GetCOREInterface()->SetTime(20 * GetTicksPerFrame());
  AnimateOn();
  EvalMesh(node, 20);
  AnimateOff();
  for (ParamID id : {kRigidMargin, kRigidStartImpulse, kRigidDampingLinear, kRigidDeactivationTime}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(mod->pblock->Entries(mod->pblock->IDtoIndex(id))[0].keys.empty());
  }
  // The value was written all the same, and since it has no key it also reads as 0.5 at time 0.
  EXPECT_EQ(mod->pblock->GetFloat(kRigidMargin, 0), 0.5f);
}

// The last recorded frame plays at start + recorded - 1, and the end is never below start + 1.
// Without fit, a later end is kept. So 150 frames from 20 give 20 + 149 = 169, while 50 frames
// from 0 reach 49 and leave an end of 100 alone unless fit is set.
TEST_F(RigidModifier, FittedAnimationEnd) {
  struct Case {
    int recorded, start, end;
    bool fit;
    int expected;
  };
  const Case cases[] = {{0, 10, 100, false, 100}, {0, 10, 5, false, 11}, {0, 10, 100, true, 11},
                        {1, 0, 0, true, 1},       {50, 0, 100, false, 100}, {150, 0, 100, false, 149},
                        {150, 20, 100, true, 169}, {30, 20, 100, true, 49}};
  for (const Case& c : cases)
    EXPECT_EQ(FittedAnimationEnd(c.recorded, c.start, c.end, c.fit), c.expected)
        << c.recorded << " " << c.start << " " << c.end << " " << c.fit;
}

TEST_F(RigidModifier, RefreshTogglesForceUpdateWithTheRecorderOff) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  EvalMesh(node, 0);
  const int evaluations = host::GetDerivedObject(node)->EvaluationCount();
  host::ClearMacroRecorderSwitches();
  mod->RefreshModifier();
  // The parameter is toggled and put back, so a refresh leaves no lasting change in the block.
  EXPECT_EQ(mod->pblock->GetInt(kRigidForceUpdate), 0);
  EXPECT_EQ(host::MacroRecorderSwitches(), (std::vector<bool>{false, true}));
  // Evaluated at the same time as before, where the earlier result would still be valid; the
  // higher count therefore comes from the refresh.
  EvalMesh(node, 0);
  EXPECT_GT(host::GetDerivedObject(node)->EvaluationCount(), evaluations);
}

TEST_F(RigidModifier, AddRigidModifierWrapsAddsOnceAndRefusesSimulationObjects) {
  EXPECT_FALSE(AddRigidModifier(nullptr));
  INode* bare = AddMeshNode(qvtest::MakeHostUnitCube());
  Object* base = bare->GetObjectRef();
  ASSERT_TRUE(AddRigidModifier(bare));
  IDerivedObject* derived = host::GetDerivedObject(bare);
  ASSERT_NE(derived, nullptr);
  // The node now refers to a derived object, and the original object stays underneath it as the
  // base.
  EXPECT_EQ(derived->GetObjRef(), base);
  ASSERT_EQ(derived->NumModifiers(), 1);
  QV_RIGID_MOD* mod = FindRigidModifier(bare->GetObjectRef());
  ASSERT_NE(mod, nullptr);
  EXPECT_TRUE(derived->GetModContext(0)->tm->IsIdentity());
  // A second call reports success, since the modifier is there, but adds nothing.
  EXPECT_TRUE(AddRigidModifier(bare));
  EXPECT_EQ(derived->NumModifiers(), 1);
  EXPECT_EQ(FindObjectNode(mod), bare);

  INode* world = GetCOREInterface()->CreateObjectNode(new QV_BULLET_OBJ);
  INode* conn = GetCOREInterface()->CreateObjectNode(new QV_CONNECTIVITY_OBJ);
  EXPECT_FALSE(AddRigidModifier(world));
  EXPECT_FALSE(AddRigidModifier(conn));
  // The refusal comes before any wrapping: the world's node does not even get an empty derived
  // object.
  EXPECT_EQ(host::GetDerivedObject(world), nullptr);
  EXPECT_EQ(FindRigidModifier(world->GetObjectRef()), nullptr);
  EXPECT_EQ(FindRigidModifier(nullptr), nullptr);
}

// glm matrices are indexed by column first, so m[3] is the translation; the w component is
// dropped.
glm::vec3 Column(const glm::mat4& m, int c) { return glm::vec3(m[c]); }

TEST_F(RigidModifier, NodeTransformCountsFromAnimationStartAndIsScaled) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  const int tpf = GetTicksPerFrame();
  AnimateOn();
  node->SetNodeTM(0, Matrix3());
  node->SetNodeTM(30 * tpf, TransMatrix(Point3(30, 0, 0)));
  AnimateOff();
  mod->pblock->SetValue(kRigidAnimationStart, 0, 10);
  const glm::mat4 at5 = mod->getNodeTransform(5.0f, 1.0f);
  // The simulation's frame 5 is scene frame 15, as playback starts at 10. The expected position is
  // read from the node, so the test does not depend on how the keys are interpolated.
  const Point3 expected = node->GetObjectTM(15 * tpf).GetTrans();
  EXPECT_FLOAT_EQ(at5[3][0], expected.x);
  EXPECT_EQ(at5[3][3], 1.0f);

  // With the start back at 0, simulation frame 0 and scene frame 0 are the same.
  mod->pblock->SetValue(kRigidAnimationStart, 0, 0);
  node->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
  const glm::mat4 scaled = mod->getNodeTransform(0.0f, 2.0f);
  EXPECT_EQ(Column(scaled, 0), glm::vec3(2, 0, 0));
  EXPECT_EQ(Column(scaled, 1), glm::vec3(0, 2, 0));
  EXPECT_EQ(Column(scaled, 2), glm::vec3(0, 0, 2));
  // The scale applies to the position as well as to the axes: (1, 2, 3) becomes (2, 4, 6), while
  // the bottom row stays (0, 0, 0, 1).
  EXPECT_EQ(Column(scaled, 3), glm::vec3(2, 4, 6));
  EXPECT_EQ(glm::row(scaled, 3), glm::vec4(0, 0, 0, 1));

  QV_RIGID_MOD* loose = NewRigidMod();
  // Without a node the answer is a plain identity, and the scale of 2 is not applied to it.
  EXPECT_EQ(loose->getNodeTransform(3.0f, 2.0f), glm::mat4(1.0f));
  loose->DeleteThis();
}

TEST_F(RigidModifier, SmallMoveIsReportedAsMoved) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  const glm::mat4 stored = mod->getNodeTransform(0.0f, 1.0f);
  EXPECT_FALSE(mod->hasNodeMovedSince(stored, 1.0f));
  // A thousandth of a unit must count as movement, so the comparison can't use a tolerance that
  // wide.
  node->SetNodeTM(0, TransMatrix(Point3(0.001f, 0.0f, 0.0f)));
  EXPECT_TRUE(mod->hasNodeMovedSince(stored, 1.0f));
}

TEST_F(RigidModifier, BoundsOfARotatedGizmoAtTheAskedFrame) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  node->SetNodeTM(0, TransMatrix(Point3(100, 0, 0)));
  // The gizmo turned 45 degrees about z, then moved up by 5 at frame 10.
  Matrix3 turned = RotateZMatrix(0.78539816f);
  SetXFormPacket set(turned);
  mod->gizmoControl->SetValue(0, &set);
  glm::vec4 lo, hi;
  mod->getNodeBounds(0.0f, 1.0f, lo, hi);
  // A square of half side 10 turned by 45 degrees reaches out to its corners, 10 * 1.41421 =
  // 14.142. Around x = 100 that gives bounds of 85.858 and 114.142, while z keeps its 10.
  const float r = 10.0f * 1.41421356f;
  EXPECT_NEAR(lo.x, 100 - r, 1e-3);
  EXPECT_NEAR(hi.x, 100 + r, 1e-3);
  EXPECT_NEAR(lo.y, -r, 1e-3);
  EXPECT_NEAR(hi.z, 10, 1e-4);
  EXPECT_EQ(lo.w, 0.0f);
  AnimateOn();
  Matrix3 partm, axis;
  Point3 up(0, 0, 5);
  mod->Move(10 * GetTicksPerFrame(), partm, axis, up);
  AnimateOff();
  mod->getNodeBounds(10.0f, 1.0f, lo, hi);
  // The move at frame 10 lifts the top from 10 to 15, so the bounds must be taken at the frame
  // asked for.
  EXPECT_NEAR(hi.z, 15, 1e-4);
  mod->getNodeBounds(10.0f, 2.0f, lo, hi);
  EXPECT_NEAR(hi.z, 30, 1e-4);
  // The scale multiplies the finished world bounds, the node's offset included: 2 * 114.142 =
  // 228.284.
  EXPECT_NEAR(hi.x, 2 * (100 + r), 1e-3);
}

TEST_F(RigidModifier, FindConnectivitySkipsObjectsWithoutANode) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  EXPECT_EQ(mod->findConnectivity(), nullptr);
  // Several node-less objects, whichever way they order against the listed one.
  std::vector<QV_CONNECTIVITY_OBJ*> loose;
  for (int i = 0; i < 4; ++i) loose.push_back(new QV_CONNECTIVITY_OBJ);
  auto* listing = new QV_CONNECTIVITY_OBJ;
  GetCOREInterface()->CreateObjectNode(listing);
  for (int i = 0; i < 4; ++i) loose.push_back(new QV_CONNECTIVITY_OBJ);
  for (QV_CONNECTIVITY_OBJ* c : loose) c->pblock->Append(kConnNodesList, 1, &node);
  INode* none = nullptr;
  // A list may hold an empty entry, and the search has to pass over it without taking it for a
  // match.
  listing->pblock->Append(kConnNodesList, 1, &none);
  EXPECT_EQ(mod->findConnectivity(), nullptr);
  listing->pblock->Append(kConnNodesList, 1, &node);
  EXPECT_EQ(mod->findConnectivity(), listing);
  // These objects never got a node, so the scene does not delete them.
  for (QV_CONNECTIVITY_OBJ* c : loose) c->DeleteThis();
}

// Two objects list the node: the one whose node comes first in the scene
// answers, whichever of the two was made first (and sits lower in memory).
TEST_F(RigidModifier, FindConnectivityTakesTheFirstListingObjectInSceneOrder) {
  // Objects from the first round stay in the scene for the second, but they list the earlier node
  // and so can't answer for the new one.
  for (const bool laterFirst : {false, true}) {
    QV_RIGID_MOD* mod = nullptr;
    INode* node = AddRigidBox(&mod);
    auto* made = new QV_CONNECTIVITY_OBJ;
    auto* later = new QV_CONNECTIVITY_OBJ;
    for (QV_CONNECTIVITY_OBJ* c : {made, later}) c->pblock->Append(kConnNodesList, 1, &node);
    QV_CONNECTIVITY_OBJ* first = laterFirst ? later : made;
    QV_CONNECTIVITY_OBJ* second = laterFirst ? made : later;
    // The nodes are created in the wanted order, which sets the scene order apart from the order
    // in which the objects were made.
    GetCOREInterface()->CreateObjectNode(first);
    GetCOREInterface()->CreateObjectNode(second);
    EXPECT_EQ(mod->findConnectivity(), first) << "later first: " << laterFirst;
  }
}

TEST_F(RigidModifier, WorldsComeInSceneOrderWhicheverWasMadeFirst) {
  auto* made = new QV_BULLET_OBJ;
  auto* later = new QV_BULLET_OBJ;
  // The object made second gets its node first, so sorting by address or by creation would be
  // likely to give the wrong order.
  GetCOREInterface()->CreateObjectNode(later);
  GetCOREInterface()->CreateObjectNode(made);
  std::vector<QV_BULLET_OBJ*> worlds;
  CollectWorldObjects(worlds);
  EXPECT_EQ(worlds, (std::vector<QV_BULLET_OBJ*>{later, made}));
}

TEST_F(RigidModifier, CollectWorldObjectsFindsEachOnce) {
  std::vector<QV_BULLET_OBJ*> worlds;
  CollectWorldObjects(worlds);
  EXPECT_TRUE(worlds.empty());
  auto* a = new QV_BULLET_OBJ;
  auto* b = new QV_BULLET_OBJ;
  INode* na = GetCOREInterface()->CreateObjectNode(a);
  INode* nb = GetCOREInterface()->CreateObjectNode(b);
  INode* child = GetCOREInterface()->CreateObjectNode(new QV_BULLET_OBJ);
  // One world hangs below another node, so the search has to go down into children and not stop at
  // the top level. The mesh child beside it must not be collected.
  na->AttachChild(child);
  na->AttachChild(AddMeshNode(qvtest::MakeHostUnitCube()));
  (void)nb;
  CollectWorldObjects(worlds);
  EXPECT_EQ(worlds.size(), 3u);
  EXPECT_EQ(std::count(worlds.begin(), worlds.end(), a), 1);
  EXPECT_EQ(std::count(worlds.begin(), worlds.end(), b), 1);
  // The vector is already filled from the call above, and collecting again must not list the
  // worlds twice.
  CollectWorldObjects(worlds);
  EXPECT_EQ(worlds.size(), 3u);
}

TEST_F(RigidModifier, CloneCopiesBlockAndGizmo) {
  QV_RIGID_MOD* mod = NewRigidMod();
  mod->pblock->SetValue(kRigidDensity, 0, 9.0f);
  RemapDir remap;
  auto* copy = dynamic_cast<QV_RIGID_MOD*>(mod->Clone(remap));
  ASSERT_NE(copy, nullptr);
  // The copy needs its own block and controller; with shared ones, an edit of the copy would also
  // change the source.
  EXPECT_NE(copy->pblock, mod->pblock);
  EXPECT_NE(copy->gizmoControl, mod->gizmoControl);
  EXPECT_EQ(copy->pblock->GetFloat(kRigidDensity), 9.0f);
  copy->DeleteThis();
  mod->DeleteThis();
}

}  // namespace

namespace {

class RigidController : public RigidScene {};

TEST_F(RigidController, ModifyPassWritesThePlaybackRangeQuietlyAndHandsTheInputOver) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  mod->pblock->SetValue(kRigidAnimationStart, 0, 12);
  mod->pblock->SetValue(kRigidAnimationEnd, 0, 90);
  EvalMesh(node, 5);
  Quarvex::QV_BT_MeshController& c = *mod->controller;
  // The controller asks its questions about the node through this pointer, so it must lead to the
  // modifier that owns it.
  EXPECT_EQ(c.api, mod);
  ASSERT_TRUE(c.intSettings.count(49));
  EXPECT_EQ(c.intSettings.at(49).value, 12);
  EXPECT_EQ(c.intSettings.at(50).value, 90);
  // The range reaches the settings without its changed flags, so moving the playback range does
  // not look like a change of the simulation's settings.
  EXPECT_FALSE(c.intSettings.at(49).changed);
  EXPECT_FALSE(c.intSettings.at(50).changed);
  const Mesh box = qvtest::MakeHostBox(Point3(-1, -2, -3), Point3(1, 2, 3));
  EXPECT_EQ(c.inputMesh.geometry.vertexCount(), box.getNumVerts());
  EXPECT_EQ(c.inputMesh.geometry.faceCount(), box.getNumFaces());
  // Nothing has been simulated yet, so the output is simply the input.
  EXPECT_EQ(c.outputMesh, c.inputMesh);

  // The copy into the settings keys goes through the member too.
  mod->pblock->SetValue(kRigidSizeLimit, 0, 10.0f);
  mod->SyncControllerSettings(0);
  // The value is multiplied by 2.54 on its way into the settings: 10 becomes 25.4.
  EXPECT_FLOAT_EQ(c.floatSettings.at(23).value, 25.4f);
  EXPECT_FALSE(c.intSettings.at(49).changed);
}

TEST_F(RigidController, NotificationsAskTheControllerToKeepItsOutputOnce) {
  QV_RIGID_MOD* mod = nullptr;
  AddRigidBox(&mod);
  // Lowered first, so that the 1 below must come from the parameter's notification.
  mod->controller->skipNextBuild = 0;
  mod->pblock->SetValue(kRigidAnimationStart, 0, 3);
  EXPECT_EQ(mod->controller->skipNextBuild, 1);
}

TEST_F(RigidController, ExtendAnimationEndNeverShortensAndGivesStartPlusOneWithNothingRecorded) {
  QV_RIGID_MOD* mod = NewRigidMod();
  mod->pblock->SetValue(kRigidAnimationStart, 0, 10);
  mod->ExtendAnimationEnd(false);
  // Start + 1 would be 11, which is less than the present end of 100, so the end stays.
  EXPECT_EQ(mod->pblock->GetInt(kRigidAnimationEnd), 100);
  mod->ExtendAnimationEnd(true);
  EXPECT_EQ(mod->pblock->GetInt(kRigidAnimationEnd), 11);
  for (int f = 0; f < 40; ++f) mod->controller->meshSizeTrack[static_cast<float>(f)] = {};
  mod->ExtendAnimationEnd(false);
  // Forty frames from 10 end at 10 + 39 = 49, which is past 11, so the end grows even without
  // fitting.
  EXPECT_EQ(mod->pblock->GetInt(kRigidAnimationEnd), 49);
  mod->pblock->SetValue(kRigidAnimationEnd, 0, 200);
  mod->ExtendAnimationEnd(false);
  EXPECT_EQ(mod->pblock->GetInt(kRigidAnimationEnd), 200);
  mod->DeleteThis();
}

TEST_F(RigidController, MovedAgainstTheControllersStoredTransform) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  // Stores the present transform as the reference hasNodeMoved compares with, using the same scale
  // as the calls below.
  mod->controller->nodeTransform = mod->getNodeTransform(0.0f, 1.0f);
  EXPECT_FALSE(mod->hasNodeMoved(1.0f));
  node->SetNodeTM(0, TransMatrix(Point3(0.0f, 0.001f, 0.0f)));
  EXPECT_TRUE(mod->hasNodeMoved(1.0f));
  // The same query is made through the interface type, which is how the controller sees the
  // modifier.
  Quarvex::QV_BT_MeshController_API_Interface* api = mod;
  EXPECT_EQ(api->findConnectivity(), nullptr);
}

TEST_F(RigidController, ACloneStartsWithoutResults) {
  QV_RIGID_MOD* mod = nullptr;
  INode* node = AddRigidBox(&mod);
  EvalMesh(node, 0);
  // Gives the source a recorded frame and an altered output, so that copying them by mistake would
  // be noticed.
  mod->controller->meshSizeTrack[0.0f] = {};
  mod->controller->outputMesh.geometry.verts.push_back(1.0f);
  RemapDir remap;
  auto* copy = dynamic_cast<QV_RIGID_MOD*>(mod->Clone(remap));
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->controller, nullptr);
  EXPECT_NE(copy->controller.get(), mod->controller.get());
  // A copied pointer would leave the clone's controller asking about the source's node.
  EXPECT_EQ(copy->controller->api, copy);
  EXPECT_TRUE(copy->controller->meshSizeTrack.empty());
  EXPECT_TRUE(copy->controller->outputMesh.geometry.verts.empty());
  EXPECT_TRUE(copy->controller->inputMesh.geometry.verts.empty());
  copy->DeleteThis();
}

}  // namespace

namespace {

// Calls ApplyMaterialPreset directly, without the material list in the rollout.
class RigidPresets : public RigidScene {};

TEST_F(RigidPresets, PickingAPresetWritesOnlyWhatDiffers) {
  QV_RIGID_MOD* mod = nullptr;
  AddRigidBox(&mod);
  IParamBlock2* pb = mod->pblock;
  // Brings the settings level with the parameters before the flags are lowered, so that the next
  // sync reports new differences only.
  mod->SyncControllerSettings(0);
  mod->controller->intSettings.setAllChanged(false);
  mod->controller->floatSettings.setAllChanged(false);
  // Dense Rock on a fresh modifier: nothing to write, no flag raised.
  mod->ApplyMaterialPreset();
  mod->SyncControllerSettings(0);
  EXPECT_FALSE(mod->controller->floatSettings.anyChanged());

  pb->SetValue(kRigidMaterialPreset, 0, 7);
  mod->ApplyMaterialPreset();
  EXPECT_EQ(pb->GetFloat(kRigidRestitution), 0.83f);
  EXPECT_EQ(pb->GetFloat(kRigidSolidity), 100.0f);
  EXPECT_EQ(pb->GetFloat(kRigidDensity), 1.4f);
  EXPECT_EQ(pb->GetFloat(kRigidFriction), 0.55f);
  pb->SetValue(kRigidMaterialPreset, 0, 0);
  mod->ApplyMaterialPreset();
  // Presets 7 and 0 share this Solidity, so the second pick leaves it as it is.
  EXPECT_EQ(pb->GetFloat(kRigidSolidity), 100.0f);
  EXPECT_EQ(pb->GetFloat(kRigidDensity), 11.0f);

  // With animation on, a pick at frame 20 keys the four values there.
  const TimeValue f20 = 20 * GetTicksPerFrame();
  GetCOREInterface()->SetTime(f20);
  // The choice itself is written before animation is switched on; only the values the preset
  // writes are meant to get keys.
  pb->SetValue(kRigidMaterialPreset, f20, 9);
  AnimateOn();
  mod->ApplyMaterialPreset();
  AnimateOff();
  for (ParamID id : {kRigidDensity, kRigidFriction, kRigidRestitution, kRigidSolidity}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(pb->Entries(pb->IDtoIndex(id))[0].keys.count(f20));
  }
  EXPECT_EQ(pb->GetFloat(kRigidDensity, f20), 0.7f);
  // The pick at frame 20 must not reach back: frame 0 keeps the density of the preset chosen
  // before.
  EXPECT_EQ(pb->GetFloat(kRigidDensity, 0), 11.0f);
}

}  // namespace
