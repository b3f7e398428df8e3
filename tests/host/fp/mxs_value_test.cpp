// Script values: printing, conversions, the value heap and error texts.
#include <gtest/gtest.h>

#include "host/mxs_error.h"
#include "host/mxs_value.h"

namespace {

TEST(MxsValue, PrintsAsTheListenerShowsThem) {
  // Collects the values made with new below, none of which is deleted by hand.
  host::ValueScope scope;
  auto* a = new Array;
  a->append(new Integer(-3));
  a->append(new Float(2.0f));
  a->append(new Float(0.02f));
  a->append(new String(L"say \"hi\""));
  a->append(new Name(L"delete"));
  a->append(new Point3Value(Point3(1.0f, 2.5f, -3.0f)));
  a->append(&undefined);
  a->append(&true_value);
  // Times are held in ticks but print in frames, so this shows as 10f.
  a->append(new MSTime(10 * host::ScriptTicksPerFrame()));
  a->append(new IntervalValue(Interval(0, 100 * host::ScriptTicksPerFrame())));
  a->append(new Array);
  // A whole Float prints with its ".0", while the components of a point drop it.
  EXPECT_EQ(a->Print(),
            L"#(-3, 2.0, 0.02, \"say \\\"hi\\\"\", #delete, [1,2.5,-3], undefined, true, 10f, (interval 0f 100f), #())");
  EXPECT_EQ(ok.Print(), L"OK");
}

TEST(MxsValue, ConversionsAndTheirErrors) {
  Integer i(4);
  Float f(1.5f);
  String s(L"x");
  EXPECT_EQ(i.to_timevalue(), 4 * host::ScriptTicksPerFrame());
  // One and a half frames. Multiplying before dividing matters, since 3 / 2 alone is 1 in
  // integers.
  EXPECT_EQ(f.to_timevalue(), host::ScriptTicksPerFrame() * 3 / 2);
  EXPECT_FLOAT_EQ(i.to_float(), 4.0f);
  EXPECT_TRUE(true_value.to_bool());
  EXPECT_EQ(undefined.to_node(), nullptr);
  try {
    (void)s.to_point3();
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.Text(), L"Unable to convert: \"x\" to type: Point3");
  }
  // Numbers do not count as booleans.
  EXPECT_THROW((void)i.to_bool(), ConversionError);
  EXPECT_TRUE(is_array(new Array));
  EXPECT_FALSE(is_point3(&i));
  // A null pointer counts as undefined, and a null node becomes the undefined value itself.
  EXPECT_TRUE(is_undefined(nullptr));
  EXPECT_EQ(MAXNode::intern(nullptr), &undefined);
}

TEST(MxsValue, BitArraysFromArraysAndTheirPrint) {
  host::ValueScope scope;
  Array a;
  // Items below 1 are dropped, and the order of the rest does not matter. Of these six, 2, 3, 5
  // and 9 remain, and neighbours print as a range.
  for (int k : {5, 0, -2, 2, 3, 9}) a.append(new Integer(k));
  const BitArray bits = a.to_bitarray();
  EXPECT_EQ(bits.GetSize(), 9);  // up to the largest item
  EXPECT_EQ(BitArrayValue(bits).Print(), L"#{2..3, 5, 9}");
  EXPECT_EQ(BitArrayValue(BitArray(0)).Print(), L"#{}");
  Array bad;
  bad.append(new String(L"x"));
  EXPECT_THROW((void)bad.to_bitarray(), ConversionError);
  EXPECT_THROW((void)Integer(3).to_bitarray(), ConversionError);
}

TEST(MxsValue, ScopesCollectWhatWasMadeInThem) {
  // Other values may already be alive, so the counts are relative to this one.
  const size_t before = host::LiveValueCount();
  {
    host::ValueScope outer;
    new Integer(1);
    {
      host::ValueScope inner;
      new Integer(2);
      // Leaves the two Integers alive. The end of the inner scope then frees only its own, and the
      // outer one stays.
      delete new Float(3.0f);  // an explicit delete leaves the heap consistent
      EXPECT_EQ(host::LiveValueCount(), before + 2);
    }
    EXPECT_EQ(host::LiveValueCount(), before + 1);
  }
  EXPECT_EQ(host::LiveValueCount(), before);
}

TEST(MxsError, Texts) {
  Integer v(150);
  EXPECT_EQ(RuntimeError(L"No group with that name exists").Text(), L"Runtime error: No group with that name exists");
  String bad(L"abc");
  // RuntimeError puts the printed value straight after the message, so the caller writes ", got:
  // ", whereas TypeError adds it itself.
  EXPECT_EQ(RuntimeError(L"Controller parameter must be (an array of) nodes/controllers, got: ", &bad).Text(),
            L"Runtime error: Controller parameter must be (an array of) nodes/controllers, got: \"abc\"");
  EXPECT_EQ(TypeError(L"Expected Array for posPtrArray", &v).Text(),
            L"Type error: Expected Array for posPtrArray, got: 150");
  RuntimeError e(L"Gr\u00fcn");
  // Text() is wide, while what() gives the same text in UTF-8, where the u-umlaut takes two bytes.
  EXPECT_STREQ(e.what(), "Runtime error: Gr\xc3\xbcn");
  MAXException m(L"\u00e9t\u00e9");
  EXPECT_STREQ(m.what(), "\xc3\xa9t\xc3\xa9");
}

}  // namespace
