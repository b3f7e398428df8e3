#include "base/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace Quarvex {

void adviseHugePages(void* data, std::size_t bytes) noexcept {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (at + bytes) & ~(kHugePage - 1);
  // A refusal (no such support, or memory that is not plain anonymous) only
  // leaves the small pages.
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace Quarvex
