/*
 * Checks which memory gets advised for huge pages, that fresh room is mapped in full, and that
 * advice leaves contents intact. The fixture maps a span aligned to a huge page, and the tests
 * pass parts of it to the functions under test. The outcome is then read back from the kernel:
 * /proc/self/smaps shows the advice, and mincore shows which pages are present.
 */
#include "base/huge_pages.h"

#include <gtest/gtest.h>

#include "base/fresh_pages.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace Quarvex {
namespace {

// The system's setting, or "" where it has no transparent huge pages.
std::string thpMode() {
  // The kernel puts the active choice in brackets: "always [madvise] never" gives "madvise". If
  // the file can't be opened, the line stays empty, no bracket is found and the result is "".
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string all;
  std::getline(in, all);
  const auto open = all.find('['), close = all.find(']');
  return open == std::string::npos || close == std::string::npos ? "" : all.substr(open + 1, close - open - 1);
}

// The mappings of this process that overlap [lo, hi), each as its range and
// whether it is advised for huge pages ("hg" among its flags).
struct Mapping {
  std::uintptr_t lo, hi;
  bool advised;
};

std::vector<Mapping> mappingsIn(std::uintptr_t lo, std::uintptr_t hi) {
  std::ifstream in("/proc/self/smaps");
  std::vector<Mapping> out;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    std::uintptr_t a = 0, b = 0;
    char dash = 0;
    std::istringstream head(line);
    // A mapping's header starts with a hex range such as "7f00-7f10 rw-p", and its first colon, in
    // the device number, comes after the first space. Field lines such as "Size: 4 kB" have their
    // colon before it.
    if (head >> std::hex >> a >> dash >> b && dash == '-' && line.find(':') > line.find(' ')) {
      inside = a < hi && b > lo;
      if (inside) out.push_back({a, b, false});
      continue;
    }
    // The flags follow their mapping's header, and inside is true only after that header was
    // pushed, so out.back() exists and is the right entry.
    if (inside && line.rfind("VmFlags:", 0) == 0) out.back().advised = line.find(" hg") != std::string::npos;
  }
  return out;
}

class HugePages : public ::testing::Test {
protected:
  static constexpr std::size_t kSpan = 8 * kHugePage;

  void SetUp() override {
    // A span aligned to a huge page, so that the cases know which blocks are whole.
    raw_ = mmap(nullptr, kSpan + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(raw_, MAP_FAILED);
    // Rounds up to the next block, which needs kHugePage to be a power of two. With 2 MiB blocks,
    // 0x201000 becomes 0x400000. The extra block in the mapping leaves room for the whole span
    // after the shift.
    base_ = (reinterpret_cast<std::uintptr_t>(raw_) + kHugePage - 1) & ~(kHugePage - 1);
  }
  void TearDown() override {
    if (raw_ != MAP_FAILED) munmap(raw_, kSpan + kHugePage);
  }

  // The advised parts of the span, as offsets from its start.
  std::vector<std::pair<std::size_t, std::size_t>> advised() const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const Mapping& m : mappingsIn(base_, base_ + kSpan)) {
      if (!m.advised) continue;
      // A mapping can reach past the span, so it is clipped before being turned into offsets.
      const std::uintptr_t lo = std::max(m.lo, base_), hi = std::min(m.hi, base_ + kSpan);
      out.emplace_back(lo - base_, hi - base_);
    }
    return out;
  }

  void* raw_ = MAP_FAILED;
  std::uintptr_t base_ = 0;
};

TEST_F(HugePages, OnlyTheWholeBlocksInsideTheRangeAreAdvised) {
  const std::string mode = thpMode();
  if (mode != "madvise" && mode != "always") GTEST_SKIP() << "no transparent huge pages to ask for";
  const std::size_t H = kHugePage;
  struct Case {
    const char* what;
    std::size_t from, bytes;
    std::vector<std::pair<std::size_t, std::size_t>> expected;
  };
  // In the second case the range runs from H + 4096 to 4H + 4096, so the whole blocks inside it
  // are those from 2H to 4H. The fourth is as long as a block but straddles a boundary, so it
  // contains none.
  const std::vector<Case> cases = {
      {"aligned both ends", H, 2 * H, {{H, 3 * H}}},
      {"ragged both ends", H + 4096, 3 * H, {{2 * H, 4 * H}}},
      {"ends one byte short of a block", 0, 2 * H - 1, {{0, H}}},
      {"less than one block", H / 2, H, {}},
      {"no bytes", 3 * H, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Advice sticks to a mapping, so each case starts on a new one.
    TearDown();
    SetUp();
    adviseHugePages(reinterpret_cast<void*>(base_ + c.from), c.bytes);
    EXPECT_EQ(advised(), c.expected);
  }
}

// Whether every page of [from, from + bytes) is mapped.
bool allMapped(const unsigned char* from, std::size_t bytes) {
  // mincore needs a page-aligned start, so the address is rounded down, and the vector gets one
  // byte for each page begun.
  const std::uintptr_t lo = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t(4095);
  const std::uintptr_t hi = reinterpret_cast<std::uintptr_t>(from) + bytes;
  std::vector<unsigned char> resident((hi - lo + 4095) / 4096);
  if (mincore(reinterpret_cast<void*>(lo), hi - lo, resident.data()) != 0) return false;
  for (unsigned char r : resident)
    if (!(r & 1)) return false;
  return true;
}

TEST_F(HugePages, FreshRoomIsMappedToItsLastPage) {
  const std::size_t H = kHugePage;
  struct Case {
    const char* what;
    std::size_t from, bytes;
  };
  // The cases start at offset 4096 or later, which leaves the span's first page outside the room
  // for the check below.
  const std::vector<Case> cases = {
      {"whole blocks only", H, 3 * H},
      {"ragged head and tail", 4096 + 123, 3 * H + 5000},
      {"no whole block", H / 2, H},
      {"one page short of a block", 4096, H - 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto* room = reinterpret_cast<unsigned char*>(base_ + c.from);
    mapFreshRoom(room, c.bytes);
    EXPECT_TRUE(allMapped(room, c.bytes));
    // Nothing before the room is touched.
    EXPECT_FALSE(allMapped(reinterpret_cast<unsigned char*>(base_), 4096)) << "the page before the room";
  }
}

TEST_F(HugePages, AdvisedMemoryKeepsWhatIsWritten) {
  auto* bytes = reinterpret_cast<unsigned char*>(base_);
  std::memset(bytes, 0x5a, kHugePage);
  adviseHugePages(bytes, kSpan);
  for (std::size_t i = 0; i < kSpan; i += 4096) bytes[i] = static_cast<unsigned char>(i >> 12);
  // Only the first byte of each page was rewritten after the advice, so byte 1 still shows what
  // was stored before it.
  EXPECT_EQ(bytes[1], 0x5a);
  for (std::size_t i = 0; i < kSpan; i += 4096) ASSERT_EQ(bytes[i], static_cast<unsigned char>(i >> 12)) << i;
}

}  // namespace
}  // namespace Quarvex
