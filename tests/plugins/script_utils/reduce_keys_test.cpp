// Utils.reduceKeys: keys whose removal keeps the sampled curve within the
// threshold go, the others stay; bad arguments change nothing; one undo
// entry, none when nothing went, and a script's own hold stays open.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/keyframe_classes.h"
#include "host/mxs_error.h"
#include "host/position_control.h"
#include "host/prs_control.h"
#include "interfaces/key_reduction.h"
#include "script_utils_scene.h"

namespace {

using namespace Kzt::Max;
constexpr TimeValue kFrame = 160;
// Linear on both sides of a key, so the curve runs straight between keys and the value left after
// a removal can be worked out by hand.
constexpr DWORD kLinear = (BEZKEY_LINEAR << TANGS_IN_SHIFT) | (BEZKEY_LINEAR << TANGS_OUT_SHIFT);

class ReduceKeys : public mxstest::ScriptUtilsScene {
 protected:
  void TearDown() override {
    // Undo records hold the controllers: they go first.
    theHold.Flush();
    for (Control* c : made_) c->DeleteThis();
    ScriptUtilsScene::TearDown();
  }
  // Puts the controller into made_, which TearDown deletes from; a test must not delete it as
  // well.
  Control* Make(SClass_ID sc, Class_ID id) {
    auto* c = static_cast<Control*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(sc, id)));
    made_.push_back(c);
    return c;
  }
  // Keys given as (frame, record); the records' times are set here.
  template <class Key>
  Control* Keyed(SClass_ID sc, Class_ID id, std::vector<std::pair<int, Key>> keys) {
    // keys is a copy, so the frame can be written into each record as ticks. AppendKey takes the
    // records in the order given, and SortKeys then puts them in time order.
    Control* c = Make(sc, id);
    IKeyControl* k = GetKeyControlInterface(c);
    for (auto& [frame, key] : keys) {
      key.time = frame * kFrame;
      k->AppendKey(&key);
    }
    k->SortKeys();
    return c;
  }
  // flags goes unchanged to every key: 0 leaves the tangent types at their zero value, kLinear
  // makes the segments straight.
  Control* Floats(const std::vector<std::pair<int, float>>& keys, DWORD flags = 0) {
    std::vector<std::pair<int, IBezFloatKey>> bez;
    for (auto [f, v] : keys) {
      IBezFloatKey k;
      k.val = v;
      k.flags = flags;
      bez.push_back({f, k});
    }
    return Keyed(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID, bez);
  }
  static std::vector<int> KeyFrames(Control* c) {
    std::vector<int> out;
    // Integer division, so a key that is not on a whole frame would show up as the frame before
    // it.
    for (int i = 0; i < c->NumKeys(); ++i) out.push_back(c->GetKeyTime(i) / kFrame);
    return out;
  }
  static void Reduce(Value* what, Interval frames, TimeValue step = kFrame, float thresh = -1.0f) {
    std::vector<host::FPKeywordArg> kw;
    // A negative thresh means that the keyword is left out and reduceKeys uses its default; 0 is
    // passed on as a real threshold. frames is turned into ticks in the call below, while step is
    // in ticks already.
    if (thresh >= 0.0f) kw.push_back({L"thresh", new Float(thresh)});
    mxstest::CallUtils(
        L"reduceKeys",
        {what, new IntervalValue(Interval(frames.Start() * kFrame, frames.End() * kFrame)), new MSTime(step)}, kw);
  }

  std::vector<Control*> made_;
};

TEST_F(ReduceKeys, EachKeyframeClassHasItsKeyRecord) {
  struct Row {
    SClass_ID sc;
    Class_ID id;
    bool (*is)(IKey*);
  };
  // Makes a type test for one record class. The null pointer passed in only carries the type K and
  // is never read, and the inner lambda captures nothing, so it converts to the plain function
  // pointer in Row.
  const auto of = []<class K>(K*) { return [](IKey* k) { return dynamic_cast<K*>(k) != nullptr; }; };
  const Row rows[] = {
      {CTRL_FLOAT_CLASS_ID, Class_ID(0x2007, 0), of(static_cast<IBezFloatKey*>(nullptr))},
      {CTRL_FLOAT_CLASS_ID, Class_ID(0x2001, 0), of(static_cast<ILinFloatKey*>(nullptr))},
      {CTRL_FLOAT_CLASS_ID, Class_ID(0x442311, 0), of(static_cast<ITCBFloatKey*>(nullptr))},
      {CTRL_FLOAT_CLASS_ID, Class_ID(0x5ED56FC5, 0x6AF0E521), of(static_cast<ILinFloatKey*>(nullptr))},
      {CTRL_POINT3_CLASS_ID, Class_ID(0x200A, 0), of(static_cast<IBezPoint3Key*>(nullptr))},
      {CTRL_POINT3_CLASS_ID, Class_ID(0x2011, 0), of(static_cast<IBezPoint3Key*>(nullptr))},
      {CTRL_POINT3_CLASS_ID, Class_ID(0x442314, 0), of(static_cast<ITCBPoint3Key*>(nullptr))},
      {CTRL_POSITION_CLASS_ID, Class_ID(0x2002, 0), of(static_cast<ILinPoint3Key*>(nullptr))},
      {CTRL_POSITION_CLASS_ID, Class_ID(0x2008, 0), of(static_cast<IBezPoint3Key*>(nullptr))},
      {CTRL_POSITION_CLASS_ID, Class_ID(0x442312, 0), of(static_cast<ITCBPoint3Key*>(nullptr))},
      {CTRL_ROTATION_CLASS_ID, Class_ID(0x2009, 0), of(static_cast<IBezQuatKey*>(nullptr))},
      {CTRL_ROTATION_CLASS_ID, Class_ID(0x2003, 0), of(static_cast<ILinRotKey*>(nullptr))},
      {CTRL_ROTATION_CLASS_ID, Class_ID(0x442313, 0), of(static_cast<ITCBRotKey*>(nullptr))},
      {CTRL_SCALE_CLASS_ID, Class_ID(0x2004, 0), of(static_cast<ILinScaleKey*>(nullptr))},
      {CTRL_SCALE_CLASS_ID, Class_ID(0x2010, 0), of(static_cast<IBezScaleKey*>(nullptr))},
      {CTRL_SCALE_CLASS_ID, Class_ID(0x442315, 0), of(static_cast<ITCBScaleKey*>(nullptr))},
      {CTRL_POINT4_CLASS_ID, Class_ID(0x2012, 0), of(static_cast<IBezPoint4Key*>(nullptr))},
      {CTRL_POINT4_CLASS_ID, Class_ID(0x2013, 0), of(static_cast<IBezPoint4Key*>(nullptr))},
      {CTRL_POINT4_CLASS_ID, Class_ID(0x442316, 0), of(static_cast<ITCBPoint4Key*>(nullptr))},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id.PartA());
    // The super class is looked up along with the class id, as the last loop of this test shows:
    // 0x2008 has a record under position and none under float.
    const std::unique_ptr<IKey> key = keyRecordFor(r.sc, r.id);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(r.is(key.get()));
    // The record is the one the controller reads its keys into.
    Control* c = Make(r.sc, r.id);
    ASSERT_NE(c, nullptr);
    IKeyControl* keys = GetKeyControlInterface(c);
    keys->SetNumKeys(1);
    // A value GetKey has to overwrite: the 0 expected below then proves that the controller wrote
    // into this record.
    key->time = -1;
    keys->GetKey(0, key.get());
    EXPECT_EQ(key->time, 0);
  }
  // A class id under another super class, and the transform controllers.
  for (const auto& [sc, id] : {std::pair{CTRL_FLOAT_CLASS_ID, Class_ID(0x2008, 0)},
                                std::pair{CTRL_POINT2_CLASS_ID, Class_ID(0x200B, 0)},
                                std::pair{CTRL_POINT2_CLASS_ID, Class_ID(0x2007, 0)},
                                std::pair{CTRL_MATRIX3_CLASS_ID, Class_ID(0x2005, 0)}})
    EXPECT_EQ(keyRecordFor(sc, id), nullptr);
}

TEST_F(ReduceKeys, TheCurveDecidesWhichKeysGo) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, float>> keys;
    DWORD flags;
    Interval frames;
    int step;  // frames
    float thresh;
    std::vector<int> left;
  };
  // A key goes when the curve without it stays within thresh at the samples. In the ramp the line
  // from 0 to 10 still gives 5 at frame 50, so the key goes; in the bend it gives 5 where the key
  // had 8, so it stays. With 5.01 the difference is 0.01, under 0.02. In the threshold 0 case the
  // keys at 0 and 20 go because the curve still holds 3 there, while losing the key at 50 would
  // start the rise to 3.001 too early or too late.
  const Case cases[] = {
      {"a ramp loses exactly its middle key", {{0, 0}, {50, 5}, {100, 10}}, 0, {0, 100}, 1, 0.02f, {0, 100}},
      {"a bend keeps every key", {{0, 0}, {50, 8}, {100, 10}}, 0, {0, 100}, 1, 0.02f, {0, 50, 100}},
      {"a bend within the threshold goes", {{0, 0}, {50, 5.01f}, {100, 10}}, 0, {0, 100}, 1, 0.02f, {0, 100}},
      {"threshold 0: only keys that change nothing", {{0, 3}, {20, 3}, {50, 3}, {60, 3.001f}, {100, 3}}, kLinear,
       {0, 100}, 1, 0.0f, {50, 60, 100}},
      // The key at 150 lies outside and stays; it bends the curve after
      // 100, so the key at 100 stays as well.
      {"keys outside the interval stay and shape the curve", {{0, 0}, {50, 5}, {100, 10}, {150, 0}}, kLinear,
       {0, 120}, 1, 0.02f, {0, 100, 150}},
      {"an interval of one frame keeps a key that matters", {{0, 0}, {50, 8}, {100, 10}}, kLinear, {50, 50}, 1,
       0.02f, {0, 50, 100}},
      {"and drops one that does not", {{0, 0}, {50, 5}, {100, 10}}, kLinear, {50, 50}, 1, 0.02f, {0, 100}},
      // Samples at 0 and 10 alone would not see the key at 20; the first
      // key changes nothing and goes.
      {"the end of the interval is judged too", {{0, 0}, {10, 0}, {20, 5}}, kLinear, {0, 20}, 10, 0.02f, {10, 20}},
      {"a step wider than the interval", {{0, 0}, {50, 5}, {100, 10}}, kLinear, {0, 100}, 1000, 0.02f, {0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Control* ctl = Floats(c.keys, c.flags);
    Reduce(MAXControl::intern(ctl), c.frames, c.step * kFrame, c.thresh);
    EXPECT_EQ(KeyFrames(ctl), c.left);
  }
}

TEST_F(ReduceKeys, EachValueTypeJudgesByItsOwnDistance) {
  // Fills both record lists with the same points and hands over the one that fits id. z runs 0,
  // 10, 20, so a middleX of 0 puts the middle key on the line, and any other value moves it off by
  // just that distance.
  const auto positions = [&](Class_ID id, float middleX) {
    std::vector<std::pair<int, ITCBPoint3Key>> tcb;
    std::vector<std::pair<int, IBezPoint3Key>> bez;
    for (int f : {0, 10, 20}) {
      const Point3 p(f == 10 ? middleX : 0.0f, 0.0f, static_cast<float>(f));
      tcb.push_back({f, {}});
      tcb.back().second.val = p;
      bez.push_back({f, {}});
      bez.back().second.val = p;
    }
    return id == TCBINTERP_POSITION_CLASS_ID ? Keyed(CTRL_POSITION_CLASS_ID, id, tcb)
                                             : Keyed(CTRL_POSITION_CLASS_ID, id, bez);
  };
  // A rotation that turns at a steady rate about one axis, and one whose
  // middle key leaves that axis by 0.015 or 0.025 radians.
  const auto turns = [&](float off) {
    std::vector<std::pair<int, ITCBRotKey>> keys;
    Quat previous;
    for (int f : {0, 10, 20}) {
      Quat q = QFromAngAxis(0.05f * static_cast<float>(f), Point3(0, 0, 1));
      // Tilts only the middle key, by off radians about x; with off = 0 the factor is the identity
      // and the turn stays steady.
      if (f == 10) q = QFromAngAxis(off, Point3(1, 0, 0)) * q;
      ITCBRotKey key;
      // A TCB rotation key stores the turn from the key before it, not an orientation. So the
      // third record also changes when the middle key is tilted, and the orientation at frame 20
      // stays the same.
      key.val = AngAxis(q / previous);
      previous = q;
      keys.push_back({f, key});
    }
    return Keyed(CTRL_ROTATION_CLASS_ID, TCBINTERP_ROTATION_CLASS_ID, keys);
  };
  // Scale factors on a line; the axis turns, which is not compared.
  const auto scales = [&](float middle) {
    std::vector<std::pair<int, ITCBScaleKey>> keys;
    for (int f : {0, 10, 20}) {
      ITCBScaleKey key;
      // The x factor is 1 at frame 0 and 3 at frame 20, so a middle of 2 lies on the line and 2.5
      // is 0.5 away from it.
      const float s = f == 10 ? middle : 1.0f + 0.1f * static_cast<float>(f);
      key.val = ScaleValue(Point3(s, 1.0f, 1.0f), QFromAngAxis(0.1f * static_cast<float>(f), Point3(0, 0, 1)));
      keys.push_back({f, key});
    }
    return Keyed(CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID, keys);
  };
  // The values lie on a line, so the middle key would go if the curve were judged; three keys left
  // show that it was not.
  const auto point2 = [&] {
    std::vector<std::pair<int, IBezPoint2Key>> keys;
    for (int f : {0, 10, 20}) {
      IBezPoint2Key key;
      key.val = Point2(static_cast<float>(f), 0.0f);
      keys.push_back({f, key});
    }
    return Keyed(CTRL_POINT2_CLASS_ID, HYBRIDINTERP_POINT2_CLASS_ID, keys);
  };
  const auto linearTurn = [&](float off) {
    std::vector<std::pair<int, ILinRotKey>> keys;
    for (int f : {0, 10, 20}) {
      ILinRotKey key;
      // This record holds the orientation itself, so no division by the key before is needed as in
      // turns.
      key.val = QFromAngAxis(0.05f * static_cast<float>(f), Point3(0, 0, 1));
      if (f == 10) key.val = QFromAngAxis(off, Point3(1, 0, 0)) * key.val;
      keys.push_back({f, key});
    }
    return Keyed(CTRL_ROTATION_CLASS_ID, LININTERP_ROTATION_CLASS_ID, keys);
  };
  struct Case {
    const char* what;
    Control* c;
    int left;
  };
  const Case cases[] = {
      {"TCB position on a line", positions(TCBINTERP_POSITION_CLASS_ID, 0.0f), 2},
      {"TCB position off the line", positions(TCBINTERP_POSITION_CLASS_ID, 1.0f), 3},
      {"Bezier position on a line", positions(IPOS_CONTROL_CLASS_ID, 0.0f), 2},
      {"Bezier position off the line by more than thresh", positions(IPOS_CONTROL_CLASS_ID, 0.03f), 3},
      {"a steady turn", turns(0.0f), 2},
      {"a turn 0.015 off its axis", turns(0.015f), 2},
      {"a turn 0.025 off its axis", turns(0.025f), 3},
      {"scale factors on a line, the axis turning", scales(2.0f), 2},
      {"scale factors off the line", scales(2.5f), 3},
      // A Point2 controller has no key record: its keys all stay, even on a
      // line.
      {"a Point2 controller", point2(), 3},
      {"linear rotation off its axis", linearTurn(0.025f), 3},
      {"linear rotation on its axis", linearTurn(0.0f), 2},
  };
  // All controllers go into one call, so a controller that loses keys must not change the outcome
  // for the others.
  auto* all = new Array;
  for (const Case& c : cases) all->append(MAXControl::intern(c.c));
  // Runs with the default threshold and a step of one frame. The default of 0.02 lies between the
  // tilts of 0.015 and 0.025 radians, which is why the first loses its middle key and the second
  // keeps it.
  Reduce(all, Interval(0, 20));
  for (const Case& c : cases) EXPECT_EQ(c.c->NumKeys(), c.left) << c.what;
}

TEST_F(ReduceKeys, OneUndoEntryThatBringsTheKeysBackAndNoneWhenNothingWent) {
  Control* ramp = Floats({{0, 0}, {50, 5}, {100, 10}});
  Control* bend = Floats({{0, 0}, {50, 8}, {100, 10}});
  // Counts are compared with this one, as making the controllers may already have left entries.
  const int before = theHold.UndoCount();
  host::ClearPromptHistory();
  // The bend comes first because it loses no key: the prompt is shown for it all the same, but no
  // undo entry may appear.
  Reduce(MAXControl::intern(bend), Interval(0, 100));
  EXPECT_EQ(theHold.UndoCount(), before);
  ASSERT_FALSE(host::PromptHistory().empty());
  EXPECT_EQ(host::PromptHistory().front().text, L"Reducing Keys ...");
  EXPECT_TRUE(host::PromptStack().empty());

  Reduce(MAXControl::intern(ramp), Interval(0, 100));
  EXPECT_EQ(theHold.UndoCount(), before + 1);
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Reduce Keys");
  ASSERT_TRUE(host::Undo());
  // The undo has to bring back the key at 50, and the part below relies on it: without that key
  // the next call would have nothing to remove.
  EXPECT_EQ(KeyFrames(ramp), (std::vector<int>{0, 50, 100}));

  // Inside a script's own hold the hold stays open and is the script's.
  theHold.Begin();
  // The call works inside the open hold and must neither accept nor cancel it, or the script would
  // lose control over its own entry and the name it gives it.
  Reduce(MAXControl::intern(ramp), Interval(0, 100));
  EXPECT_TRUE(theHold.Holding());
  theHold.Accept(L"Script block");
  EXPECT_EQ(std::wstring(theHold.UndoName().data()), L"Script block");
  EXPECT_EQ(KeyFrames(ramp), (std::vector<int>{0, 100}));
}

TEST_F(ReduceKeys, BadArgumentsChangeNothing) {
  Control* ramp = Floats({{0, 0}, {50, 5}, {100, 10}});
  const int before = theHold.UndoCount();
  // The valid controller stands before the number, so the whole array has to be checked before a
  // key goes; otherwise the ramp would have lost its key at 50 by the time the error came.
  auto* withNumber = new Array;
  withNumber->append(MAXControl::intern(ramp));
  withNumber->append(new Integer(3));
  struct Case {
    const char* what;
    Value* value;
    TimeValue step;
    std::wstring text;
  };
  // Times in the messages are written in frames, so the step of -160 ticks appears as -1f. For the
  // array the message names the offending element, 3, and not the array.
  const Case cases[] = {
      {"an array holding a number", withNumber, kFrame,
       L"Runtime error: Controller parameter must be (an array of) nodes/controllers, got: 3"},
      {"a string", new String(L"x"), kFrame,
       L"Runtime error: Controller parameter must be (an array of) nodes/controllers, got: \"x\""},
      {"a step of 0", MAXControl::intern(ramp), 0,
       L"Runtime error: reduceKeys: stepSize must be at least one tick, got: 0f"},
      {"a step below 0", MAXControl::intern(ramp), -kFrame,
       L"Runtime error: reduceKeys: stepSize must be at least one tick, got: -1f"},
  };
  host::ClearPromptHistory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Caught by hand and not with EXPECT_THROW because the text is compared too. The checks after
    // the catch run in both cases and show that the error left keys, undo count and hold as they
    // were.
    try {
      Reduce(c.value, Interval(0, 100), c.step);
      ADD_FAILURE() << "no error";
    } catch (const MAXScriptException& e) {
      EXPECT_EQ(e.Text(), c.text);
    }
    EXPECT_EQ(KeyFrames(ramp), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(theHold.UndoCount(), before);
    EXPECT_FALSE(theHold.Holding());
  }
  // No prompt was pushed in the four calls, so the arguments are checked before the work is
  // announced.
  EXPECT_TRUE(host::PromptHistory().empty());
}

TEST_F(ReduceKeys, ControllersAreCollectedOnceThroughNodesArraysAndSubAnimations) {
  Control* ramp = Floats({{0, 0}, {50, 5}, {100, 10}});
  Control* empty = Make(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID);
  auto* twice = new Array;
  twice->append(MAXControl::intern(ramp));
  twice->append(MAXControl::intern(ramp));
  twice->append(MAXControl::intern(empty));
  auto* nested = new Array;
  nested->append(twice);
  // The result is a set, so the ramp listed twice counts once; the array inside the array is
  // opened, and the controller without keys is left out.
  EXPECT_EQ(collectControllers(nested), std::set<Control*>{ramp});

  // A node's PRS transform: its keyed parts, also when given directly or
  // as the transform controller itself, each once.
  INode* node = mxstest::MeshNode(Mesh(), L"Moving");
  Control* prs = CreatePRSControl();
  ASSERT_TRUE(node->SetTMController(prs));
  AnimateOn();
  Point3 p(10, 0, 0);
  // With animation on, this gives the position part keys. Rotation and scale get none and so do
  // not appear in the result.
  prs->GetPositionController()->SetValue(10 * kFrame, &p);
  AnimateOff();
  Control* pos = prs->GetPositionController();
  auto* all = new Array;
  all->append(MAXNode::intern(node));
  all->append(MAXControl::intern(pos));
  all->append(MAXControl::intern(prs));
  // The position controller is reached three ways, through the node, directly and through the PRS
  // controller, and must still come out once. The PRS controller itself is not collected, only its
  // keyed part.
  EXPECT_EQ(collectControllers(all), std::set<Control*>{pos});
  // A transform controller that is not a PRS has no parts to give.
  INode* plain = mxstest::MeshNode(Mesh(), L"Plain");
  EXPECT_TRUE(collectControllers(MAXNode::intern(plain)).empty());

  const int before = theHold.UndoCount();
  host::ClearPromptHistory();
  // An empty array is valid input and raises no error. With no controller collected, the call has
  // to end before it shows a prompt or makes an undo entry, and the same goes for the plain node.
  Reduce(new Array, Interval(0, 100));
  Reduce(MAXNode::intern(plain), Interval(0, 100));
  EXPECT_TRUE(host::PromptHistory().empty());
  EXPECT_EQ(theHold.UndoCount(), before);
}

}  // namespace
