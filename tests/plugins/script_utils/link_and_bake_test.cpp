// Utils.linkAndBake: the baked targets stand where the link to the source
// puts them at every sample time, in world space, keep their scale, and one
// undo puts the old controllers back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/node.h"
#include "host/prs_control.h"
#include "interfaces/link_and_bake.h"
#include "script_utils_scene.h"

namespace {

using namespace Kzt::Max;
// Times here are in ticks, so a frame number is multiplied by this before it goes anywhere as a
// TimeValue: frame 30 is 4800.
constexpr TimeValue kFrame = 160;

// Checks the three rotation and scale rows and then row 3, the translation, with one absolute
// tolerance of 0.002 for both. EXPECT_NEAR does not stop the test, so one call can report several
// wrong entries, and what tells the calls apart.
void ExpectNearTM(const Matrix3& got, const Matrix3& want, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.GetRow(r)[c], want.GetRow(r)[c], 2e-3f) << what << " row " << r;
}

class LinkAndBake : public mxstest::ScriptUtilsScene {
 protected:
  void SetUp() override {
    ScriptUtilsScene::SetUp();
    source = mxstest::MeshNode(Mesh(), L"Source");
    // Moves, turns about z and about x over frames 0 to 100.
    AnimateOn();
    // With animation on, each SetNodeTM leaves keys at its time. Frame 40 has a = 0.8, so a turn
    // of 0.8 about z and 0.24 about x at (40, 20, 3); frame 100 has 2.0 and 0.6 at (100, 50, 3).
    // Between these frames the source follows its own interpolation, which the baked targets have
    // to match as well.
    for (int f : {0, 40, 100}) {
      const float a = 0.02f * static_cast<float>(f);
      source->SetNodeTM(f * kFrame, RotateXMatrix(0.3f * a) * RotateZMatrix(a) *
                                        TransMatrix(Point3(static_cast<float>(f), 0.5f * static_cast<float>(f), 3.0f)));
    }
    // Animation goes off again so that the nodes made by Target get a fixed pose and no keys.
    AnimateOff();
  }
  INode* Target(const wchar_t* name, const Matrix3& tm) {
    INode* n = mxstest::MeshNode(Mesh(), name);
    n->SetNodeTM(0, tm);
    return n;
  }
  // A null entry becomes the script value undefined, which lets a test put an invalid element into
  // the target array.
  static Value* Nodes(std::initializer_list<INode*> nodes) {
    auto* a = new Array;
    for (INode* n : nodes) a->append(n ? MAXNode::intern(n) : &undefined);
    return a;
  }
  static std::vector<host::FPKeywordArg> Times(std::initializer_list<std::pair<const wchar_t*, TimeValue>> times) {
    std::vector<host::FPKeywordArg> kw;
    for (const auto& [name, t] : times) kw.push_back({name, new MSTime(t)});
    return kw;
  }
  // Calls linkAndBake with the fixture's source. Keywords left out of kw fall to the function's
  // own defaults, which the tests expect to be frames 0 to 100, one key per frame.
  void Bake(std::initializer_list<INode*> targets, std::vector<host::FPKeywordArg> kw = {}) {
    mxstest::CallUtils(L"linkAndBake", {MAXNode::intern(source), Nodes(targets)}, kw);
  }
  static std::vector<TimeValue> KeyTimes(Control* c) {
    std::vector<TimeValue> out;
    for (int i = 0; i < c->NumKeys(); ++i) out.push_back(c->GetKeyTime(i));
    return out;
  }
  // Both ends count when by divides the range: Frames(0, 100, 2) gives 51 times, the last at tick
  // 16000.
  static std::vector<TimeValue> Frames(int from, int to, int by) {
    std::vector<TimeValue> out;
    for (int f = from; f <= to; f += by) out.push_back(f * kFrame);
    return out;
  }
  INode* source = nullptr;
};

TEST(BakeSampleTimes, CoverTheRangeAndItsEndWithoutPassingIt) {
  struct Case {
    const char* what;
    TimeValue start, end, step;
    std::vector<TimeValue> times;
  };
  // With 0, 7, 3 the steps give 0, 3 and 6; the next would be 9, past the end, so 7 is added
  // instead. In the last case one more step from TIME_PosInfinity - 1 would leave the range of
  // TimeValue, so the loop must stop before it adds, not after.
  const Case cases[] = {
      {"a step that meets the end", 0, 8, 2, {0, 2, 4, 6, 8}},
      {"a step that misses it: the end is added", 0, 7, 3, {0, 3, 6, 7}},
      {"step 0 takes every tick", 10, 13, 0, {10, 11, 12, 13}},
      {"a negative step takes every tick", 0, 2, -5, {0, 1, 2}},
      {"start = end", 5, 5, 1, {5}},
      {"end before start: the start alone", 9, 3, 1, {9}},
      {"near the end of time", TIME_PosInfinity - 3, TIME_PosInfinity, 2,
       {TIME_PosInfinity - 3, TIME_PosInfinity - 1, TIME_PosInfinity}},
  };
  for (const Case& c : cases) EXPECT_EQ(bakeSampleTimes(c.start, c.end, c.step), c.times) << c.what;
}

TEST_F(LinkAndBake, TargetsFollowTheSourceAtEverySampleInWorldSpace) {
  // A target with a parent of its own that moves: it is unlinked and baked
  // in world space.
  INode* parent = Target(L"Parent", TransMatrix(Point3(0, 0, 5)));
  AnimateOn();
  // Only the parent is animated here. The child made below moves through its link alone, so its
  // pose at frame 30 already contains part of the parent's motion.
  parent->SetNodeTM(100 * kFrame, RotateYMatrix(1.0f) * TransMatrix(Point3(-20, 0, 5)));
  AnimateOff();
  INode* child = Target(L"Child", RotateZMatrix(0.7f) * TransMatrix(Point3(4, -2, 1)));
  parent->AttachChild(child, 1);
  INode* loose = Target(L"Loose", RotateYMatrix(-0.4f) * TransMatrix(Point3(-6, 8, 2)));
  const TimeValue ref = 30 * kFrame;
  const Matrix3 sourceRef = source->GetNodeTM(ref);
  // The offset is the target's pose in the source's space at the reference frame, so offset *
  // source(ref) gives back target(ref). It has to be taken before the bake, which replaces the
  // controllers these poses come from.
  const Matrix3 offsets[] = {child->GetNodeTM(ref) * Inverse(sourceRef), loose->GetNodeTM(ref) * Inverse(sourceRef)};
  // Frame 70 differs from the reference frame 30, so a bake that linked at the current time would
  // miss the expected poses.
  GetCOREInterface()->SetTime(70 * kFrame);  // the scene's time plays no part

  Bake({child, loose}, Times({{L"refFrame", ref}}));
  EXPECT_TRUE(child->GetParentNode()->IsRootNode());
  const INode* baked[] = {child, loose};
  for (int k = 0; k < 2; ++k) {
    // A wrong controller class stops the test here, before the sub-controllers below are asked for
    // their keys.
    Control* prs = const_cast<INode*>(baked[k])->GetTMController();
    ASSERT_EQ(prs->ClassID(), PRS_CONTROL_CLASS_ID);
    EXPECT_EQ(prs->GetPositionController()->ClassID(), TCBINTERP_POSITION_CLASS_ID);
    EXPECT_EQ(prs->GetRotationController()->ClassID(), TCBINTERP_ROTATION_CLASS_ID);
    EXPECT_EQ(prs->GetScaleController()->ClassID(), TCBINTERP_SCALE_CLASS_ID);
    // Every frame from 0 to 100 has a key, 101 in all, on position and on rotation alike.
    EXPECT_EQ(KeyTimes(prs->GetPositionController()), Frames(0, 100, 1));
    EXPECT_EQ(KeyTimes(prs->GetRotationController()), Frames(0, 100, 1));
    EXPECT_EQ(prs->GetScaleController()->NumKeys(), 0);
    for (int f = 0; f <= 100; f += 5)
      ExpectNearTM(const_cast<INode*>(baked[k])->GetNodeTM(f * kFrame), offsets[k] * source->GetNodeTM(f * kFrame),
                   "target " + std::to_string(k) + " frame " + std::to_string(f));
  }
}

TEST_F(LinkAndBake, SampleTimesFromTheKeywords) {
  struct Case {
    const char* what;
    std::vector<host::FPKeywordArg> kw;
    std::vector<TimeValue> keys;
  };
  const Case cases[] = {
      {"two frames a step: frame 100 is keyed", Times({{L"stepSize", 2 * kFrame}}), Frames(0, 100, 2)},
      {"step 0: every tick, none past the end", Times({{L"rangeStart", 0}, {L"rangeEnd", 5}, {L"stepSize", 0}}),
       {0, 1, 2, 3, 4, 5}},
      {"a range of one time: one key", Times({{L"rangeStart", 5 * kFrame}, {L"rangeEnd", 5 * kFrame}}),
       {5 * kFrame}},
      {"a range that ends before it starts: one key at the start",
       Times({{L"rangeStart", 50 * kFrame}, {L"rangeEnd", 10 * kFrame}}), {50 * kFrame}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case bakes a new target, so keys from the case before cannot be counted in this one.
    INode* t = Target(L"Piece", TransMatrix(Point3(1, 2, 3)));
    Bake({t}, c.kw);
    EXPECT_EQ(KeyTimes(t->GetTMController()->GetPositionController()), c.keys);
    EXPECT_EQ(KeyTimes(t->GetTMController()->GetRotationController()), c.keys);
  }
}

TEST_F(LinkAndBake, ScaleIsKeptWithoutScaleKeysAndMirroredWithThem) {
  INode* scaled = Target(L"Scaled", ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(5, 0, 0)));
  INode* mirrored = Target(L"Mirrored", ScaleMatrix(Point3(-1, 1, 1)) * TransMatrix(Point3(0, 5, 0)));
  // No refFrame is passed in this test, so the offsets are taken at time 0, the reference the bake
  // is expected to fall back on.
  const Matrix3 sourceRef = source->GetNodeTM(0);
  const Matrix3 scaledOffset = scaled->GetNodeTM(0) * Inverse(sourceRef);
  const Matrix3 mirroredOffset = mirrored->GetNodeTM(0) * Inverse(sourceRef);
  Bake({scaled});
  // The factor 2 has to survive as the constant value of the scale controller, since there are no
  // keys to hold it; the matrices below would show its loss.
  EXPECT_EQ(scaled->GetTMController()->GetScaleController()->NumKeys(), 0);
  for (int f : {0, 33, 100})
    ExpectNearTM(scaled->GetNodeTM(f * kFrame), scaledOffset * source->GetNodeTM(f * kFrame),
                 "scaled, frame " + std::to_string(f));

  // A step of 10 frames over 0 to 100 gives the 11 scale keys asserted below.
  mxstest::CallUtils(L"linkAndBake", {MAXNode::intern(source), Nodes({mirrored})},
                     {{L"createScaleKeys", new Boolean(true)}, {L"stepSize", new MSTime(10 * kFrame)}});
  Control* scale = mirrored->GetTMController()->GetScaleController();
  ASSERT_EQ(scale->NumKeys(), 11);
  ITCBScaleKey key;
  // Key 4 is the one at frame 40 when the step is 10 frames.
  GetKeyControlInterface(scale)->GetKey(4, &key);
  // A mirror in x alone comes back as -1 on all three axes: (-1, 1, 1) equals (-1, -1, -1)
  // followed by a half turn about x, and that half turn goes to the rotation.
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(key.val.s[a], -1.0f, 1e-4f) << a;
  // These frames are all multiples of 10 and so lie on keys; poses between the keys are not
  // compared.
  for (int f : {0, 40, 100})
    ExpectNearTM(mirrored->GetNodeTM(f * kFrame), mirroredOffset * source->GetNodeTM(f * kFrame),
                 "mirrored, frame " + std::to_string(f));
}

TEST_F(LinkAndBake, InvalidTargetsAreSkippedAndNoneLeftMakesNoEntry) {
  INode* gone = Target(L"Gone", Matrix3());
  GetCOREInterface()->DeleteNode(gone);
  // Empties the undo list, so that the count of 0 below speaks for the bake alone.
  theHold.Flush();
  Control* sourceTM = source->GetTMController();
  host::ClearPromptHistory();
  Bake({source, gone, nullptr});
  EXPECT_EQ(theHold.UndoCount(), 0);
  EXPECT_TRUE(host::PromptHistory().empty());
  // Compares pointers: the source, given as its own target, must keep the very same controller
  // object.
  EXPECT_EQ(source->GetTMController(), sourceTM);
  // A deleted source bakes nothing either.
  INode* t = Target(L"Kept", TransMatrix(Point3(1, 0, 0)));
  Control* kept = t->GetTMController();
  mxstest::CallUtils(L"linkAndBake", {MAXNode::intern(gone), Nodes({t})});
  EXPECT_EQ(t->GetTMController(), kept);
  // Among them, a valid one is baked.
  Bake({nullptr, source, t});
  EXPECT_EQ(t->GetTMController()->ClassID(), PRS_CONTROL_CLASS_ID);
  EXPECT_EQ(source->GetTMController(), sourceTM);
}

TEST_F(LinkAndBake, OneUndoPutsTheOldControllersAndLinksBack) {
  INode* parent = Target(L"Parent", TransMatrix(Point3(0, 0, 5)));
  INode* child = Target(L"Child", TransMatrix(Point3(4, -2, 1)));
  parent->AttachChild(child, 1);
  INode* loose = Target(L"Loose", TransMatrix(Point3(-6, 8, 2)));
  // Making and linking the nodes may leave undo entries; after the flush the count of 1 below can
  // only be the bake.
  theHold.Flush();
  Control* childTM = child->GetTMController();
  Control* looseTM = loose->GetTMController();
  const Matrix3 before = child->GetNodeTM(50 * kFrame);
  host::ClearPromptHistory();
  Bake({child, loose});
  ASSERT_FALSE(host::PromptHistory().empty());
  // The history keeps prompts that are already gone, while the empty stack shows that the bake
  // popped what it pushed.
  EXPECT_EQ(host::PromptHistory().front().text, L"Baking ...");
  EXPECT_TRUE(host::PromptStack().empty());
  EXPECT_EQ(theHold.UndoCount(), 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Link and Bake");
  ASSERT_TRUE(host::Undo());
  // Undo has to bring back the same controller objects, not copies with equal values.
  EXPECT_EQ(child->GetTMController(), childTM);
  EXPECT_EQ(loose->GetTMController(), looseTM);
  EXPECT_EQ(child->GetParentNode(), parent);
  ExpectNearTM(child->GetNodeTM(50 * kFrame), before, "child after undo");

  // Inside a script's own hold the hold stays open and is the script's.
  theHold.Begin();
  // The single undo above has restored loose, so this bake starts from its old controller again
  // and the class check at the end is a real one.
  Bake({loose});
  EXPECT_TRUE(theHold.Holding());
  theHold.Accept(L"Script block");
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Script block");
  EXPECT_EQ(loose->GetTMController()->ClassID(), PRS_CONTROL_CLASS_ID);
}

}  // namespace
