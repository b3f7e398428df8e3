// The keyframe controller classes of every value type, one table over them:
// made by class id, their key records, interpolation between keys, undo,
// and save and load with the key count checked against its chunk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/hold.h"
#include "host/interface.h"
#include "host/keyframe_classes.h"
#include "chunk_io.h"

namespace {

using testing_host::LoadInto;
using testing_host::Saved;

// One value of a class's type made from x, and x read back from a value.
struct Row {
  const char* name;
  SClass_ID sc;
  Class_ID id;
  std::function<std::unique_ptr<IKey>(TimeValue, float)> key;
  std::function<float(Control*, TimeValue)> at;
  bool bends;  // smooth or TCB: three keys off a line bend between them
};

template <class Record, class Make>
std::function<std::unique_ptr<IKey>(TimeValue, float)> KeyOf(Make make) {
  return [make](TimeValue t, float x) {
    auto k = std::make_unique<Record>();
    k->time = t;
    k->val = make(x);
    return std::unique_ptr<IKey>(std::move(k));
  };
}

template <class V, class Read>
std::function<float(Control*, TimeValue)> ReadAs(Read read) {
  return [read](Control* c, TimeValue t) {
    V v{};
    Interval valid = FOREVER;
    c->GetValue(t, &v, valid, CTRL_ABSOLUTE);
    return read(v);
  };
}

float Angle(const Quat& q) {
  float a = 0.0f;
  Point3 axis;
  AngAxisFromQ(q, &a, axis);
  return axis.z < 0.0f ? -a : a;
}

std::vector<Row> Rows() {
  const auto f = [](float x) { return x; };
  const auto p3 = [](float x) { return Point3(x, 2.0f * x, -x); };
  const auto p4 = [](float x) { return Point4(x, 1.0f, -x, 2.0f * x); };
  const auto p2 = [](float x) { return Point2(x, -3.0f * x); };
  const auto q = [](float x) { return QFromAngAxis(0.1f * x, Point3(0, 0, 1)); };
  const auto s = [](float x) { return ScaleValue(Point3(1.0f + x, 1.0f, 2.0f), Quat()); };
  const auto rf = ReadAs<float>([](float v) { return v; });
  const auto r3 = ReadAs<Point3>([](const Point3& v) { return v.x; });
  const auto r4 = ReadAs<Point4>([](const Point4& v) { return v.x; });
  const auto r2 = ReadAs<Point2>([](const Point2& v) { return v.x; });
  const auto rq = ReadAs<Quat>([](const Quat& v) { return Angle(v) / 0.1f; });
  const auto rs = ReadAs<ScaleValue>([](const ScaleValue& v) { return v.s.x - 1.0f; });
  return {
      {"linear float", CTRL_FLOAT_CLASS_ID, LININTERP_FLOAT_CLASS_ID, KeyOf<ILinFloatKey>(f), rf, false},
      {"TCB float", CTRL_FLOAT_CLASS_ID, TCBINTERP_FLOAT_CLASS_ID, KeyOf<ITCBFloatKey>(f), rf, true},
      {"float list keys", CTRL_FLOAT_CLASS_ID, FLOAT_LIST_KEYS_CLASS_ID, KeyOf<ILinFloatKey>(f), rf, false},
      {"Bezier Point3", CTRL_POINT3_CLASS_ID, HYBRIDINTERP_POINT3_CLASS_ID, KeyOf<IBezPoint3Key>(p3), r3, true},
      {"Bezier colour", CTRL_POINT3_CLASS_ID, HYBRIDINTERP_COLOR_CLASS_ID, KeyOf<IBezPoint3Key>(p3), r3, true},
      {"TCB Point3", CTRL_POINT3_CLASS_ID, TCBINTERP_POINT3_CLASS_ID, KeyOf<ITCBPoint3Key>(p3), r3, true},
      {"linear position", CTRL_POSITION_CLASS_ID, LININTERP_POSITION_CLASS_ID, KeyOf<ILinPoint3Key>(p3), r3, false},
      {"smooth rotation", CTRL_ROTATION_CLASS_ID, HYBRIDINTERP_ROTATION_CLASS_ID, KeyOf<IBezQuatKey>(q), rq, false},
      {"linear rotation", CTRL_ROTATION_CLASS_ID, LININTERP_ROTATION_CLASS_ID, KeyOf<ILinRotKey>(q), rq, false},
      {"linear scale", CTRL_SCALE_CLASS_ID, LININTERP_SCALE_CLASS_ID, KeyOf<ILinScaleKey>(s), rs, false},
      {"Bezier scale", CTRL_SCALE_CLASS_ID, HYBRIDINTERP_SCALE_CLASS_ID, KeyOf<IBezScaleKey>(s), rs, true},
      {"Bezier Point4", CTRL_POINT4_CLASS_ID, HYBRIDINTERP_POINT4_CLASS_ID, KeyOf<IBezPoint4Key>(p4), r4, true},
      {"Bezier RGBA", CTRL_POINT4_CLASS_ID, HYBRIDINTERP_FRGBA_CLASS_ID, KeyOf<IBezPoint4Key>(p4), r4, true},
      {"TCB Point4", CTRL_POINT4_CLASS_ID, TCBINTERP_POINT4_CLASS_ID, KeyOf<ITCBPoint4Key>(p4), r4, true},
      {"Bezier Point2", CTRL_POINT2_CLASS_ID, HYBRIDINTERP_POINT2_CLASS_ID, KeyOf<IBezPoint2Key>(p2), r2, true},
  };
}

TEST(KeyframeClasses, EachClassKeysInterpolatesUndoesSavesAndLoads) {
  for (const Row& r : Rows()) {
    SCOPED_TRACE(r.name);
    host::ResetScene();
    auto* c = static_cast<Control*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(r.sc, r.id)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassID(), r.id);
    EXPECT_EQ(c->SuperClassID(), r.sc);
    MSTR name;
    c->GetClassName(name);
    EXPECT_FALSE(name.isNull());
    IKeyControl* keys = GetKeyControlInterface(c);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(c->GetInterface(I_KEYCONTROL), static_cast<void*>(keys));

    // Appended out of order, sorted; at the keys their values, outside them
    // the end keys', between two keys on a line the line.
    for (auto [t, x] : {std::pair{200, 4.0f}, std::pair{0, 0.0f}, std::pair{100, 2.0f}})
      keys->AppendKey(r.key(t, x).get());
    keys->SortKeys();
    ASSERT_EQ(c->NumKeys(), 3);
    EXPECT_EQ(c->GetKeyTime(1), 100);
    for (auto [t, x] : {std::pair{0, 0.0f}, std::pair{50, 1.0f}, std::pair{100, 2.0f}, std::pair{150, 3.0f},
                        std::pair{200, 4.0f}, std::pair{-50, 0.0f}, std::pair{900, 4.0f}})
      EXPECT_NEAR(r.at(c, t), x, 1e-4f) << t;
    // The middle key off the line: smooth and TCB keys bend the segments,
    // linear ones run straight to it.
    std::unique_ptr<IKey> mid = r.key(0, 0.0f);
    keys->GetKey(1, mid.get());
    EXPECT_EQ(mid->time, 100);
    const std::unique_ptr<IKey> high = r.key(100, 6.0f);
    keys->SetKey(1, high.get());
    const float at50 = r.at(c, 50);
    if (r.bends) EXPECT_GT(std::fabs(at50 - 3.0f), 0.05f) << at50;
    else EXPECT_NEAR(at50, 3.0f, 1e-4f);

    // Saved and loaded: the same curve; a count the chunk does not hold is
    // refused.
    const std::vector<std::uint8_t> bytes = Saved(*c);
    auto* back = static_cast<Control*>(static_cast<Animatable*>(GetCOREInterface()->CreateInstance(r.sc, r.id)));
    ASSERT_EQ(LoadInto(*back, bytes), IO_OK);
    ASSERT_EQ(back->NumKeys(), 3);
    for (TimeValue t : {0, 37, 100, 163, 200}) EXPECT_NEAR(r.at(back, t), r.at(c, t), 1e-5f) << t;
    std::vector<std::uint8_t> bad = bytes;
    bool changed = false;
    // The key count follows the keys chunk's header: 0x0110, then its size.
    for (std::size_t i = 0; i + 10 < bad.size() && !changed; ++i)
      if (bad[i] == 0x10 && bad[i + 1] == 0x01 && bad[i + 6] == 3 && bad[i + 7] == 0) {
        bad[i + 6] = 4;
        changed = true;
      }
    ASSERT_TRUE(changed);
    EXPECT_EQ(LoadInto(*back, bad), IO_ERROR);
    EXPECT_EQ(back->NumKeys(), 3);  // left as it was

    // A deleted key comes back with one undo.
    theHold.Begin();
    c->DeleteKey(0);
    theHold.Accept(L"Delete Key");
    EXPECT_EQ(c->NumKeys(), 2);
    ASSERT_TRUE(host::Undo());
    EXPECT_EQ(c->NumKeys(), 3);
    EXPECT_NEAR(r.at(c, 0), 0.0f, 1e-4f);
    theHold.Flush();
    back->DeleteThis();
    c->DeleteThis();
  }
}

TEST(KeyframeClasses, SetValueKeysWhileAnimatingAndMovesEveryKeyOtherwise) {
  host::ResetScene();
  auto* c = static_cast<Control*>(
      static_cast<Animatable*>(GetCOREInterface()->CreateInstance(CTRL_POINT3_CLASS_ID, HYBRIDINTERP_POINT3_CLASS_ID)));
  Point3 rest(1, 1, 1);
  c->SetValue(0, &rest);
  AnimateOn();
  Point3 later(3, 1, 1);
  c->SetValue(100, &later);
  AnimateOff();
  ASSERT_EQ(c->NumKeys(), 2);  // the rest value became a key at 0
  Point3 by(0, 0, 5);
  c->SetValue(50, &by, 1, CTRL_RELATIVE);
  Point3 v;
  Interval valid = FOREVER;
  c->GetValue(100, &v, valid);
  EXPECT_EQ(v, Point3(3, 1, 6));
  c->GetValue(50, &v, valid);
  EXPECT_EQ(v, Point3(2, 1, 6));
  c->DeleteThis();
}

}  // namespace
