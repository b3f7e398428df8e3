#include <gtest/gtest.h>

#include <vector>

#include "host/bitarray.h"

TEST(BitArray, BitsBeyondTheSizeReadClearAndIgnoreWrites) {
  BitArray b(70);
  b.Set(3);
  b.Set(69);
  b.Set(70);    // beyond: ignored
  b.Set(1000);  // beyond: ignored
  b.Set(-1);
  EXPECT_TRUE(b[3]);
  EXPECT_TRUE(b[69]);
  EXPECT_FALSE(b[70]);
  EXPECT_FALSE(b[1000]);
  EXPECT_FALSE(b[-1]);
  EXPECT_EQ(b.NumberSet(), 2);
  EXPECT_FALSE(BitArray()[0]);
}

TEST(BitArray, SetSizeKeepsOrClears) {
  BitArray b(10);
  b.SetAll();
  EXPECT_EQ(b.NumberSet(), 10);
  b.SetSize(100, 1);
  EXPECT_EQ(b.NumberSet(), 10);  // new bits clear, old kept
  EXPECT_FALSE(b[10]);
  b.SetSize(5, 1);
  EXPECT_EQ(b.NumberSet(), 5);
  b.SetSize(70, 1);  // shrinking dropped the bits above 5 for good
  EXPECT_EQ(b.NumberSet(), 5);
  b.SetSize(70);  // no saving
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetSize(), 70);
  b.Set(4, 1);
  b.Set(4, 0);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(BitArray, Operators) {
  BitArray a(65), b(65);
  a.Set(0); a.Set(64);
  b.Set(64); b.Set(10);
  EXPECT_EQ((a & b).NumberSet(), 1);
  EXPECT_EQ((a | b).NumberSet(), 3);
  EXPECT_EQ((a ^ b).NumberSet(), 2);
  const BitArray n = ~a;
  EXPECT_EQ(n.NumberSet(), 63);  // only within the size
  EXPECT_FALSE(n[0]);
  EXPECT_TRUE(n[1]);
  EXPECT_EQ(~n, a);
  BitArray c = a;
  c.ClearAll();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_NE(c, a);
  // Different sizes: the shorter one's missing bits count as clear.
  BitArray s(3);
  s.Set(1);
  const BitArray u = s | a;
  EXPECT_EQ(u.GetSize(), 65);
  EXPECT_EQ(u.NumberSet(), 3);
}

namespace {
class Collect : public BitArrayCallback {
public:
  void proc(int n) override { bits.push_back(n); }
  std::vector<int> bits;
};
}  // namespace

TEST(BitArray, EnumSetVisitsTheSetBitsInOrder) {
  struct Case {
    int size;
    std::vector<int> set;
  };
  const Case cases[] = {{0, {}}, {1, {0}}, {64, {0, 63}}, {65, {64}}, {200, {1, 2, 63, 64, 65, 127, 128, 199}}};
  for (const Case& c : cases) {
    BitArray b(c.size);
    for (int i : c.set) b.Set(i);
    Collect got;
    b.EnumSet(got);
    EXPECT_EQ(got.bits, c.set) << "size " << c.size;
  }
  BitArray shrunk(130);
  shrunk.SetAll();
  shrunk.SetSize(66, 1);  // the dropped bits never come back
  Collect got;
  shrunk.EnumSet(got);
  EXPECT_EQ(got.bits.size(), 66u);
  EXPECT_EQ(got.bits.back(), 65);
}
