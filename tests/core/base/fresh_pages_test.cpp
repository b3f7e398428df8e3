#include "base/fresh_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "base/parallel.h"

namespace Quarvex {
namespace {

// Well past the size from which the pages are touched in parallel.
constexpr std::size_t kLarge = 3 * kFreshPagesMin / sizeof(std::int32_t);

TEST(FreshPages, ReservingKeepsTheElementsAlreadyThere) {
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

}  // namespace
}  // namespace Quarvex
