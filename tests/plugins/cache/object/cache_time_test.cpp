// Scene time to cache time: play start, constant and animated speed, the
// playback rate, the playback graph and reverse playback.
#include <memory>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/cache_reader.h"
#include "host/control.h"
#include "host/interface.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

class CacheTime : public CacheObjectScene {
 protected:
  void SetUp() override {
    CacheObjectScene::SetUp();
    path = RecordBoxesAt("time.qvc", {Point3()});
    reader = std::make_unique<qvCacheReader>(path);
    ASSERT_FALSE(reader->hasError());
    obj = NewCache(true);
  }
  void TearDown() override {
    obj->DeleteThis();
    reader.reset();
    CacheObjectScene::TearDown();
  }
  float At(float frame) { return obj->getCacheTime(static_cast<TimeValue>(frame * 160.0f), *reader); }
  // playSpeed keyed through the host's animate mode.
  void KeySpeed(std::initializer_list<std::pair<int, float>> keys) {
    AnimateOn();
    for (const auto& [frame, v] : keys) obj->pblock2->SetValue(kPlaySpeed, frame * 160, v);
    AnimateOff();
    ASSERT_NE(obj->pblock2->GetController(kPlaySpeed), nullptr);
  }

  std::wstring path;
  std::unique_ptr<qvCacheReader> reader;
  qvCache_obj* obj = nullptr;
};

TEST_F(CacheTime, ConstantSpeedFromThePlayStart) {
  struct Case {
    int playStart;
    float speed;
    float frame;
    float want;
  };
  // Defaults give t - P; before the start the speed is 1.0; speed 2 reaches
  // sample 2n at frame P + n.
  const Case cases[] = {{0, 1.0f, 7.0f, 1120.0f},  {10, 1.0f, 25.0f, 2400.0f}, {10, 1.0f, 4.0f, -960.0f},
                        {10, 3.0f, 4.0f, -960.0f}, {10, 2.0f, 15.0f, 1600.0f}, {0, -1.0f, 5.0f, -800.0f}};
  for (const Case& c : cases) {
    obj->pblock2->SetValue(kPlayStart, 0, c.playStart);
    obj->pblock2->SetValue(kPlaySpeed, 0, c.speed);
    EXPECT_FLOAT_EQ(At(c.frame), c.want) << c.playStart << " " << c.speed << " " << c.frame;
  }
}

TEST_F(CacheTime, AnimatedSpeedIsIntegratedInSteps) {
  // Speed 0 at frame 0 rising to 2 at frame 10: v(u) = u / 800 per tick. The
  // left sums in steps of d up to frame 10 are d^2/800 x n(n-1)/2, n = 1600/d.
  KeySpeed({{0, 0.0f}, {10, 2.0f}});
  const float want[4] = {1440.0f, 1520.0f, 1560.0f, 1580.0f};  // d = 160, 80, 40, 20
  for (int steps = 0; steps < 4; ++steps) {
    obj->pblock2->SetValue(kPlaySpeedSteps, 0, steps);
    EXPECT_FLOAT_EQ(At(10.0f), want[steps]) << steps;
  }
  // Off a frame boundary the last step is cut short at t: 50 ticks at speed 2.
  obj->pblock2->SetValue(kPlaySpeedSteps, 0, 0);
  EXPECT_FLOAT_EQ(obj->getCacheTime(1650, *reader), 1440.0f + 100.0f);
  // Before the start the speed curve is not consulted.
  obj->pblock2->SetValue(kPlayStart, 0, 20);
  EXPECT_FLOAT_EQ(At(15.0f), -800.0f);
}

TEST_F(CacheTime, PlaybackRateScalesOnlyAConstantSpeed) {
  obj->pblock2->SetValue(kPlayFPS, 0, 15);
  obj->pblock2->SetValue(kPlayStart, 0, 2);
  EXPECT_FLOAT_EQ(At(12.0f), 2.0f * 1600.0f);
  // A constant curve of 1.0 is integrated without the rate factor, as saved
  // scenes play.
  KeySpeed({{0, 1.0f}, {50, 1.0f}});
  EXPECT_FLOAT_EQ(At(12.0f), 1600.0f);
}

TEST_F(CacheTime, TheGraphGivesTheFrameAtTheRateRatio) {
  const std::wstring at25 = RecordBoxesAt("time25.qvc", {Point3()}, 50, 0, 25);
  qvCacheReader r25(at25);
  ASSERT_FALSE(r25.hasError());
  ASSERT_EQ(r25.getFrameRate(), 25);
  obj->pblock2->SetValue(kPlayUseGraph, 0, 1);
  obj->pblock2->SetValue(kPlayFrame, 0, 12.0f);
  obj->pblock2->SetValue(kPlayReverse, 0, 1);  // ignored with the graph
  obj->pblock2->SetValue(kPlayStart, 0, 40);   // so is the start
  EXPECT_FLOAT_EQ(obj->getCacheTime(0, *reader), 12.0f * 160.0f);
  EXPECT_FLOAT_EQ(obj->getCacheTime(0, r25), 12.0f * 160.0f * 30.0f / 25.0f);
}

TEST_F(CacheTime, ReverseStartsAtTheLastSample) {
  // 21 samples every half frame: the last one lies at 1600 ticks.
  const std::wstring half = RecordBoxesAt("half_frames.qvc", {Point3()}, 10, 80);
  qvCacheReader r(half);
  ASSERT_EQ(r.getNumSamples(), 21);
  obj->pblock2->SetValue(kPlayReverse, 0, 1);
  obj->pblock2->SetValue(kPlayStart, 0, 5);
  EXPECT_FLOAT_EQ(obj->getCacheTime(5 * 160, r), 1600.0f);
  EXPECT_FLOAT_EQ(obj->getCacheTime(8 * 160, r), 1600.0f - 480.0f);
}

}  // namespace
}  // namespace cachetest
