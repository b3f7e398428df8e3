/*
 * Checks the host's growable array and its two-part class id by comparing results with worked
 * values. The first array test carries one list through appends, inserts, deletes and resizing, so
 * each expected value depends on the calls before it. The others start from a new array or id and
 * cover bad indexes, sorting, ordering and hashing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "host/class_id.h"
#include "host/tab.h"

TEST(Tab, AppendInsertDelete) {
  Tab<int> t;
  const int v[] = {1, 2, 3};
  EXPECT_EQ(t.Append(3, v), 0);
  const int w = 9;
  EXPECT_EQ(t.Append(1, &w, 10), 3);
  EXPECT_EQ(t.Insert(1, 1, &w), 1);
  ASSERT_EQ(t.Count(), 5);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 9);
  EXPECT_EQ(t[4], 9);
  // The list is 1, 9, 2, 3, 9 here; removing two items from index 1 leaves the three shown, and
  // the new count is returned.
  EXPECT_EQ(t.Delete(1, 2), 3);  // 1, 3, 9
  EXPECT_EQ(t[1], 3);
  EXPECT_EQ(t.Delete(2, 100), 2);  // clamped to the end
  EXPECT_EQ(t.Delete(5, 1), 2);    // out of range: nothing
  EXPECT_EQ(*t.Addr(1), 3);
  t.SetCount(4);
  EXPECT_EQ(t[3], 0);
  t.Resize(100);
  EXPECT_EQ(t.Count(), 4);
  t.ZeroCount();
  EXPECT_EQ(t.Count(), 0);
}

TEST(Tab, IndexOutsideThrowsTheHostError) {
  Tab<int> t;
  t.SetCount(2);
  try {
    t[2] = 1;
    FAIL() << "no throw";
  } catch (const std::out_of_range& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid index passed into a Max SDK Tab::operator[]");
  }
  EXPECT_THROW(t[-1], std::out_of_range);
  EXPECT_EQ(t.Addr(3), nullptr);
}

TEST(Tab, SortWithComparator) {
  Tab<int> t;
  const int v[] = {5, 1, 4};
  t.Append(3, v);
  t.Sort([](const void* a, const void* b) { return *static_cast<const int*>(a) - *static_cast<const int*>(b); });
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[2], 5);
}

TEST(ClassId, ComparesByValue) {
  const Class_ID a(0x3012699e, 0x1542316c);
  EXPECT_EQ(a, Class_ID(0x3012699e, 0x1542316c));
  EXPECT_NE(a, Class_ID(0x3012699e, 0));
  EXPECT_TRUE(Class_ID(1, 5) < Class_ID(2, 0));
  EXPECT_EQ(Class_ID().PartA(), 0xffffffffu);
  // Swapping the two parts must change the hash, so a plain XOR or sum of them would fail here.
  EXPECT_NE(std::hash<Class_ID>()(a), std::hash<Class_ID>()(Class_ID(0x1542316c, 0x3012699e)));
}
