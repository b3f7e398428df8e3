// The store's own rules: registration, lookup, reading with the handler pull,
// the internal setters and the record of changed ids.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/param_store.h"
#include "support/error_text.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;
namespace Event = Quarvex::IQVShatter::Event;

namespace {

const Interval kForever(TIME_NegInfinity, TIME_PosInfinity);
// NEVER has both ends at negative infinity, so a plain start and end comparison would still find
// that single time inside it. The store has to treat it as a special case, which a later test
// checks.
const Interval kNever(TIME_NegInfinity, TIME_NegInfinity);

void expectInterval(const Interval& iv, TimeValue start, TimeValue end) {
  EXPECT_EQ(iv.Start(), start);
  EXPECT_EQ(iv.End(), end);
}

// Records every callback and answers with a configurable result; optionally
// runs an action (such as supplying a value) when asked for one.
struct Recorder {
  std::vector<std::pair<int, int>> calls;
  bool answer = false;
  std::function<void()> onRequest;

  // Static, because the store takes a plain function pointer. The recorder travels along as the
  // user pointer and is cast back here.
  static bool call(int id, int event, void* user) {
    auto* self = static_cast<Recorder*>(user);
    // Logged before the action runs, so a request comes ahead of the events its own answer causes.
    self->calls.emplace_back(id, event);
    // Only a value request starts the action. The setParam inside it calls this function again
    // with other events, and without this test it would recurse.
    if (event == Event::kValueRequested && self->onRequest) self->onRequest();
    return self->answer;
  }
  // The store keeps the bare address of this recorder, so it must outlive every later call that
  // raises an event, or be replaced first.
  void attach(ParamStore& s) { s.setExternalHandler(&Recorder::call, this); }
};

}  // namespace

// Registering an id again starts it afresh: the count drops from 3 to 1, the value becomes 5 and
// the interval 0 to 10, with nothing kept of the 9 set before. A count of 0 is legal, but then
// even index 0 is out of range on reading.
TEST(ParamStore, RegistrationFillsCountCopiesAndResetsOnRepeat) {
  ParamStore s;
  s.registerParam<int>(7, 4, kForever, 3);
  EXPECT_EQ(s.getCount<int>(7), 3);
  s.setParam<int>(7, 9, kNever, 2);
  s.registerParam<int>(7, 5, Interval(0, 10), 1);
  ASSERT_EQ(s.getCount<int>(7), 1);
  EXPECT_EQ(s.findParam<int>(7).values[0], 5);
  expectInterval(s.findParam<int>(7).valid, 0, 10);

  s.registerParam<Point3>(8, Point3(1, 2, 3), kForever, 0);
  EXPECT_EQ(s.getCount<Point3>(8), 0);
  Interval valid = kForever;
  Point3 out(0, 0, 0);
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.getParam<Point3>(8, 0, out, valid, 0); }), "invalid vector subscript");
}

// Each value kind has its own map, so an id registered as a float is unknown when read as an int.
// The texts are compared word for word and are part of the behaviour to keep.
TEST(ParamStore, LookupIsPerKindAndUnknownIdsThrowTheQuotedText) {
  ParamStore s;
  s.registerParam<float>(20005, 0.1f, kForever, 1);
  Interval valid = kForever;
  int i = 0;
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.getParam<int>(20005, 0, i, valid, 0); }), "invalid map<K, T> key");
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.setParam<int>(1, 1, kForever, 0); }), "invalid map<K, T> key");
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.setValidInterval<Matrix3>(1, kForever); }), "invalid map<K, T> key");
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.getCount<INode*>(1); }), "invalid map<K, T> key");
  EXPECT_TRUE(s.intParams.empty());  // a failed lookup inserts nothing
}

// Covers both infinities as well as ordinary times, because the ends of FOREVER must count as
// inside it. The handler is attached after the registration, so the empty log speaks for the reads
// alone.
TEST(ParamStore, ForeverValueIsReadWithoutTheHandlerAtAnyTime) {
  ParamStore s;
  Recorder rec;
  s.registerParam<int>(16, 3, kForever, 1);
  rec.attach(s);
  for (TimeValue t : {TIME_NegInfinity, -4800, 0, 160, TIME_PosInfinity}) {
    Interval valid = kForever;
    EXPECT_EQ(s.getParamValue<int>(16, t, valid, 0), 3);
    expectInterval(valid, TIME_NegInfinity, TIME_PosInfinity);
  }
  EXPECT_TRUE(rec.calls.empty());
}

// A read intersects the caller's interval with that of the parameter: 50 to 200 and 0 to 100 leave
// 50 to 100. Each time lies inside the parameter's own interval, so no handler is needed, even at
// 160 where the caller's interval has already ended.
TEST(ParamStore, ReadingNarrowsTheCallersInterval) {
  struct Case {
    Interval param, caller;
    TimeValue t;
    TimeValue start, end;
  };
  const Case cases[] = {
      {Interval(50, 200), Interval(0, 100), 60, 50, 100},
      {Interval(150, 200), Interval(0, 100), 160, TIME_NegInfinity, TIME_NegInfinity},  // disjoint: NEVER
      {Interval(0, 100), kForever, 0, 0, 100},
      {kForever, kNever, 5, TIME_NegInfinity, TIME_NegInfinity},  // NEVER stays NEVER
      {Interval(0, 0), Interval(0, 0), 0, 0, 0},
  };
  for (const Case& c : cases) {
    ParamStore s;
    s.registerParam<float>(3, 0.5f, c.param, 1);
    Interval valid = c.caller;
    EXPECT_FLOAT_EQ(s.getParamValue<float>(3, c.t, valid, 0), 0.5f);
    expectInterval(valid, c.start, c.end);
  }
}

// Time 200 lies outside the stored 0 to 100, so the store has to ask for a value. The read
// succeeds only if the handler answers true.
TEST(ParamStore, LapsedValueIsPulledThroughTheHandler) {
  ParamStore s;
  s.registerParam<int>(10006, 1, Interval(0, 100), 1);

  // No handler, and a handler answering false: the read fails with the id.
  for (bool withHandler : {false, true}) {
    Recorder rec;
    if (withHandler) rec.attach(s);
    Interval valid = kForever;
    int out = -1;
    try {
      s.getParam<int>(10006, 200, out, valid, 0);
      FAIL() << "no exception";
    } catch (const InvalidParamException& e) {
      EXPECT_EQ(e.paramId, 10006);
      EXPECT_EQ(e.message, Messages::kNoValidValue);
    }
    // A failed read leaves both the output and the caller's interval as they were.
    EXPECT_EQ(out, -1);
    expectInterval(valid, TIME_NegInfinity, TIME_PosInfinity);
    if (withHandler) {
      EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{{10006, Event::kValueRequested}}));
    }
  }

  // A handler that supplies the value and its interval: the new value, narrowed by the new interval.
  Recorder supplier;
  supplier.answer = true;
  supplier.onRequest = [&] { s.setParam<int>(10006, 7, Interval(150, 300), 0); };
  // Must come before the next read: the recorder attached in the loop has gone out of scope, and
  // this replaces its address in the store.
  supplier.attach(s);
  Interval valid = kForever;
  // The handler changes the parameter in the middle of the read, so the store must look at the
  // value and interval after the callback and not keep what it saw before.
  EXPECT_EQ(s.getParamValue<int>(10006, 200, valid, 0), 7);
  expectInterval(valid, 150, 300);
}

// A true answer is taken at its word and the interval is not tested again. The read at 200
// therefore returns the old 4 and narrows the caller to 0 to 100, which does not contain the time
// asked for.
TEST(ParamStore, HandlerAnsweringTrueWithoutAValueGetsTheStoredOneBack) {
  ParamStore s;
  s.registerParam<int>(10006, 4, Interval(0, 100), 1);
  Recorder rec;
  rec.answer = true;
  rec.attach(s);
  Interval valid = kForever;
  EXPECT_EQ(s.getParamValue<int>(10006, 200, valid, 0), 4);
  expectInterval(valid, 0, 100);
}

TEST(ParamStore, NeverHoldsNoTimeNotEvenNegativeInfinity) {
  EXPECT_FALSE(holdsTime(kNever, TIME_NegInfinity));
  EXPECT_FALSE(holdsTime(kNever, 0));
  EXPECT_TRUE(holdsTime(kForever, TIME_NegInfinity));
  // Only NEVER is the exception: an interval that begins at negative infinity but ends later does
  // hold that time.
  EXPECT_TRUE(holdsTime(Interval(TIME_NegInfinity, 0), TIME_NegInfinity));

  // A parameter registered with NEVER has lapsed at every time.
  ParamStore s;
  s.registerParam<int>(5, 1, kNever, 1);
  Interval valid = kForever;
  EXPECT_THROW(s.getParamValue<int>(5, TIME_NegInfinity, valid, 0), InvalidParamException);
}

// Passing NEVER to the setter means "leave the interval alone", not "make it invalid". To empty an
// interval there is setValidInterval, as the change record test does.
TEST(ParamStore, IntSetterEventsAndIntervalRule) {
  ParamStore s;
  s.registerParam<int>(16, 1, kForever, 1);
  Recorder rec;
  rec.attach(s);

  s.setParam<int>(16, 2, kNever, 0);  // keeps FOREVER, value only
  EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{{16, Event::kValueSet}}));
  expectInterval(s.findParam<int>(16).valid, TIME_NegInfinity, TIME_PosInfinity);

  rec.calls.clear();
  // A real interval raises two events, interval before value, so the handler is told of the new
  // range first.
  s.setParam<int>(16, 3, Interval(0, 0), 0);  // interval first, then the value
  EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{{16, Event::kIntervalSet}, {16, Event::kValueSet}}));
  expectInterval(s.findParam<int>(16).valid, 0, 0);
  EXPECT_EQ(s.findParam<int>(16).values[0], 3);

  rec.calls.clear();
  // The index is checked before anything is written. Otherwise the interval could already be 5 to
  // 6, with its event sent, when the exception leaves the value unchanged.
  EXPECT_EQ(qvtest::outOfRangeText([&] { s.setParam<int>(16, 9, Interval(5, 6), 1); }), "invalid vector subscript");
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(s.findParam<int>(16).values[0], 3);
  expectInterval(s.findParam<int>(16).valid, 0, 0);
}

// Registering, setting a value and setting an interval all count as changes. The ids of all value
// kinds share one set, so repeated changes to 16 and 10005 leave two entries.
TEST(ParamStore, ChangeRecordHoldsEachIdOnceAndOnlyWhileSaving) {
  ParamStore s;
  s.registerParam<Matrix3>(10005, QVMatrix4(true), kForever, 1);  // not saving yet
  EXPECT_TRUE(s.changedParams.empty());
  s.enableSavingParamsChanges(true);
  s.registerParam<int>(16, 1, kForever, 1);
  s.setParam<int>(16, 2, Interval(0, 10), 0);
  s.registerParam<Matrix3>(10005, QVMatrix4(true), kForever, 1);
  s.setValidInterval<Matrix3>(10005, kNever);
  EXPECT_EQ(s.changedParams, (std::set<int>{16, 10005}));
  expectInterval(s.findParam<Matrix3>(10005).valid, TIME_NegInfinity, TIME_NegInfinity);

  std::set<int> out = {1, 2, 3};
  // Flushing replaces the contents of the caller's set, so the 1, 2 and 3 are gone, and empties
  // the record. A second flush in a row therefore gives an empty set.
  s.flushLastParamsChanges(out);
  EXPECT_EQ(out, (std::set<int>{16, 10005}));
  EXPECT_TRUE(s.changedParams.empty());
  s.flushLastParamsChanges(out);
  EXPECT_TRUE(out.empty());

  // Flushing into the engine's own set leaves it as it is.
  s.setParam<int>(16, 3, kNever, 0);
  // Source and target are the same object here. A copy followed by a clear would lose the ids, so
  // this case must be left untouched.
  s.flushLastParamsChanges(s.changedParams);
  EXPECT_EQ(s.changedParams, (std::set<int>{16}));

  s.enableSavingParamsChanges(false);
  s.setParam<int>(16, 4, kNever, 0);
  // Switching recording off does not empty the record; the ids collected until then wait for the
  // next flush.
  s.flushLastParamsChanges(out);
  EXPECT_EQ(out, (std::set<int>{16}));  // recorded before recording stopped
}

// Growing keeps the existing elements and fills the new ones with zeros, which for a matrix means
// all zeros and not the identity, and for a node an empty holder. Code that raises a matrix count
// must set the new entries before using them as transforms.
TEST(ParamStore, CountSetterFillsZeroElementsAndKeepsTheInterval) {
  ParamStore s;
  QVMatrix4 m(true);
  m.translate(Point3(1, 2, 3));
  s.registerParam<Matrix3>(4, m, Interval(0, 50), 1);
  s.registerParam<Point3>(10033, Point3(9, 9, 9), kForever, 0);
  s.registerParam<INode*>(10034, NodeHolder(), kForever, 0);
  s.registerParam<Texmap*>(30006, TexmapHolder(), kForever, 1);
  Recorder rec;
  rec.attach(s);

  s.setCount<Matrix3>(4, 3);
  s.setCount<Point3>(10033, 3);
  s.setCount<INode*>(10034, 2);
  s.setCount<Texmap*>(30006, 0);
  // One event per call whatever the kind and direction; shrinking to 0 is reported like growing.
  EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{
                           {4, Event::kCountSet}, {10033, Event::kCountSet}, {10034, Event::kCountSet},
                           {30006, Event::kCountSet}}));

  const auto& mats = s.findParam<Matrix3>(4).values;
  ASSERT_EQ(mats.size(), 3u);
  EXPECT_TRUE(mats[0] == m);
  EXPECT_TRUE(mats[1] == QVMatrix4(false));
  EXPECT_FALSE(mats[2] == QVMatrix4(true));
  expectInterval(s.findParam<Matrix3>(4).valid, 0, 50);
  for (const Point3& p : s.findParam<Point3>(10033).values) {
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
  }
  for (const NodeHolder& n : s.findParam<INode*>(10034).values) {
    EXPECT_EQ(n.kind, NodeHolder::kNone);
    EXPECT_EQ(n.node, nullptr);
  }
  EXPECT_EQ(s.getCount<Texmap*>(30006), 0);
  // A negative count is refused before the list is touched, so the three elements remain.
  EXPECT_THROW(s.setCount<Point3>(10033, -1), std::invalid_argument);
  EXPECT_EQ(s.getCount<Point3>(10033), 3);
}

TEST(ParamStore, SwitchAndFlushEvents) {
  ParamStore s;
  Recorder rec;
  rec.attach(s);
  std::set<int> ids;
  s.enableSavingParamsChanges(true);
  s.flushLastParamsChanges(ids);
  s.enableSavingParamsChanges(false);
  // These events concern no single parameter, so the id slot carries something else: 1 or 0 for
  // recording switched on or off, and -1 for a flush.
  EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{
                           {1, Event::kSavingSwitched}, {-1, Event::kFlushed}, {0, Event::kSavingSwitched}}));
}

// The function and its user pointer are stored apart. Clearing the function silences the events,
// and setting it again brings them back to the same recorder without a new attach.
TEST(ParamStore, ExternalFuncReplacesOnlyTheFunction) {
  ParamStore s;
  Recorder rec;
  rec.attach(s);
  s.setExternalFunc(nullptr);
  s.registerParam<int>(1, 0, kForever, 1);  // no handler: no event
  EXPECT_TRUE(rec.calls.empty());
  s.setExternalFunc(&Recorder::call);
  s.registerParam<int>(1, 0, kForever, 1);
  EXPECT_EQ(rec.calls, (std::vector<std::pair<int, int>>{{1, Event::kRegistered}}));
  EXPECT_EQ(s.externalData, &rec);
}
