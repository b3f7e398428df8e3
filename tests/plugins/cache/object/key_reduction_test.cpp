// Key reduction: which keys go and which stay (keys on a line, rotation
// angles, scale orientations, the end tick and single-tick intervals), the
// step refused below a tick, Esc every 100 controllers, one undo entry.
#include <cmath>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/position_control.h"
#include "host/prs_control.h"
#include "host/requests.h"
#include "object/key_reduction.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

constexpr TimeValue kFrame = 160;

Control* FloatTrack(const std::vector<std::pair<TimeValue, float>>& keys) {
  auto* c = new host::BezierFloatControl;
  for (const auto& [t, v] : keys) {
    IBezFloatKey k;
    k.time = t;
    k.val = v;
    c->AppendKey(&k);
  }
  return c;
}

std::vector<TimeValue> KeyTimes(Control* c) {
  std::vector<TimeValue> out;
  for (int i = 0; i < c->NumKeys(); ++i) out.push_back(c->GetKeyTime(i));
  return out;
}

class KeyReduction : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    obj = NewCache();
  }
  void TearDown() override {
    // Undo records hold the controllers: they go first.
    theHold.Flush();
    for (Control* c : owned) c->DeleteThis();
    obj->DeleteThis();
    CacheObjectScene::TearDown();
  }
  Control* Own(Control* c) {
    owned.push_back(c);
    return c;
  }
  bool Reduce(std::vector<Control*> cs, Interval range, int step, float threshold = 0.02f) {
    ControllerSet set;
    for (Control* c : cs) set.insert(c);
    const bool r = obj->reduceControllerKeys(set, range, step, threshold);
    EXPECT_TRUE(set.empty()) << "the set is consumed";
    return r;
  }
  qvCache_obj* obj = nullptr;
  std::vector<Control*> owned;
};

TEST_F(KeyReduction, KeysOnALineKeepTheirEndsAtAnyStep) {
  // Frames 0, 10, 20 at 0, 5, 10. The last key is checked against the end
  // tick, so it stays at either step; the middle one lies on the line.
  for (int step : {1, 160, 1600}) {
    Control* c = Own(FloatTrack({{0, 0.0f}, {10 * kFrame, 5.0f}, {20 * kFrame, 10.0f}}));
    ASSERT_TRUE(Reduce({c}, Interval(0, 20 * kFrame), step));
    EXPECT_EQ(KeyTimes(c), (std::vector<TimeValue>{0, 20 * kFrame})) << step;
  }
  // Off the line by more than the threshold, the middle key stays.
  Control* bent = Own(FloatTrack({{0, 0.0f}, {10 * kFrame, 5.03f}, {20 * kFrame, 10.0f}}));
  ASSERT_TRUE(Reduce({bent}, Interval(0, 20 * kFrame), kFrame));
  EXPECT_EQ(bent->NumKeys(), 3);
}

TEST_F(KeyReduction, ASingleTickIntervalKeepsTheKeysThatMatter) {
  struct Case {
    std::vector<std::pair<TimeValue, float>> keys;
    Interval range;
    std::vector<TimeValue> left;
  } cases[] = {
      // The only key: the track stays keyed.
      {{{800, 3.0f}}, Interval(800, 800), {800}},
      // Without the key at 0 the value there would be 7.
      {{{0, 1.0f}, {1600, 7.0f}}, Interval(0, 0), {0, 1600}},
      // Keys outside the interval are not touched.
      {{{0, 1.0f}, {800, 1.0f}, {1600, 1.0f}}, Interval(800, 800), {0, 1600}},
      // An interval that ends before it starts holds no key.
      {{{0, 1.0f}, {800, 4.0f}}, Interval(800, 0), {0, 800}},
  };
  for (const Case& k : cases) {
    Control* c = Own(FloatTrack(k.keys));
    ASSERT_TRUE(Reduce({c}, k.range, kFrame));
    EXPECT_EQ(KeyTimes(c), k.left) << k.range.Start() << ".." << k.range.End();
  }
}

TEST_F(KeyReduction, RotationsCompareByAngleInRadians) {
  const Point3 z(0, 0, 1), x(1, 0, 0);
  // Middle key off the arc by delta about x; within 0.02 radians it goes.
  for (const auto& [delta, kept] : {std::pair{0.015f, 2}, std::pair{0.025f, 3}}) {
    auto* c = static_cast<Control*>(Own(new host::TCBRotationControl));
    IKeyControl* keys = GetKeyControlInterface(c);
    const Quat abs[3] = {Quat(), QFromAngAxis(delta, x) * QFromAngAxis(0.5f, z), QFromAngAxis(1.0f, z)};
    Quat previous;
    for (int i = 0; i < 3; ++i) {
      ITCBRotKey k;
      k.time = i * 10 * kFrame;
      // The sign of a stored quaternion says nothing about the rotation.
      const Quat q = i == 2 ? -abs[i] : abs[i];
      k.val = AngAxis(q / previous);
      previous = q;
      keys->AppendKey(&k);
    }
    ASSERT_TRUE(Reduce({c}, Interval(0, 20 * kFrame), kFrame));
    EXPECT_EQ(c->NumKeys(), kept) << delta;
  }
}

TEST_F(KeyReduction, ScaleOrientationIsNotCompared) {
  auto* c = static_cast<Control*>(Own(new host::TCBScaleControl));
  IKeyControl* keys = GetKeyControlInterface(c);
  for (int i = 0; i < 3; ++i) {
    ITCBScaleKey k;
    k.time = i * kFrame;
    k.val = ScaleValue(Point3(2, 1, 1), QFromAngAxis(0.7f * static_cast<float>(i), Point3(0, 0, 1)));
    keys->AppendKey(&k);
  }
  ASSERT_TRUE(Reduce({c}, Interval(0, 2 * kFrame), 1));
  EXPECT_EQ(c->NumKeys(), 1);
  // A factor that changes keeps its keys.
  ITCBScaleKey k;
  k.time = 3 * kFrame;
  k.val = ScaleValue(Point3(2.0f, 1.5f, 1.0f));
  keys->AppendKey(&k);
  ASSERT_TRUE(Reduce({c}, Interval(0, 3 * kFrame), 1));
  EXPECT_EQ(c->NumKeys(), 2);
}

TEST_F(KeyReduction, EveryKindOfControllerIsReducedAndOthersAreLeftAlone) {
  Control* bezierPos = Own(NewDefaultPositionController());
  Control* tcbPos = Own(new host::TCBPositionControl);
  AnimateOn();
  for (int i = 0; i <= 4; ++i) {
    Point3 p(static_cast<float>(i), 0.0f, 0.0f);
    bezierPos->SetValue(i * kFrame, &p);
    tcbPos->SetValue(i * kFrame, &p);
  }
  AnimateOff();
  Control* matrix = Own(NewDefaultMatrix3Controller());
  Control* none = Own(FloatTrack({}));
  ASSERT_TRUE(Reduce({bezierPos, tcbPos, matrix, none}, Interval(0, 4 * kFrame), 1));
  EXPECT_EQ(KeyTimes(bezierPos), (std::vector<TimeValue>{0, 4 * kFrame}));
  // Even Catmull-Rom keys on a line are a line.
  EXPECT_EQ(KeyTimes(tcbPos), (std::vector<TimeValue>{0, 4 * kFrame}));
  EXPECT_EQ(none->NumKeys(), 0);
}

TEST_F(KeyReduction, AStepBelowATickIsRefused) {
  Control* c = Own(FloatTrack({{0, 0.0f}, {160, 1.0f}, {320, 2.0f}}));
  for (int step : {0, -5}) {
    EXPECT_FALSE(reduceControllerKeysOf(c, Interval(0, 320), 0.02f, step));
    EXPECT_FALSE(reduceFloatKeys(c, Interval(0, 320), 0.02f, step));
    const int undo = theHold.UndoCount();
    EXPECT_FALSE(Reduce({c}, Interval(0, 320), step));
    EXPECT_EQ(theHold.UndoCount(), undo);
    EXPECT_EQ(c->NumKeys(), 3);
  }
}

TEST_F(KeyReduction, EscIsLookedAtEveryHundredControllers) {
  for (const auto& [count, completes] : {std::pair{99, true}, std::pair{100, false}}) {
    std::vector<Control*> cs;
    for (int i = 0; i < count; ++i) cs.push_back(Own(FloatTrack({{0, 0.0f}, {160, 1.0f}, {320, 2.0f}})));
    const int undo = theHold.UndoCount();
    host::SetKeyDown(VK_ESCAPE, true);
    const bool r = Reduce(cs, Interval(0, 320), 16);
    host::SetKeyDown(VK_ESCAPE, false);
    EXPECT_EQ(r, completes) << count;
    for (Control* c : cs) ASSERT_EQ(c->NumKeys(), completes ? 2 : 3) << count;
    EXPECT_EQ(theHold.UndoCount(), undo + (completes ? 1 : 0));
  }
}

TEST_F(KeyReduction, OneUndoBringsEveryKeyBack) {
  std::vector<Control*> cs;
  for (int i = 0; i < 5; ++i) cs.push_back(Own(FloatTrack({{0, 0.0f}, {160, 1.0f}, {320, 2.0f}, {480, 3.0f}})));
  const int undo = theHold.UndoCount();
  ASSERT_TRUE(Reduce(cs, Interval(0, 480), 16));
  ASSERT_EQ(theHold.UndoCount(), undo + 1);
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Reduce Keys"));
  for (Control* c : cs) EXPECT_EQ(c->NumKeys(), 2);
  ASSERT_TRUE(host::Undo());
  for (Control* c : cs) EXPECT_EQ(c->NumKeys(), 4);
  ASSERT_TRUE(host::Redo());
  for (Control* c : cs) EXPECT_EQ(c->NumKeys(), 2);
  EXPECT_TRUE(Reduce({}, Interval(0, 480), 16)) << "an empty set is done";
}

}  // namespace
}  // namespace cachetest
