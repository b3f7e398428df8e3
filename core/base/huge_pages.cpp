#include "base/huge_pages.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/mman.h>

#include "base/fresh_pages.h"
#include "base/parallel.h"

namespace Quarvex {

namespace {

// The whole 2 MiB blocks of [data, data + bytes), as [first, last).
std::pair<std::uintptr_t, std::uintptr_t> wholeBlocks(const void* data, std::size_t bytes) {
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (at + bytes) & ~(kHugePage - 1);
  return {first, std::max(first, last)};
}

}  // namespace

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const auto [first, last] = wholeBlocks(data, bytes);
  // A refusal (no such support, or memory that is not plain anonymous) only
  // leaves the small pages.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void mapFreshRoom(unsigned char* data, std::size_t bytes) {
  adviseHugePages(data, bytes);
  const auto [first, last] = wholeBlocks(data, bytes);
  if (last == first) {
    touchFreshPages(data, bytes);
    return;
  }
  // Items: each whole block, then the ragged head and tail. Every page of an
  // item is written: after a block's first write the rest are mapped already,
  // unless the system had no huge page to give.
  auto* const head = reinterpret_cast<unsigned char*>(first);
  auto* const tail = reinterpret_cast<unsigned char*>(last);
  const int blocks = static_cast<int>((last - first) / kHugePage);
  parallelFor(0, blocks + 2, 1, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      unsigned char* from = head + static_cast<std::size_t>(i) * kHugePage;
      std::size_t n = kHugePage;
      if (i == blocks) {
        from = data;
        n = static_cast<std::size_t>(head - data);
      } else if (i == blocks + 1) {
        from = tail;
        n = static_cast<std::size_t>(data + bytes - tail);
      }
      for (std::size_t at = 0; at < n; at += 4096) static_cast<volatile unsigned char*>(from)[at] = 0;
    }
  });
}

}  // namespace Quarvex
