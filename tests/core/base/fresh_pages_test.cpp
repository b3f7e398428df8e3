/*
 * Checks that vectors and arrays built on freshly reserved memory hold the right elements, whether
 * several threads touch the pages or just one. To force the serial path, a test sets
 * parallelSectionActive by hand, as if a parallel loop were already running. It clears the flag
 * again before its first assertion, because a failing ASSERT leaves the test at once and would
 * carry the flag into later tests.
 */
#include "base/fresh_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "base/fresh_array.h"
#include "base/parallel.h"

namespace Quarvex {
namespace {

// Well past the size from which the pages are touched in parallel.
constexpr std::size_t kLarge = 3 * kFreshPagesMin / sizeof(std::int32_t);

TEST(FreshPages, ReservingKeepsTheElementsAlreadyThere) {
  // Covers an empty vector, a single element, a small block and an odd count of more than half the
  // target, so the old contents are moved at several sizes.
  for (std::size_t held : {std::size_t(0), std::size_t(1), std::size_t(1000), kLarge / 2 + 3}) {
    std::vector<std::int32_t> v(held);
    std::iota(v.begin(), v.end(), 1);
    reserveFresh(v, kLarge);
    ASSERT_EQ(v.size(), held);
    ASSERT_GE(v.capacity(), kLarge);
    for (std::size_t i = 0; i < held; ++i) ASSERT_EQ(v[i], static_cast<std::int32_t>(i + 1)) << i;
    v.resize(kLarge, 7);
    EXPECT_EQ(v.back(), 7);
  }
}

TEST(FreshPages, RoomAlreadyThereIsLeftAlone) {
  std::vector<std::int32_t> v(kLarge, 5);
  const std::int32_t* before = v.data();
  // Asks for less than the vector holds: the data pointer must not change, so no reallocation may
  // happen.
  reserveFresh(v, kLarge / 2);
  EXPECT_EQ(v.data(), before);
  EXPECT_EQ(v.size(), kLarge);
}

TEST(FreshPages, FreshVectorHoldsTheValueOnBothPaths) {
  for (bool serial : {false, true}) {
    if (serial) parallelSectionActive.store(true);
    const std::vector<std::int32_t> big = freshVector<std::int32_t>(kLarge, -1);
    const std::vector<std::int32_t> small = freshVector<std::int32_t>(10);
    if (serial) parallelSectionActive.store(false);
    ASSERT_EQ(big.size(), kLarge);
    for (std::int32_t x : big) ASSERT_EQ(x, -1);
    EXPECT_EQ(small, std::vector<std::int32_t>(10, 0));
  }
}

// A fresh array filled with a value or copied holds every element, on both
// paths, at sizes that end inside a chunk and exactly on one; a move leaves
// the source empty.
TEST(FreshArrays, FillAndCopyReachEveryElementOnBothPaths) {
  for (bool serial : {false, true}) {
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(1) << 14, kLarge + 5}) {
      SCOPED_TRACE(testing::Message() << (serial ? "serial " : "parallel ") << n);
      std::vector<std::int32_t> source(n);
      // Counting up from 3 makes every element differ from its neighbours, so a chunk copied to
      // the wrong place would show.
      std::iota(source.begin(), source.end(), 3);
      if (serial) parallelSectionActive.store(true);
      const FreshArray<std::int32_t> filled(n, -2);
      const FreshArray<std::int32_t> copied(source.data(), n);
      if (serial) parallelSectionActive.store(false);
      ASSERT_EQ(filled.size(), n);
      ASSERT_EQ(copied.size(), n);
      EXPECT_EQ(std::count(filled.begin(), filled.end(), -2), static_cast<std::ptrdiff_t>(n));
      EXPECT_TRUE(std::equal(source.begin(), source.end(), copied.begin(), copied.end()));
    }
  }
  FreshArray<std::int32_t> a(kLarge, 1);
  FreshArray<std::int32_t> b(std::move(a));
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.size(), kLarge);
  // The array moved from takes contents again by move assignment, so it must still be usable after
  // being emptied.
  a = std::move(b);
  EXPECT_EQ(a.size(), kLarge);
  EXPECT_EQ(a[kLarge - 1], 1);
}

}  // namespace
}  // namespace Quarvex
