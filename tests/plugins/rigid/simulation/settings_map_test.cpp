/*
 * Checks a keyed settings container: which writes raise an entry's changed flag, the exact bytes
 * that serialize appends, and what deserialize accepts or refuses. Entries are read back with
 * map[key], which inserts a missing key, so size and count are checked before such reads. Calling
 * setAllChanged(false) between steps makes a flag seen afterwards the result of the write under
 * test.
 */
#include "simulation/settings_map.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "simulation/byte_form.h"

namespace {

using namespace Quarvex;

TEST(SettingsMap, StoreMarksChangedOnlyForNewOrDifferentValues) {
  QV_BT_Settings<int> map;
  map.set(3, 5);
  EXPECT_TRUE(map[3].changed);
  // Storing the same value again does not lower a flag that is already raised. That such a write
  // raises nothing by itself shows only after the flags are reset below.
  map.set(3, 5);
  EXPECT_TRUE(map[3].changed);
  map.setAllChanged(false);
  EXPECT_FALSE(map.anyChanged());
  map.set(3, 5);
  EXPECT_FALSE(map[3].changed);
  map.set(3, 6);
  EXPECT_TRUE(map[3].changed);
  EXPECT_EQ(map[3].value, 6);
  EXPECT_TRUE(map.anyChanged());

  map.setQuiet(1, 9);
  EXPECT_FALSE(map[1].changed);
  EXPECT_EQ(map[1].value, 9);
  // Reading an absent key inserts it as 0, unchanged.
  EXPECT_EQ(map[42].value, 0);
  EXPECT_FALSE(map[42].changed);
}

TEST(SettingsMap, FloatsCompareUnordered) {
  QV_BT_Settings<float> map;
  map.set(0, 0.0f);
  map.setAllChanged(false);
  // -0.0f equals 0.0f although the bits differ, so this counts as no change; a bytewise comparison
  // would flag it.
  map.set(0, -0.0f);
  EXPECT_FALSE(map[0].changed);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  map.set(1, nan);
  map.setAllChanged(false);
  // NaN is unequal to itself, so writing it again counts as a change. The second round shows that
  // this does not settle after one repeat.
  for (int i = 0; i < 2; ++i) {
    map.set(1, nan);
    EXPECT_TRUE(map[1].changed);
    map.setAllChanged(false);
  }
  map.set(1, 2.0f);
  EXPECT_TRUE(map[1].changed);
}

TEST(SettingsMap, ByteFormIsKeysThenValuesThenFlagsInKeyOrder) {
  QV_BT_Settings<int> map;
  map.set(2, -7);
  map.setQuiet(0, 100);
  map.set(1, 0x01020304);
  // The byte already in the vector shows that serialize appends, so the form starts at offset 1.
  std::vector<char> bytes = {'x'};
  map.serialize(bytes);
  // The count takes 4 bytes and an entry 4 for its key, 4 for its value and 1 for its flag: 4 + 9
  // * 3 = 31 after the prefix byte.
  ASSERT_EQ(bytes.size(), 1u + 4 + 9 * 3);
  const char* form = bytes.data() + 1;
  EXPECT_EQ(ReadInt32(form), 3);
  // The keys were stored as 2, 0, 1 but come out ascending at offsets 4, 8 and 12. Values follow
  // from 16 and flags from 28.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadInt32(form + 4 + 4 * i), i);
  EXPECT_EQ(ReadInt32(form + 16), 100);
  EXPECT_EQ(ReadInt32(form + 20), 0x01020304);
  EXPECT_EQ(ReadInt32(form + 24), -7);
  EXPECT_EQ(std::memcmp(form + 20, "\x04\x03\x02\x01", 4), 0);  // little-endian
  EXPECT_EQ(form[28], 0);
  EXPECT_EQ(form[29], 1);
  EXPECT_EQ(form[30], 1);

  QV_BT_Settings<float> empty;
  std::vector<char> emptyBytes;
  empty.serialize(emptyBytes);
  EXPECT_EQ(emptyBytes, std::vector<char>(4, 0));
  QV_BT_Settings<float> back;
  back.set(5, 1.0f);
  EXPECT_EQ(back.deserialize(emptyBytes.data(), emptyBytes.size()), SettingsReadResult::Ok);
  EXPECT_TRUE(back.empty());
}

TEST(SettingsMap, ReadingReplacesTheMapAndClearsEveryFlag) {
  QV_BT_Settings<float> map;
  map.set(4, 1.5f);
  map.set(-2, std::numeric_limits<float>::quiet_NaN());
  std::vector<char> bytes;
  map.serialize(bytes);
  // The last byte is the flag of key 4, the larger key. It is raised in the bytes, so the lowered
  // flags after reading show that stored flags are not taken over.
  ASSERT_EQ(bytes[bytes.size() - 1], 1);

  QV_BT_Settings<float> loaded;
  loaded.set(99, 3.0f);
  ASSERT_EQ(loaded.deserialize(bytes.data(), bytes.size()), SettingsReadResult::Ok);
  EXPECT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded.count(99), 0u);
  EXPECT_EQ(loaded[4].value, 1.5f);
  EXPECT_TRUE(std::isnan(loaded[-2].value));
  EXPECT_FALSE(loaded.anyChanged());

  // A repeated key keeps its last value.
  std::vector<char> repeated;
  // Count 2, keys 7 and 7, values 10 and 20, then two raised flags. Values pair with keys by
  // position, so key 7 gets 10 first and 20 last.
  AppendInt32(repeated, 2);
  AppendInt32(repeated, 7);
  AppendInt32(repeated, 7);
  AppendInt32(repeated, 10);
  AppendInt32(repeated, 20);
  repeated.insert(repeated.end(), {1, 1});
  QV_BT_Settings<int> ints;
  ASSERT_EQ(ints.deserialize(repeated.data(), repeated.size()), SettingsReadResult::Ok);
  EXPECT_EQ(ints.size(), 1u);
  EXPECT_EQ(ints[7].value, 20);
  EXPECT_FALSE(ints[7].changed);
}

TEST(SettingsMap, ACountPastItsSectionIsRefusedAndTheMapKept) {
  std::vector<char> good;
  QV_BT_Settings<int> source;
  source.set(1, 11);
  source.set(2, 22);
  source.serialize(good);

  struct Case {
    std::vector<char> bytes;
    SettingsReadResult result;
  };
  std::vector<char> huge;
  AppendInt32(huge, 0x7fffffff);
  std::vector<char> negative;
  AppendInt32(negative, -1);
  // A count of 2 needs 4 + 8 * 2 = 20 bytes, and the third case stops at 19. For 0x7fffffff the
  // product with 8 does not fit in 32 bits, so that case also covers overflow in the size check.
  const std::vector<Case> cases = {
      {{}, SettingsReadResult::MissingCount},
      {{2, 0, 0}, SettingsReadResult::MissingCount},
      {std::vector<char>(good.begin(), good.begin() + 4 + 8 * 2 - 1), SettingsReadResult::CountPastSection},
      {huge, SettingsReadResult::CountPastSection},
      {negative, SettingsReadResult::NegativeCount},
  };
  for (const Case& c : cases) {
    QV_BT_Settings<int> map;
    // An entry with a raised flag shows that a refused read changes neither values nor flags.
    map.set(5, 55);
    EXPECT_EQ(map.deserialize(c.bytes.data(), c.bytes.size()), c.result);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[5].value, 55);
    EXPECT_TRUE(map[5].changed);
    EXPECT_NE(std::string(DescribeSettingsRead(c.result)).find("settings map"), std::string::npos);
  }
  // The flags are not needed to read the entries.
  QV_BT_Settings<int> map;
  EXPECT_EQ(map.deserialize(good.data(), 4 + 8 * 2), SettingsReadResult::Ok);
  EXPECT_EQ(map[2].value, 22);
}

}  // namespace
