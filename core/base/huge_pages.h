// Transparent huge pages for large arrays that are about to be written whole.
//
// A first write to fresh memory costs a kernel fault per 4 KiB page, and the
// kernel zeroes and later unmaps every one of them; a 2 MiB page takes one
// fault and one unmapping instead of 512. The system may hand out huge pages
// only to memory that asks for them (madvise mode), and the heap does not ask,
// so the arrays that are filled from end to end ask for themselves. Only the
// whole 2 MiB blocks inside the range are advised: a huge page there is
// written whole anyway, so it adds no memory over the small pages it replaces.
#pragma once

#include <cstddef>

namespace Quarvex {

inline constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Asks for huge pages on the whole 2 MiB blocks of [data, data + bytes). The
// caller will write every page of the range. Does nothing when the range holds
// no whole block, or where the system has no transparent huge pages.
void adviseHugePages(void* data, std::size_t bytes) noexcept;

}  // namespace Quarvex
