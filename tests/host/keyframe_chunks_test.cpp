// The saved chunks of the Bezier float and the Bezier position controllers,
// byte for byte: scenes saved before stay readable and scenes saved now
// stay readable by older builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/position_control.h"
#include "chunk_io.h"

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  // Two digits and the terminating zero for each byte.
  char b[3];
  for (std::uint8_t c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

TEST(KeyframeChunks, BezierFloatSavesAsBefore) {
  host::ResetScene();
  auto* c = static_cast<Control*>(static_cast<Animatable*>(
      GetCOREInterface()->CreateInstance(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID)));
  IKeyControl* keys = GetKeyControlInterface(c);
  ASSERT_NE(keys, nullptr);
  IBezFloatKey a;
  a.time = 160;
  a.val = 1.5f;
  // The two tangents, and their two types, differ from each other, so fields written in the wrong
  // order would change the bytes. The values are exact in binary, which leaves no rounding to
  // vary.
  a.intan = -0.25f;
  a.outtan = 0.5f;
  SetInTanType(a.flags, BEZKEY_STEP);
  SetOutTanType(a.flags, BEZKEY_LINEAR);
  keys->AppendKey(&a);
  IBezFloatKey b;
  b.time = -32;
  b.val = -2.0f;
  keys->AppendKey(&b);
  // The keys went in as 160, then -32. Sorting puts -32 first, so the expected bytes depend on
  // this call being made before the save.
  keys->SortKeys();
  EXPECT_EQ(Hex(testing_host::Saved(*c)),
            "10004200008000010a0000000000000010013200000002000000e0ffffff000000000000"
            "00c00000000000000000a0000000000500000000c03f000080be0000003f");
  c->DeleteThis();
}

TEST(KeyframeChunks, BezierPositionSavesAsBefore) {
  host::ResetScene();
  Control* c = NewDefaultPositionController();
  Point3 rest(1.0f, -2.0f, 0.5f);
  // Set with animation off, this is the rest value alone, so the first save covers a controller
  // without keys.
  c->SetValue(0, &rest);
  EXPECT_EQ(Hex(testing_host::Saved(*c)), "1000220000800001120000000000803f000000c00000003f10010a00000000000000");
  AnimateOn();
  Point3 p(3.0f, 4.0f, -5.0f);
  c->SetValue(800, &p);
  Point3 q(0.25f, 0.0f, 7.0f);
  // The second key is earlier than the first and at a negative time. No SortKeys is called here,
  // so the saved order rests on SetValue alone.
  c->SetValue(-160, &q);
  // Animation is switched off again before the check, so that a later test does not start out
  // making keys.
  AnimateOff();
  EXPECT_EQ(Hex(testing_host::Saved(*c)),
            "1000520000800001120000000000803f000000c00000003f10013a0000000300000060ff"
            "ffff0000803e000000000000e040000000000000803f000000c00000003f200300000000"
            "4040000080400000a0c0");
  c->DeleteThis();
}

}  // namespace
