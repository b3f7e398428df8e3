// The default position controller and the first-generation parameter
// block: values, keys while animating, relative sets, save and load with
// every count checked against its chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/iparamb.h"
#include "host/interface.h"
#include "host/position_control.h"
#include "host/scene_io.h"
#include "chunk_io.h"

namespace {

using testing_host::LoadInto;
using testing_host::Saved;

TEST(PositionController, ValueKeysAndRelativeSets) {
  host::ResetScene();
  Control* c = NewDefaultPositionController();
  EXPECT_EQ(c->ClassID(), Class_ID(0x2008, 0));
  EXPECT_EQ(c->SuperClassID(), CTRL_POSITION_CLASS_ID);
  Point3 p(1, 2, 3);
  c->SetValue(0, &p);
  Point3 by(1, 0, 0);
  // A relative set adds to the present value: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
  c->SetValue(0, &by, TRUE, CTRL_RELATIVE);
  Matrix3 tm;
  Interval valid = FOREVER;
  // With CTRL_RELATIVE the position is applied to the matrix passed in. The call narrows valid,
  // which is why it starts as FOREVER and is reset before the next read.
  c->GetValue(0, &tm, valid, CTRL_RELATIVE);
  EXPECT_EQ(tm.GetTrans(), Point3(2, 2, 3));
  EXPECT_EQ(valid, FOREVER);

  const TimeValue f10 = 10 * GetTicksPerFrame();
  Point3 later(12, 2, 3);
  AnimateOn();
  c->SetValue(f10, &later);
  AnimateOff();
  // One set while animating made two keys: the new one, and one at time 0 that keeps the old
  // value. Half way, x is (2 + 12) / 2 = 7.
  EXPECT_EQ(c->NumKeys(), 2);
  Point3 mid;
  valid = FOREVER;
  c->GetValue(f10 / 2, &mid, valid);
  EXPECT_EQ(mid, Point3(7, 2, 3));
  // Between keys the value changes with time, so it holds for this one tick.
  EXPECT_EQ(valid, Interval(f10 / 2, f10 / 2));

  auto* loaded = static_cast<host::BezierPositionControl*>(NewDefaultPositionController());
  ASSERT_EQ(LoadInto(*loaded, Saved(*static_cast<host::BezierPositionControl*>(c))), IO_OK);
  EXPECT_EQ(loaded->NumKeys(), 2);
  EXPECT_EQ(loaded->ValueAt(f10), later);
  // A key count the chunk cannot hold.
  std::vector<std::uint8_t> bytes = Saved(*loaded);
  // Looks for chunk id 0x110, low byte first. Two bytes of id and four of length come before the
  // data, so the count starts at i + 6, and the loop bound keeps that index inside the bytes.
  for (std::size_t i = 0; i + 6 < bytes.size(); ++i)
    if (bytes[i] == 0x10 && bytes[i + 1] == 0x01) {
      bytes[i + 6] = 0xff;  // the count's low byte
      break;
    }
  EXPECT_EQ(LoadInto(*loaded, bytes), IO_ERROR);
  loaded->DeleteThis();
  c->DeleteThis();
}

TEST(OldParamBlock, ValuesAndDamagedBytes) {
  ParamBlockDescID layout[] = {{TYPE_FLOAT, nullptr, TRUE, 0}, {TYPE_INT, nullptr, FALSE, 1},
                               {TYPE_BOOL, nullptr, FALSE, 2}, {TYPE_POINT3, nullptr, FALSE, 3}};
  IParamBlock* pb = CreateParameterBlock(layout, 4, 3);
  EXPECT_EQ(pb->SuperClassID(), PARAMETER_BLOCK_CLASS_ID);
  EXPECT_TRUE(pb->SetValue(0, 0, 1.5f));
  EXPECT_TRUE(pb->SetValue(1, 0, -7));
  EXPECT_TRUE(pb->SetValue(2, 0, 5));  // a bool keeps 1
  EXPECT_TRUE(pb->SetValue(3, 0, Point3(1, 2, 3)));
  // The literal 3 picks the int overload, and parameter 0 is a float.
  EXPECT_FALSE(pb->SetValue(0, 0, 3)) << "an int does not go into a float";
  // Index 4 is one past the last parameter.
  EXPECT_FALSE(pb->SetValue(4, 0, 1.0f));
  const std::vector<std::uint8_t> bytes = Saved(*pb);
  // Starts without a layout: the parameter types and the version have to come from the bytes.
  IParamBlock back;
  ASSERT_EQ(LoadInto(back, bytes), IO_OK);
  EXPECT_EQ(back.GetVersion(), 3u);
  ASSERT_EQ(back.NumParams(), 4);
  float f = 0;
  int i = 0;
  Point3 p;
  Interval valid = FOREVER;
  EXPECT_TRUE(back.GetValue(0, 0, f, valid));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(back.GetValue(2, 0, i, valid));
  EXPECT_EQ(i, 1);
  EXPECT_TRUE(back.GetValue(3, 0, p, valid));
  EXPECT_EQ(p, Point3(1, 2, 3));
  // Every cut of the bytes is refused.
  for (std::size_t n = 6; n < bytes.size(); ++n) {
    // The cuts run from the bare six-byte header up to one byte short of the whole.
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // Keep the outer chunk's length in step so the cut lands inside the block.
    const std::uint32_t len = static_cast<std::uint32_t>(n) | 0x80000000u;
    // The length sits at bytes 2 to 5 and counts the header too, so it equals the cut's size n.
    std::memcpy(&cut[2], &len, 4);
    IParamBlock damaged;
    EXPECT_EQ(LoadInto(damaged, cut), IO_ERROR) << n;
  }
  pb->DeleteThis();
}

}  // namespace
