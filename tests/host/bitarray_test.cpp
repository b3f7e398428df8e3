#include <gtest/gtest.h>

#include <algorithm>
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

// A range walk gives the set bits inside the range, held as a list or as
// words, with ranges meeting word ends or reaching past the array.
TEST(BitArray, ForEachSetInVisitsTheSetBitsOfARange) {
  const std::vector<int> set = {0, 1, 63, 64, 65, 127, 128, 190, 199};
  for (bool dense : {false, true}) {
    BitArray b(200);
    for (int i : set) b.Set(i);
    if (dense) {
      b.ClearAll();
      b.SetRange(0, 200);  // many bits: one per index
      for (int i = 0; i < 200; ++i)
        if (std::find(set.begin(), set.end(), i) == set.end()) b.Clear(i);
    }
    const struct {
      int first, end;
    } ranges[] = {{0, 200}, {1, 64}, {63, 65}, {64, 128}, {65, 127}, {-5, 2}, {190, 400}, {128, 128}, {150, 100}, {200, 300}};
    for (const auto& r : ranges) {
      std::vector<int> got, want;
      b.ForEachSetIn(r.first, r.end, [&](int i) { got.push_back(i); });
      for (int i : set)
        if (i >= r.first && i < r.end) want.push_back(i);
      EXPECT_EQ(got, want) << (dense ? "dense " : "listed ") << r.first << ".." << r.end;
    }
  }
}

// Long runs of edits against a plain vector of bools, with sets small and
// large, in and out of order, so both ways of holding the bits and every
// change between them are met; a copy built the other way compares equal.
TEST(BitArray, EditsAgreeWithAPlainBoolVectorWhateverTheSetsSize) {
  struct Case {
    int size;
    int steps;
    unsigned seed;
  };
  const Case cases[] = {{0, 50, 1}, {70, 400, 2}, {1000, 1500, 3}, {20000, 600, 4}};
  for (const Case& c : cases) {
    unsigned x = c.seed;
    auto next = [&](unsigned n) { x = x * 1664525u + 1013904223u; return n ? (x >> 8) % n : 0u; };
    BitArray b(c.size);
    std::vector<bool> model(static_cast<std::size_t>(c.size));
    auto other = [&](int size, std::vector<bool>& bits) {
      BitArray o(size);
      bits.assign(static_cast<std::size_t>(size), false);
      const unsigned count = next(size > 0 ? static_cast<unsigned>(size) : 1);
      for (unsigned k = 0; k < count / (next(2) ? 1 : 40) + 1; ++k) {
        const int i = static_cast<int>(next(static_cast<unsigned>(std::max(size, 1))));
        if (i < size) {
          o.Set(i);
          bits[i] = true;
        }
      }
      return o;
    };
    int ascending = 0;
    for (int step = 0; step < c.steps; ++step) {
      const int size = b.GetSize();
      const unsigned n = static_cast<unsigned>(std::max(size, 1));
      switch (next(12)) {
        case 0: case 1: case 2: {  // in order, as fragments' faces come
          ascending = std::min(size, ascending + 1 + static_cast<int>(next(40)));
          if (ascending < size) { b.Set(ascending); model[ascending] = true; }
          break;
        }
        case 3: case 4: { const int i = static_cast<int>(next(n)); b.Set(i); if (i < size) model[i] = true; break; }
        case 5: { const int i = static_cast<int>(next(n)); b.Clear(i); if (i < size) model[i] = false; break; }
        case 6: {
          const int s = static_cast<int>(next(static_cast<unsigned>(c.size) + 2));
          const bool save = next(3) != 0;
          b.SetSize(s, save);
          model.resize(static_cast<std::size_t>(s));
          if (!save) std::fill(model.begin(), model.end(), false);
          ascending = 0;
          break;
        }
        case 7: case 8: case 9: {
          std::vector<bool> bits;
          const int s = next(4) == 0 ? static_cast<int>(next(static_cast<unsigned>(c.size) + 1)) : size;
          const BitArray o = other(s, bits);
          const unsigned op = next(3);
          if (op == 0) b &= o; else if (op == 1) b |= o; else b ^= o;
          model.resize(static_cast<std::size_t>(std::max(size, s)));
          for (std::size_t i = 0; i < model.size(); ++i) {
            const bool y = i < bits.size() && bits[i];
            model[i] = op == 0 ? model[i] && y : op == 1 ? model[i] || y : model[i] != y;
          }
          break;
        }
        case 10: if (next(8) == 0) { b = ~b; model.flip(); } break;
        default: if (next(8) == 0) { b.ClearAll(); std::fill(model.begin(), model.end(), false); ascending = 0; } break;
      }
      ASSERT_EQ(b.GetSize(), static_cast<int>(model.size())) << c.size << " step " << step;
      std::vector<int> want;
      for (std::size_t i = 0; i < model.size(); ++i)
        if (model[i]) want.push_back(static_cast<int>(i));
      Collect got;
      b.EnumSet(got);
      ASSERT_EQ(got.bits, want) << c.size << " step " << step;
      ASSERT_EQ(b.NumberSet(), static_cast<int>(want.size()));
      ASSERT_EQ(b.IsEmpty(), want.empty());
      const int now = b.GetSize();
      for (int probe = 0; probe < 8; ++probe) {
        const int i = static_cast<int>(next(static_cast<unsigned>(now) + 2)) - 1;
        ASSERT_EQ(b[i], i >= 0 && i < now && model[i]) << i;
      }
      const BitArray flipped = ~~b;  // held one bit per index
      ASSERT_TRUE(flipped == b && b == flipped) << c.size << " step " << step;
    }
  }
}

// A run set at once gives what setting its bits one by one gives, on a list
// and on words, across word edges and clipped at both ends of the size;
// later edits still work on the result.
TEST(BitArray, SetRangeGivesWhatItsBitsSetOneByOneGive) {
  struct Case {
    int size, first, count;
    std::vector<int> before;  // bits set first
    bool dense;               // made one bit per index before the run
  };
  const Case cases[] = {
      {0, 0, 5, {}, false},        {1, 0, 1, {}, false},         {70, 3, 2, {}, false},
      {70, 3, 2, {}, true},        {200, 60, 10, {1}, false},    {200, 60, 10, {100}, false},
      {200, 0, 200, {}, false},    {200, 64, 64, {}, true},      {200, 63, 66, {7}, true},
      {5000, 10, 3, {2, 4000}, false}, {5000, 100, 4000, {5}, false}, {300, -5, 10, {}, false},
      {300, 290, 50, {}, true},    {300, 40, 0, {}, false},      {300, 40, -3, {}, true},
      {300, 400, 5, {}, false},    {128, 0, 128, {}, true},      {129, 64, 65, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << " " << c.first << " " << c.count << (c.dense ? " dense" : ""));
    BitArray run(c.size), each(c.size);
    for (int i : c.before) {
      run.Set(i);
      each.Set(i);
    }
    if (c.dense) run = ~~run;
    run.SetRange(c.first, c.count);
    for (int i = c.first; i < c.first + c.count; ++i) each.Set(i);
    ASSERT_TRUE(run == each);
    ASSERT_EQ(run.NumberSet(), each.NumberSet());
    for (int i = -1; i <= c.size; ++i) ASSERT_EQ(run[i], each[i]) << i;
    run.Clear(c.first + 1);
    each.Clear(c.first + 1);
    run.Set(c.size / 2);
    each.Set(c.size / 2);
    ASSERT_TRUE(run == each);
  }
}
